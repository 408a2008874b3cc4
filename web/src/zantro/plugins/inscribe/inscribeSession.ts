// The page's inscription session: the content, the wallet, the job and every
// step from plan to reveal. Whatever could be lost halfway (the service's
// job id, the built transaction, the signature, the commit id) is written to
// the recovery record before the next call is made, so an interrupted job is
// resumed and never paid twice.
//
// One session object per host. The built-in tool calls the back end's
// commands and keeps the record in browser storage; a plug-in page passes
// its own back end, record store, signer choice and fee-rate rule.
import { useSyncExternalStore } from "react";
import { errorText } from "../../errorText";
import { invoke } from "../../invoke";
import {
  acceptedReply,
  isInscriptionId,
  isJobId,
  isTxid,
  jsonRequest,
  maxCombinedBytes,
  maxItems,
  multipartRequest,
  textItemType,
  untypedItem,
  type InscribeEndpoint,
  type ServiceProxyReply,
} from "./inscribeRequests";

export const inscriptionJobKey = "vorlix:zantro:bitcoin-inscribe:job:v1";
export const maxRecordChars = 3_000_000;
export const postagePerItem = 546;
export const serviceFeePerItem = 1_500;

export interface InscriptionWallet {
  paymentAddress: string;
  paymentPublicKey: string;
  ordinalsAddress: string;
  agentWalletId?: string;
  [field: string]: unknown;
}

export interface InscriptionSource {
  name: string;
  size: number;
  type: string;
}

export interface InscriptionJob {
  id: string;
  destination: string;
  feeRate: number;
  count: number;
  wallet: InscriptionWallet;
  sources?: InscriptionSource[];
  build?: Record<string, unknown>;
  signedPsbt?: string;
  commitTxid?: string;
  result?: Record<string, unknown>;
}

export interface InscribeState {
  tab: "file" | "text";
  mode: "single" | "bulk";
  text: string;
  files: File[];
  step: 1 | 2;
  destination: string;
  feeRate: number;
  wallet: InscriptionWallet | null;
  job: InscriptionJob | null;
  busy: boolean;
  status: string;
  error: string;
}

/** Throws to abort; called before each step and after each awaited call. */
export type InscribeCheck = () => void;

/** How the session reaches the back end. */
export interface InscribeBackend {
  request(endpoint: InscribeEndpoint, body: string, contentType: string, agentWalletId: string | null): Promise<ServiceProxyReply>;
  wallet(request: Record<string, unknown>): Promise<unknown>;
  cancelWallet(): Promise<unknown>;
  explorer(txid: string): Promise<unknown>;
}

/** Where the recovery record lives; a write that throws stops the step. */
export interface InscribeRecordStore {
  load(): string | null | Promise<string | null>;
  save(text: string): void | Promise<void>;
  remove(): void | Promise<void>;
}

export interface InscribeSessionOptions {
  backend: InscribeBackend;
  store: InscribeRecordStore;
  /** "any": Xverse or an AI Wallet; "browser": Xverse only, and no wallet id is ever sent. */
  signers: "any" | "browser";
  /** "fixed": 1 sat/vB only; "editable": 1 to 500, without the fixed-rate checks. */
  feeRate: "fixed" | "editable";
  /** Keeps each item's name, size and type in the job. */
  keepSources: boolean;
  /** Sends the assistant's hand-off texts as `zantro:ai-handoff` events. */
  handoffs: boolean;
}

export const walletCancelledText = "Wallet request cancelled. Nothing was broadcast by Zantro.";
export const itemLimitText = "Select 1–100 items with a combined size of 1–380,000 bytes.";
export const mixedTypesText = "Use the same content type for every item in a batch.";
export const recordTooLargeText = "Recovery data is too large.";
export const recordShapeText = "Invalid saved inscription job.";

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const nonEmpty = (value: unknown): value is string => typeof value === "string" && value !== "";
const publicKeyForm = /^0[23][0-9a-fA-F]{64}$/;

