// The assistant's two floor research tools, run on the page for the agent
// loop: list the scope's Bitcoin collections without a usable floor, and
// research and save one floor from a public collection page. A guard around
// every await checks the stop signal, the tool's grant and that the Data
// Gateway scope is still the one the call started in.
import { infoChain } from "../itemInfo/assetInfoFields";
import { invoke } from "../invoke";
import { collectionFloorLookup, collectionKey } from "../market/collectionFloor";
import { getAiFloor, saveAiFloor, type AiFloor } from "../market/aiFloorStore";
import { openMarketDatabase } from "../market/marketDatabase";
import { firstMarketplaceName, secondMarketplaceName } from "../market/marketplaces";
import { assertMarketOnline } from "../market/syncScheduler";
import type { ProjectState, ZantroItem } from "../projectDocument";
import { scopeBlocked, unavailableScopeLabel } from "../gateway/zantroDataGateway";
import { inscriptionIdPattern, readFloorEvidence } from "./floorEvidence";
import { marketFloorStaleAfterMs } from "./marketRunbook";
import type { ToolAccess } from "../assistant/permissionProfiles";


export interface MarketResearchTool {
  id: string;
  name: string;
  label: string;
  access: ToolAccess;
  description: string;
}

export const marketResearchTools: readonly MarketResearchTool[] = [
  {
    id: "market.research.read",
    name: "market_floor_gaps",
    label: "Read Missing Market Floors",
    access: "read",
    description:
      "Read missing BTC collection floors and AI observations older than the configured runtime interval in the active Data Gateway scope. Offset pagination; exact inscription IDs and existing source URLs only.",
  },
  {
    id: "market.research.write",
    name: "market_floor_research",
    label: "Research and Save AI Floors",
    access: "write",
    description: `Read an exact public ${secondMarketplaceName}/${firstMarketplaceName} collection page without an API key. Save a fallback only after verifying collection title, inscription membership and one explicit BTC floor. API/manual values take priority. No estimates or invented values.`,
  },
];

/** The argument keys of each tool. */
export const marketResearchToolKeys: Readonly<Record<string, string[]>> = {
  market_floor_gaps: ["offset"],
  market_floor_research: ["assetId", "sourceUrl"],
};

/** What the tools need of the workspace handle. */
export interface MarketWorkspace {
  status(): { dataScope: string; dataScopeKey?: string };
  marketScope?(): { state: ProjectState; assetIds: string[] | null };
}

/** Whether a connection holds a tool's grant; the Tool Gateway's permission check plugs in here. */
export type ToolPermission = (toolId: string, access: ToolAccess, connection: unknown) => boolean;

// Until the Tool Gateway registers its check, no call is granted.
let permitted: ToolPermission = () => false;

export function registerMarketToolPermission(check: ToolPermission): void {
  permitted = check;
}

const gapsNote =
  "Candidate URLs are unverified probes; only successful evidence checks establish identity. Never guess prices. Collections without verifiable public evidence remain missing.";
const savedNote = "Observed asking-price floor on this source; not guaranteed proceeds. API/manual floors retain priority.";
const gapPage = 20;
const secondMarketplaceHosts = ["gamma.io", "www.gamma.io", "ordinals.gamma.io"];
const firstMarketplaceHost = "magisat.io";
// The further subdomain of the second marketplace serves its collection pages.
const candidateHost = "ordinals.gamma.io";

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && Object.getPrototypeOf(value) === Object.prototype;
}

function hasExactKeys(value: unknown, keys: string[]): value is Record<string, unknown> {
  if (!isPlainObject(value)) return false;
  const own = Object.keys(value);
  return own.length === keys.length && keys.every((key) => own.includes(key));
}

export function candidateUrl(collection: string): string {
  const slug = collection.toLowerCase().replace(/[^a-z0-9]+/g, "-").replace(/^-/, "").replace(/-$/, "");
  return `https://${candidateHost}/ordinals/collections/${slug}`;
}

