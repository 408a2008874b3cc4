// The commit PSBT of the fake inscription service: reads the commit/build
// request and its amounts ({inscribeId, paymentAddress, paymentPublicKey,
// totalSats, serviceFeeSats, commitOutputValue}) as JSON on standard input
// and prints {psbt, commitAddress, commitOutputValue, changeValue}: a base64
// PSBT made with @scure/btc-signer that spends one fake UTXO of the posted
// P2WPKH key into the service fee, the commit output (to a fixed taproot key)
// and the change back to the payment address, so that the inputs minus the
// change are the total. Exit 1 with a line on standard error when the key
// does not give the posted address.
import { createHash } from "node:crypto";
import { createRequire } from "node:module";

const require = createRequire(new URL("../../web/package.json", import.meta.url));
const btc = await import(require.resolve("@scure/btc-signer"));
const { hex, base64 } = await import(require.resolve("@scure/base"));

// What the fake wallet holds: one confirmed output.
const kUtxoSats = 250_000n;
// The commit output's taproot key (x-only), any valid point, and the
// service's fee address (a P2WPKH of the same point).
const kCommitKey = hex.decode("79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798");
const kServiceKey = hex.decode("0379be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798");

let input = "";
process.stdin.setEncoding("utf8");
for await (const chunk of process.stdin) input += chunk;
const request = JSON.parse(input);
const payment = btc.p2wpkh(hex.decode(request.paymentPublicKey));
if (payment.address !== request.paymentAddress) {
  process.stderr.write("payment key does not match the payment address\n");
  process.exit(1);
}
const commit = btc.p2tr(kCommitKey);
const change = kUtxoSats - BigInt(request.totalSats);
const tx = new btc.Transaction();
tx.addInput({
  txid: createHash("sha256").update(`fake-utxo:${request.inscribeId}`).digest(),
  index: 0,
  witnessUtxo: { script: payment.script, amount: kUtxoSats },
});
tx.addOutput({ script: btc.p2wpkh(kServiceKey).script, amount: BigInt(request.serviceFeeSats) });
tx.addOutput({ script: commit.script, amount: BigInt(request.commitOutputValue) });
tx.addOutputAddress(request.paymentAddress, change);
process.stdout.write(
  JSON.stringify({
    psbt: base64.encode(tx.toPSBT()),
    commitAddress: commit.address,
    commitOutputValue: request.commitOutputValue,
    changeValue: Number(change),
  }),
);
