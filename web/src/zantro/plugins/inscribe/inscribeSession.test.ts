import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { removeFakeShell } from "../../testing/fakeShell";
import {
  aiWallet,
  aiWalletId,
  browserWallet,
  buildReply,
  inscriptionIdOf,
  installInscribeShell,
  jobAt,
  jobId,
  ordinalsAddress,
  storeJob,
} from "./inscribeFixtures";
import { buildMismatch } from "./inscribeRequests";
import { mainButton } from "./inscribePanelModel";
import {
  acceptFiles,
  clampFeeRate,
  contentItems,
  createInscribeSession,
  executeInscription,
  inscribeSession,
  inscriptionJobKey,
  prepareInscription,
  resetInscribeSession,
  walletCancelledText,
  builtInSessionOptions,
  type InscriptionJob,
} from "./inscribeSession";

const stored = (): InscriptionJob | null => {
  const text = window.localStorage.getItem(inscriptionJobKey);
  return text === null ? null : (JSON.parse(text) as InscriptionJob);
};

interface Settle {
  resolve(value: unknown): void;
  reject(error: Error): void;
}

async function freshSession() {
  resetInscribeSession();
  const session = inscribeSession();
  await session.load();
  return session;
}

async function pressMain(session = inscribeSession()) {
  const { action } = mainButton(session.getState(), "browser");
  if (action === "discard") await session.discard();
  else if (action === "execute") await executeInscription(undefined, undefined, false, session);
  else if (action === "prepare") await prepareInscription(undefined, session);
}

beforeEach(() => {
  window.localStorage.clear();
  resetInscribeSession();
});
afterEach(() => removeFakeShell());

describe("job states, each reloaded from the record", () => {
  const cases = [
    { state: "prepared", label: "Retry preparation", calls: ["commit/build"], signs: false },
    { state: "built", label: "Review and sign in Xverse", calls: ["commit/finalize", "reveal"], signs: true },
    { state: "signed", label: "Resume inscription", calls: ["commit/finalize", "reveal"], signs: false },
    { state: "committed", label: "Retry reveal", calls: ["reveal"], signs: false },
    { state: "complete", label: "New inscription", calls: [], signs: false },
  ] as const;

  it.each(cases)("$state: $label", async ({ state, label, calls, signs }) => {
    const fake = installInscribeShell();
    storeJob(jobAt(state));
    const session = await freshSession();
    expect(session.getState()).toMatchObject({ step: 2, destination: ordinalsAddress, feeRate: 1, wallet: browserWallet });
    expect(mainButton(session.getState(), "browser").label).toBe(label);
    await pressMain(session);
    expect(session.getState().error).toBe("");
    expect(fake.endpoints()).toEqual(calls);
    const signRequests = fake.shell.callsOf("zantro_inscribe_wallet").filter((call) => (call.args.request as { action: string }).action === "sign");
    expect(signRequests.length).toBe(signs ? 1 : 0);
    if (state === "complete") {
      expect(stored()).toBeNull();
      expect(session.getState().job).toBeNull();
    } else {
      expect(state === "prepared" ? stored()?.build : stored()?.result).toBeTruthy();
    }
  });

  it("none: connect, then plan → prepare → commit/build, each saved", async () => {
    const fake = installInscribeShell();
    const session = await freshSession();
    expect(mainButton(session.getState(), "browser").label).toBe("Connect Xverse");
    session.setState({ tab: "text", text: "hello" });
    await session.runStep("x", () => session.connectBrowserWallet());
    expect(mainButton(session.getState(), "browser").label).toBe("Prepare inscription");
    await pressMain(session);
    expect(fake.endpoints()).toEqual(["plan", "prepare", "commit/build"]);
    expect(stored()).toMatchObject({ id: jobId, count: 1, build: { totalSats: 2546 }, sources: [{ name: "text-0.txt" }] });
    expect(mainButton(session.getState(), "browser").label).toBe("Review and sign in Xverse");
  });
});

