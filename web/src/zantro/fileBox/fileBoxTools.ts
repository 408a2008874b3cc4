// The assistant's nine File Box tools, run on the page: every argument is
// checked and the user's grant confirmed before any command that changes the
// File Box, so a refused call changes nothing. The grant is looked up again
// before each change, after each read and between moves, so a grant revoked
// while a request runs takes effect at the next step. The tools reach the
// disk only through fileBoxApi, which announces every change.
import { agentServices, type ModelConnection } from "../assistant/agentServices";
import { registerToolExecutor } from "../assistant/zantroAgentExecution";
import { fileBoxApi, joinFileBoxPath, parentFileBoxPath, type FilesBoxEntry } from "./fileBox";
import { fileBoxToolDefinitions, fileBoxToolKeys, type FileBoxToolDefinition } from "./fileBoxToolDefinitions";
import { compactFileToolResult, summarizeFileToolResult } from "./fileToolResults";
import { inspectFileImage } from "./inspectFileImage";

export { fileBoxToolDefinitions, compactFileToolResult, summarizeFileToolResult };

export const unknownFileBoxTool = "Unknown File Box tool.";
export const invalidFileBoxPath = "Use a valid File Box relative path. Use an empty path for its root.";
export const invalidToolArguments = "Invalid tool arguments.";
export const imageHostMissing = "Image inspection is unavailable in this host.";

/** The image inspection the agent execution offers the File Box tools. */
export interface FileBoxImageHost {
  inspectImage(path: string, question: string, recheck: () => void): Promise<unknown>;
}

