// Slots for the content of the menu bar's dialogs. The frames belong to the
// menu bar; what they show belongs to the feature that fills the slot (the
// plug-in manager, the market bridge and exchange-rate settings, the AI and
// chain API settings, the updates dialog, the guide, the wallet import).
// A slot nobody has filled yet shows the dialog's title and says so.
import type { ComponentType } from "react";

export type DialogSlot =
  | "plugin-manager"
  | "exchange-rates"
  | "market-bridge"
  | "ai-connection"
  | "chain-apis"
  | "updates"
  | "guide"
  | "wallet-import";

export interface DialogContentProps {
  onClose(): void;
  /** The plug-in manager's first error; the guide's page. */
  initialError?: string;
  page?: string;
  reloadKey?: number;
}

const slots = new Map<DialogSlot, ComponentType<DialogContentProps>>();

/** Fills a slot; returns the function that empties it again. */
export function registerDialogContent(slot: DialogSlot, content: ComponentType<DialogContentProps>): () => void {
  slots.set(slot, content);
  return () => {
    if (slots.get(slot) === content) slots.delete(slot);
  };
}

export function registeredDialogContent(slot: DialogSlot): ComponentType<DialogContentProps> | undefined {
  return slots.get(slot);
}

export function unavailableSentence(title: string): string {
  return `${title} is not available yet.`;
}

export function DialogContent({ slot, title, ...props }: DialogContentProps & { slot: DialogSlot; title: string }) {
  const Content = slots.get(slot);
  if (Content) return <Content {...props} />;
  return (
    <>
      <p className="zantro-dialog-unavailable" data-dialog-slot={slot}>
        {unavailableSentence(title)}
      </p>
      {props.initialError && (
        <p className="zantro-dialog-error" role="alert">
          {props.initialError}
        </p>
      )}
    </>
  );
}
