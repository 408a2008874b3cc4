// The assistant's File Box and Explorer tools on the page, in one run:
// - file_box_move of 200 files through the agent execution (grant checks,
//   listings, the move planner, one move command each, the compacted answer)
//   against 200 bare zantro_files_box_move calls through the page's File Box
//   wrapper, both to the same in-memory File Box behind the fake shell, so the
//   difference is the tool's own work;
// - paging zantro_explorer_read through a 5,000-item project (50 pages of 100)
//   against one structuredClone of the same document.
// Run by hand, from the repository root:
//   web/node_modules/.bin/vitest bench --run --root . --config web/vite.config.ts bench/file_box_explorer_tools.bench.ts
import { bench, describe } from "vitest";
import { configureAgentServices, type ModelConnection } from "../web/src/zantro/agentServices";
import type { WorkspaceHandle } from "../web/src/zantro/dock/workspaceHandle";
import { executeExplorerTool } from "../web/src/zantro/explorer/explorerAgentTools";
import { fileBoxApi } from "../web/src/zantro/fileBox/fileBox";
import { registerFileBoxTools } from "../web/src/zantro/fileBox/fileBoxTools";
import { defaultProjectState, type ProjectState, type ZantroItem } from "../web/src/zantro/projectDocument";
import { installFakeFileBox } from "../web/src/zantro/testing/fakeFileBox";
import { createAgentExecution } from "../web/src/zantro/zantroAgentExecution";
import { zantroAgentTools } from "../web/src/zantro/zantroAgentTools";
import { getProjectState, loadProjectState } from "../web/src/zantro/zantroState";

const connection: ModelConnection = { model: "gpt-bench", apiKey: null, localPort: null };
configureAgentServices({
  registry: () => zantroAgentTools,
  hasToolGrant: (_id, _access, asked) => asked === connection,
  recordAiUsage: (_base, operation) => operation(),
});
registerFileBoxTools();

const names = Array.from({ length: 200 }, (_, i) => `photo-${String(i).padStart(3, "0")}.png`);
const files = Object.fromEntries([["a", null], ["b", null], ...names.map((name) => [`a/${name}`, "x"])]);
const box = installFakeFileBox(files);
// Each round moves the 200 files to the other folder, so every round has work.
let from = "a";
const swap = () => {
  const to = from === "a" ? "b" : "a";
  const round = { from, to };
  from = to;
  return round;
};

const execution = createAgentExecution({
  provider: "openai",
  connection,
  checkActive() {},
  progress() {},
  usage() {},
  activity() {},
  workspace: () => ({ availableToolNames: () => zantroAgentTools.map((entry) => entry.name) }) as unknown as WorkspaceHandle,
});

describe("file_box_move of 200 files", () => {
  bench("through the executor", async () => {
    const { from: source, to } = swap();
    const result = (await execution.execute("file_box_move", { paths: names.map((name) => `${source}/${name}`), destinationFolder: to })) as {
      movedCount: number;
    };
    if (result.movedCount !== 200) throw new Error("moved too few");
  });
  bench("200 bare move commands", async () => {
    const { from: source, to } = swap();
    for (const name of names) await fileBoxApi.move(`${source}/${name}`, `${to}/${name}`);
  });
});

// The Explorer read needs the project store, whose commands the same fake answers.
const document: ProjectState = defaultProjectState();
document.sources = [0, 1, 2].map((i) => ({ id: `s${i}`, label: `S${i}`, address: `addr${i}`, enabled: true, color: "#000000", createdAt: 1 }));
for (let i = 0; i < 5000; i++) {
  const id = `${i.toString(16).padStart(64, "0")}i0`;
  document.items[id] = { id, chain: "bitcoin", sourceId: `s${i % 3}`, label: id, name: null, mime: "image/png", syncedAt: 1 } as unknown as ZantroItem;
}
document.explorer = {
  folders: Array.from({ length: 20 }, (_, i) => ({ id: `f${i}`, sourceId: `s${i % 3}`, name: `F${i}`, parentPath: "folders", createdAt: 1 })),
  folderItems: Object.fromEntries(Array.from({ length: 20 }, (_, i) => [`f${i}`, Object.keys(document.items).slice(i * 100, i * 100 + 100)])),
};
box.shell.on("zantro_project_store_open", () => JSON.stringify(document));
await loadProjectState();

describe("zantro_explorer_read through 5,000 items", () => {
  bench("50 pages of 100", async () => {
    let offset: number | null = 0;
    while (offset !== null) {
      const page = (await executeExplorerTool("zantro_explorer_read", { sourceId: null, offset, limit: 100 }, connection, () => {}, {})) as {
        nextOffset: number | null;
      };
      offset = page.nextOffset;
    }
  });
  bench("one structuredClone of the project", () => {
    structuredClone(getProjectState());
  });
});
