// The assistant's two inscription tools: read or prepare a job, and execute
// the exact prepared job. Both drive the page's one inscription session, so
// the panel shows what the assistant does and a job is never replaced or
// paid twice. An AI Wallet signs without a browser approval, so every step
// asks the run and the tool's grant again, also after each awaited call.
import type { ModelConnection } from "../../assistant/aiSettingsStore";
import { loadAgentWallets, selectedAgentWalletId } from "../../agentWallets/agentWallets";
import type { AgentWallet } from "../../agentWallets/walletPresentation";
import { invoke } from "../../invoke";
import { assertMarketOnline } from "../../market/syncScheduler";
import { registerToolExecutor } from "../../assistant/zantroAgentExecution";
import { hasToolGrant } from "../../assistant/zantroToolPermissions";
import { isJobId, maxCombinedBytes, maxItems } from "./inscribeRequests";
import {
  connectAiWallet,
  connectBrowserWallet,
  executeInscription,
  inscribeSession,
  mixedTypesText,
  prepareInscription,
  type InscribeSession,
} from "./inscribeSession";
import { summarizeInscriptionResult } from "./inscribeActivity";
import { inscribeToolDefinitions } from "./inscribeToolDefinitions";

export { inscribeToolDefinitions };

export const inscribePanelId = "plugin:bitcoin-inscribe";


export const unknownToolText = "Unknown inscription tool.";
export const invalidArgumentsText = "Invalid inscription arguments.";
export const serialisedText = "An inscription operation is already running. Read status before retrying.";
export const busyText = "An inscription operation is already running.";
export const prepareKeysText = "Provide action, destination, feeRate and text; use null for unused values.";
export const statusNullsText = "Use null for status parameters.";
export const chooseActionText = "Choose status or prepare.";
export const jobExistsText =
  "An inscription job already exists. Read its status and resume it, or use New inscription in the existing tool for a new job.";
export const destinationText = "Provide a Bitcoin destination or null for the connected wallet Ordinals address.";
export const feeRateText = "Inscription fee rate is fixed at 1 sat/vB. Wait or retry later; do not propose or increase the rate.";
export const textText = "Provide 1–380,000 bytes of actual inscription text, or null for files already selected in Inscribe.";
export const pathsText = "Provide 1–100 unique relative File Box file paths, or null.";
export const pathsOrTextText = "Choose File Box paths or text, not both.";
export const noContentText = "Select files in the Inscribe tool first, or provide actual text.";
export const filesNotLoadedText = "Could not load the exact File Box inscription files.";
export const invalidSourceText = "Invalid File Box inscription source.";
export const sizeMismatchText = "File Box inscription size mismatch.";
export const combinedTooLargeText = "Combined inscription content exceeds 380,000 bytes.";
export const walletIdText = "Use an exact AI Wallet ID or null.";
export const jobAppearedText = "An inscription operation or prepared job already exists. Read status before retrying.";
export const noAiWalletText = "Select a ready Xverse AI Wallet or provide its walletId. No browser wallet was opened.";
export const notConnectedText = "The requested inscription wallet is not connected.";
export const prepareIncompleteText = "Inscription preparation did not complete. Read the current job before retrying.";
export const createKeysText = "Provide the exact prepared inscribeId and maxTotalSats.";
export const wrongJobText = "Use the exact prepared inscription job returned by Prepare inscription.";
export const overBudgetText = "The prepared cost exceeds maxTotalSats. Do not execute this job.";
export const createIncompleteText = "The inscription is incomplete. Read status before resuming the same job.";

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

export interface InscriptionStatus {
  busy: boolean;
  error: string | null;
  inscribeId: string | null;
  destination: string;
  quantity: number | null;
  totalSats: unknown;
  feeRate: number;
  paymentAddress: string | null;
  requiresUserSignature: boolean;
  prepared: boolean;
  signed: boolean;
  commitTxid: string | null;
  result: Record<string, unknown> | null;
  walletId: string | null;
  signingMode: "xverse-agent-wallet" | "xverse-browser-bridge" | null;
  contentType: "file" | "text";
  selectedFiles: { name: string; size: number; type: string }[];
  note: string;
}

