// The assistant's media tools through the registry and the agent execution,
// with grants held in memory and the commands recorded by the fake shell: a
// refused call sends nothing, the reply comes back unchanged, and a grant
// revoked during a generation fails the call after the command has run.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { configureAgentServices, type ModelConnection } from "../assistant/agentServices";
import type { WorkspaceHandle } from "../workspace/workspaceHandle";
import { fileBoxChangedEvent } from "../fileBox/fileBox";
import { installFakeShell, removeFakeShell, type FakeShell } from "../testing/fakeShell";
import { createAgentExecution, type ActivityEntry } from "../assistant/zantroAgentExecution";
import { zantroAgentTools } from "../assistant/zantroAgentTools";
import { mediaResultSummary, parametersNotObject, registerElevenLabsTools, runElevenLabsTool, useArgumentObject, useOperation, useResource } from "./elevenlabsTools";

const connection: ModelConnection = { model: "gpt-test", apiKey: null, localPort: null };
let grants: Set<string>;
let shell: FakeShell;
const saved = { path: "ElevenLabs/speech.mp3", bytes: 3 };
const undo: (() => void)[] = [];

beforeEach(() => {
  grants = new Set(["media.elevenlabs.read:read", "media.elevenlabs.generate:write"]);
  undo.push(
    configureAgentServices({
      registry: () => zantroAgentTools,
      hasToolGrant: (id, access, asked) => asked === connection && grants.has(`${id}:${access}`),
      recordAiUsage: (_base, operation) => operation(),
    }),
    registerElevenLabsTools(),
  );
  shell = installFakeShell({
    zantro_elevenlabs_read: ({ resource }) => ({ resource, items: [{ id: "v1" }] }),
    zantro_elevenlabs_generate: () => saved,
  });
});
afterEach(() => {
  undo.splice(0).reverse().forEach((restore) => restore());
  removeFakeShell();
});

const run = (name: string, args: unknown) => runElevenLabsTool(name, args, connection, () => {});
const generate = (operation: unknown, parameters: unknown) => run("elevenlabs_generate", { operation, parameters });
const text = (length: number) => `{"text":"${"a".repeat(length - 11)}"}`;

describe("media tools: refusals send nothing", () => {
  const cases: [string, () => Promise<unknown>, string | RegExp][] = [
    ["unknown tool", () => run("elevenlabs_delete", {}), "Unknown ElevenLabs tool."],
    ["an array", () => run("elevenlabs_read", ["voices"]), useArgumentObject],
    ["null", () => run("elevenlabs_generate", null), useArgumentObject],
    ["a second member", () => run("elevenlabs_read", { resource: "voices", more: 1 }), useResource],
    ["another resource", () => run("elevenlabs_read", { resource: "history" }), useResource],
    ["a resource in capitals", () => run("elevenlabs_read", { resource: "Voices" }), useResource],
    ["a resource in a list", () => run("elevenlabs_read", { resource: ["voices"] }), useResource],
    ["parameters as an object", () => generate("text-to-speech", { text: "hi" }), useOperation],
    ["20,001 characters", () => generate("text-to-speech", text(20_001)), useOperation],
    ["an operation in capitals", () => generate("TEXT-TO-SPEECH", "{}"), useOperation],
    ["an unknown operation", () => generate("translate", "{}"), useOperation],
    ["a third member", () => run("elevenlabs_generate", { operation: "music", parameters: "{}", extra: 1 }), useOperation],
    ["parameters not JSON", () => generate("music", "{prompt"), /JSON/],
    ["a JSON array", () => generate("music", "[]"), parametersNotObject],
    ["a JSON string", () => generate("music", '"x"'), parametersNotObject],
    ["fileBoxPath null without File Box Read", () => generate("speech-to-text", '{"fileBoxPath":null}'), "Enable File Box Read before uploading a selected recording to ElevenLabs."],
  ];
  it.each(cases)("%s", async (_label, call, message) => {
    await expect(call()).rejects.toThrow(message);
    expect(shell.calls).toEqual([]);
  });

  it("asks for the tool's own grant first", async () => {
    grants.delete("media.elevenlabs.generate:write");
    await expect(generate("music", "{}")).rejects.toThrow("Enable Generate ElevenLabs Media in Tool Gateway.");
    grants.clear();
    await expect(run("elevenlabs_read", { resource: "voices" })).rejects.toThrow("Enable Read ElevenLabs Voices and Models in Tool Gateway.");
    expect(shell.calls).toEqual([]);
  });
});

describe("media tools: calls", () => {
  it("hands 20,000 characters and an upload with File Box Read to the command; the reply comes back as it was", async () => {
    const changes: Event[] = [];
    const listen = (event: Event) => changes.push(event);
    window.addEventListener(fileBoxChangedEvent, listen);
    try {
      expect(await generate("text-to-speech", text(20_000))).toBe(saved);
      grants.add("file_box.read_file:read");
      await generate("speech-to-text", '{"fileBoxPath":"talk.mp3","modelId":null}');
      expect(await run("elevenlabs_read", { resource: "models" })).toEqual({ resource: "models", items: [{ id: "v1" }] });
      expect(shell.calls.map((call) => [call.name, call.args])).toEqual([
        ["zantro_elevenlabs_generate", { operation: "text-to-speech", input: { text: "a".repeat(19_989) } }],
        ["zantro_elevenlabs_generate", { operation: "speech-to-text", input: { fileBoxPath: "talk.mp3", modelId: null } }],
        ["zantro_elevenlabs_read", { resource: "models" }],
      ]);
      expect(changes).toEqual([]);
    } finally {
      window.removeEventListener(fileBoxChangedEvent, listen);
    }
  });

  it("fails with the grant text when the grant goes during a generation, after the command has run once", async () => {
    shell.on("zantro_elevenlabs_generate", () => {
      grants.delete("media.elevenlabs.generate:write");
      return saved;
    });
    await expect(generate("music", '{"prompt":"rain","durationMs":3000}')).rejects.toThrow("Enable Generate ElevenLabs Media in Tool Gateway.");
    expect(shell.callsOf("zantro_elevenlabs_generate")).toHaveLength(1);
  });

  it("passes the command's refusal on unchanged and summarises a success in the activity list", async () => {
    shell.on("zantro_elevenlabs_generate", () => {
      throw "Enable this ElevenLabs capability in Settings → AI API first.";
    });
    const activity: ActivityEntry[] = [];
    const execution = createAgentExecution({
      provider: "openai",
      connection,
      checkActive() {},
      progress() {},
      usage() {},
      activity: (entry) => activity.push(entry),
      workspace: () => ({ availableToolNames: () => zantroAgentTools.map((entry) => entry.name) }) as unknown as WorkspaceHandle,
    });
    await expect(execution.execute("elevenlabs_generate", { operation: "dubbing", parameters: "{}" })).rejects.toBe(
      "Enable this ElevenLabs capability in Settings → AI API first.",
    );
    await execution.execute("elevenlabs_read", { resource: "voices" });
    expect(activity.map((entry) => [entry.summary, entry.failed ?? false])).toEqual([
      ["Enable this ElevenLabs capability in Settings → AI API first.", true],
      [mediaResultSummary, false],
    ]);
  });
});
