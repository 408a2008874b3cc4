// The assistant's five read-only bridge tools over the currency and market
// bridges: their registry entries, strict argument checks, the permission
// guard run before, between and after every step, and one summary line each.
import type { BridgeServices, MarketChain, MarketMode, MarketRequest } from "./bridgeServices";

export interface BridgeToolDefinition {
  id: string;
  name: string;
  label: string;
  access: "read";
  description: string;
}

export const bridgeToolDefinitions: readonly BridgeToolDefinition[] = [
  {
    id: "bridge.status",
    name: "zantro_bridge_status",
    label: "Read Bridge Status",
    access: "read",
    description:
      "Read configured currency/market providers and offline status. No API keys, custom URLs or wallet inventory are shared.",
  },
  {
    id: "currency.quotes",
    name: "currency_quotes",
    label: "Read Currency Quotes",
    access: "read",
    description:
      "Read cached quotes or explicitly refresh 1–20 coin IDs through the configured Currency Bridge. EUR/USD only; refresh updates the local rate cache.",
  },
  {
    id: "market.collection",
    name: "market_collection_stats",
    label: "Read Collection Market Data",
    access: "read",
    description: "Read cached or refresh OpenSea statistics for one exact collection slug. Refresh updates the local market cache.",
  },
  {
    id: "market.nft_metadata",
    name: "market_nft_metadata",
    label: "Read NFT Market Metadata",
    access: "read",
    description:
      "Read cached or refresh OpenSea metadata for one exact Ethereum/Solana contract and token ID. Does not modify imported assets.",
  },
  {
    id: "market.nft_events",
    name: "market_nft_events",
    label: "Read NFT Market Activity",
    access: "read",
    description:
      "Read cached or refresh up to 20 OpenSea events for one exact NFT. Events are provider reports, not proof of ownership or a sale.",
  },
];

export const bridgeToolKeys: Readonly<Record<string, readonly string[]>> = {
  zantro_bridge_status: [],
  currency_quotes: ["coinIds", "fiat", "mode"],
  market_collection_stats: ["chain", "slug", "mode"],
  market_nft_metadata: ["chain", "contract", "tokenId", "mode"],
  market_nft_events: ["chain", "contract", "tokenId", "mode"],
};

/** Whether the model connection holds a grant ("<tool id>:<access>"); the Tool Gateway connects itself here. */
export type ToolGrantCheck = (toolId: string, access: "read" | "write", connection: unknown) => boolean;

// Without a Tool Gateway nothing is granted.
let grantCheck: ToolGrantCheck = () => false;

export function connectToolGrantCheck(check: ToolGrantCheck): () => void {
  grantCheck = check;
  return () => {
    if (grantCheck === check) grantCheck = () => false;
  };
}

const coinId = /^[a-z0-9][a-z0-9._-]{0,99}$/;
const slugPattern = /^[A-Za-z0-9_-]{1,120}$/;
const evmContract = /^0x[0-9a-fA-F]{40}$/;
const evmTokenId = /^[0-9]{1,78}$/;
const solanaId = /^[1-9A-HJ-NP-Za-km-z]{32,44}$/;
const solanaTokenId = /^[0-9]{1,20}$/;

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value) && Object.getPrototypeOf(value) === Object.prototype;
}

function checkedMode(value: unknown): MarketMode {
  if (value !== "cached" && value !== "refresh") throw new Error("Choose cached or refresh mode.");
  return value;
}

function checkedChain(value: unknown): MarketChain {
  if (value !== "ethereum" && value !== "solana") {
    throw new Error("Market data currently supports ethereum and solana. Bitcoin market provider is not connected.");
  }
  return value;
}

function validIdentifier(chain: MarketChain, contract: unknown, tokenId: unknown): boolean {
  if (typeof contract !== "string" || typeof tokenId !== "string") return false;
  if (chain === "ethereum") return evmContract.test(contract) && evmTokenId.test(tokenId);
  return solanaId.test(contract) && (solanaId.test(tokenId) || solanaTokenId.test(tokenId));
}

/** Runs one bridge tool for the model connection; `check` throws when the request was stopped. */
export async function runBridgeTool(
  name: string,
  args: unknown,
  connection: unknown,
  check: () => void,
  services: BridgeServices,
): Promise<unknown> {
  const tool = bridgeToolDefinitions.find((definition) => definition.name === name);
  if (!tool) throw new Error("Unknown bridge tool.");
  const guard = () => {
    check();
    if (!grantCheck(tool.id, tool.access, connection)) {
      throw new Error(`Enable ${tool.label} (${tool.access}) in Tools → AI Settings → Permissions.`);
    }
  };
  guard();
  const keys = bridgeToolKeys[name];
  if (!isPlainObject(args) || Object.keys(args).length !== keys.length || !keys.every((key) => Object.hasOwn(args, key))) {
    throw new Error("Invalid bridge tool arguments.");
  }
  let result: unknown;
  if (name === "zantro_bridge_status") {
    result = await services.status();
  } else if (name === "currency_quotes") {
    const ids = args.coinIds;
    if (!Array.isArray(ids) || ids.length < 1 || ids.length > 20 || !ids.every((id) => typeof id === "string" && coinId.test(id))) {
      throw new Error("Provide 1–20 exact coin IDs, such as bitcoin, ethereum or solana.");
    }
    if (args.fiat !== "eur" && args.fiat !== "usd") throw new Error("Quote currency must be eur or usd.");
    const mode = checkedMode(args.mode);
    result = await services.quotes([...new Set(ids as string[])], args.fiat, mode === "refresh", guard);
  } else {
    const chain = checkedChain(args.chain);
    const mode = checkedMode(args.mode);
    let request: MarketRequest;
    if (name === "market_collection_stats") {
      if (typeof args.slug !== "string" || !slugPattern.test(args.slug)) {
        throw new Error("Enter an exact OpenSea collection slug, not a URL or display name.");
      }
      request = { kind: "collection", chain, slug: args.slug, mode };
    } else {
      if (!validIdentifier(chain, args.contract, args.tokenId)) {
        throw new Error("Enter an exact valid contract and token identifier for the selected chain.");
      }
      const kind = name === "market_nft_metadata" ? "metadata" : "events";
      request = { kind, chain, contract: args.contract as string, tokenId: args.tokenId as string, mode };
    }
    result = await services.market(request, guard);
  }
  guard();
  return result;
}

/** The one-line activity entry of a finished bridge tool call. */
export function summarizeBridgeTool(name: string, result: unknown): string {
  const record = isPlainObject(result) ? result : {};
  if (name === "zantro_bridge_status") return "Read currency and market bridge status.";
  if (name === "currency_quotes") {
    const count = Array.isArray(record.quotes) ? record.quotes.length : 0;
    return `${count} currency quotes (${String(record.mode)}).`;
  }
  const subject = typeof record.slug === "string" ? record.slug : String(record.tokenId);
  return `${record.status === "available" ? "Read" : "No cached"} market data (${String(record.mode)}): ${subject}.`;
}

export const bridgeTools = {
  definitions: bridgeToolDefinitions,
  execute: runBridgeTool,
  summarize: summarizeBridgeTool,
};
