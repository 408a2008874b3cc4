// Data scopes of a project (wallets, folders, collections) and the counter
// queries over one scope, shared by the Counter, the Data Gateway and the
// assistant's counter tools so that all of them see the same items.
import { assetInfoRecord, draftItemIds, infoChain, type AssetInfoRecord } from "../itemInfo/assetInfoFields";
import type { ProjectState, ZantroItem } from "../projectDocument";
import { currentCounterRecords, type CounterRecords } from "../counter/counterStores";
import {
  assetFieldLabels,
  evaluateFormula,
  isAssetField,
  isTransactionField,
  moneyCurrencyField,
  transactionFieldLabels,
  type CounterFormula,
  type CounterRows,
} from "../counter/counterData";
import { counterCurrencies, type CounterCurrency } from "../counter/counterMoney";

export type ScopeGroup = "Wallets" | "Folders" | "Collections";

export interface DataScope {
  id: string;
  group: ScopeGroup;
  label: string;
  assetIds: Set<string>;
}

export interface DataVisa {
  assetIds: Set<string>;
  sources: Set<string>;
  operations: Set<string>;
  fields: Set<string>;
}

export const visaRefused = "The data visa does not permit this query.";
export const workspaceScopeId = "workspace";
export const canvasScopeId = "canvas";
export const unavailableScopeLabel = "Unavailable scope";

/** Items that wallet, folder and collection scopes take: of a known source, shown in the explorer, in no draft. */
export function listedItems(state: ProjectState): ZantroItem[] {
  const sources = new Set(state.sources.map((source) => source.id));
  const members = new Set<string>();
  for (const draft of Object.values(state.drafts)) {
    if (draft && Array.isArray(draft.itemIds)) for (const id of draft.itemIds) members.add(id);
  }
  return Object.values(state.items).filter(
    (item) => sources.has(item.sourceId) && item.explorerVisible !== false && !members.has(item.id),
  );
}

// Scopes of the last document asked about, kept by the parts they were
// derived from: a document change that leaves items, sources and drafts as
// they were does not walk thousands of items again, and one that leaves the
// folders as well answers the very same list (a panel drawn from it then
// need not be drawn again).
interface ItemScopes {
  items: ProjectState["items"];
  sources: ProjectState["sources"];
  drafts: ProjectState["drafts"];
  listedById: Map<string, ZantroItem>;
  wallets: DataScope[];
  collections: DataScope[];
}
interface FolderScopes {
  of: ItemScopes;
  folders: ProjectState["explorer"]["folders"];
  folderItems: ProjectState["explorer"]["folderItems"];
  all: DataScope[];
}
let itemScopesKept: ItemScopes | null = null;
let scopesKept: FolderScopes | null = null;

function itemScopes(state: ProjectState): ItemScopes {
  const kept = itemScopesKept;
  if (kept && kept.items === state.items && kept.sources === state.sources && kept.drafts === state.drafts) return kept;
  const listed = listedItems(state);
  const sources = new Map(state.sources.map((source) => [source.id, source]));
  const wallets: DataScope[] = state.sources.map((source) => ({
    id: `wallet:${source.id}`,
    group: "Wallets",
    label: source.label !== "" ? source.label : source.address,
    assetIds: new Set(listed.filter((item) => item.sourceId === source.id).map((item) => item.id)),
  }));
  const collections = new Map<string, DataScope>();
  for (const item of listed) {
    const name = typeof item.collection === "string" ? item.collection.trim() : "";
    if (name === "") continue;
    const chain = infoChain(item, sources.get(item.sourceId));
    const id = `collection:${chain}:${name}`;
    let scope = collections.get(id);
    if (!scope) {
      scope = { id, group: "Collections", label: `${name} · ${chain}`, assetIds: new Set() };
      collections.set(id, scope);
    }
    scope.assetIds.add(item.id);
  }
  itemScopesKept = {
    items: state.items,
    sources: state.sources,
    drafts: state.drafts,
    listedById: new Map(listed.map((item) => [item.id, item])),
    wallets,
    collections: [...collections.values()].sort((a, b) => a.label.localeCompare(b.label)),
  };
  return itemScopesKept;
}

/**
 * The derived scopes: wallets in source order, folders in folder order, then
 * collections by label. The same parts of a document give the same list.
 */
export function listDataScopes(state: ProjectState): DataScope[] {
  const base = itemScopes(state);
  const { folders, folderItems } = state.explorer;
  const kept = scopesKept;
  if (kept && kept.of === base && kept.folders === folders && kept.folderItems === folderItems) return kept.all;
  const sources = new Map(state.sources.map((source) => [source.id, source]));
  const folderScopes: DataScope[] = folders.map((folder) => {
    const ofSource = typeof folder.sourceId === "string" && folder.sourceId !== "";
    const source = ofSource ? sources.get(folder.sourceId) : undefined;
    const suffix = ofSource ? ` · ${source ? source.label : folder.sourceId}` : "";
    const ids = (folderItems[folder.id] ?? []).filter((id) => {
      const item = base.listedById.get(id);
      return item !== undefined && (!ofSource || item.sourceId === folder.sourceId);
    });
    return { id: `folder:${folder.id}`, group: "Folders", label: `${folder.name}${suffix}`, assetIds: new Set(ids) };
  });
  const all = [...base.wallets, ...folderScopes, ...base.collections];
  scopesKept = { of: base, folders, folderItems, all };
  return all;
}

