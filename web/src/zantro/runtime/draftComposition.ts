// The logical composition of a suitcase or album draft: a level "A" node
// for the root with one level "B" child per member that exists, and the
// reading of those children back into a numbered list. Members that are
// missing from the document are skipped without renumbering the others,
// so a child keeps its position in the draft as its number.
import type { ItemDraft, ProjectState, ZantroItem } from "../projectDocument";

export interface CompositionMember {
  placement: { id: string; index: number; offset: null };
  specId: string;
  spec: { serial: string } | null;
  group: null;
  relation: null;
}

export interface CompositionNode {
  level: string;
  group: number;
  side: string;
  specId: string;
  storageBadge?: string;
  anchorIndex: number;
  members: CompositionMember[];
  children: CompositionNode[];
  ids: string[];
}

export const draftStorageBadge = "DRAFT MODE";

export function buildLogicalComposition(document: ProjectState, root: ZantroItem, draft: ItemDraft): CompositionNode {
  const children: CompositionNode[] = [];
  const memberIds = Array.isArray(draft.itemIds) ? draft.itemIds : [];
  memberIds.forEach((memberId, position) => {
    const member = typeof memberId === "string" ? document.items[memberId] : undefined;
    if (!member) return;
    const n = position + 1;
    children.push({
      level: "B",
      group: n,
      side: "+",
      specId: memberId,
      storageBadge: draftStorageBadge,
      anchorIndex: n,
      members: [
        {
          placement: { id: memberId, index: n, offset: null },
          specId: memberId,
          spec: typeof member.serial === "string" ? { serial: member.serial } : null,
          group: null,
          relation: null,
        },
      ],
      children: [],
      ids: [memberId],
    });
  });
  return {
    level: "A",
    group: 1,
    side: "+",
    specId: root.id,
    anchorIndex: 0,
    members: [],
    children,
    ids: [root.id, ...children.map((child) => child.specId)],
  };
}

/** A child as the suitcase and the album draw it. */
export interface CompositionChild {
  id: string;
  number: number;
  serial: string | null;
  storageBadge: string | null;
  node: CompositionNode;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * The children worth drawing: a finite group of at least 1 and an id (the
 * `specId`, else the first non-empty entry of `ids`), sorted by number.
 */
export function compositionChildren(composition: unknown): CompositionChild[] {
  if (!isRecord(composition) || !Array.isArray(composition.children)) return [];
  const found: CompositionChild[] = [];
  for (const child of composition.children) {
    if (!isRecord(child)) continue;
    const group = child.group;
    if (typeof group !== "number" || !Number.isFinite(group) || group < 1) continue;
    const ids = Array.isArray(child.ids) ? child.ids : [];
    const id =
      typeof child.specId === "string" && child.specId !== ""
        ? child.specId
        : (ids.find((entry): entry is string => typeof entry === "string" && entry !== "") ?? null);
    if (id === null) continue;
    const members = Array.isArray(child.members) ? child.members : [];
    const own = members.find(
      (member) => isRecord(member) && isRecord(member.placement) && member.placement.id === child.specId,
    ) as Record<string, unknown> | undefined;
    const serial = own && isRecord(own.spec) && typeof own.spec.serial === "string" ? own.spec.serial : null;
    found.push({
      id,
      number: group,
      serial,
      storageBadge: typeof child.storageBadge === "string" ? child.storageBadge : null,
      node: child as unknown as CompositionNode,
    });
  }
  return found.sort((a, b) => a.number - b.number);
}

/**
 * The spec a suitcase or album draft is drawn with: the draft's kind is
 * the runtime's component, whatever the spec itself names. Anything that
 * is not an object stays as it is (and fails to resolve).
 */
export function withDraftComponent(spec: unknown, rootKind: string): unknown {
  if (!isRecord(spec)) return spec;
  const runtime = isRecord(spec.runtime) ? spec.runtime : {};
  return { ...spec, runtime: { ...runtime, component: rootKind } };
}

/** The runtime's component name: `runtime.component`, else `render.component`, else `kind`, lower-cased. */
export function runtimeComponentName(spec: unknown): string {
  if (!isRecord(spec)) return "";
  for (const holder of [spec.runtime, spec.render]) {
    if (isRecord(holder) && typeof holder.component === "string") return holder.component.toLowerCase();
  }
  return typeof spec.kind === "string" ? spec.kind.toLowerCase() : "";
}

/** A picture address of a resolved spec's `assets`, or undefined. */
export function runtimePicture(spec: unknown, name: string): string | undefined {
  if (!isRecord(spec) || !isRecord(spec.assets)) return undefined;
  const value = spec.assets[name];
  return typeof value === "string" ? value : undefined;
}
