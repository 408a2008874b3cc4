// The check of a commit/build reply against its job, PSBT included. It is
// the only code of the page that decodes transactions, so it (with the
// Bitcoin library) is loaded when a job first reaches its build step.
import * as btc from "@scure/btc-signer";
import { buildMismatch } from "./inscribeRequests";

const safeAmount = (value: unknown): value is number =>
  typeof value === "number" && Number.isSafeInteger(value) && value >= 0;

function addressScript(address: string): Uint8Array | null {
  try {
    return btc.OutScript.encode(btc.Address(btc.NETWORK).decode(address));
  } catch {
    return null;
  }
}

const sameBytes = (a: Uint8Array | undefined, b: Uint8Array | null) =>
  !!a && !!b && a.length === b.length && a.every((byte, index) => byte === b[index]);

function base64Bytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index += 1) bytes[index] = binary.charCodeAt(index);
  return bytes;
}

/**
 * True when the PSBT spends what the reply says: the service fee, the commit
 * output and the change go where the reply names them, every input comes
 * from the payment address, and inputs minus change are the stated total.
 */
function psbtMatchesAmounts(build: Record<string, unknown>, paymentAddress: string): boolean {
  const { serviceFeeSats, commitOutputValue, changeValue, totalSats, commitAddress } = build;
  if (!safeAmount(serviceFeeSats) || !safeAmount(commitOutputValue) || !safeAmount(changeValue) || !safeAmount(totalSats)) {
    return false;
  }
  if (typeof commitAddress !== "string" || typeof build.psbt !== "string") return false;
  const paymentScript = addressScript(paymentAddress);
  const commitScript = addressScript(commitAddress);
  if (!paymentScript || !commitScript) return false;
  let transaction: btc.Transaction;
  try {
    transaction = btc.Transaction.fromPSBT(base64Bytes(build.psbt), { allowUnknownOutputs: true });
  } catch {
    return false;
  }
  const expectedOutputs = changeValue > 0 ? 3 : 2;
  if (transaction.outputsLength !== expectedOutputs || transaction.inputsLength < 1) return false;
  const output = (index: number) => transaction.getOutput(index);
  if (output(0).amount !== BigInt(serviceFeeSats)) return false;
  if (output(1).amount !== BigInt(commitOutputValue) || !sameBytes(output(1).script, commitScript)) return false;
  if (changeValue > 0 && (output(2).amount !== BigInt(changeValue) || !sameBytes(output(2).script, paymentScript))) return false;
  let inputs = 0n;
  for (let index = 0; index < transaction.inputsLength; index += 1) {
    const input = transaction.getInput(index);
    const spent = input.witnessUtxo ?? (input.nonWitnessUtxo && input.index !== undefined ? input.nonWitnessUtxo.outputs[input.index] : undefined);
    if (!spent || !sameBytes(spent.script, paymentScript)) return false;
    inputs += spent.amount;
  }
  return inputs - BigInt(changeValue) === BigInt(totalSats);
}

export interface BuildExpectation {
  destination: string;
  paymentAddress: string;
  count: number;
}

/** Throws the mismatch text unless the commit/build reply belongs to this job and spends what it states. */
export function checkBuildReply(build: Record<string, unknown>, job: BuildExpectation): void {
  const { totalSats, actualCommitFee, estimatedRevealFee, serviceFeeSats, postageTotal } = build;
  const amountsValid =
    safeAmount(totalSats) &&
    safeAmount(actualCommitFee) &&
    safeAmount(estimatedRevealFee) &&
    safeAmount(serviceFeeSats) &&
    safeAmount(postageTotal) &&
    totalSats === postageTotal + serviceFeeSats + actualCommitFee + estimatedRevealFee;
  const matches =
    build.psbt !== undefined &&
    build.signInputs !== undefined &&
    build.destination === job.destination &&
    build.paymentAddress === job.paymentAddress &&
    build.quantity === job.count &&
    amountsValid &&
    psbtMatchesAmounts(build, job.paymentAddress);
  if (!matches) throw new Error(buildMismatch);
}
