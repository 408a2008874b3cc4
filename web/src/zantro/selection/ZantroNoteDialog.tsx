// The note of one item: up to 100 characters kept in the document's notes.
// Saving and deleting are one document change each; the backdrop and the
// close button leave the saved note as it was.
import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import type { ProjectState } from "../projectDocument";
import { updateProjectState } from "../zantroState";
import "./selection.css";

export const maxNoteLength = 100;

/** The notes with the item's note set to the trimmed text, or removed when it is blank. */
export function withNote(state: ProjectState, itemId: string, text: string): ProjectState {
  const note = text.trim().slice(0, maxNoteLength);
  const saved = Object.hasOwn(state.notes, itemId) ? state.notes[itemId] : undefined;
  if (note === (saved ?? "")) return state;
  const notes = { ...state.notes };
  if (note === "") delete notes[itemId];
  else notes[itemId] = note;
  return { ...state, notes };
}

export interface ZantroNoteDialogProps {
  state: ProjectState;
  itemId: string;
  onClose(): void;
}

export function ZantroNoteDialog({ state, itemId, onClose }: ZantroNoteDialogProps) {
  const saved = Object.hasOwn(state.notes, itemId) ? state.notes[itemId] : undefined;
  const [text, setText] = useState((saved ?? "").slice(0, maxNoteLength));
  const field = useRef<HTMLTextAreaElement>(null);
  useEffect(() => field.current?.focus(), []);
  const save = () => {
    updateProjectState((document) => withNote(document, itemId, text));
    onClose();
  };
  const remove = () => {
    updateProjectState((document) => withNote(document, itemId, ""));
    onClose();
  };
  return createPortal(
    <div
      className="zantro-note-backdrop"
      onPointerDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
      onContextMenu={(event) => event.preventDefault()}
    >
      <div className="zantro-note-dialog" role="dialog" aria-modal="true" aria-label="Note">
        <div className="zantro-note-heading">
          <h2>Note</h2>
          <button type="button" aria-label="Close" onClick={onClose}>
            ×
          </button>
        </div>
        <textarea
          ref={field}
          value={text}
          maxLength={maxNoteLength}
          placeholder="Add a note…"
          onChange={(event) => setText(event.target.value.slice(0, maxNoteLength))}
        />
        <div className="zantro-note-footer">
          <span className="zantro-note-counter">{`${text.length} / ${maxNoteLength}`}</span>
          <button type="button" disabled={saved === undefined} onClick={remove}>
            Delete
          </button>
          <button type="button" onClick={save}>
            Save
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
