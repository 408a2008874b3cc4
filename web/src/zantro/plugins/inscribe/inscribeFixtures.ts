// Test fixtures: real mainnet addresses, a real commit PSBT whose outputs
// match the amounts of the build reply, and a scripted inscription service
// and wallet behind the fake shell.
import * as btc from "@scure/btc-signer";
import { installFakeShell, type FakeShell } from "../../testing/fakeShell";
import { bytesToBase64 } from "./inscribeRequests";
import { inscriptionJobKey, type InscriptionJob, type InscriptionWallet } from "./inscribeSession";

const gx = "79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
const hexBytes = (hex: string) => Uint8Array.from(hex.match(/../g)!, (pair) => parseInt(pair, 16));

export const paymentPublicKey = "02" + gx;
export const paymentAddress = btc.p2wpkh(hexBytes(paymentPublicKey)).address!;
export const ordinalsAddress = btc.p2tr(hexBytes(gx)).address!;
export const commitAddress = ordinalsAddress;
export const serviceAddress = btc.p2wpkh(hexBytes("03" + gx)).address!;
export const jobId = "0123456789abcdef0123456789abcdef";
export const commitTxid = "a".repeat(64);
export const revealTxid = "b".repeat(64);
export const inscriptionIdOf = (index: number) => `${"c".repeat(64)}i${index}`;

export const browserWallet: InscriptionWallet = { ok: true, paymentAddress, paymentPublicKey, ordinalsAddress };
export const aiWalletId = "5b0b7f3e-6a52-4d5e-9d0a-1f2e3d4c5b6a";
export const aiWallet: InscriptionWallet = { paymentAddress, paymentPublicKey, ordinalsAddress, agentWalletId: aiWalletId };

export interface BuildOptions {
  count?: number;
  destination?: string;
  /** Added to totalSats after the PSBT is made. */
  totalOffset?: number;
  /** Pays the commit output this much more than the reply says. */
  commitOutputOffset?: number;
}

/** A commit/build reply with a PSBT that spends exactly what it states. */
export function buildReply(options: BuildOptions = {}): Record<string, unknown> {
  const count = options.count ?? 1;
  const postageTotal = 546 * count;
  const serviceFeeSats = 1500 * count;
  const actualCommitFee = 200;
  const estimatedRevealFee = 300 * count;
  const totalSats = postageTotal + serviceFeeSats + actualCommitFee + estimatedRevealFee;
  const commitOutputValue = estimatedRevealFee + postageTotal;
  const inputAmount = totalSats + 97_454;
  const changeValue = inputAmount - totalSats;
  const payment = btc.OutScript.encode(btc.Address(btc.NETWORK).decode(paymentAddress));
  const tx = new btc.Transaction();
  tx.addInput({ txid: hexBytes("d".repeat(64)), index: 0, witnessUtxo: { script: payment, amount: BigInt(inputAmount) } });
  tx.addOutputAddress(serviceAddress, BigInt(serviceFeeSats), btc.NETWORK);
  tx.addOutputAddress(commitAddress, BigInt(commitOutputValue + (options.commitOutputOffset ?? 0)), btc.NETWORK);
  tx.addOutputAddress(paymentAddress, BigInt(changeValue), btc.NETWORK);
  return {
    ok: true,
    inscribeId: jobId,
    psbt: bytesToBase64(tx.toPSBT()),
    signInputs: { [paymentAddress]: [0] },
    destination: options.destination ?? ordinalsAddress,
    paymentAddress,
    quantity: count,
    totalSats: totalSats + (options.totalOffset ?? 0),
    actualCommitFee,
    estimatedRevealFee,
    serviceFeeSats,
    postageTotal,
    commitAddress,
    commitOutputValue,
    changeValue,
  };
}

export function jobAt(
  state: "prepared" | "built" | "signed" | "committed" | "complete",
  wallet: InscriptionWallet = browserWallet,
  count = 1,
): InscriptionJob {
  const job: InscriptionJob = {
    id: jobId,
    destination: ordinalsAddress,
    feeRate: 1,
    count,
    wallet,
    sources: Array.from({ length: count }, (_, index) => ({ name: `art-${index}.png`, size: 10, type: "image/png" })),
  };
  const order = ["prepared", "built", "signed", "committed", "complete"];
  const reached = (name: string) => order.indexOf(state) >= order.indexOf(name);
  if (reached("built")) job.build = buildReply({ count });
  if (reached("signed")) job.signedPsbt = "c2lnbmVk";
  if (reached("committed")) job.commitTxid = commitTxid;
  if (reached("complete")) job.result = { ok: true, inscriptionIds: Array.from({ length: count }, (_, i) => inscriptionIdOf(i)), revealTxid };
  return job;
}

export const storeJob = (job: InscriptionJob) => window.localStorage.setItem(inscriptionJobKey, JSON.stringify(job));

export interface ServiceCall {
  endpoint: string;
  contentType: string;
  agentWalletId: unknown;
  text: string;
}

const decode = (body: string) => {
  const binary = atob(body);
  return new TextDecoder().decode(Uint8Array.from(binary, (char) => char.charCodeAt(0)));
};

export type ServiceScript = Partial<Record<string, (call: ServiceCall) => unknown>>;

/** The fake shell with a service that answers every endpoint successfully unless a test scripts it. */
export function installInscribeShell(script: ServiceScript = {}, walletScript: (request: Record<string, unknown>) => unknown = defaultWallet) {
  const calls: ServiceCall[] = [];
  const shell: FakeShell = installFakeShell({
    zantro_inscribe_request: (args) => {
      const call: ServiceCall = {
        endpoint: String(args.endpoint),
        contentType: String(args.contentType),
        agentWalletId: args.agentWalletId,
        text: decode(String(args.body)),
      };
      calls.push(call);
      const scripted = script[call.endpoint];
      if (scripted) return scripted(call);
      return { status: 200, data: defaultReply(call) };
    },
    zantro_inscribe_wallet: (args) => walletScript(args.request as Record<string, unknown>),
    zantro_inscribe_cancel_wallet: () => null,
    zantro_inscribe_explorer: () => null,
  });
  return { shell, calls, endpoints: () => calls.map((call) => call.endpoint) };
}

function defaultReply(call: ServiceCall): unknown {
  switch (call.endpoint) {
    case "plan":
      return { ok: true };
    case "prepare":
      return { ok: true, inscribeId: jobId };
    case "commit/build":
      return buildReply();
    case "commit/finalize":
      return { ok: true, txid: commitTxid };
    default:
      return { ok: true, inscriptionIds: [inscriptionIdOf(0)], revealTxid };
  }
}

export function defaultWallet(request: Record<string, unknown>): unknown {
  if (request.action === "connect") return browserWallet;
  if (request.action === "agent-connect") return { paymentAddress, paymentPublicKey, ordinalsAddress };
  return { signedPsbt: "c2lnbmVk" };
}
