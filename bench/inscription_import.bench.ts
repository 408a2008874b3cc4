// Importing a finished 100-id inscription job into a project of 5,000 items
// (one project edit, two save rounds to a fake store; the content cache is
// left out, it fetches over the network) against one updateProjectState
// adding the same 100 items to the same document.
// Run by hand, from the repository root:
//   web/node_modules/.bin/vitest bench --run --root . --config web/vite.config.ts bench/inscription_import.bench.ts
import { bench, describe, vi } from "vitest";

vi.mock("../web/src/zantro/market/inscriptionContentCache", () => ({
  cacheInscriptionContents: async () => ({ saved: 0, failed: 0, skipped: 0, images: 0, other: 0, errors: [] }),
}));

import { defaultProjectState, type ProjectState, type ZantroItem } from "../web/src/zantro/projectDocument";
import { installFakeShell } from "../web/src/zantro/testing/fakeShell";
import { flushProjectSaves, getProjectState, loadProjectState, undoProjectChange, updateProjectState } from "../web/src/zantro/zantroState";
import { importInscriptionResult } from "../web/src/zantro/plugins/inscribe/importInscriptionResult";
import { builtInSessionOptions, createInscribeSession, type InscriptionJob } from "../web/src/zantro/plugins/inscribe/inscribeSession";

const document: ProjectState = defaultProjectState();
document.sources = [{ id: "w", label: "W", address: "bc1pwallet", enabled: true, color: "", createdAt: 1 }];
for (let i = 0; i < 5000; i++) {
  const id = `${i.toString(16).padStart(64, "0")}i0`;
  document.items[id] = { id, sourceId: "w", label: id, name: null, collection: null } as unknown as ZantroItem;
}
installFakeShell({
  zantro_project_store_open: () => JSON.stringify(document),
  zantro_project_store_save: () => null,
});
await loadProjectState();

const ids = Array.from({ length: 100 }, (_, i) => `${"f".repeat(60)}${i.toString(16).padStart(4, "0")}i0`);
const job: InscriptionJob = {
  id: "0123456789abcdef0123456789abcdef",
  destination: "bc1pdestination",
  feeRate: 1,
  count: 100,
  wallet: { paymentAddress: "bc1qpay", paymentPublicKey: "02" + "a".repeat(64), ordinalsAddress: "bc1pdestination" },
  sources: ids.map((_, i) => ({ name: `line-${i}.txt`, size: 3800, type: "text/plain;charset=utf-8" })),
  result: { ok: true, inscriptionIds: ids },
};
const session = createInscribeSession({ ...builtInSessionOptions, store: { load: () => JSON.stringify(job), save: () => {}, remove: () => {} } });
await session.load();

describe("finished 100-id job into 5,000 items", () => {
  bench("importInscriptionResult", async () => {
    await importInscriptionResult(job.id, () => {}, session);
    undoProjectChange();
    await flushProjectSaves();
  });
  bench("one updateProjectState adding the same items", async () => {
    updateProjectState((state) => {
      const items = { ...state.items };
      for (const id of ids) items[id] = { id, sourceId: "bitcoin:bc1pdestination", label: id } as unknown as ZantroItem;
      return { ...state, items };
    });
    await flushProjectSaves();
    undoProjectChange();
    await flushProjectSaves();
    void getProjectState();
  });
});
