// What the Inscribe Tool panel shows for a session state: the main button,
// the count and the cost lines. Kept apart from the component so the Calvane
// page and the tests read the same rules.
import { contentItems, postagePerItem, serviceFeePerItem, type InscribeState } from "./inscribeSession";

/** "browser" for Xverse, else the AI Wallet's id. */
export type SignerChoice = string;
export const browserSigner = "browser";

export type MainAction = "discard" | "execute" | "prepare" | "connect-browser" | "connect-ai";

export function inscriptionCount(state: InscribeState): number {
  if (state.job) return state.job.count;
  if (state.tab === "file") return state.files.length;
  if (state.mode === "single") return state.text.trim() === "" ? 0 : 1;
  return contentItems(state).length;
}

const usesAiWallet = (state: InscribeState) => !!(state.job?.wallet ?? state.wallet)?.agentWalletId;

export function mainButton(state: InscribeState, signer: SignerChoice): { label: string; action: MainAction; disabled: boolean } {
  const job = state.job;
  const disabled = state.wallet !== null && !job?.result && state.destination.trim() === "";
  const connect: MainAction = signer === browserSigner ? "connect-browser" : "connect-ai";
  const withWallet: MainAction = job?.build ? "execute" : "prepare";
  if (job?.result) return { label: "New inscription", action: "discard", disabled };
  const action: MainAction = state.wallet ? withWallet : connect;
  if (state.busy) return { label: "Working…", action, disabled };
  if (state.wallet && job) {
    if (job.commitTxid) return { label: "Retry reveal", action, disabled };
    if (job.signedPsbt) return { label: "Resume inscription", action, disabled };
    if (job.build) return { label: usesAiWallet(state) ? "Create with AI Wallet" : "Review and sign in Xverse", action, disabled };
    return { label: "Retry preparation", action, disabled };
  }
  if (state.wallet) return { label: "Prepare inscription", action, disabled };
  return { label: signer === browserSigner ? "Connect Xverse" : "Connect AI Wallet", action, disabled };
}

export const formatSats = (value: number) => `${value.toLocaleString("en-US")} sats`;

const amount = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);

export interface CostLine {
  label: string;
  value: string;
}

export function costLines(state: InscribeState): CostLine[] {
  const count = inscriptionCount(state);
  const build = state.job?.build ?? {};
  const postage = amount(build.postageTotal) ?? postagePerItem * count;
  const service = amount(build.serviceFeeSats) ?? serviceFeePerItem * count;
  const commit = amount(build.actualCommitFee);
  const reveal = amount(build.estimatedRevealFee);
  const total = amount(build.totalSats);
  return [
    { label: "Inscriptions", value: count.toLocaleString("en-US") },
    { label: "Postage", value: formatSats(postage) },
    { label: "Service fee", value: formatSats(service) },
    { label: "Network fee", value: commit !== null && reveal !== null ? formatSats(commit + reveal) : "Calculated at prepare" },
    { label: "Total", value: total !== null ? formatSats(total) : "Calculated at prepare" },
  ];
}

/** The transaction "View transaction" opens: the reveal, else the reply's txid. */
export function resultTransaction(state: InscribeState): string | null {
  const result = state.job?.result;
  if (!result) return null;
  if (typeof result.revealTxid === "string" && result.revealTxid !== "") return result.revealTxid;
  if (typeof result.txid === "string" && result.txid !== "") return result.txid;
  return null;
}

/** The cancel button shows only while the status waits on the bridge or Xverse. */
export const offersWalletCancel = (state: InscribeState) =>
  state.busy && (state.status.includes("Wallet Bridge") || state.status.includes("Xverse"));

/** A job may be discarded until it is signed, committed or finished. */
export const offersDiscard = (state: InscribeState) =>
  !!state.job && !state.job.signedPsbt && !state.job.commitTxid && !state.job.result;