export function inscriptionStatus(session: InscribeSession = inscribeSession()): InscriptionStatus {
  const state = session.getState();
  const job = state.job;
  const wallet = job?.wallet ?? state.wallet;
  const walletId = wallet?.agentWalletId ?? null;
  return {
    busy: state.busy,
    error: state.error === "" ? null : state.error,
    inscribeId: job?.id ?? null,
    destination: job?.destination ?? state.destination,
    quantity: job?.count ?? null,
    totalSats: job?.build?.totalSats ?? null,
    feeRate: job?.feeRate ?? state.feeRate,
    paymentAddress: wallet?.paymentAddress ?? null,
    requiresUserSignature: !!wallet && !walletId,
    prepared: !!job?.build,
    signed: !!job?.signedPsbt,
    commitTxid: job?.commitTxid ?? null,
    result: job?.result ?? null,
    walletId,
    signingMode: wallet ? (walletId ? "xverse-agent-wallet" : "xverse-browser-bridge") : null,
    contentType: state.tab,
    selectedFiles: job?.sources ?? state.files.map((file) => ({ name: file.name, size: file.size, type: file.type })),
    note: "Preparation does not sign. AI Wallet creation signs the exact host-stored commit job locally, then uses the existing commit/reveal API.",
  };
}

type Check = () => void;

const openPanel = () => window.dispatchEvent(new CustomEvent("zantro:open-workspace-panel", { detail: inscribePanelId }));

function throwSessionError(session: InscribeSession): void {
  const error = session.getState().error;
  if (error !== "") throw new Error(error);
}

const readyInscriptionWallet = (wallet: AgentWallet) =>
  wallet.provider === "xverse" && wallet.network === "bitcoin-mainnet" && wallet.status === "ready";

function validPaths(value: unknown): value is string[] {
  if (!Array.isArray(value) || value.length < 1 || value.length > maxItems) return false;
  if (new Set(value).size !== value.length) return false;
  return value.every(
    (path) =>
      typeof path === "string" &&
      path.length >= 1 &&
      path.length <= 2048 &&
      !path.startsWith("/") &&
      !path.includes("\\") &&
      path.split("/").every((segment) => segment !== "" && segment !== "." && segment !== ".."),
  );
}

function base64Bytes(text: string): Uint8Array | null {
  try {
    const binary = atob(text);
    return Uint8Array.from(binary, (char) => char.charCodeAt(0));
  } catch {
    return null;
  }
}

/** Loads the File Box files through the back end and checks every row before it becomes a file. */
async function fileBoxFiles(paths: string[], check: Check): Promise<File[]> {
  const rows = await invoke<unknown>("zantro_inscribe_wallet", { request: { action: "file-box-files", paths } });
  check();
  if (!Array.isArray(rows) || rows.length !== paths.length) throw new Error(filesNotLoadedText);
  let total = 0;
  const files = rows.map((row, index) => {
    const valid =
      isRecord(row) &&
      row.path === paths[index] &&
      typeof row.name === "string" &&
      typeof row.type === "string" &&
      Number.isSafeInteger(row.size) &&
      (row.size as number) >= 1 &&
      (row.size as number) <= maxCombinedBytes &&
      typeof row.base64 === "string" &&
      row.base64.length <= 510_000;
    if (!valid) throw new Error(invalidSourceText);
    const bytes = base64Bytes(row.base64 as string);
    if (!bytes || bytes.length !== row.size) throw new Error(sizeMismatchText);
    total += bytes.length;
    return new File([bytes as BlobPart], row.name as string, { type: row.type as string });
  });
  if (total > maxCombinedBytes) throw new Error(combinedTooLargeText);
  if (new Set(files.map((file) => file.type)).size > 1) throw new Error(mixedTypesText);
  return files;
}

