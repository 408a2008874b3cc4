import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { deferred, removeFakeShell, settle } from "../../testing/fakeShell";
import { BitcoinInscribeTool } from "./BitcoinInscribeTool";
import {
  aiWallet,
  aiWalletId,
  browserWallet,
  installInscribeShell,
  jobAt,
  jobId,
  ordinalsAddress,
  paymentAddress,
  revealTxid,
  storeJob,
} from "./inscribeFixtures";
import { mainButton } from "./inscribePanelModel";
import { createInscribeSession, builtInSessionOptions, emptyInscribeState, type InscribeState } from "./inscribeSession";

const readyWallet = { id: aiWalletId, name: "Vault", provider: "xverse", network: "bitcoin-mainnet", status: "ready" };

async function mount() {
  const session = createInscribeSession(builtInSessionOptions);
  await session.load();
  render(<BitcoinInscribeTool session={session} serviceHost="inscribe.example" />);
  await act(settle);
  return session;
}

beforeEach(() => window.localStorage.clear());
afterEach(() => {
  cleanup();
  removeFakeShell();
});

describe("main button", () => {
  const base = emptyInscribeState();
  const cases: [string, Partial<InscribeState>, string, string][] = [
    ["no wallet, browser", {}, "browser", "Connect Xverse"],
    ["no wallet, AI", {}, aiWalletId, "Connect AI Wallet"],
    ["wallet", { wallet: browserWallet, destination: "x" }, "browser", "Prepare inscription"],
    ["busy", { wallet: browserWallet, busy: true }, "browser", "Working…"],
    ["prepared", { wallet: browserWallet, job: jobAt("prepared") }, "browser", "Retry preparation"],
    ["built, Xverse", { wallet: browserWallet, job: jobAt("built") }, "browser", "Review and sign in Xverse"],
    ["built, AI", { wallet: aiWallet, job: jobAt("built", aiWallet) }, aiWalletId, "Create with AI Wallet"],
    ["signed", { wallet: browserWallet, job: jobAt("signed") }, "browser", "Resume inscription"],
    ["committed", { wallet: browserWallet, job: jobAt("committed") }, "browser", "Retry reveal"],
    ["complete, even while busy", { wallet: browserWallet, busy: true, job: jobAt("complete") }, "browser", "New inscription"],
  ];
  it.each(cases)("%s", (_name, state, signer, label) => {
    expect(mainButton({ ...base, ...state }, signer).label).toBe(label);
  });

  it("is disabled while a wallet is connected without a destination", () => {
    expect(mainButton({ ...base, wallet: browserWallet, destination: " " }, "browser").disabled).toBe(true);
    expect(mainButton({ ...base, destination: "" }, "browser").disabled).toBe(false);
  });
});

