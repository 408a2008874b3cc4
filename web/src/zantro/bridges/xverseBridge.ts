// The Xverse bridge page's script: reads the wallet's Ordinals address and
// its inscriptions (or its Stacks address) through Sats Connect and posts the
// import record. Nothing is signed.
import { request } from "sats-connect";
import {
  errorText,
  isSessionToken,
  isSuccessStatus,
  pageElement,
  postImport,
  setStatus,
  takeSessionFields,
} from "./bridgePage";

/** The wallet reports at most this many inscriptions for one import. */
const maxInscriptions = 100_000;
const pageSize = 100;
const stacksAddress = /^SP[0-9A-HJKMNP-TV-Z]{20,39}$/;

interface WalletAccount {
  address?: string;
  purpose?: string;
}

type WalletReply = { status: "success"; result: unknown } | { status: "error"; error?: { message?: string } };

async function walletCall(method: string, params: unknown, fallback: string): Promise<Record<string, unknown>> {
  const reply = (await request(method as never, params as never)) as WalletReply;
  if (reply.status !== "success") throw new Error(reply.error?.message || fallback);
  return (reply.result ?? {}) as Record<string, unknown>;
}

function accounts(result: Record<string, unknown>): WalletAccount[] {
  return Array.isArray(result.addresses) ? (result.addresses as WalletAccount[]) : [];
}

async function importStacks(token: string): Promise<void> {
  const result = await walletCall(
    "wallet_connect",
    { addresses: ["stacks"], message: "Vorlix Zantro: read-only Stacks wallet import" },
    "Connection declined",
  );
  const address = accounts(result).find((account) => account.purpose === "stacks")?.address;
  if (typeof address !== "string" || !stacksAddress.test(address)) {
    throw new Error("A Stacks mainnet wallet address is required.");
  }
  const status = await postImport(
    token,
    { schema: "vorlix-stacks-import", version: 1, blockchain: "stacks", walletAddress: address },
    { noCache: true },
  );
  if (!isSuccessStatus(status)) throw new Error(`Zantro rejected the connection: HTTP ${status}`);
  setStatus("Stacks wallet received. Return to Zantro to load NFTs.");
}

async function readInscriptions(): Promise<{ total: number; items: Record<string, unknown>[] }> {
  const items: Record<string, unknown>[] = [];
  let total = 0;
  do {
    setStatus(`Reading wallet inscriptions: ${items.length}${total !== 0 ? ` / ${total}` : ""}`);
    const page = await walletCall("ord_getInscriptions", { limit: pageSize, offset: items.length }, "Read failed");
    const reported = Number(page.total);
    if (!Number.isSafeInteger(reported) || reported < 0 || reported > maxInscriptions) {
      throw new Error("Invalid wallet count");
    }
    total = reported;
    const found = page.inscriptions;
    if (!Array.isArray(found) || (found.length === 0 && items.length < total)) {
      throw new Error("Incomplete wallet response");
    }
    items.push(...(found as Record<string, unknown>[]));
    if (items.length > total) throw new Error("Wallet changed during import. Retry from Zantro.");
  } while (items.length < total);
  return { total, items };
}

async function importBitcoin(token: string): Promise<void> {
  const result = await walletCall(
    "wallet_connect",
    { addresses: ["ordinals", "payment"], message: "Vorlix Zantro: one-time, read-only import" },
    "Connection declined",
  );
  const ordinals = accounts(result).find((account) => account.purpose === "ordinals")?.address;
  if (!ordinals) throw new Error("No Ordinals address was returned");
  const network = (result.network as { bitcoin?: { name?: string } } | undefined)?.bitcoin?.name ?? "Mainnet";
  if (String(network).toLowerCase() !== "mainnet") throw new Error("Only Bitcoin mainnet is supported");

  const { total, items } = await readInscriptions();
  const record = {
    schema: "vorlix-xverse-import",
    version: 1,
    blockchain: "bitcoin",
    walletAddress: ordinals,
    network: "Mainnet",
    exportedAt: Date.now(),
    total,
    // Values go on as the wallet gave them; the desktop side reviews them.
    inscriptions: items.map((item) => ({
      inscriptionId: item.inscriptionId,
      inscriptionNumber: item.inscriptionNumber,
      collectionName: item.collectionName ?? null,
      contentType: item.contentType,
      address: item.address,
      output: item.output,
      offset: item.offset,
      postage: item.postage,
    })),
  };
  setStatus(`Sending ${total} inscriptions to Zantro...`);
  const status = await postImport(token, record, { noCache: true });
  if (!isSuccessStatus(status)) throw new Error(`Zantro did not accept data: HTTP ${status}`);
  setStatus(
    `${total} inscriptions sent successfully. Return to Zantro to review and confirm the import. You can close this tab.`,
  );
}

const [token = "", variant] = takeSessionFields();
const button = pageElement<HTMLButtonElement>("import");

button.addEventListener("click", async () => {
  button.disabled = true;
  try {
    if (!isSessionToken(token)) throw new Error("Import session expired. Restart from Zantro.");
    setStatus("Connecting to Xverse...");
    if (variant === "stacks") await importStacks(token);
    else await importBitcoin(token);
  } catch (error) {
    setStatus(`Import unsuccessful: ${errorText(error)}\nReturn to Zantro and restart the import.`);
  } finally {
    button.disabled = false;
  }
});