/** The record's shape test: the fields a resumed job cannot do without. */
export function parseInscriptionJob(text: string): InscriptionJob {
  if (text.length > maxRecordChars) throw new Error(recordTooLargeText);
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Error(recordShapeText);
  }
  const valid =
    isRecord(parsed) &&
    isJobId(parsed.id) &&
    isRecord(parsed.wallet) &&
    nonEmpty(parsed.wallet.paymentAddress) &&
    nonEmpty(parsed.destination) &&
    Number.isInteger(parsed.count) &&
    (parsed.count as number) >= 1 &&
    (parsed.count as number) <= maxItems;
  if (!valid) throw new Error(recordShapeText);
  return parsed as unknown as InscriptionJob;
}

export function emptyInscribeState(): InscribeState {
  return {
    tab: "file",
    mode: "single",
    text: "",
    files: [],
    step: 1,
    destination: "",
    feeRate: 1,
    wallet: null,
    job: null,
    busy: false,
    status: "",
    error: "",
  };
}

function stateFromJob(job: InscriptionJob | null): InscribeState {
  const state = emptyInscribeState();
  if (!job) return state;
  return {
    ...state,
    step: 2,
    destination: job.destination,
    feeRate: typeof job.feeRate === "number" ? job.feeRate : 1,
    wallet: job.wallet,
    job,
  };
}

/** The text and file items of the current content, in batch order. */
export function contentItems(state: Pick<InscribeState, "tab" | "mode" | "text" | "files">): File[] {
  if (state.tab === "file") return state.files;
  const texts = state.mode === "bulk" ? state.text.split(/\r?\n/).map((line) => line.trim()).filter((line) => line !== "") : [state.text];
  return texts.map((text, index) => new File([text], `text-${index}.txt`, { type: textItemType }));
}

/** Cuts chosen files to what the tab and mode allow. */
export function acceptFiles(files: readonly File[], images: boolean, mode: InscribeState["mode"]): File[] {
  const kept = images ? files.filter((file) => file.type.startsWith("image/")) : [...files];
  return kept.slice(0, mode === "single" ? 1 : maxItems);
}

export function clampFeeRate(value: unknown): number {
  const number = typeof value === "number" ? value : Number(value);
  if (!Number.isFinite(number)) return 1;
  return Math.min(500, Math.max(1, number));
}

export interface InscribeSession {
  /** Takes up the stored record (only once); the strict form throws on a bad record. */
  load(strict?: boolean): Promise<void>;
  getState(): InscribeState;
  setState(partial: Partial<InscribeState>): void;
  subscribe(listener: () => void): () => void;
  saveJob(job: InscriptionJob): Promise<void>;
  discard(): Promise<void>;
  runStep(status: string, work: () => Promise<void>): Promise<void>;
  requestWallet(request: Record<string, unknown>): Promise<Record<string, unknown>>;
  cancelWalletRequest(): Promise<void>;
  callService(endpoint: InscribeEndpoint, body: Record<string, unknown> | null): Promise<Record<string, unknown>>;
  connectBrowserWallet(handoff?: boolean): Promise<void>;
  connectAiWallet(walletId: string): Promise<void>;
  prepare(check?: InscribeCheck): Promise<void>;
  execute(check?: InscribeCheck, maxTotalSats?: number, handoff?: boolean): Promise<void>;
  openExplorer(txid: string): Promise<void>;
  readonly options: InscribeSessionOptions;
}

const noCheck: InscribeCheck = () => {};