const maxPathUnits = 2048;
const maxTextBytes = 262_144;
const listPage = 200;
const maxMoves = 200;
const textExtensions = /\.(txt|md|html|htm|css|js|mjs|ts|tsx|jsx|svg|csv|yml|yaml|toml|xml)$/i;
// Characters no segment may hold: the eight reserved ones, C0 controls and DEL.
const reservedCharacters = /[<>:"\\|?*\u0000-\u001f\u007f]/;
const binaryControls = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/;
const encoder = new TextEncoder();

function utf8Bytes(text: string): number {
  return encoder.encode(text).length;
}

function isSafeCount(value: unknown, minimum: number, maximum = Number.MAX_SAFE_INTEGER): value is number {
  return typeof value === "number" && Number.isSafeInteger(value) && value >= minimum && value <= maximum;
}

/** The value when it is a File Box relative path (the empty root only when allowed). */
export function checkFileBoxToolPath(value: unknown, emptyAllowed = true): string {
  if (typeof value !== "string" || value.length > maxPathUnits || (value === "" && !emptyAllowed)) {
    throw new Error(invalidFileBoxPath);
  }
  if (value === "") return value;
  for (const segment of value.split("/")) {
    if (
      segment === "" ||
      segment === "." ||
      segment === ".." ||
      reservedCharacters.test(segment) ||
      segment.endsWith(".") ||
      segment.endsWith(" ")
    ) {
      throw new Error(invalidFileBoxPath);
    }
  }
  return value;
}

/** The arguments when they are a plain object with exactly these keys (null counts as present). */
export function checkFileBoxToolArguments(args: unknown, keys: readonly string[]): Record<string, unknown> {
  if (typeof args !== "object" || args === null || Array.isArray(args) || Object.getPrototypeOf(args) !== Object.prototype) {
    throw new Error(invalidToolArguments);
  }
  const record = args as Record<string, unknown>;
  const own = Object.keys(record);
  if (!own.every((key) => keys.includes(key)) || !keys.every((key) => Object.hasOwn(record, key))) {
    throw new Error(invalidToolArguments);
  }
  return record;
}

function grantMessage(definition: FileBoxToolDefinition): string {
  return `Enable ${definition.label} (${definition.access}) in Tools → AI Settings → Permissions.`;
}

function lowerName(entry: FilesBoxEntry): string {
  return entry.name.toLowerCase();
}

/** Runs one File Box tool call; returns its result or throws its error text. */
export async function runFileBoxTool(
  name: string,
  args: unknown,
  connection: ModelConnection | null,
  checkActive: () => void,
  imageHost?: FileBoxImageHost | null,
): Promise<unknown> {
  const definition = fileBoxToolDefinitions.find((entry) => entry.name === name);
  if (!definition) throw new Error(unknownFileBoxTool);
  const recheck = () => {
    checkActive();
    if (!agentServices().hasToolGrant(definition.id, definition.access, connection)) throw new Error(grantMessage(definition));
  };
  recheck();
  const input = checkFileBoxToolArguments(args, fileBoxToolKeys[name]);

  switch (name) {
    case "file_box_write_text": {
      const path = checkFileBoxToolPath(input.path, false);
      if (!textExtensions.test(path)) throw new Error("Use a supported text/HTML filename. Use JSON tools for .json files.");
      const { content, expectedContent } = input;
      if (typeof content !== "string" || utf8Bytes(content) > maxTextBytes || binaryControls.test(content)) {
        throw new Error("Text must be UTF-8 without binary controls, at most 256 KiB.");
      }
      if (expectedContent !== null && (typeof expectedContent !== "string" || utf8Bytes(expectedContent) > maxTextBytes)) {
        throw new Error("Use null to create, or provide the exact previously read text to update.");
      }
      recheck();
      return fileBoxApi.writeText(path, content, expectedContent ?? undefined);
    }

    case "file_box_read_file": {
      const path = checkFileBoxToolPath(input.path, false);
      if (!isSafeCount(input.offset, 0) || !isSafeCount(input.limit, 1, 20_000)) {
        throw new Error("Use a non-negative offset and a limit from 1 to 20,000 characters.");
      }
      const slice = await fileBoxApi.readText(path, input.offset, input.limit);
      recheck();
      return slice;
    }

    case "file_box_read_image": {
      const path = checkFileBoxToolPath(input.path, false);
      const { question } = input;
      if (typeof question !== "string" || question.trim() === "" || question.length > 3000) {
        throw new Error("Enter an image question of up to 3,000 characters.");
      }
      if (!imageHost) throw new Error(imageHostMissing);
      const result = await imageHost.inspectImage(path, question.trim(), recheck);
      recheck();
      return result;
    }

    case "file_box_create_json":
    case "file_box_update_json": {
      const path = checkFileBoxToolPath(input.path, false);
      if (!path.toLowerCase().endsWith(".json")) throw new Error("Use a .json filename.");
      const { content } = input;
      if (typeof content !== "string" || utf8Bytes(content) > maxTextBytes) {
        throw new Error("JSON content must be a string of at most 256 KiB.");
      }
      let parsed: unknown;
      try {
        parsed = JSON.parse(content);
      } catch {
        throw new Error("Content must be valid JSON.");
      }
      if (typeof parsed !== "object" || parsed === null) throw new Error("JSON must contain an object or array.");
      let expected: string | undefined;
      if (name === "file_box_update_json") {
        if (typeof input.expectedContent !== "string" || utf8Bytes(input.expectedContent) > maxTextBytes) {
          throw new Error("Provide the exact previously read JSON content, up to 256 KiB.");
        }
        expected = input.expectedContent;
      }
      recheck();
      return fileBoxApi.writeJson(path, content, expected);
    }

    case "file_box_list": {
      const path = checkFileBoxToolPath(input.path, true);
      if (!isSafeCount(input.offset, 0)) throw new Error("Offset must be a non-negative integer.");
      const rows = await fileBoxApi.list(path);
      const end = input.offset + listPage;
      return { path, entries: rows.slice(input.offset, end), total: rows.length, nextOffset: end < rows.length ? end : null };
    }

    case "file_box_create_folder": {
      const path = checkFileBoxToolPath(input.path, false);
      const wanted = path.slice(path.lastIndexOf("/") + 1).toLowerCase();
      const existing = (await fileBoxApi.list(parentFileBoxPath(path))).find((entry) => lowerName(entry) === wanted);
      recheck();
      if (existing) {
        if (!existing.folder) throw new Error("A file already uses this folder name.");
        return { path: existing.path, created: false, reused: true };
      }
      await fileBoxApi.createFolder(path);
      return { path, created: true };
    }

    case "file_box_rename": {
      const path = checkFileBoxToolPath(input.path, false);
      const newName = checkFileBoxToolPath(input.newName, false);
      if (newName.includes("/")) throw new Error("newName must be one name, not a path.");
      const destination = joinFileBoxPath(parentFileBoxPath(path), newName);
      recheck();
      await fileBoxApi.move(path, destination);
      return { path, destination, renamed: true };
    }

    case "file_box_move":
      return moveEntries(input, recheck);
  }
  throw new Error(unknownFileBoxTool);
}

async function moveEntries(input: Record<string, unknown>, recheck: () => void) {
  const destinationFolder = checkFileBoxToolPath(input.destinationFolder, true);
  const { paths } = input;
  if (!Array.isArray(paths) || paths.length < 1 || paths.length > maxMoves) {
    throw new Error("Move between 1 and 200 entries per call.");
  }
  const sources = [...new Set(paths.map((path) => checkFileBoxToolPath(path, false)))];

  // Plan every move before making one: names the destination holds, and the
  // names the earlier sources of this call will bring there.
  const taken = new Set((await fileBoxApi.list(destinationFolder)).map(lowerName));
  const parents = new Map<string, FilesBoxEntry[]>();
  for (const source of sources) {
    if (destinationFolder === source || destinationFolder.startsWith(`${source}/`)) {
      throw new Error("A folder cannot be moved into itself.");
    }
    const parent = parentFileBoxPath(source);
    if (parent === destinationFolder) throw new Error(`${source} is already in the destination folder.`);
    let rows = parents.get(parent);
    if (!rows) {
      rows = await fileBoxApi.list(parent);
      parents.set(parent, rows);
    }
    const row = rows.find((entry) => entry.path === source);
    if (!row) throw new Error(`Source is missing: ${source}`);
    if (taken.has(lowerName(row))) throw new Error(`Destination already contains: ${row.name}`);
    taken.add(lowerName(row));
  }

  const moved: { path: string; destination: string }[] = [];
  const errors: { path: string; error: string }[] = [];
  let index = 0;
  for (; index < sources.length; index += 1) {
    const source = sources[index];
    try {
      recheck();
      const destination = joinFileBoxPath(destinationFolder, source.slice(source.lastIndexOf("/") + 1));
      await fileBoxApi.move(source, destination);
      moved.push({ path: source, destination });
    } catch (error) {
      errors.push({ path: source, error: error instanceof Error ? error.message : String(error) });
      break;
    }
  }
  return { moved, errors, complete: moved.length === sources.length, remaining: sources.slice(index + 1) };
}

/**
 * Hands the File Box family to the agent execution. Image questions go to
 * the model through the execution's image host, with the picture prepared
 * on the page first (a bounded PNG, never the original bytes).
 */
export function registerFileBoxTools(): () => void {
  return registerToolExecutor("fileBox", {
    execute(name, args, call) {
      const host: FileBoxImageHost = {
        async inspectImage(path, question, recheck) {
          const prepared = await inspectFileImage(path, recheck);
          return call.inspectImage(path, question, recheck, prepared);
        },
      };
      return runFileBoxTool(name, args, call.connection, call.checkActive, host);
    },
    summarize: summarizeFileToolResult,
  });
}