describe("requests", () => {
  it("encodes JSON and the multipart form, with agentWalletId only for commit/build", async () => {
    const fake = installInscribeShell({ "commit/build": () => ({ status: 200, data: buildReply({ count: 2 }) }) });
    const session = await freshSession();
    session.setState({ wallet: aiWallet, destination: ordinalsAddress, tab: "text", mode: "bulk", text: "a\n\n b \n" });
    await prepareInscription(undefined, session);
    expect(session.getState().error).toBe("");
    const [plan, prepare, build] = fake.calls;
    expect(plan.contentType).toBe("application/json");
    expect(JSON.parse(plan.text)).toEqual({
      destination: ordinalsAddress,
      feeRate: 1,
      items: [
        { size: 1, contentType: "text/plain;charset=utf-8" },
        { size: 1, contentType: "text/plain;charset=utf-8" },
      ],
    });
    const boundary = prepare.contentType.replace("multipart/form-data; boundary=", "");
    expect(boundary).toMatch(/^----WebKitFormBoundary[A-Za-z0-9]{16}$/);
    expect(prepare.text).toBe(
      `--${boundary}\r\nContent-Disposition: form-data; name="destination"\r\n\r\n${ordinalsAddress}\r\n` +
        `--${boundary}\r\nContent-Disposition: form-data; name="feeRate"\r\n\r\n1\r\n` +
        `--${boundary}\r\nContent-Disposition: form-data; name="content"; filename="text-0.txt"\r\nContent-Type: text/plain;charset=utf-8\r\n\r\na\r\n` +
        `--${boundary}\r\nContent-Disposition: form-data; name="content"; filename="text-1.txt"\r\nContent-Type: text/plain;charset=utf-8\r\n\r\nb\r\n` +
        `--${boundary}--\r\n`,
    );
    expect(fake.calls.map((call) => call.agentWalletId)).toEqual([null, null, aiWalletId]);
    expect(JSON.parse(build.text)).toEqual({ inscribeId: jobId, paymentAddress: aiWallet.paymentAddress, paymentPublicKey: aiWallet.paymentPublicKey });
  });

  it("the browser-only host never sends a wallet id", async () => {
    const fake = installInscribeShell();
    const session = createInscribeSession({ ...builtInSessionOptions, signers: "browser" });
    session.setState({ wallet: aiWallet, destination: ordinalsAddress, tab: "text", text: "x" });
    await session.prepare();
    expect(fake.calls.map((call) => call.agentWalletId)).toEqual([null, null, null]);
  });

  it.each([
    ["409 with ids is the job's result", { status: 409, data: { inscriptionIds: [inscriptionIdOf(0)] } }, ""],
    ["upper-case reveal ids pass", { status: 200, data: { ok: true, inscriptionIds: [`${"C".repeat(64)}i0`] } }, ""],
    ["the service's own error text", { status: 404, data: { ok: false, error: "x" } }, "x"],
    ["ok as a string is not ok", { status: 200, data: { ok: "true", inscriptionIds: [inscriptionIdOf(0)] } }, "Inscribe API returned HTTP 200."],
    ["an id without its index", { status: 200, data: { ok: true, inscriptionIds: ["c".repeat(64)] } }, "The reveal result is incomplete. Retry this job to retrieve it."],
  ])("reveal: %s", async (_name, reply, error) => {
    installInscribeShell({ reveal: () => reply });
    storeJob(jobAt("committed"));
    const session = await freshSession();
    await pressMain(session);
    expect(session.getState().error).toBe(error);
    expect(!!stored()?.result).toBe(error === "");
  });
});

