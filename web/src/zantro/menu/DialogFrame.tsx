// The full-window layer every menu dialog sits in: a dark backdrop that
// closes the dialog when clicked, and a panel whose clicks stay inside.
import type { ReactNode } from "react";

export type DialogFrameSize = "narrow" | "wide" | "updates" | "plain";

interface DialogFrameProps {
  title: string;
  size: DialogFrameSize;
  onClose(): void;
  /** The close button's accessible name, when a dialog gives it its own. */
  closeLabel?: string;
  children: ReactNode;
}

export function DialogFrame({ title, size, onClose, closeLabel = "Close", children }: DialogFrameProps) {
  const wide = size === "wide";
  return (
    <div className="zantro-dialog-layer" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <section className={`zantro-dialog zantro-dialog-${size}`} role="dialog" aria-modal="true" aria-label={title}>
        <header className="zantro-dialog-header">
          <h2 className="zantro-dialog-title">{title}</h2>
          <button
            type="button"
            className={wide ? "zantro-dialog-close is-round" : "zantro-dialog-close"}
            aria-label={closeLabel}
            title={closeLabel}
            onClick={onClose}
          >
            {wide ? "X" : "×"}
          </button>
        </header>
        {children}
      </section>
    </div>
  );
}
