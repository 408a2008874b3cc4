#!/usr/bin/env node
// The assistant's File Box and Explorer tools in the real window, in one run:
//   - file_box_move of 200 files through the agent execution (grant checks,
//     listings, the move planner, one move command each, the compacted
//     answer) against 200 bare zantro_files_box_move calls from the page;
//   - paging zantro_explorer_read through a 5,000-item project (50 pages of
//     100) against one structuredClone of the project document.
// Each round moves the 200 files to the other folder, so every round has work.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/file_box_explorer_tools_bench.mjs [rounds]
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram } from "../tests/e2e/webdriver.js";
import { RESPONSES, messageItem, responsesReply, startModelApiFake } from "../tests/fakes/model_api_fake.js";

const rounds = Number(process.argv[2] ?? 7);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const fake = await startModelApiFake();
fake.route(RESPONSES, { body: responsesReply([messageItem("OK")]) });
const dataHome = makeDataHome();
const endpoints = join(dataHome, "endpoints.json");
writeFileSync(endpoints, JSON.stringify({ openai: fake.baseUrl }));
mkdirSync(join(dataHome, "config"));
const env = { ZANTRO_ENDPOINTS_FILE: endpoints, XDG_CONFIG_HOME: join(dataHome, "config") };
const files = join(dataHome, "com.vorlix.zantro", "Files");
const names = Array.from({ length: 200 }, (_, i) => `photo-${String(i).padStart(3, "0")}.png`);
mkdirSync(join(files, "a"), { recursive: true });
mkdirSync(join(files, "b"));
for (const name of names) writeFileSync(join(files, "a", name), "x");

// A saved connection with the two grants, then a restart so the page loads both.
let session = await startProgram({ dataHome, env });
await session.waitFor("return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')");
const saved = await session.invoke("zantro_ai_save_connection", { provider: "openai", model: "gpt-bench", apiKey: "sk-bench" });
if (saved.err) throw new Error(saved.err);
await session.execute(
  "localStorage.setItem('vorlix:zantro:permission-profiles:v1', JSON.stringify({ [JSON.stringify(['openai', 'gpt-bench', null])]: { tools: ['file_box.move:write', 'explorer.read:read'], scheduled: [] } }))",
);
await session.close();
session = await startProgram({ dataHome, env });
await session.waitFor("return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')");

const inPage = (body, args = []) =>
  session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const A = window.__ZANTRO_AUTOMATION__;
     (async () => { ${body} })().then((value) => done({ value }), (error) => done({ err: String(error?.message ?? error) }));`,
    args,
  );
const value = async (body, args) => {
  const reply = await inPage(body, args);
  if (reply.err) throw new Error(reply.err);
  return reply.value;
};

// 5,000 items in three wallets and twenty folders.
await value(`
  const items = {};
  for (let i = 0; i < 5000; i++) {
    const id = i.toString(16).padStart(64, "0") + "i0";
    items[id] = { id, chain: "bitcoin", sourceId: "s" + (i % 3), explorerVisible: true, label: id, name: null, mime: "image/png", syncedAt: 1 };
  }
  const ids = Object.keys(items);
  A.updateProjectState((state) => ({
    ...state,
    sources: [0, 1, 2].map((i) => ({ id: "s" + i, label: "S" + i, address: "addr" + i, enabled: true, color: "#000000", createdAt: 1 })),
    items,
    explorer: {
      folders: Array.from({ length: 20 }, (_, i) => ({ id: "f" + i, sourceId: "s" + (i % 3), name: "F" + i, parentPath: "folders", createdAt: 1 })),
      folderItems: Object.fromEntries(Array.from({ length: 20 }, (_, i) => ["f" + i, ids.slice(i * 100, i * 100 + 100)])),
    },
  }));
  await A.flushProjectSaves();
`);

let from = "a";
const moveRound = async (viaTool) => {
  const to = from === "a" ? "b" : "a";
  const ms = await value(
    `const [names, from, to, viaTool] = arguments;
     const start = performance.now();
     if (viaTool) {
       const result = await A.runAgentTool("file_box_move", { paths: names.map((name) => from + "/" + name), destinationFolder: to });
       if (result.movedCount !== names.length) throw new Error(JSON.stringify(result));
     } else {
       for (const name of names) await window.__ZANTRO_SHELL__.invoke("zantro_files_box_move", { path: from + "/" + name, destination: to + "/" + name });
     }
     return performance.now() - start;`,
    [names, from, to, viaTool],
  );
  from = to;
  return ms;
};
const pagingRound = (viaTool) =>
  value(
    `const [viaTool] = arguments;
     const start = performance.now();
     if (viaTool) {
       let offset = 0;
       while (offset !== null) {
         offset = (await A.runAgentTool("zantro_explorer_read", { sourceId: null, offset, limit: 100 })).nextOffset;
       }
     } else {
       structuredClone(A.getProjectState());
     }
     return performance.now() - start;`,
    [viaTool],
  );

const moves = { tool: [], bare: [] };
const pages = { tool: [], bare: [] };
for (let i = 0; i < rounds; i++) {
  moves.tool.push(await moveRound(true));
  moves.bare.push(await moveRound(false));
  pages.tool.push(await pagingRound(true));
  pages.bare.push(await pagingRound(false));
}
await session.close();
await fake.close();
removeDataHome(dataHome);

const line = (label, ours, theirs, theirLabel) =>
  console.log(`${label.padEnd(44)} ${median(ours).toFixed(1)} ms  ${theirLabel} ${median(theirs).toFixed(1)} ms  ratio ${(median(ours) / median(theirs)).toFixed(2)}x`);
line("file_box_move of 200 files (executor)", moves.tool, moves.bare, "200 bare moves");
line("zantro_explorer_read, 50 pages of 5,000 items", pages.tool, pages.bare, "one structuredClone");
