// Executable builder projects: four small files (markup, script, style, tests)
// that run only inside the builder's sandbox. The markup may hold body content
// only; anything that would run code or load from elsewhere outside main.js is
// refused here, before a project is ever stored or framed.
import { builderIdPattern, isPlainObject } from "./builderRozi";

export const projectSchema = "zantro-builder-project-v1";
export const projectFileNames = ["panel.html", "main.js", "style.css", "tests.js"] as const;
export type ProjectFileName = (typeof projectFileNames)[number];

export const builderCapabilities = [
  "elevenlabs_read",
  "elevenlabs_generate",
  "zantro_bridge_status",
  "currency_quotes",
  "market_collection_stats",
  "market_nft_metadata",
  "market_nft_events",
] as const;
export type BuilderCapability = (typeof builderCapabilities)[number];

export interface BuilderProject {
  schema: typeof projectSchema;
  id: string;
  name: string;
  description: string;
  capabilities: BuilderCapability[];
  files: Record<ProjectFileName, string>;
}

export const projectObjectText = "Provide a Builder project object.";
export const projectManifestText = "Invalid Builder project manifest.";
export const capabilitiesText = "Use only documented Zantro capabilities.";
export const projectFilesText = "Provide project files.";
export const projectFileSetText = "Provide exactly panel.html, main.js, style.css and tests.js (project maximum 300 KB).";
export const emptyFilesText = "Panel, script and tests must not be empty.";
export const forbiddenMarkupText = "Put executable code in main.js; embedded frames, active HTML attributes and external assets are unsupported.";

const projectKeys = ["schema", "id", "name", "description", "capabilities", "files"];
const maxFileChars = 128_000;
const maxProjectChars = 300_000;

// Elements that run code, embed other documents or change where the document
// loads from; an event-handler attribute; a javascript: address.
const forbiddenMarkup = [/<\/?\s*(script|iframe|frame|object|embed|base|meta|link)\b/i, /\bon[a-z0-9_-]*\s*=/i, /javascript\s*:/i];

export function hasForbiddenMarkup(html: string): boolean {
  return forbiddenMarkup.some((pattern) => pattern.test(html));
}

function exactKeys(value: Record<string, unknown>, keys: readonly string[]): boolean {
  const own = Object.keys(value);
  return own.length === keys.length && keys.every((key) => Object.hasOwn(value, key));
}

/** A deep copy of a valid project; throws the first rule it breaks. */
export function validateBuilderProject(value: unknown): BuilderProject {
  if (!isPlainObject(value)) throw new Error(projectObjectText);
  if (
    !exactKeys(value, projectKeys) ||
    value.schema !== projectSchema ||
    typeof value.id !== "string" ||
    !builderIdPattern.test(value.id) ||
    typeof value.name !== "string" ||
    value.name.trim() === "" ||
    value.name.length > 80 ||
    typeof value.description !== "string" ||
    value.description.length > 500
  ) {
    throw new Error(projectManifestText);
  }
  const capabilities = value.capabilities;
  if (
    !Array.isArray(capabilities) ||
    capabilities.length > builderCapabilities.length ||
    new Set(capabilities).size !== capabilities.length ||
    !capabilities.every((name) => (builderCapabilities as readonly unknown[]).includes(name))
  ) {
    throw new Error(capabilitiesText);
  }
  const files = value.files;
  if (!isPlainObject(files)) throw new Error(projectFilesText);
  if (
    !exactKeys(files, projectFileNames) ||
    !projectFileNames.every((name) => typeof files[name] === "string" && (files[name] as string).length <= maxFileChars) ||
    JSON.stringify(value).length > maxProjectChars
  ) {
    throw new Error(projectFileSetText);
  }
  const text = files as Record<ProjectFileName, string>;
  if (text["panel.html"].trim() === "" || text["main.js"].trim() === "" || text["tests.js"].trim() === "") throw new Error(emptyFilesText);
  if (hasForbiddenMarkup(text["panel.html"])) throw new Error(forbiddenMarkupText);
  return structuredClone(value) as unknown as BuilderProject;
}

export const exampleProject: BuilderProject = {
  schema: projectSchema,
  id: "collection-notes",
  name: "Collection Notes",
  description: "An interactive local panel for organizing collection research.",
  capabilities: [],
  files: {
    "panel.html":
      '<main>\n  <h1>Collection Notes</h1>\n  <input id="collection" placeholder="Collection name">\n  <button id="add" type="button">Add note</button>\n  <ul id="notes"></ul>\n</main>',
    "main.js":
      'const input = document.getElementById("collection");\nconst notes = document.getElementById("notes");\ndocument.getElementById("add").addEventListener("click", () => {\n  const text = input.value.trim();\n  if (!text) return;\n  const item = document.createElement("li");\n  item.textContent = text;\n  notes.appendChild(item);\n  input.value = "";\n});',
    "style.css": "body { background: #111827; color: #f9fafb; padding: 16px; }\ninput, button { font: inherit; margin-right: 8px; }",
    "tests.js":
      'zantro.test("Adds a collection note", () => {\n  document.getElementById("collection").value = "Example Collection";\n  document.getElementById("add").click();\n  const items = document.querySelectorAll("#notes li");\n  zantro.assert(items.length === 1, "Expected one note");\n  zantro.assert(items[0].textContent === "Example Collection", "Unexpected note text");\n});',
  },
};
