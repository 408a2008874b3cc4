// The compact JSON text of a project document, as a save writes it. It is
// the text JSON.stringify gives, but built so that it never holds the page
// for long: every item's text is kept beside the item object it came from,
// so a change of one item serializes one item again, and the items still to
// serialize are done in slices with a pause between them.
//
// This relies on what every document change already does: a change makes a
// new document and new objects for what it changes, and never edits an item
// object that a committed document holds.

/** Longest run of serializing before the page gets a turn again. */
export const serializeSliceMs = 8;

const itemTexts = new WeakMap<object, string>();

/** The page's next task: input and drawing that waited run first. */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function itemText(item: unknown): string | undefined {
  if (typeof item !== "object" || item === null) return JSON.stringify(item);
  let text = itemTexts.get(item);
  if (text === undefined) {
    text = JSON.stringify(item);
    if (text !== undefined) itemTexts.set(item, text);
  }
  return text;
}

/**
 * Resolves with the document's JSON text. `pause` is awaited whenever a
 * slice of work has run for `serializeSliceMs`; the document must not be
 * edited in place meanwhile (documents never are).
 */
export async function projectDocumentText(
  document: Readonly<Record<string, unknown>>,
  pause: () => Promise<void> = nextTask,
): Promise<string> {
  const members: string[] = [];
  let sliceStart = performance.now();
  for (const key of Object.keys(document)) {
    const value = document[key];
    if (key !== "items" || !isRecord(value) || typeof (value as { toJSON?: unknown }).toJSON === "function") {
      const text = JSON.stringify(value);
      if (text !== undefined) members.push(`${JSON.stringify(key)}:${text}`);
      continue;
    }
    const entries: string[] = [];
    for (const id of Object.keys(value)) {
      const text = itemText(value[id]);
      if (text !== undefined) entries.push(`${JSON.stringify(id)}:${text}`);
      if (performance.now() - sliceStart >= serializeSliceMs) {
        await pause();
        sliceStart = performance.now();
      }
    }
    members.push(`"items":{${entries.join(",")}}`);
  }
  return `{${members.join(",")}}`;
}
