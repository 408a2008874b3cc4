// The Zantro Guide as the assistant reads it: the three bundled guide pages
// cut into articles (each page, and each of its sections with an id), a
// word search over them, and look-up by article id. Pages are only parsed
// with DOMParser, never run or put into the live page, and their text goes
// on as plain text.
export const guidePages = ["index.html", "quick-guide.html", "context-help.html"] as const;
export type GuidePage = (typeof guidePages)[number];

export interface GuideArticle {
  articleId: string;
  title: string;
  text: string;
}

export interface GuideSearchHit {
  articleId: string;
  title: string;
  excerpt: string;
}

export const unknownGuidePage = "Unknown Zantro Guide page.";
export const guideLoadFailed = "Zantro Guide could not be loaded.";
export const guidePageTooLarge = "Zantro Guide page exceeds its size limit.";
export const onlyBundledArticles = "Only bundled Zantro Guide article IDs are allowed.";
export const unknownGuideArticle = "Unknown Zantro Guide article. Search Zantro Help for an exact articleId.";

// The guide pages are a few kilobytes; a page beyond this is not one of them.
export const guidePageMaxChars = 1_048_576;
export const guideFetchTimeoutMs = 10_000;
const maxHits = 8;
const excerptChars = 400;
const sectionIdPattern = /^[a-zA-Z0-9_-]+$/;
const articleIdPattern = /^(index|quick-guide|context-help)\.html(?:#[a-zA-Z0-9_-]+)?$/;
const spacedBlocks = "h1, h2, h3, p, li, div, tr";

/** An element's text with blocks kept apart by a blank, white space collapsed and trimmed. */
function blockText(element: Element): string {
  const copy = element.cloneNode(true) as Element;
  const document = copy.ownerDocument;
  for (const block of copy.querySelectorAll(spacedBlocks)) {
    block.insertBefore(document.createTextNode(" "), block.firstChild);
    block.appendChild(document.createTextNode(" "));
  }
  return (copy.textContent ?? "").replace(/\s+/g, " ").trim();
}

/** The articles of one guide page: the page itself, then every section with a usable id. */
export function parseGuidePage(page: string, html: string): GuideArticle[] {
  if (!(guidePages as readonly string[]).includes(page)) throw new Error(unknownGuidePage);
  const document = new DOMParser().parseFromString(html, "text/html");
  for (const element of document.querySelectorAll("script, style, nav")) element.remove();
  const root = document.querySelector("main") ?? document.body;
  const heading = document.querySelector("h1")?.textContent?.trim() ?? "";
  const articles: GuideArticle[] = [{ articleId: page, title: heading || "Zantro Guide", text: blockText(root) }];
  for (const section of root.querySelectorAll("section[id]")) {
    const id = section.getAttribute("id") ?? "";
    if (!sectionIdPattern.test(id)) continue;
    const title = section.querySelector("h2, h3")?.textContent?.trim() ?? "";
    articles.push({ articleId: `${page}#${id}`, title: title || id, text: blockText(section) });
  }
  return articles;
}

async function fetchGuidePage(page: GuidePage): Promise<string> {
  const controller = new AbortController();
  const timer = setTimeout(
    () => controller.abort(new DOMException("The Zantro Guide page took too long to load.", "TimeoutError")),
    guideFetchTimeoutMs,
  );
  try {
    const response = await fetch(`/zantro-guide/${page}`, { signal: controller.signal });
    if (!response.ok) throw new Error(guideLoadFailed);
    const text = await response.text();
    if (text.length > guidePageMaxChars) throw new Error(guidePageTooLarge);
    return text;
  } finally {
    clearTimeout(timer);
  }
}

let loading: Promise<GuideArticle[]> | null = null;

/** All articles of the three pages in page order; one load is shared, and a failed one is forgotten. */
export function loadGuideArticles(): Promise<GuideArticle[]> {
  if (!loading) {
    const attempt = Promise.all(guidePages.map(fetchGuidePage)).then((texts) =>
      texts.flatMap((html, index) => parseGuidePage(guidePages[index], html)),
    );
    loading = attempt;
    attempt.catch(() => {
      if (loading === attempt) loading = null;
    });
  }
  return loading;
}

/** Forgets the loaded articles; for tests. */
export function resetGuideArticles(): void {
  loading = null;
}

/** At most eight hits, best first: 4 points per query word in the title, 1 per word in the text. */
export function searchGuideArticles(articles: readonly GuideArticle[], query: string): GuideSearchHit[] {
  const words = query.toLowerCase().match(/[\p{L}\p{N}]+/gu) ?? [];
  const scored = articles.map((article, order) => {
    const title = article.title.toLowerCase();
    const text = article.text.toLowerCase();
    const points = words.reduce((sum, word) => sum + (title.includes(word) ? 4 : 0) + (text.includes(word) ? 1 : 0), 0);
    return { article, order, points, section: article.articleId.includes("#") };
  });
  return scored
    .filter((entry) => words.length === 0 || entry.points > 0)
    .sort((a, b) => b.points - a.points || Number(b.section) - Number(a.section) || a.order - b.order)
    .slice(0, maxHits)
    .map(({ article }) => ({ articleId: article.articleId, title: article.title, excerpt: article.text.slice(0, excerptChars) }));
}

/** One bundled article by its exact id. */
export async function findGuideArticle(articleId: string): Promise<GuideArticle> {
  if (!articleIdPattern.test(articleId)) throw new Error(onlyBundledArticles);
  const article = (await loadGuideArticles()).find((entry) => entry.articleId === articleId);
  if (!article) throw new Error(unknownGuideArticle);
  return article;
}
