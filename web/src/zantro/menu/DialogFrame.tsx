// The full-window layer every menu dialog sits in: a dark backdrop that
// closes the dialog when clicked, and a panel whose clicks stay inside.
import type { ReactNode } from "react";

export type DialogFrameSize = "narrow" | "wide" | "updates" | "plain";

interface DialogFrameProps {
  title: string;
  size: DialogFrameSize;
  onClose(): void;
  children: ReactNode;
}

export function DialogFrame({ title, size, onClose, children }: DialogFrameProps) {
  const wide = size === "wide";
  return (
    <div className="zantro-dialog-layer" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <section className={`zantro-dialog zantro-dialog-${size}`} role="dialog" aria-modal="true" aria-label={title}>
        <header className="zantro-dialog-header">
          <h2 className="zantro-dialog-title">{title}</h2>
          <button
            type="button"
            className={wide ? "zantro-dialog-close is-round" : "zantro-dialog-close"}
            aria-label="Close"
            title="Close"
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