/** The counter rows of a scope: one asset row per item and the transactions that belong to it. */
export function scopeRows(state: ProjectState, assetIds: Iterable<string> | null, records: CounterRecords): CounterRows {
  const wanted = assetIds === null ? null : new Set(assetIds);
  const sources = new Map(state.sources.map((source) => [source.id, source]));
  const inDraft = draftItemIds(state);
  const assets = new Map<string, AssetInfoRecord>();
  for (const item of Object.values(state.items)) {
    if (wanted && !wanted.has(item.id)) continue;
    const own = Object.prototype.hasOwnProperty.call(records.personal, item.id) ? records.personal[item.id] : null;
    const categories = Object.prototype.hasOwnProperty.call(records.categories, item.id)
      ? records.categories[item.id]
      : [];
    const stateOf = Object.prototype.hasOwnProperty.call(records.states, item.id) ? records.states[item.id] : "unverified";
    assets.set(
      item.id,
      assetInfoRecord(item, sources.get(item.sourceId), { state: stateOf, personal: own, categories }, inDraft.has(item.id)),
    );
  }
  const transactions = wanted
    ? records.transactions.filter((tx) => tx.assetIds.length > 0 && tx.assetIds.every((id) => assets.has(id)))
    : records.transactions;
  return { assets, transactions };
}

export type FormulaEvaluator = (formula: CounterFormula) => string;

/** Evaluates formulas over a scope without any visa. */
export function evaluateInScope(
  state: ProjectState,
  assetIds: Iterable<string> | null,
  records: CounterRecords = currentCounterRecords(),
): FormulaEvaluator {
  const rows = scopeRows(state, assetIds, records);
  return (formula) => evaluateFormula(formula, rows);
}

const summableBySource: Readonly<Record<string, readonly string[]>> = {
  assets: ["postage", "slots", "plannedPrice"],
  transactions: ["amount"],
};

/** Throws "The data visa does not permit this query." unless the visa allows the formula. */
export function checkDataVisa(formula: CounterFormula, visa: DataVisa): void {
  const refuse = (): never => {
    throw new Error(visaRefused);
  };
  const source: unknown = formula.source;
  if ((source !== "assets" && source !== "transactions") || !visa.sources.has(source)) refuse();
  const operation: unknown = formula.operation;
  if ((operation !== "count" && operation !== "sum") || !visa.operations.has(operation)) refuse();
  if (!Array.isArray(formula.conditions)) refuse();
  for (const condition of formula.conditions as unknown[]) {
    if (typeof condition !== "object" || condition === null) refuse();
    const { field, match, value } = condition as Record<string, unknown>;
    if (typeof field !== "string" || !visa.fields.has(field)) refuse();
    if (match !== "equals" && match !== "present" && match !== "empty") refuse();
    if (typeof value !== "string") refuse();
    const known = isAssetField(field as string) || (source === "transactions" && isTransactionField(field as string));
    if (!known) refuse();
  }
  if (operation === "sum") {
    const field = formula.field;
    if (!summableBySource[source as string].includes(field) || !visa.fields.has(field)) refuse();
    const currencyField = moneyCurrencyField[field];
    if (currencyField !== undefined) {
      if (!visa.fields.has(currencyField)) refuse();
      if (!counterCurrencies.includes(formula.currency as CounterCurrency)) refuse();
    }
  }
}

const everyField = [...Object.keys(assetFieldLabels), ...Object.keys(transactionFieldLabels)];

/** The visa a scope's counters run under: the scope's items, both sources and operations, every field. */
export function scopeVisa(assetIds: Iterable<string>): DataVisa {
  return {
    assetIds: new Set(assetIds),
    sources: new Set(["assets", "transactions"]),
    operations: new Set(["count", "sum"]),
    fields: new Set(everyField),
  };
}

/**
 * The Counter's evaluator for a scope: no visa for the whole workspace;
 * inside a set every formula must pass the scope's visa first (it throws
 * the visa message otherwise).
 */
export function scopedCounterEvaluator(
  state: ProjectState,
  assetIds: Iterable<string> | null,
  records: CounterRecords = currentCounterRecords(),
): FormulaEvaluator {
  if (assetIds === null) return evaluateInScope(state, null, records);
  const visa = scopeVisa(assetIds);
  const evaluate = evaluateInScope(state, visa.assetIds, records);
  return (formula) => {
    if (!formula) throw new Error(visaRefused);
    checkDataVisa(formula, visa);
    return evaluate(formula);
  };
}
