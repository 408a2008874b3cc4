import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const cached = vi.hoisted(() => ({ items: [] as { id: string; mime: string }[] }));
vi.mock("../../market/inscriptionContentCache", () => ({
  cacheInscriptionContents: async (items: { id: string; mime: string }[]) => {
    cached.items = items;
    return { saved: items.length - 1, failed: 1, skipped: 0, images: 0, other: 0, errors: [] };
  },
}));

import { defaultProjectState, type ProjectState, type ZantroItem } from "../../projectDocument";
import { installFakeShell, removeFakeShell } from "../../testing/fakeShell";
import { aiWallet, browserWallet, inscriptionIdOf, jobAt, jobId, ordinalsAddress } from "./inscribeFixtures";
import { builtInSessionOptions, createInscribeSession, type InscriptionJob } from "./inscribeSession";

let state: typeof import("../../zantroState");
let importer: typeof import("./importInscriptionResult");
let saves = 0;

async function project(document: Partial<ProjectState> = {}) {
  vi.resetModules();
  saves = 0;
  installFakeShell({
    zantro_project_store_open: () => JSON.stringify({ ...defaultProjectState(), ...document }),
    zantro_project_store_save: () => {
      saves += 1;
      return null;
    },
  });
  state = await import("../../zantroState");
  await state.loadProjectState();
  importer = await import("./importInscriptionResult");
}

function sessionWith(job: InscriptionJob) {
  const session = createInscribeSession({ ...builtInSessionOptions, store: { load: () => JSON.stringify(job), save: () => {}, remove: () => {} } });
  return session.load().then(() => session);
}

const noCheck = () => {};

beforeEach(() => project());
afterEach(() => removeFakeShell());

describe("importing a finished job", () => {
  it("adds a new bitcoin source and labelled items in one undo step, then caches them", async () => {
    const session = await sessionWith(jobAt("complete", browserWallet, 2));
    const report = await importer.importInscriptionResult(jobId, noCheck, session);
    expect(report).toMatchObject({
      importedIds: [inscriptionIdOf(0), inscriptionIdOf(1)],
      sourceId: `bitcoin:${ordinalsAddress}`,
      address: ordinalsAddress,
      complete: true,
      cache: { saved: 1, failed: 1, skipped: 0 },
      confirmation: "unknown",
    });
    const document = state.getProjectState();
    expect(document.sources).toEqual([
      expect.objectContaining({ id: `bitcoin:${ordinalsAddress}`, label: ordinalsAddress, address: ordinalsAddress, enabled: true, color: "#f7931a" }),
    ]);
    const item = document.items[inscriptionIdOf(1)];
    expect(item).toMatchObject({ chain: "bitcoin", sourceId: `bitcoin:${ordinalsAddress}`, label: "art-1.png", name: "art-1.png", mime: "image/png", number: null, explorerVisible: true, vorlixSupported: false, surfacePairs: [] });
    expect(cached.items).toEqual([
      { id: inscriptionIdOf(0), mime: "image/png" },
      { id: inscriptionIdOf(1), mime: "image/png" },
    ]);
    expect(saves).toBeGreaterThan(0);
    state.undoProjectChange();
    expect(state.getProjectState().items).toEqual({});
    expect(state.getProjectState().sources).toEqual([]);
  });

  it("names the AI Wallet's own ordinals source and reuses an existing source", async () => {
    let session = await sessionWith(jobAt("complete", aiWallet));
    await importer.importInscriptionResult(jobId, noCheck, session);
    expect(state.getProjectState().sources[0].label).toBe("AI Wallet · Ordinals");

    await project({ sources: [{ id: "mine", label: "Mine", address: ordinalsAddress, enabled: true, color: "#000", createdAt: 1 }] });
    session = await sessionWith(jobAt("complete"));
    const report = await importer.importInscriptionResult(jobId, noCheck, session);
    expect(report.sourceId).toBe("mine");
    expect(state.getProjectState().sources).toHaveLength(1);
  });

  it.each([
    ["a job that is only committed", () => jobAt("committed"), jobId, "Use an actual completed inscription job"],
    ["another job id", () => jobAt("complete"), "f".repeat(32), "Use an actual completed inscription job"],
    ["fewer ids than inscriptions", () => ({ ...jobAt("complete", browserWallet, 2), result: { inscriptionIds: [inscriptionIdOf(0)] } }), jobId, "The inscription result is incomplete or invalid."],
    ["duplicate ids", () => ({ ...jobAt("complete", browserWallet, 2), result: { inscriptionIds: [inscriptionIdOf(0), inscriptionIdOf(0)] } }), jobId, "The inscription result is incomplete or invalid."],
  ])("refuses %s", async (_name, job, id, message) => {
    const session = await sessionWith(job() as InscriptionJob);
    await expect(importer.importInscriptionResult(id, noCheck, session)).rejects.toThrow(message);
    expect(state.canUndoProjectChange()).toBe(false);
  });

  it("refuses an id under another source and a document changed meanwhile", async () => {
    const foreign = { id: inscriptionIdOf(0), sourceId: "other" } as ZantroItem;
    await project({ items: { [foreign.id]: foreign } });
    const session = await sessionWith(jobAt("complete"));
    await expect(importer.importInscriptionResult(jobId, noCheck, session)).rejects.toThrow(importer.otherSourceText);

    await project();
    let calls = 0;
    const meddling = () => {
      calls += 1;
      if (calls === 2) state.updateProjectState((document) => ({ ...document, notes: { a: "b" } }));
    };
    await expect(importer.importInscriptionResult(jobId, meddling, await sessionWith(jobAt("complete")))).rejects.toThrow(
      importer.explorerChangedText,
    );
    expect(state.getProjectState().items).toEqual({});
  });
});
