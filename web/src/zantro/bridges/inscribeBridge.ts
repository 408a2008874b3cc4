// The inscription Wallet Bridge page's script: loads the pending wallet
// request from its own server, has Xverse connect (payment and Ordinals
// addresses) or sign the prepared commit PSBT through Sats Connect, and posts
// the answer to "/result". Keys never leave the wallet: only addresses, the
// payment public key and the signed PSBT are posted.
import { request } from "sats-connect";
import { errorText, isSessionToken, isSuccessStatus, pageElement, setStatus, takeSessionToken } from "./bridgePage";

interface WalletRequest {
  action?: unknown;
  psbt?: unknown;
  signInputs?: unknown;
  paymentAddress?: unknown;
  destination?: unknown;
  totalSats?: unknown;
}

interface WalletAccount {
  address?: string;
  publicKey?: string;
  purpose?: string;
}

type WalletReply = { status: "success"; result: unknown } | { status: "error"; error?: { message?: string } };

const token = takeSessionToken();
const approve = pageElement<HTMLButtonElement>("approve");
const cancel = pageElement<HTMLButtonElement>("cancel");
const summary = pageElement("summary");
let walletRequest: WalletRequest | null = null;

function headers(): Record<string, string> {
  return { "Content-Type": "application/json", "X-Vorlix-Token": token };
}

async function postResult(result: unknown): Promise<void> {
  const response = await fetch("/result", { method: "POST", headers: headers(), body: JSON.stringify(result) });
  if (!isSuccessStatus(response.status)) throw new Error("Zantro could not receive the wallet response.");
}

async function walletCall(method: string, params: unknown): Promise<Record<string, unknown>> {
  const reply = (await request(method as never, params as never)) as WalletReply;
  if (reply.status !== "success") throw new Error(reply.error?.message || "Wallet request failed.");
  return (reply.result ?? {}) as Record<string, unknown>;
}

function disableButtons(): void {
  approve.disabled = true;
  cancel.disabled = true;
}

async function load(): Promise<void> {
  if (!isSessionToken(token)) {
    setStatus("Wallet session expired. Restart from Zantro.");
    return;
  }
  try {
    const response = await fetch("/request", { headers: headers(), cache: "no-store" });
    if (!isSuccessStatus(response.status)) throw new Error("Cannot load the Zantro wallet request.");
    walletRequest = (await response.json()) as WalletRequest;
    if (walletRequest.action === "sign") {
      const total = Number(walletRequest.totalSats).toLocaleString("en-US");
      summary.textContent = [
        "Sign the prepared inscription commit transaction.",
        `Payment address: ${String(walletRequest.paymentAddress)}`,
        `Inscription destination: ${String(walletRequest.destination)}`,
        `Total including postage: ${total} sats`,
        "Review the transaction in Xverse before approving.",
      ].join("\n");
      approve.textContent = "Review and sign in Xverse";
    } else {
      summary.textContent = "Connect Bitcoin mainnet payment and Ordinals addresses to the Inscribe Tool.";
      approve.textContent = "Connect Xverse";
    }
    approve.disabled = false;
  } catch (error) {
    setStatus(errorText(error) || "Could not load the wallet request.");
  }
}

async function runWallet(current: WalletRequest): Promise<void> {
  const connected = await walletCall("wallet_connect", {
    addresses: ["ordinals", "payment"],
    message: "Vorlix Zantro Bitcoin Inscribe Tool",
  });
  const network = (connected.network as { bitcoin?: { name?: string } } | undefined)?.bitcoin?.name;
  if (String(network ?? "").toLowerCase() !== "mainnet") throw new Error("Select Bitcoin mainnet in Xverse.");
  const accounts = Array.isArray(connected.addresses) ? (connected.addresses as WalletAccount[]) : [];
  const payment = accounts.find((account) => account.purpose === "payment");
  const ordinals = accounts.find((account) => account.purpose === "ordinals");
  if (!payment?.address || !ordinals?.address) throw new Error("Xverse did not return both Bitcoin addresses.");

  if (current.action === "sign") {
    if (payment.address !== current.paymentAddress) {
      throw new Error("The payment account changed. Reconnect it in Zantro.");
    }
    if (!current.psbt || !current.signInputs) throw new Error("Incomplete signing request.");
    const signed = await walletCall("signPsbt", {
      psbt: current.psbt,
      signInputs: current.signInputs,
      broadcast: false,
    });
    if (typeof signed.psbt !== "string" || !signed.psbt) throw new Error("Xverse returned no signed PSBT.");
    await postResult({ ok: true, signedPsbt: signed.psbt });
  } else {
    await postResult({
      ok: true,
      paymentAddress: payment.address,
      paymentPublicKey: payment.publicKey,
      ordinalsAddress: ordinals.address,
    });
  }
  setStatus("Response sent to Zantro. Return to the Inscribe Tool. You can close this tab.");
}

approve.addEventListener("click", async () => {
  if (!walletRequest) return;
  disableButtons();
  setStatus("Waiting for Xverse\u2026");
  try {
    await runWallet(walletRequest);
  } catch (error) {
    const message = errorText(error) || "Wallet request failed.";
    setStatus(`${message} Return to Zantro to retry.`);
    try {
      await postResult({ ok: false, error: message });
    } catch {
      // The session may already be gone; the message above stands.
    }
  }
});

cancel.addEventListener("click", async () => {
  disableButtons();
  try {
    await postResult({ ok: false, error: "Wallet request cancelled." });
    setStatus("Request cancelled. Return to Zantro.");
  } catch (error) {
    setStatus(errorText(error) || "Could not cancel the wallet request.");
  }
});

void load();
