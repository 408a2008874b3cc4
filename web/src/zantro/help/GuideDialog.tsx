// Help > Zantro Guide: the built-in guide pages in a frame. The frame gets no
// permissions at all (no scripts, no same-origin access, no forms, no
// pop-ups): the pages are static text and pictures. It is keyed by the open
// count, so every opening loads the page afresh.
import type { DialogContentProps } from "../menu/dialogContent";
import { guidePages } from "../assistant/zantroGuideAgent";

export { guidePages };

// A page name, optionally with one of its section ids as the fragment.
const bundledArticle = /^(index|quick-guide|context-help)\.html(?:#[a-zA-Z0-9_-]+)?$/;

/** The frame's address for a guide page or article; anything else shows the first page. */
export function guideAddress(page: string | undefined): string {
  return `/zantro-guide/${page !== undefined && bundledArticle.test(page) ? page : "index.html"}`;
}

export function ZantroGuide({ page, reloadKey }: DialogContentProps) {
  return (
    <iframe
      key={reloadKey}
      className="zantro-guide-frame"
      title="Zantro Guide"
      src={guideAddress(page)}
      sandbox=""
      style={{ display: "block", width: "100%", height: "min(68vh, 650px)", border: 0 }}
    />
  );
}