/** The collection page address in its normalised form, or the refusal. */
export function checkCollectionUrl(text: string): string {
  const url = new URL(text);
  const refuse = () =>
    new Error(
      `Use an exact public ${secondMarketplaceName} or ${firstMarketplaceName} Ordinals collection URL, without query parameters.`,
    );
  if (url.protocol !== "https:" || url.username || url.password || url.port || url.search || url.hash) throw refuse();
  // The parser drops an empty "?" or "#"; the text itself must not carry one.
  if (/[?#]/.test(text)) throw refuse();
  const path = (prefix: string) => new RegExp(`^${prefix}[A-Za-z0-9_-]+/?$`).test(url.pathname);
  const second = secondMarketplaceHosts.includes(url.hostname) && path("/ordinals/collections/");
  const first = url.hostname === firstMarketplaceHost && path("/collections/");
  if (!second && !first) throw refuse();
  return url.href;
}

function bitcoinItemsInScope(state: ProjectState, assetIds: string[] | null): ZantroItem[] {
  const wanted = assetIds === null ? null : new Set(assetIds);
  const sources = new Map(state.sources.map((source) => [source.id, source]));
  return Object.values(state.items).filter(
    (item) => (!wanted || wanted.has(item.id)) && infoChain(item, sources.get(item.sourceId)) === "bitcoin",
  );
}

export async function runMarketResearchTool(
  name: string,
  args: unknown,
  connection: unknown,
  check: () => unknown,
  workspace: MarketWorkspace,
): Promise<Record<string, unknown>> {
  const tool = marketResearchTools.find((entry) => entry.name === name);
  if (!tool) throw new Error("Unknown market research tool.");
  const keyOf = () => {
    const status = workspace.status();
    return { label: status.dataScope, key: status.dataScopeKey ?? status.dataScope };
  };
  const started = keyOf().key;
  const guard = async () => {
    await check();
    if (!permitted(tool.id, tool.access, connection)) {
      throw new Error(`Enable ${tool.label} (${tool.access}) in AI Settings → Permissions.`);
    }
    const now = keyOf();
    if (now.label === unavailableScopeLabel || now.key !== started) throw new Error(scopeBlocked);
  };

  await guard();
  await openMarketDatabase();
  await guard();
  if (!workspace.marketScope) throw new Error("Scoped market inventory is unavailable.");
  const { state, assetIds } = workspace.marketScope();
  const candidates = bitcoinItemsInScope(state, assetIds);
  if (!hasExactKeys(args, marketResearchToolKeys[name])) throw new Error("Invalid market research arguments.");
  const lookup = collectionFloorLookup(state);

  if (name === "market_floor_gaps") {
    const offset = args.offset;
    if (typeof offset !== "number" || !Number.isSafeInteger(offset) || offset < 0) throw new Error("Use a nonnegative offset.");
    const staleBefore = Date.now() - marketFloorStaleAfterMs();
    const gaps = new Map<string, Record<string, unknown>>();
    for (const item of candidates) {
      const key = collectionKey(item);
      if (key === null || !inscriptionIdPattern.test(item.id)) continue;
      const floor = lookup(item);
      if (floor && (floor.source !== "ai" || (floor.fetchedAt ?? 0) > staleBefore)) continue;
      gaps.set(key, {
        assetId: item.id,
        collection: item.collection,
        sourceUrl: getAiFloor(key)?.sourceUrl ?? null,
        candidateUrls: [candidateUrl(String(item.collection))],
        status: floor ? "stale_ai" : "missing",
      });
    }
    const all = [...gaps.values()];
    return {
      scope: keyOf().label,
      collections: all.slice(offset, offset + gapPage),
      total: all.length,
      nextOffset: offset + gapPage < all.length ? offset + gapPage : null,
      note: gapsNote,
    };
  }

  const { assetId, sourceUrl } = args;
  if (typeof assetId !== "string" || typeof sourceUrl !== "string") {
    throw new Error("Provide an exact scoped inscription ID and public collection URL.");
  }
  const item = candidates.find((entry) => entry.id === assetId);
  if (!item || typeof item.collection !== "string" || item.collection.trim() === "") {
    throw new Error("Inscription is outside the active Data Gateway scope or has no collection.");
  }
  const before = lookup(item);
  if (before && before.source !== "ai") return { saved: false, reason: "An API or manual floor already exists." };
  const key = collectionKey(item)!;
  const url = checkCollectionUrl(sourceUrl);
  await guard();
  assertMarketOnline();
  const page = await invoke<{ html: string; observedAt: number }>("zantro_market_public_page", { url });
  await guard();
  assertMarketOnline();
  const found = readFloorEvidence(page.html, item.id, item.collection);

  const now = workspace.marketScope();
  const current = now.state.items[item.id];
  const stillScoped = current && (now.assetIds === null || now.assetIds.includes(item.id));
  if (!current || !stillScoped || collectionKey(current) !== key) throw new Error("Asset membership changed during research.");
  const after = collectionFloorLookup(now.state)(current);
  if (after && after.source !== "ai") return { saved: false, reason: "An API or manual floor became available." };

  const row: AiFloor = { key, amount: found.amount, evidence: found.evidence, currency: "BTC", sourceUrl: url, observedAt: page.observedAt };
  await saveAiFloor(row, guard);
  await guard();
  return { saved: true, attribution: "AI", ...row, note: savedNote };
}
