import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const grants = vi.hoisted(() => new Set<string>());
vi.mock("../../assistant/zantroToolPermissions", () => ({ hasToolGrant: (id: string) => grants.has(id) }));

import { selectAgentWallet } from "../../agentWallets/agentWallets";
import { syncSchedulerKey } from "../../market/syncScheduler";
import { deferred, removeFakeShell } from "../../testing/fakeShell";
import { summarizeInscriptionResult } from "./inscribeActivity";
import {
  inscriptionStatus,
  runInscriptionTool,
  serialisedText,
} from "./inscribeAgentTools";
import { aiWalletId, buildReply, installInscribeShell, jobAt, jobId, ordinalsAddress, paymentAddress, paymentPublicKey, storeJob } from "./inscribeFixtures";
import { inscribeSession, inscriptionJobKey, resetInscribeSession } from "./inscribeSession";

const prepare = "zantro_inscription_prepare";
const create = "zantro_inscription_create";
const active = () => {};
const statusArgs = { action: "status", destination: null, text: null, feeRate: null };
const textArgs = (text: unknown, extra: Record<string, unknown> = {}) => ({ action: "prepare", destination: null, text, feeRate: 1, ...extra });

const readyWallet = (id: string, name = "Vault") => ({
  id,
  name,
  provider: "xverse",
  network: "bitcoin-mainnet",
  status: "ready",
  paymentAddress,
  ordinalsAddress,
  createdAt: 1,
  balance: null,
  balanceUpdatedAt: null,
  notice: "",
});

function shellWith(wallets: unknown[] = [readyWallet(aiWalletId)], script = {}, walletScript?: (request: Record<string, unknown>) => unknown) {
  const fake = installInscribeShell(script, walletScript);
  fake.shell.on("zantro_agent_wallets_list", () => wallets);
  return fake;
}

async function loaded() {
  resetInscribeSession();
  await inscribeSession().load();
  return inscribeSession();
}

beforeEach(() => {
  window.localStorage.clear();
  grants.clear();
  grants.add("inscription.prepare").add("inscription.create");
  selectAgentWallet("");
  resetInscribeSession();
});
afterEach(() => removeFakeShell());

describe("argument checks, in order", () => {
  it.each([
    ["unknown tool", "zantro_inscription_other", {}, "Unknown inscription tool."],
    ["not an object", prepare, [], "Invalid inscription arguments."],
    ["missing text key", prepare, { action: "status", destination: null }, "Provide action, destination, feeRate and text; use null for unused values."],
    ["extra key", prepare, { ...statusArgs, psbt: "x" }, "Provide action, destination, feeRate and text; use null for unused values."],
    ["status with text", prepare, { ...statusArgs, text: "x" }, "Use null for status parameters."],
    ["other action", prepare, { ...statusArgs, action: "sign" }, "Choose status or prepare."],
    ["blank destination", prepare, textArgs("x", { destination: " " }), "Provide a Bitcoin destination or null for the connected wallet Ordinals address."],
    ["fee rate 2", prepare, textArgs("x", { feeRate: 2 }), "Inscription fee rate is fixed at 1 sat/vB. Wait or retry later; do not propose or increase the rate."],
    ["blank text", prepare, textArgs("  "), "Provide 1–380,000 bytes of actual inscription text, or null for files already selected in Inscribe."],
    ["380,001 UTF-8 bytes", prepare, textArgs("é".repeat(190_000) + "x"), "Provide 1–380,000 bytes of actual inscription text, or null for files already selected in Inscribe."],
    ["duplicate paths", prepare, textArgs(null, { fileBoxPaths: ["a", "a"] }), "Provide 1–100 unique relative File Box file paths, or null."],
    ["a .. segment", prepare, textArgs(null, { fileBoxPaths: ["a/../b"] }), "Provide 1–100 unique relative File Box file paths, or null."],
    ["an absolute path", prepare, textArgs(null, { fileBoxPaths: ["/etc/passwd"] }), "Provide 1–100 unique relative File Box file paths, or null."],
    ["paths and text", prepare, textArgs("x", { fileBoxPaths: ["a.png"] }), "Choose File Box paths or text, not both."],
    ["neither", prepare, textArgs(null), "Select files in the Inscribe tool first, or provide actual text."],
    ["bad walletId type", prepare, textArgs("x", { walletId: 5 }), "Use an exact AI Wallet ID or null."],
    ["create with extra key", create, { inscribeId: jobId, maxTotalSats: 1, psbt: "x" }, "Provide the exact prepared inscribeId and maxTotalSats."],
    ["create without a job", create, { inscribeId: jobId, maxTotalSats: 10_000 }, "Use the exact prepared inscription job returned by Prepare inscription."],
  ])("%s", async (_name, name, args, message) => {
    const fake = shellWith();
    await expect(runInscriptionTool(name, args, null, active)).rejects.toThrow(message);
    expect(fake.shell.callsOf("zantro_inscribe_wallet")).toEqual([]);
    expect(fake.calls).toEqual([]);
  });

  it("missing grant and offline mode come before any work", async () => {
    shellWith();
    grants.clear();
    await expect(runInscriptionTool(prepare, statusArgs, null, active)).rejects.toThrow("Enable Prepare inscription in AI Settings → Permissions.");
    grants.add("inscription.prepare");
    window.localStorage.setItem(syncSchedulerKey, JSON.stringify({ offline: true }));
    await expect(runInscriptionTool(prepare, textArgs("x"), null, active)).rejects.toThrow("Offline mode active: Market Bridge request blocked.");
  });

  it("create refuses a limit one below the prepared cost, and an existing job blocks prepare", async () => {
    const fake = shellWith();
    storeJob(jobAt("built", { paymentAddress, paymentPublicKey, ordinalsAddress, agentWalletId: aiWalletId }));
    await loaded();
    const total = buildReply().totalSats as number;
    await expect(runInscriptionTool(create, { inscribeId: jobId, maxTotalSats: total - 1 }, null, active)).rejects.toThrow(
      "The prepared cost exceeds maxTotalSats. Do not execute this job.",
    );
    await expect(runInscriptionTool(prepare, textArgs("x"), null, active)).rejects.toThrow(/^An inscription job already exists/);
    expect(fake.shell.callsOf("zantro_inscribe_wallet")).toEqual([]);
  });
});

