// elevenlabs_read through the assistant's executor (grant checks before and
// after, argument checks) against the bare zantro_elevenlabs_read call from
// the page, both to the same fake shell answering at once, so the difference
// is the executor's own work.
// Run by hand, from the repository root:
//   web/node_modules/.bin/vitest bench --run --root . --config web/vite.config.ts bench/elevenlabs_tools.bench.ts
import { bench, describe } from "vitest";
import { configureAgentServices, type ModelConnection } from "../web/src/zantro/agentServices";
import { elevenLabsClient } from "../web/src/zantro/media/elevenlabs";
import { runElevenLabsTool } from "../web/src/zantro/media/elevenlabsTools";
import { installFakeShell } from "../web/src/zantro/testing/fakeShell";

const connection: ModelConnection = { model: "gpt-bench", apiKey: null, localPort: null };
configureAgentServices({ hasToolGrant: (_id, _access, asked) => asked === connection });
const voices = { voices: Array.from({ length: 100 }, (_, i) => ({ voiceId: `v${i}`, name: `Voice ${i}`, category: "premade" })), hasMore: false };
const shell = installFakeShell({ zantro_elevenlabs_read: () => voices });

describe("elevenlabs_read", () => {
  bench("through the executor", async () => {
    await runElevenLabsTool("elevenlabs_read", { resource: "voices" }, connection, () => {});
    shell.calls.length = 0;
  });
  bench("bare command from the page", async () => {
    await elevenLabsClient.read("voices");
    shell.calls.length = 0;
  });
});