export function createInscribeSession(options: InscribeSessionOptions): InscribeSession {
  let state = emptyInscribeState();
  let loading: Promise<void> | null = null;
  let cancelled = false;
  const listeners = new Set<() => void>();

  const setState = (partial: Partial<InscribeState>) => {
    state = { ...state, ...partial };
    for (const listener of listeners) listener();
  };

  const handoff = (text: string) => {
    if (options.handoffs) window.dispatchEvent(new CustomEvent("zantro:ai-handoff", { detail: text }));
  };

  async function saveJob(job: InscriptionJob): Promise<void> {
    const stored = options.keepSources ? job : { ...job, sources: undefined };
    await options.store.save(JSON.stringify(stored));
    setState({ job: stored });
  }

  const currentJob = (): InscriptionJob => {
    if (!state.job) throw new Error("Prepare the inscription first.");
    return state.job;
  };

  async function requestWallet(request: Record<string, unknown>): Promise<Record<string, unknown>> {
    cancelled = false;
    let result: unknown;
    try {
      result = await options.backend.wallet(request);
    } catch (error) {
      // The bridge ends a cancelled session with its own refusal; the user
      // is told what the cancel means for their funds either way.
      if (cancelled) throw new Error(walletCancelledText);
      throw error;
    }
    if (cancelled) throw new Error(walletCancelledText);
    return isRecord(result) ? result : {};
  }

  async function callService(endpoint: InscribeEndpoint, body: Record<string, unknown> | null): Promise<Record<string, unknown>> {
    let encoded;
    if (endpoint === "prepare") {
      const items = contentItems(state);
      encoded = await multipartRequest([
        { name: "destination", value: state.destination.trim() },
        { name: "feeRate", value: String(state.feeRate) },
        ...items.map((file) => ({ name: "content", value: file })),
      ]);
    } else {
      encoded = jsonRequest(body);
    }
    const walletId =
      endpoint === "commit/build" && options.signers === "any"
        ? (state.job?.wallet.agentWalletId ?? state.wallet?.agentWalletId ?? null)
        : null;
    const reply = await options.backend.request(endpoint, encoded.body, encoded.contentType, walletId);
    return acceptedReply(reply);
  }

  async function runStep(status: string, work: () => Promise<void>): Promise<void> {
    if (state.busy) return;
    setState({ busy: true, status, error: "" });
    try {
      await work();
    } catch (error) {
      setState({ error: errorText(error) });
    } finally {
      setState({ busy: false, status: "" });
    }
  }

  const fixedRate = options.feeRate === "fixed";

  async function readRecord(strict: boolean): Promise<void> {
    let text: string | null;
    try {
      text = await options.store.load();
    } catch (error) {
      if (strict) throw error;
      text = null;
    }
    if (text === null) return;
    try {
      const job = parseInscriptionJob(text);
      state = stateFromJob(job);
      for (const listener of listeners) listener();
    } catch (error) {
      // The record stays in storage either way; only the strict host refuses to open.
      if (strict) throw error;
    }
  }

  const session: InscribeSession = {
    options,
    // Every caller waits for the one reading of the record: a tool that runs
    // right after the page started must see the job the record holds.
    load(strict = false) {
      if (!loading) loading = readRecord(strict);
      return loading;
    },
    getState: () => state,
    setState,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    saveJob,
    async discard() {
      if (state.busy) return;
      const job = state.job;
      if (job && (job.signedPsbt || job.commitTxid) && !job.result) return;
      try {
        await options.store.remove();
      } catch (error) {
        // The record is still there, so the job stays.
        setState({ error: errorText(error) });
        return;
      }
      setState({ job: null, step: 1, text: "", files: [], error: "", status: "" });
    },
    runStep,
    requestWallet,
    async cancelWalletRequest() {
      cancelled = true;
      try {
        await options.backend.cancelWallet();
      } catch (error) {
        setState({ error: errorText(error) });
      }
    },
    callService,

    async connectBrowserWallet(withHandoff = false) {
      if (withHandoff) handoff("Approve the Xverse connection in your wallet. Zantro AI is waiting for your public account data.");
      const result = await requestWallet({ action: "connect" });
      if (!nonEmpty(result.paymentAddress) || !nonEmpty(result.ordinalsAddress) || !publicKeyForm.test(String(result.paymentPublicKey))) {
        throw new Error("Xverse returned incomplete Bitcoin account information.");
      }
      const wallet = result as InscriptionWallet;
      setState({ wallet, destination: state.destination !== "" ? state.destination : wallet.ordinalsAddress });
    },

    async connectAiWallet(walletId) {
      if (options.signers !== "any") throw new Error("Unsupported plugin operation.");
      if (state.job) throw new Error("Resume or finish the existing inscription before switching wallets.");
      const result = await requestWallet({ action: "agent-connect", walletId });
      const valid =
        typeof result.paymentAddress === "string" &&
        result.paymentAddress.startsWith("bc1q") &&
        typeof result.ordinalsAddress === "string" &&
        result.ordinalsAddress.startsWith("bc1p") &&
        publicKeyForm.test(String(result.paymentPublicKey));
      if (!valid) throw new Error("The AI Wallet returned incomplete Bitcoin account information.");
      const wallet = { ...(result as InscriptionWallet), agentWalletId: walletId };
      setState({ wallet, destination: wallet.ordinalsAddress });
    },

    async prepare(check = noCheck) {
      check();
      if (!state.wallet) throw new Error("Connect Xverse first.");
      if (fixedRate && state.feeRate !== 1) throw new Error("Inscription fee rate is fixed at 1 sat/vB. Use 1 and prepare again.");
      if (!state.job) {
        const items = contentItems(state);
        const total = items.reduce((sum, file) => sum + file.size, 0);
        if (items.length === 0 || items.length > maxItems || total < 1 || total > maxCombinedBytes) throw new Error(itemLimitText);
        if (state.mode === "single" && items.length > 1) throw new Error("Select Bulk for multiple files.");
        if (new Set(items.map((file) => file.type || untypedItem)).size > 1) throw new Error(mixedTypesText);
        const destination = state.destination.trim();
        await callService("plan", {
          destination,
          feeRate: state.feeRate,
          items: items.map((file) => ({ size: file.size, contentType: file.type || untypedItem })),
        });
        check();
        const prepared = await callService("prepare", null);
        if (!isJobId(prepared.inscribeId)) throw new Error("The API returned an invalid inscription job ID.");
        const job: InscriptionJob = {
          id: prepared.inscribeId,
          destination,
          feeRate: state.feeRate,
          count: items.length,
          wallet: state.wallet,
          ...(options.keepSources ? { sources: items.map((file) => ({ name: file.name, size: file.size, type: file.type || untypedItem })) } : {}),
        };
        await saveJob(job);
        check();
      }
      const job = currentJob();
      if (job.build || job.signedPsbt || job.commitTxid) return;
      check();
      const build = await callService("commit/build", {
        inscribeId: job.id,
        paymentAddress: job.wallet.paymentAddress,
        paymentPublicKey: job.wallet.paymentPublicKey,
      });
      const { checkBuildReply } = await import("./inscribeBuildCheck");
      checkBuildReply(build, { destination: job.destination, paymentAddress: job.wallet.paymentAddress, count: job.count });
      await saveJob({ ...job, build });
      check();
    },

    async execute(check = noCheck, maxTotalSats?: number, withHandoff = false) {
      check();
      let job = currentJob();
      if (!job.build) throw new Error("Prepare the inscription first.");
      if (fixedRate && job.feeRate !== 1) {
        throw new Error("Inscription fee rate is fixed at 1 sat/vB. This job cannot be executed at a higher rate.");
      }
      const agentWalletId = options.signers === "any" ? job.wallet.agentWalletId : undefined;
      if (!job.signedPsbt && !job.commitTxid) {
        await saveJob(job);
        check();
        if (withHandoff && !agentWalletId) {
          handoff("Review and approve the prepared transaction in your own Xverse wallet. Zantro AI cannot sign for you and is waiting.");
        }
        const signed = agentWalletId
          ? await requestWallet({
              action: "agent-sign",
              walletId: agentWalletId,
              inscribeId: job.id,
              maxTotalSats: maxTotalSats ?? job.build.totalSats,
            })
          : await requestWallet({ ...job.build, action: "sign" });
        if (!nonEmpty(signed.signedPsbt)) throw new Error("Xverse returned no signed transaction.");
        job = { ...job, signedPsbt: signed.signedPsbt };
        setState({ job });
        await saveJob(job);
        check();
      }
      if (!job.commitTxid) {
        await saveJob(job);
        setState({ status: "Broadcasting the signed commit…" });
        check();
        const finalized = await callService("commit/finalize", { inscribeId: job.id, signedPsbt: job.signedPsbt });
        if (Array.isArray(finalized.inscriptionIds) && finalized.inscriptionIds.length > 0) {
          await saveJob({ ...job, result: finalized });
          return;
        }
        if (!isTxid(finalized.txid)) throw new Error("No commit transaction ID returned. Retry this job.");
        job = { ...job, commitTxid: finalized.txid };
        await saveJob(job);
        check();
      }
      check();
      setState({ status: "Broadcasting the reveal…" });
      const revealed = await callService("reveal", { inscribeId: job.id });
      const ids = revealed.inscriptionIds;
      if (!Array.isArray(ids) || ids.length === 0 || !ids.every(isInscriptionId)) {
        throw new Error("The reveal result is incomplete. Retry this job to retrieve it.");
      }
      await saveJob({ ...job, result: revealed });
      check();
    },

    async openExplorer(txid) {
      try {
        await options.backend.explorer(txid);
      } catch (error) {
        setState({ error: errorText(error) });
      }
    },
  };
  return session;
}

