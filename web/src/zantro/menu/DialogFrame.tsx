// The full-window layer every menu dialog sits in: a dark backdrop that
// closes the dialog when clicked, and a panel whose clicks stay inside.
// Every size wears the same frame, header, close button and form style
// (dialogForms.css), in the colours of the app theme.
import type { ReactNode } from "react";
import "./dialogForms.css";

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
  return (
    <div className="zantro-dialog-layer" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <section className={`zantro-dialog zantro-dialog-${size}`} role="dialog" aria-modal="true" aria-label={title}>
        <header className="zantro-dialog-header">
          <h2 className="zantro-dialog-title">{title}</h2>
          <button
            type="button"
            className="zantro-dialog-close"
            aria-label={closeLabel}
            title={closeLabel}
            onClick={onClose}
          >
            ×
          </button>
        </header>
        {children}
      </section>
    </div>
  );
}
