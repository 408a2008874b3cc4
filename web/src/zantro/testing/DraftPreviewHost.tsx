// Under WebDriver automation only: draws the draft preview of every card of
// the active canvas that shows one, in a plain stand-in card of the card's
// size, so end-to-end tests can look at the previews in the real window
// before the canvas draws them itself. With `plain` the same cards show
// their roots' thumbnails instead (the benchmark's baseline).
import { createRoot, type Root } from "react-dom/client";
import { ZantroThumbnail } from "../cards/ZantroThumbnail";
import { useZantroState } from "../useZantroState";
import { ZantroDraftRuntime } from "../runtime/ZantroDraftRuntime";
import { cardShowsDraftPreview, draftPreviewSize } from "../runtime/runtimeGeometry";

interface HostOptions {
  plain?: boolean;
  canvasId?: string;
}

function DraftPreviewHost({ plain = false, canvasId }: HostOptions) {
  const document = useZantroState();
  const shownId = canvasId ?? document.canvas.activeCanvasId;
  const canvas = document.canvas.canvases.find((entry) => entry.id === shownId) ?? document.canvas.canvases[0];
  return (
    <div style={{ position: "fixed", inset: 0, overflow: "auto", zIndex: 1000, background: "var(--canvas)" }}>
      {(canvas?.cards ?? []).map((card) => {
        const item = document.items[card.itemId];
        const draft = document.drafts[card.itemId];
        if (!item || !draft || !cardShowsDraftPreview(draft.rootKind, card.scale)) return null;
        return (
          <div
            key={card.id}
            data-canvas-card-id={card.id}
            style={{
              position: "absolute",
              left: card.x,
              top: card.y,
              width: 180 * card.scale,
              height: 220 * card.scale,
              background: "var(--surface)",
              border: "1px solid var(--border)",
            }}
          >
            <div
              style={{
                height: 220 * card.scale - 52 * card.scale,
                display: "flex",
                alignItems: "center",
                justifyContent: "center",
              }}
            >
              {plain ? (
                <ZantroThumbnail
                  thumbnail={item.compositionThumbnail ?? item.rawThumbnail}
                  whenNear={false}
                  alt={item.label}
                  style={{ width: draftPreviewSize(card.scale), height: draftPreviewSize(card.scale) }}
                />
              ) : (
                <ZantroDraftRuntime
                  document={document}
                  root={item}
                  draft={draft}
                  size={draftPreviewSize(card.scale)}
                  interactive={card.scale !== 1}
                />
              )}
            </div>
            <div style={{ height: 52 * card.scale, padding: "4px 8px", fontSize: 10 * card.scale }}>
              {item.name ?? item.label}
            </div>
          </div>
        );
      })}
    </div>
  );
}

let host: Root | null = null;

/** Draws the cards of the active canvas (or of `canvasId`); `plain` shows thumbnails only. */
export function showDraftPreviews(options: HostOptions = {}): void {
  if (!host) {
    const element = window.document.createElement("div");
    element.id = "zantro-draft-preview-host";
    window.document.body.append(element);
    host = createRoot(element);
  }
  host.render(<DraftPreviewHost {...options} />);
}

export function hideDraftPreviews(): void {
  host?.unmount();
  host = null;
  window.document.getElementById("zantro-draft-preview-host")?.remove();
}