// The built-in tool: the commands directly, the record in browser storage.
// Storage errors are thrown, so a record that cannot be written stops the
// step before the next service or wallet call.
export const commandBackend: InscribeBackend = {
  request: (endpoint, body, contentType, agentWalletId) =>
    invoke<ServiceProxyReply>("zantro_inscribe_request", { endpoint, body, contentType, agentWalletId }),
  wallet: (request) => invoke("zantro_inscribe_wallet", { request }),
  cancelWallet: () => invoke("zantro_inscribe_cancel_wallet"),
  explorer: (txid) => invoke("zantro_inscribe_explorer", { txid }),
};

export const browserRecordStore: InscribeRecordStore = {
  load: () => window.localStorage.getItem(inscriptionJobKey),
  save: (text) => window.localStorage.setItem(inscriptionJobKey, text),
  remove: () => window.localStorage.removeItem(inscriptionJobKey),
};

export const builtInSessionOptions: InscribeSessionOptions = {
  backend: commandBackend,
  store: browserRecordStore,
  signers: "any",
  feeRate: "fixed",
  keepSources: true,
  handoffs: true,
};

let builtIn: InscribeSession | null = null;

/** The page-wide session of the built-in tool, with the stored record taken up on first use. */
export function inscribeSession(): InscribeSession {
  if (!builtIn) {
    builtIn = createInscribeSession(builtInSessionOptions);
    void builtIn.load();
  }
  return builtIn;
}

