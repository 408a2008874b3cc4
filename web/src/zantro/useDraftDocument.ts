// The document as draft previews read it: their items and drafts. The same
// object is given until one of those two parts changes, so a change to the
// canvas, folders or notes does not draw every draft preview again (each
// works out its composition from the document it is given).
import { useMemo } from "react";
import type { ProjectState } from "./projectDocument";

export function useDraftDocument(state: ProjectState): ProjectState {
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the parts a draft preview reads
  return useMemo(() => state, [state.items, state.drafts]);
}