describe("edge cases", () => {
  it("a finalize reply with ids completes the job without a reveal", async () => {
    const fake = installInscribeShell({ "commit/finalize": () => ({ status: 200, data: { ok: true, inscriptionIds: [inscriptionIdOf(0)] } }) });
    storeJob(jobAt("signed"));
    const session = await freshSession();
    await pressMain(session);
    expect(fake.endpoints()).toEqual(["commit/finalize"]);
    expect(stored()?.result).toMatchObject({ inscriptionIds: [inscriptionIdOf(0)] });
  });

  it.each([
    ["a total one too high", { totalOffset: 1 }],
    ["a PSBT paying the commit output more than stated", { commitOutputOffset: 1 }],
    ["another destination", { destination: "bc1qother" }],
  ])("commit/build with %s stores no build", async (_name, options) => {
    installInscribeShell({ "commit/build": () => ({ status: 200, data: buildReply(options) }) });
    storeJob(jobAt("prepared"));
    const session = await freshSession();
    await pressMain(session);
    expect(session.getState().error).toBe(buildMismatch);
    expect(stored()?.build).toBeUndefined();
  });

  it.each([
    ["a late success", (settle: Settle) => settle.resolve({ signedPsbt: "late" })],
    ["the bridge's own refusal", (settle: Settle) => settle.reject(new Error("Wallet request cancelled."))],
  ])("a cancel while the wallet waits ends the step with the cancel text after %s; nothing is stored", async (_name, answer) => {
    let settle: Settle = { resolve: () => {}, reject: () => {} };
    const fake = installInscribeShell({}, (request) =>
      request.action === "sign" ? new Promise((resolve, reject) => (settle = { resolve, reject })) : { signedPsbt: "x" },
    );
    storeJob(jobAt("built"));
    const session = await freshSession();
    const running = pressMain(session);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(session.getState().status).toBe("Waiting for Wallet Bridge…");
    await session.cancelWalletRequest();
    answer(settle);
    await running;
    expect(session.getState().error).toBe(walletCancelledText);
    expect(stored()?.signedPsbt).toBeUndefined();
    expect(fake.endpoints()).toEqual([]);
    expect(fake.shell.callsOf("zantro_inscribe_cancel_wallet")).toHaveLength(1);
  });

  it("discard removes a built job and refuses a signed one", async () => {
    installInscribeShell();
    storeJob(jobAt("signed"));
    let session = await freshSession();
    await session.discard();
    expect(stored()).not.toBeNull();
    storeJob(jobAt("built"));
    session = await freshSession();
    await session.discard();
    expect(stored()).toBeNull();
    expect(session.getState()).toMatchObject({ job: null, step: 1 });
  });

  it("splits text by mode and cuts and filters chosen files", () => {
    const bulk = contentItems({ tab: "text", mode: "bulk", text: "a\n\n b ", files: [] });
    expect(bulk.map((file) => file.name)).toEqual(["text-0.txt", "text-1.txt"]);
    const single = contentItems({ tab: "text", mode: "single", text: "a\nb", files: [] });
    expect(single).toHaveLength(1);
    expect(single[0].size).toBe(3);
    const files = Array.from({ length: 101 }, (_, index) => new File(["x"], `f${index}.png`, { type: index === 1 ? "text/plain" : "image/png" }));
    expect(acceptFiles(files, false, "bulk")).toHaveLength(100);
    expect(acceptFiles(files, true, "bulk").map((file) => file.name)).not.toContain("f1.png");
    expect(acceptFiles(files, false, "single")).toHaveLength(1);
  });

  it.each([
    ["a PNG and a JPEG", [new File(["x"], "a.png", { type: "image/png" }), new File(["y"], "b.jpg", { type: "image/jpeg" })], "bulk", "Use the same content type for every item in a batch."],
    ["two files in single mode", [new File(["x"], "a.png", { type: "image/png" }), new File(["y"], "b.png", { type: "image/png" })], "single", "Select Bulk for multiple files."],
    ["380,001 bytes", [new File([new Uint8Array(380_001)], "a.bin")], "single", "Select 1–100 items with a combined size of 1–380,000 bytes."],
  ] as const)("refuses %s before any call", async (_name, files, mode, error) => {
    const fake = installInscribeShell();
    const session = await freshSession();
    session.setState({ wallet: browserWallet, destination: ordinalsAddress, tab: "file", mode, files: [...files] });
    await prepareInscription(undefined, session);
    expect(session.getState().error).toBe(error);
    expect(fake.calls).toEqual([]);
  });

  it("ignores and keeps a record of 3,000,001 characters", async () => {
    installInscribeShell();
    const job = jobAt("built");
    const text = JSON.stringify({ ...job, pad: "" });
    const padded = text.replace('"pad":""', `"pad":"${"x".repeat(3_000_001 - text.length)}"`);
    expect(padded.length).toBe(3_000_001);
    window.localStorage.setItem(inscriptionJobKey, padded);
    const session = await freshSession();
    expect(session.getState().job).toBeNull();
    expect(window.localStorage.getItem(inscriptionJobKey)).toBe(padded);
    const strict = createInscribeSession(builtInSessionOptions);
    await expect(strict.load(true)).rejects.toThrow("Recovery data is too large.");
  });

  it("a record that cannot be written stops before the next call", async () => {
    const fake = installInscribeShell();
    const session = createInscribeSession({
      ...builtInSessionOptions,
      store: { load: () => null, remove: () => {}, save: () => { throw new Error("QuotaExceededError"); } },
    });
    session.setState({ wallet: browserWallet, destination: ordinalsAddress, tab: "text", text: "x" });
    await session.runStep("x", () => session.prepare());
    expect(session.getState().error).toBe("QuotaExceededError");
    expect(fake.endpoints()).toEqual(["plan", "prepare"]);

    const signing = createInscribeSession({
      ...builtInSessionOptions,
      store: { load: () => JSON.stringify(jobAt("built")), remove: () => {}, save: () => { throw new Error("full"); } },
    });
    await signing.load();
    await signing.runStep("x", () => signing.execute());
    expect(signing.getState().error).toBe("full");
    expect(fake.shell.callsOf("zantro_inscribe_wallet")).toEqual([]);
  });

  it("an AI Wallet job signs through agent-sign with the limit, and never twice", async () => {
    const fake = installInscribeShell({ reveal: () => ({ status: 502, data: { error: "down" } }) });
    storeJob(jobAt("built", aiWallet));
    const session = await freshSession();
    expect(mainButton(session.getState(), aiWalletId).label).toBe("Create with AI Wallet");
    await executeInscription(undefined, 5000, false, session);
    expect(session.getState().error).toBe("down");
    await executeInscription(undefined, 5000, false, session);
    const requests = fake.shell.callsOf("zantro_inscribe_wallet").map((call) => call.args.request);
    expect(requests).toEqual([{ action: "agent-sign", walletId: aiWalletId, inscribeId: jobId, maxTotalSats: 5000 }]);
    expect(fake.endpoints()).toEqual(["commit/finalize", "reveal", "reveal"]);
    expect(stored()?.commitTxid).toBe("a".repeat(64));
  });

  it("the plug-in host's options: editable rate, no sources, strict load, failing removal", async () => {
    const fake = installInscribeShell();
    let saved = "";
    const host = createInscribeSession({
      ...builtInSessionOptions,
      signers: "browser",
      feeRate: "editable",
      keepSources: false,
      handoffs: false,
      store: {
        load: () => null,
        save: (text) => {
          saved = text;
        },
        remove: () => {
          throw new Error("Recovery storage is unavailable.");
        },
      },
    });
    host.setState({ wallet: browserWallet, destination: ordinalsAddress, tab: "text", text: "x", feeRate: clampFeeRate("7") });
    await host.prepare();
    expect(JSON.parse(fake.calls[0].text).feeRate).toBe(7);
    expect(JSON.parse(saved)).not.toHaveProperty("sources");
    await host.runStep("x", () => host.connectAiWallet(aiWalletId));
    expect(host.getState().error).toBe("Unsupported plugin operation.");
    await host.discard();
    expect(host.getState().error).toBe("Recovery storage is unavailable.");
    expect(host.getState().job?.id).toBe(jobId);
    expect([clampFeeRate(0), clampFeeRate(501), clampFeeRate("x"), clampFeeRate(2.5)]).toEqual([1, 500, 1, 2.5]);

    const strict = createInscribeSession({ ...builtInSessionOptions, store: { load: () => '{"id":"short"}', save: () => {}, remove: () => {} } });
    await expect(strict.load(true)).rejects.toThrow("Invalid saved inscription job.");
  });
});