/** Forgets the page-wide session so the next use reads the record again (a page start, in tests). */
export function resetInscribeSession(): void {
  builtIn = null;
}

export const getInscribeSession = (): InscribeState => inscribeSession().getState();
export const setInscribeSession = (partial: Partial<InscribeState>): void => inscribeSession().setState(partial);
export const saveInscriptionJob = (job: InscriptionJob) => inscribeSession().saveJob(job);
export const discardInscription = () => inscribeSession().discard();
export const runInscribeStep = (status: string, work: () => Promise<void>) => inscribeSession().runStep(status, work);
export const requestWallet = (request: Record<string, unknown>) => inscribeSession().requestWallet(request);
export const cancelWalletRequest = () => inscribeSession().cancelWalletRequest();
export const callInscribeService = (endpoint: InscribeEndpoint, body: Record<string, unknown> | null) =>
  inscribeSession().callService(endpoint, body);

/** The steps wrapped with their status texts, as the panel and the assistant run them. */
export function connectBrowserWallet(handoff = false, session = inscribeSession()): Promise<void> {
  return session.runStep("Connect Xverse in the Wallet Bridge browser tab…", () => session.connectBrowserWallet(handoff));
}

export function connectAiWallet(walletId: string, session = inscribeSession()): Promise<void> {
  return session.runStep("Connecting AI Wallet…", () => session.connectAiWallet(walletId));
}

export function prepareInscription(check: InscribeCheck = noCheck, session = inscribeSession()): Promise<void> {
  return session.runStep("Preparing content and transaction…", () => session.prepare(check));
}

export function executeInscription(
  check: InscribeCheck = noCheck,
  maxTotalSats?: number,
  handoff = false,
  session = inscribeSession(),
): Promise<void> {
  const status = session.getState().job?.wallet.agentWalletId && session.options.signers === "any" ? "Signing with AI Wallet…" : "Waiting for Wallet Bridge…";
  return session.runStep(status, () => session.execute(check, maxTotalSats, handoff));
}

export function useInscribeSession(session = inscribeSession()): InscribeState {
  return useSyncExternalStore(session.subscribe, session.getState);
}