async function runPrepare(args: Record<string, unknown>, check: Check, session: InscribeSession): Promise<InscriptionStatus> {
  const optional = new Set(["walletId", "fileBoxPaths", "feeRate"]);
  const keys = Object.keys(args).filter((key) => !optional.has(key)).sort();
  if (keys.join(",") !== "action,destination,text") throw new Error(prepareKeysText);
  const { action, destination, text, walletId, fileBoxPaths, feeRate } = args;
  if (action === "status") {
    if (destination !== null || text !== null || (feeRate !== undefined && feeRate !== null) || (fileBoxPaths !== undefined && fileBoxPaths !== null)) {
      throw new Error(statusNullsText);
    }
    return inscriptionStatus(session);
  }
  if (action !== "prepare") throw new Error(chooseActionText);

  assertMarketOnline();
  if (session.getState().busy) throw new Error(busyText);
  if (session.getState().job) throw new Error(jobExistsText);
  if (destination !== null && (typeof destination !== "string" || destination.trim() === "")) throw new Error(destinationText);
  if (feeRate !== undefined && feeRate !== null && feeRate !== 1) throw new Error(feeRateText);
  if (text !== null && (typeof text !== "string" || text.trim() === "" || new TextEncoder().encode(text).length > maxCombinedBytes)) {
    throw new Error(textText);
  }
  const paths = fileBoxPaths === undefined || fileBoxPaths === null ? null : fileBoxPaths;
  if (paths !== null && !validPaths(paths)) throw new Error(pathsText);
  if (paths !== null && text !== null) throw new Error(pathsOrTextText);
  if (paths === null && text === null) {
    const state = session.getState();
    if (state.tab !== "file" || state.files.length === 0) throw new Error(noContentText);
  }

  const files = paths !== null ? await fileBoxFiles(paths, check) : null;
  openPanel();
  if (walletId !== undefined && walletId !== null && typeof walletId !== "string") throw new Error(walletIdText);

  if (walletId === "browser") {
    await connectBrowserWallet(true, session);
    throwSessionError(session);
  } else {
    const wallets = (await loadAgentWallets()).filter(readyInscriptionWallet);
    check();
    if (session.getState().busy || session.getState().job) throw new Error(jobAppearedText);
    const find = (id: unknown) => (typeof id === "string" ? wallets.find((wallet) => wallet.id === id) : undefined);
    const chosen =
      walletId !== undefined && walletId !== null
        ? find(walletId)
        : (find(selectedAgentWalletId()) ?? find(session.getState().wallet?.agentWalletId) ?? (wallets.length === 1 ? wallets[0] : undefined));
    if (!chosen) throw new Error(noAiWalletText);
    await connectAiWallet(chosen.id, session);
    throwSessionError(session);
  }

  const wallet = session.getState().wallet;
  if (!wallet) throw new Error(notConnectedText);
  check();
  const trimmed = typeof destination === "string" ? destination.trim() : "";
  session.setState({
    destination: trimmed !== "" ? trimmed : wallet.ordinalsAddress,
    feeRate: 1,
    step: 2,
    ...(files
      ? { tab: "file" as const, mode: files.length === 1 ? ("single" as const) : ("bulk" as const), files }
      : text !== null
        ? { tab: "text" as const, mode: "single" as const, text: text as string }
        : {}),
  });
  await prepareInscription(check, session);
  throwSessionError(session);
  if (!session.getState().job?.build) throw new Error(prepareIncompleteText);
  return inscriptionStatus(session);
}

async function runCreate(args: Record<string, unknown>, check: Check, session: InscribeSession): Promise<InscriptionStatus> {
  if (Object.keys(args).sort().join(",") !== "inscribeId,maxTotalSats") throw new Error(createKeysText);
  assertMarketOnline();
  const state = session.getState();
  if (state.busy) throw new Error(busyText);
  const job = state.job;
  if (!isJobId(args.inscribeId) || !job || job.id !== args.inscribeId || !job.build) throw new Error(wrongJobText);
  const total = job.build.totalSats;
  const limit = args.maxTotalSats;
  if (typeof limit !== "number" || !Number.isSafeInteger(limit) || typeof total !== "number" || limit < total) {
    throw new Error(overBudgetText);
  }
  if (job.result) return inscriptionStatus(session);
  openPanel();
  await executeInscription(check, limit, true, session);
  throwSessionError(session);
  if (!session.getState().job?.result) throw new Error(createIncompleteText);
  return inscriptionStatus(session);
}

// One tool call at a time; a status read never waits.
let running = false;

/**
 * Runs one inscription tool. `checkActive` throws when the run has ended;
 * the tool's grant is asked with it before every step and after every wait.
 */
export async function runInscriptionTool(
  name: string,
  args: unknown,
  connection: ModelConnection | null,
  checkActive: Check,
  session: InscribeSession = inscribeSession(),
): Promise<InscriptionStatus> {
  const definition = inscribeToolDefinitions.find((entry) => entry.name === name);
  if (!definition) throw new Error(unknownToolText);
  const check = () => {
    checkActive();
    if (!hasToolGrant(definition.id, definition.access, connection)) throw new Error(`Enable ${definition.label} in AI Settings → Permissions.`);
  };
  check();
  await session.load();
  check();
  if (!isRecord(args)) throw new Error(invalidArgumentsText);
  if (name === "zantro_inscription_prepare" && args.action === "status") return runPrepare(args, check, session);
  if (running) throw new Error(serialisedText);
  running = true;
  try {
    return name === "zantro_inscription_prepare" ? await runPrepare(args, check, session) : await runCreate(args, check, session);
  } finally {
    running = false;
  }
}

/** Hands the inscription family to the agent execution; returns the undo. */
export function registerInscribeTools(): () => void {
  return registerToolExecutor("inscription", {
    execute: (name, args, call) => runInscriptionTool(name, args, call.connection, call.checkActive),
    summarize: (_name, result) => summarizeInscriptionResult(result),
  });
}