describe("panel", () => {
  it("walks text content to a built job with its costs and job lines", async () => {
    const fake = installInscribeShell();
    fake.shell.on("zantro_agent_wallets_list", () => []);
    await mount();
    expect(screen.queryByText("Signing wallet")).toBeNull();
    expect(screen.getByText("Wallet not connected")).toBeTruthy();
    fireEvent.change(screen.getByDisplayValue("File"), { target: { value: "text" } });
    fireEvent.change(screen.getByDisplayValue("Single"), { target: { value: "bulk" } });
    const text = screen.getByPlaceholderText("One inscription per line");
    fireEvent.change(text, { target: { value: "a\n\nb" } });
    expect(screen.getByText("2 inscriptions")).toBeTruthy();
    fireEvent.click(screen.getByText("Connect Xverse"));
    await act(settle);
    expect(screen.getByText("Xverse connected")).toBeTruthy();
    expect(screen.getByText(`Payment address: ${paymentAddress}`)).toBeTruthy();
    fireEvent.click(screen.getByText("Continue"));
    expect(screen.getAllByText("Calculated at prepare")).toHaveLength(2);
    expect(screen.getByText("3,000 sats")).toBeTruthy();
    expect(screen.getByText("1,092 sats")).toBeTruthy();
    expect((screen.getByPlaceholderText("bc1p…") as HTMLInputElement).value).toBe(ordinalsAddress);
    expect(screen.getByText(/^Content is uploaded to inscribe\.example.*Ordinals address for inscriptions\.$/)).toBeTruthy();
    fake.shell.on("zantro_inscribe_request", (args) =>
      args.endpoint === "commit/build" ? { status: 200, data: { ok: false, error: "Insufficient funds." } } : { status: 200, data: { ok: true, inscribeId: jobId } },
    );
    fireEvent.click(screen.getByText("Prepare inscription"));
    await act(settle);
    expect(screen.getByRole("alert").textContent).toBe("Insufficient funds.");
    expect(screen.getByText(`Job: ${jobId}`)).toBeTruthy();
    expect(screen.getByText("Review the destination and total. Signing authorizes the commit and reveal broadcasts.")).toBeTruthy();
    expect((screen.getByText("Back") as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText("Discard preparation")).toBeTruthy();
    expect(screen.getByText("Retry preparation")).toBeTruthy();
  });

  it("with the plug-in's options: no AI Wallet list, and an editable fee rate of 1 to 500", async () => {
    const fake = installInscribeShell();
    let listed = 0;
    fake.shell.on("zantro_agent_wallets_list", () => {
      listed += 1;
      return [readyWallet];
    });
    const session = createInscribeSession({ ...builtInSessionOptions, signers: "browser", feeRate: "editable" });
    await session.load();
    render(<BitcoinInscribeTool session={session} />);
    await act(settle);
    expect(listed).toBe(0);
    expect(screen.queryByText("Signing wallet")).toBeNull();
    fireEvent.change(screen.getByDisplayValue("File"), { target: { value: "text" } });
    fireEvent.change(screen.getByPlaceholderText("Enter inscription text"), { target: { value: "a" } });
    fireEvent.click(screen.getByText("Continue"));
    const rate = screen.getByLabelText("Fee rate (sat/vB)") as HTMLInputElement;
    expect(rate.disabled).toBe(false);
    expect(screen.queryByText("Fixed at 1 sat/vB. If needed, wait or retry later.")).toBeNull();
    for (const [typed, kept] of [["12", 12], ["900", 500], ["0", 1], ["x", 1]] as const) {
      fireEvent.change(rate, { target: { value: typed } });
      expect(session.getState().feeRate).toBe(kept);
    }
  });

  it("offers ready Xverse mainnet AI Wallets and locks the choice while a job exists", async () => {
    const fake = installInscribeShell();
    fake.shell.on("zantro_agent_wallets_list", () => [
      readyWallet,
      { ...readyWallet, id: "t", name: "Test", network: "bitcoin-testnet" },
      { ...readyWallet, id: "m", name: "Meta", provider: "metamask" },
      { ...readyWallet, id: "p", name: "Pending", status: "pending" },
    ]);
    await mount();
    const select = screen.getByDisplayValue("Xverse · Browser wallet") as HTMLSelectElement;
    expect(Array.from(select.options, (option) => option.textContent)).toEqual(["Xverse · Browser wallet", "AI Wallet · Vault"]);
    fireEvent.change(select, { target: { value: aiWalletId } });
    expect(screen.getAllByText("Connect AI Wallet")).toHaveLength(1);
    fireEvent.click(screen.getByText("Connect AI Wallet"));
    await act(settle);
    expect(screen.getByText("AI Wallet connected")).toBeTruthy();
    expect(screen.getByText("AI Wallet · Local signing · No browser approval")).toBeTruthy();
    cleanup();
    storeJob(jobAt("built", aiWallet));
    await mount();
    expect((screen.getByDisplayValue("AI Wallet · Vault") as HTMLSelectElement).disabled).toBe(true);
    expect(screen.getByText("Create with AI Wallet")).toBeTruthy();
  });

  it("shows the cancel button only while waiting on the bridge, and the finished job", async () => {
    const signing = deferred();
    const fake = installInscribeShell({}, (request) => (request.action === "sign" ? signing.promise : null));
    fake.shell.on("zantro_agent_wallets_list", () => {
      throw "no wallets";
    });
    storeJob(jobAt("built"));
    await mount();
    expect(screen.queryByText("Discard preparation")).toBeTruthy();
    fireEvent.click(screen.getByText("Review and sign in Xverse"));
    await act(settle);
    expect(screen.getByRole("status").textContent).toBe("Waiting for Wallet Bridge…");
    expect(screen.getByText("Working…")).toBeTruthy();
    fireEvent.click(screen.getByText("Cancel wallet request"));
    signing.resolve({ signedPsbt: "x" });
    await act(settle);
    expect(screen.queryByText("Cancel wallet request")).toBeNull();
    expect(screen.getByRole("alert").textContent).toBe("Wallet request cancelled. Nothing was broadcast by Zantro.");
    cleanup();

    storeJob(jobAt("complete"));
    await mount();
    expect(screen.getByText("Inscription complete")).toBeTruthy();
    expect(screen.queryByText(/^Payment: /)).toBeNull();
    expect(screen.queryByText("Discard preparation")).toBeNull();
    fireEvent.click(screen.getByText("View transaction"));
    await act(settle);
    expect(fake.shell.callsOf("zantro_inscribe_explorer")[0].args).toEqual({ txid: revealTxid });
    fireEvent.click(screen.getByText("New inscription"));
    await act(settle);
    expect(window.localStorage.length).toBe(0);
    expect(screen.getByText("Continue")).toBeTruthy();
  });
});
