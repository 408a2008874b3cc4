// A case draft: the front surface (or the root's raw picture) with the
// first member in the spec's first slot, and, when the case has a back
// surface, the back with the member's on-chain facts, as a flip card.
import type { ItemDraft, ProjectState, ZantroItem } from "../projectDocument";
import { DraftModeBadge, ItemPicture, ScaledBoard, fill, placed } from "./RuntimeParts";
import { SurfacePairRuntime } from "./SurfacePairRuntime";
import { useRuntimeResource } from "./useRuntimeResource";
import {
  caseBackBox,
  caseBackFontPx,
  caseBoard,
  caseFirstSlot,
  caseFooterText,
  caseSerialText,
  percentBox,
} from "./runtimeGeometry";
import { loadCaseSurface, type CaseSurface } from "./zantroRuntimeAssets";

export interface CaseRuntimeProps {
  document: ProjectState;
  root: ZantroItem;
  draft: ItemDraft;
  size: number;
}

/** Front and back surface ids: the pair fronted by the root, else the first pair, else the root alone. */
export function caseSurfaceIds(root: ZantroItem): { frontId: string; backId: string | null } {
  const pairs = Array.isArray(root.surfacePairs) ? root.surfacePairs : [];
  const pair = pairs.find((entry) => entry?.frontId === root.id) ?? pairs[0];
  return {
    frontId: typeof pair?.frontId === "string" ? pair.frontId : root.id,
    backId: typeof pair?.backId === "string" ? pair.backId : null,
  };
}

/** The facts shown on a case's back for its first member. */
export function caseBackFacts(member: ZantroItem): string {
  return JSON.stringify(
    {
      onchain: {
        number: member.number,
        id: member.id,
        content_type: member.mime,
        postage: member.postage,
        satpoint: member.satpoint,
      },
      metadata: { collection: member.collection, item: member.name },
    },
    null,
    2,
  );
}

function useCaseSurface(id: string | null) {
  return useRuntimeResource<CaseSurface>(`case-surface:${id ?? ""}`, id === null ? null : () => loadCaseSurface(id));
}

function SurfaceLayers({ surface, size }: { surface: CaseSurface; size: number }) {
  return (
    <ScaledBoard board={{ width: caseBoard, height: caseBoard }} size={size}>
      {surface.layers.map((layer, index) => (
        <img key={index} src={layer} alt="" draggable={false} style={fill} />
      ))}
      {surface.footer !== null && (
        <BoardText spec={caseFooterText} text={surface.footer} className="zantro-case-footer" />
      )}
      {surface.serial !== null && (
        <BoardText spec={caseSerialText} text={surface.serial} className="zantro-case-serial" />
      )}
    </ScaledBoard>
  );
}

function BoardText({
  spec,
  text,
  className,
}: {
  spec: typeof caseFooterText | typeof caseSerialText;
  text: string;
  className: string;
}) {
  return (
    <div
      className={className}
      style={{
        position: "absolute",
        left: spec.x,
        top: spec.y,
        width: spec.width,
        fontSize: spec.fontSize,
        fontWeight: spec.fontWeight,
        letterSpacing: spec.letterSpacing,
        textAlign: spec.align,
        color: spec.color,
        whiteSpace: "nowrap",
        lineHeight: 1,
      }}
    >
      {text}
    </div>
  );
}

export function ZantroCaseRuntime({ document, root, draft, size }: CaseRuntimeProps) {
  const { frontId, backId } = caseSurfaceIds(root);
  const front = useCaseSurface(frontId);
  const back = useCaseSurface(backId);
  const memberIds = Array.isArray(draft.itemIds) ? draft.itemIds : [];
  const member = memberIds.length > 0 ? document.items[memberIds[0]] : undefined;
  const firstSlot = caseFirstSlot(root.spec);
  const frontSurface = front.status === "ready" ? front.value : null;
  const backSurface = back.status === "ready" ? back.value : null;
  // A surface that cannot load counts as none; its reason stays readable on the element.
  const failures = [front, back].flatMap((entry) => (entry.status === "failed" ? [entry.error] : []));

  const frontFace = (
    <div className="zantro-case-front" style={fill}>
      {frontSurface ? <SurfaceLayers surface={frontSurface} size={size} /> : <ItemPicture item={root} rawOnly />}
      {member && firstSlot && <ItemPicture item={member} style={placed(percentBox(firstSlot.slot, firstSlot.board))} />}
      {memberIds.length > 0 && <DraftModeBadge size={size} />}
    </div>
  );

  const loading = front.status === "loading" || back.status === "loading";
  return (
    <div
      className="zantro-case-runtime"
      style={fill}
      data-runtime-state={loading ? "loading" : "ready"}
      data-runtime-error={failures.length > 0 ? failures.join("\n") : undefined}
    >
      {backSurface ? (
        <SurfacePairRuntime
          size={size}
          front={frontFace}
          back={
            <div className="zantro-case-back" style={fill}>
              <SurfaceLayers surface={backSurface} size={size} />
              {member && (
                <pre
                  className="zantro-case-back-box"
                  style={{
                    ...placed(
                      percentBox(
                        { x: caseBackBox.x, y: caseBackBox.y, w: caseBackBox.width, h: caseBackBox.height },
                        { width: caseBoard, height: caseBoard },
                      ),
                    ),
                    fontSize: caseBackFontPx(size),
                  }}
                >
                  {caseBackFacts(member)}
                </pre>
              )}
            </div>
          }
        />
      ) : (
        frontFace
      )}
    </div>
  );
}
