// The assistant's two ElevenLabs tools: list voices or models, and run one
// media operation the user enabled. The page checks the grants and the
// model's arguments exactly and calls one command; a refused call sends
// nothing and so costs nothing. The key stays in the back end, the reply goes
// back unchanged, and a generation is never retried here. The builder's
// sandbox runs its projects' media requests through the same executor.
import { agentServices, type ModelConnection } from "../assistant/agentServices";
import { registerToolExecutor } from "../assistant/zantroAgentExecution";
import { secondGrants } from "../assistant/zantroAgentTools";
import { elevenLabsClient, mediaCapabilities } from "./elevenlabs";
import { elevenLabsToolDefinitions, type ElevenLabsToolDefinition } from "./elevenlabsToolDefinitions";

export { elevenLabsToolDefinitions };

export const unknownElevenLabsTool = "Unknown ElevenLabs tool.";
export const useArgumentObject = "Use an ElevenLabs argument object.";
export const useResource = "Use resource voices or models.";
export const useOperation = "Use an exact media operation and parameters as a JSON object string.";
export const parametersNotObject = "Media parameters must be an object.";

export const mediaResultSummary = "ElevenLabs returned a media result; inspect its actual file or job ID.";

const maxParameterUnits = 20_000;
const operations = new Set<string>(mediaCapabilities.map((capability) => capability.id));

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Runs one ElevenLabs tool call; resolves with the command's reply as it came. */
export async function runElevenLabsTool(
  name: string,
  args: unknown,
  connection: ModelConnection | null,
  check: () => void,
): Promise<unknown> {
  const tool: ElevenLabsToolDefinition | undefined = elevenLabsToolDefinitions.find((entry) => entry.name === name);
  if (!tool) throw new Error(unknownElevenLabsTool);
  const gate = () => {
    check();
    if (!agentServices().hasToolGrant(tool.id, tool.access, connection)) throw new Error(`Enable ${tool.label} in Tool Gateway.`);
  };
  gate();
  if (!isObject(args)) throw new Error(useArgumentObject);

  let reply: unknown;
  if (name === "elevenlabs_read") {
    const keys = Object.keys(args);
    if (keys.length !== 1 || keys[0] !== "resource" || (args.resource !== "voices" && args.resource !== "models")) {
      throw new Error(useResource);
    }
    reply = await elevenLabsClient.read(args.resource);
  } else {
    const keys = Object.keys(args).sort();
    const { operation, parameters } = args;
    if (
      keys.length !== 2 ||
      keys[0] !== "operation" ||
      keys[1] !== "parameters" ||
      typeof operation !== "string" ||
      !operations.has(operation) ||
      typeof parameters !== "string" ||
      parameters.length > maxParameterUnits
    ) {
      throw new Error(useOperation);
    }
    const input: unknown = JSON.parse(parameters);
    if (!isObject(input)) throw new Error(parametersNotObject);
    const upload = secondGrants.elevenlabsUpload;
    // Any fileBoxPath member, even null, asks for the File Box read grant:
    // the back end decides what an upload is, the page only who may ask.
    if (Object.hasOwn(input, "fileBoxPath") && !agentServices().hasToolGrant(upload.toolId, upload.access, connection)) {
      throw new Error(upload.message);
    }
    gate();
    reply = await elevenLabsClient.generate(operation, input);
  }
  gate();
  return reply;
}

/** Hands the media family to the agent execution. */
export function registerElevenLabsTools(): () => void {
  return registerToolExecutor("elevenlabs", {
    execute: (name, args, call) => runElevenLabsTool(name, args, call.connection, call.checkActive),
    summarize: () => mediaResultSummary,
  });
}