describe("running the session", () => {
  it("prepares text with the only ready AI Wallet, then creates within the limit", async () => {
    const fake = shellWith([readyWallet(aiWalletId), { ...readyWallet("other"), network: "bitcoin-testnet" }]);
    const opened: unknown[] = [];
    const onOpen = (event: Event) => opened.push((event as CustomEvent).detail);
    window.addEventListener("zantro:open-workspace-panel", onOpen);
    const prepared = await runInscriptionTool(prepare, textArgs("hello"), null, active);
    expect(prepared).toMatchObject({ inscribeId: jobId, prepared: true, signed: false, walletId: aiWalletId, signingMode: "xverse-agent-wallet", requiresUserSignature: false, totalSats: 2546, destination: ordinalsAddress });
    expect(summarizeInscriptionResult(prepared)).toBe("Inscription prepared: 2,546 sats. Not broadcast.");
    const created = await runInscriptionTool(create, { inscribeId: jobId, maxTotalSats: 3000 }, null, active);
    expect(summarizeInscriptionResult(created)).toBe("Inscription result received: 1 inscription(s). See returned IDs; confirmation is separate.");
    expect(fake.shell.callsOf("zantro_inscribe_wallet").map((call) => (call.args.request as { action: string }).action)).toEqual(["agent-connect", "agent-sign"]);
    expect(opened).toEqual(["plugin:bitcoin-inscribe", "plugin:bitcoin-inscribe"]);
    window.removeEventListener("zantro:open-workspace-panel", onOpen);
  });

  it("takes the wallet chosen in the AI Wallet panel before the only one, and refuses without one", async () => {
    shellWith([readyWallet(aiWalletId), readyWallet("second")]);
    await expect(runInscriptionTool(prepare, textArgs("x"), null, active)).rejects.toThrow(
      "Select a ready Xverse AI Wallet or provide its walletId. No browser wallet was opened.",
    );
    selectAgentWallet("second");
    const status = await runInscriptionTool(prepare, textArgs("x"), null, active);
    expect(status.walletId).toBe("second");
  });

  it("a browser wallet connection and signature hand off to the terminal", async () => {
    shellWith();
    const handoffs: unknown[] = [];
    const onHandoff = (event: Event) => handoffs.push((event as CustomEvent).detail);
    window.addEventListener("zantro:ai-handoff", onHandoff);
    const status = await runInscriptionTool(prepare, textArgs("x", { walletId: "browser" }), null, active);
    expect(status).toMatchObject({ requiresUserSignature: true, signingMode: "xverse-browser-bridge" });
    await runInscriptionTool(create, { inscribeId: jobId, maxTotalSats: 9999 }, null, active);
    expect(handoffs).toEqual([
      "Approve the Xverse connection in your wallet. Zantro AI is waiting for your public account data.",
      "Review and approve the prepared transaction in your own Xverse wallet. Zantro AI cannot sign for you and is waiting.",
    ]);
    window.removeEventListener("zantro:ai-handoff", onHandoff);
  });

  it("Create revoked during the wallet wait stops before finalize; status answers meanwhile", async () => {
    const signing = deferred();
    const fake = shellWith(undefined, {}, (request) => (request.action === "agent-sign" ? signing.promise : null));
    storeJob(jobAt("built", { paymentAddress, paymentPublicKey, ordinalsAddress, agentWalletId: aiWalletId }));
    await loaded();
    const running = runInscriptionTool(create, { inscribeId: jobId, maxTotalSats: 9999 }, null, active);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect((await runInscriptionTool(prepare, statusArgs, null, active)).busy).toBe(true);
    await expect(runInscriptionTool(prepare, textArgs("x"), null, active)).rejects.toThrow(serialisedText);
    grants.delete("inscription.create");
    signing.resolve({ signedPsbt: "c2lnbmVk" });
    await expect(running).rejects.toThrow("Enable Create inscription in AI Settings → Permissions.");
    expect(fake.endpoints()).toEqual([]);
    expect(JSON.parse(window.localStorage.getItem(inscriptionJobKey)!).signedPsbt).toBe("c2lnbmVk");
  });

  it("File Box rows are checked before they become files", async () => {
    const row = { path: "art/a.png", name: "a.png", type: "image/png", size: 3, base64: btoa("abc") };
    const cases: [unknown, string][] = [
      [[], "Could not load the exact File Box inscription files."],
      [[{ ...row, path: "art/b.png" }], "Invalid File Box inscription source."],
      [[{ ...row, size: 4 }], "File Box inscription size mismatch."],
      [[{ ...row, base64: "x".repeat(510_001) }], "Invalid File Box inscription source."],
    ];
    for (const [rows, message] of cases) {
      const fake = shellWith(undefined, {}, (request) => (request.action === "file-box-files" ? rows : null));
      await expect(runInscriptionTool(prepare, textArgs(null, { fileBoxPaths: ["art/a.png"] }), null, active)).rejects.toThrow(message);
      expect(fake.calls).toEqual([]);
    }
    const two = [row, { ...row, path: "art/b.jpg", name: "b.jpg", type: "image/jpeg" }];
    shellWith(undefined, {}, (request) => (request.action === "file-box-files" ? two : null));
    await expect(runInscriptionTool(prepare, textArgs(null, { fileBoxPaths: ["art/a.png", "art/b.jpg"] }), null, active)).rejects.toThrow(
      "Use the same content type for every item in a batch.",
    );
    const fake = shellWith(undefined, { "commit/build": () => ({ status: 200, data: buildReply() }) }, (request) =>
      request.action === "file-box-files" ? [row] : { paymentAddress, paymentPublicKey, ordinalsAddress },
    );
    const status = await runInscriptionTool(prepare, textArgs(null, { fileBoxPaths: ["art/a.png"] }), null, active);
    expect(status.selectedFiles).toEqual([{ name: "a.png", size: 3, type: "image/png" }]);
    expect(fake.calls[1].text).toContain('filename="a.png"\r\nContent-Type: image/png\r\n\r\nabc\r\n');
  });
});

describe("activity summaries", () => {
  it.each([
    [{ result: { inscriptionIds: ["a", "b"] } }, "Inscription result received: 2 inscription(s). See returned IDs; confirmation is separate."],
    [{ commitTxid: "a".repeat(64) }, "Commit broadcast reported; inscription reveal is not complete."],
    [{ prepared: true, inscribeId: jobId, totalSats: null }, "Inscription prepared: unknown sats. Not broadcast."],
    [inscriptionStatusOfNothing(), "Read inscription status. No prepared transaction or completed inscription reported."],
  ])("%j", (status, text) => expect(summarizeInscriptionResult(status)).toBe(text));
});

function inscriptionStatusOfNothing() {
  resetInscribeSession();
  return inscriptionStatus();
}
