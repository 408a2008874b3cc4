// The builder's drafts: the data tool and the theme being worked on, with the
// sample rows and the last result. Drafts live in memory only; a reload starts
// with none.
import { useSyncExternalStore } from "react";
import { exampleToolRows, runDataTool, validateDataTool, type DataRow, type DataTool } from "./builderRozi";
import type { ThemeManifest } from "./themeRozi";

export interface BuilderDraft {
  tool: DataTool | null;
  sample: DataRow[];
  result: DataRow[] | null;
  tested: boolean;
  theme: ThemeManifest | null;
}

const initialDraft = (): BuilderDraft => ({ tool: null, sample: exampleToolRows, result: null, tested: false, theme: null });

let draft: BuilderDraft = initialDraft();
const listeners = new Set<() => void>();

function setDraft(next: BuilderDraft): void {
  draft = next;
  for (const listener of listeners) listener();
}

export function builderDraft(): BuilderDraft {
  return draft;
}

export function subscribeBuilderDraft(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useBuilderDraft(): BuilderDraft {
  return useSyncExternalStore(subscribeBuilderDraft, builderDraft, builderDraft);
}

/** Drafts a tool; with sample rows it is run on them at once and counts as tested. */
export function draftTool(tool: unknown, sample: unknown | null): BuilderDraft {
  const checked = validateDataTool(tool);
  if (sample === null) {
    setDraft({ ...draft, tool: checked, sample: [], result: null, tested: false });
  } else {
    const result = runDataTool(checked, sample);
    setDraft({ ...draft, tool: checked, sample: [...(sample as DataRow[])], result, tested: true });
  }
  return draft;
}

/** Runs the current draft on new sample rows. */
export function testDraftTool(sample: unknown): DataRow[] {
  if (!draft.tool) throw new Error("Prepare a tool draft and provide sample JSON first.");
  const result = runDataTool(draft.tool, sample);
  setDraft({ ...draft, sample: [...(sample as DataRow[])], result, tested: true });
  return result;
}

export function setThemeDraft(theme: ThemeManifest | null): void {
  setDraft({ ...draft, theme });
}

/** Test hook. */
export function resetBuilderDraftForTests(): void {
  draft = initialDraft();
}
