// The entry the cards mount: picks the runtime for a draft's kind and wraps
// it in a box of `size` × `size` (class `zantro-draft-runtime`) whose
// contents may overflow. The runtimes only draw; they never change the
// document.
import { createContext, useContext, useMemo } from "react";
import type { ItemDraft, ProjectState, ZantroItem } from "../projectDocument";
import { buildLogicalComposition, withDraftComponent, type CompositionNode } from "./draftComposition";
import { ItemPicture, fill } from "./RuntimeParts";
import { useRuntimeResource } from "./useRuntimeResource";
import { VorlixRuntime } from "./VorlixRuntime";
import { ZantroCaseRuntime } from "./ZantroCaseRuntime";
import { ZantroLayoutDraftRuntime } from "./ZantroLayoutDraftRuntime";
import { resolveRuntimeSpec } from "./zantroRuntimeAssets";
import "./runtime.css";

export const draftRuntimeClass = "zantro-draft-runtime";

/**
 * True when a pointer event started inside a draft preview: such a
 * pointer-down belongs to the preview's own gestures, never to a card drag.
 */
export function isInsideDraftPreview(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest(`.${draftRuntimeClass}`) !== null;
}

// The roots of the drafts being drawn around this point of the tree. A
// document may carry a draft that holds itself through its members; where
// a root comes round again it is drawn as its picture, not drawn again.
const DraftAncestry = createContext<readonly string[]>([]);

export interface ZantroDraftRuntimeProps {
  document: ProjectState;
  root: ZantroItem;
  draft: ItemDraft;
  size: number;
  interactive?: boolean;
}

export function ZantroDraftRuntime({ document, root, draft, size, interactive = true }: ZantroDraftRuntimeProps) {
  const ancestry = useContext(DraftAncestry);
  const inner = useMemo(() => [...ancestry, root.id], [ancestry, root.id]);
  const repeated = ancestry.includes(root.id);
  const px = Math.max(1, size);
  let content;
  if (repeated) content = <ItemPicture item={root} />;
  else if (draft.rootKind === "case")
    content = <ZantroCaseRuntime document={document} root={root} draft={draft} size={px} />;
  else if (draft.rootKind === "layout")
    content = <ZantroLayoutDraftRuntime document={document} root={root} draft={draft} size={px} />;
  else if (draft.rootKind === "suitcase" || draft.rootKind === "album") {
    content = <SpecDrivenDraft document={document} root={root} draft={draft} size={px} interactive={interactive} />;
  } else content = <ItemPicture item={root} rawOnly />;
  return (
    <div
      className={draftRuntimeClass}
      data-runtime-kind={repeated ? "repeated" : draft.rootKind}
      data-runtime-root={root.id}
      style={{ position: "relative", width: px, height: px, overflow: "visible", flex: "none" }}
    >
      <DraftAncestry.Provider value={inner}>{content}</DraftAncestry.Provider>
    </div>
  );
}

function SpecDrivenDraft({ document, root, draft, size, interactive }: Required<ZantroDraftRuntimeProps>) {
  const spec = withDraftComponent(root.spec, draft.rootKind);
  const resolved = useRuntimeResource(JSON.stringify(spec) ?? "", () => resolveRuntimeSpec(spec));
  const composition = useMemo(() => buildLogicalComposition(document, root, draft), [document, root, draft]);

  if (resolved.status === "loading") {
    return (
      <div className="zantro-runtime-loading" style={fill}>
        Loading…
      </div>
    );
  }
  if (resolved.status !== "ready") {
    return (
      <div style={fill} data-runtime-error={resolved.status === "failed" ? resolved.error : undefined}>
        <ItemPicture item={root} rawOnly />
      </div>
    );
  }
  const renderChild = (child: CompositionNode, childSize: number) => {
    const item = document.items[child.specId];
    if (!item) return null;
    const childDraft = document.drafts[child.specId];
    if (childDraft) {
      return (
        <ZantroDraftRuntime document={document} root={item} draft={childDraft} size={childSize} interactive={false} />
      );
    }
    return <ItemPicture item={item} />;
  };
  return (
    <VorlixRuntime
      spec={resolved.value.spec}
      composition={composition}
      size={size}
      renderChild={renderChild}
      interactive={interactive}
    />
  );
}
