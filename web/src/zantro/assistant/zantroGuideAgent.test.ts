import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  findGuideArticle,
  guideFetchTimeoutMs,
  guideLoadFailed,
  guidePages,
  guidePageTooLarge,
  loadGuideArticles,
  onlyBundledArticles,
  parseGuidePage,
  resetGuideArticles,
  searchGuideArticles,
  unknownGuideArticle,
  unknownGuidePage,
  type GuideArticle,
} from "./zantroGuideAgent";

const guideRoot = resolve(__dirname, "../../../public/zantro-guide");
const bundled = Object.fromEntries(guidePages.map((page) => [page, readFileSync(join(guideRoot, page), "utf8")]));

afterEach(() => {
  resetGuideArticles();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

/** Serves the bundled pages (or what `serve` answers) and counts the requests. */
function stubFetch(serve: (page: string, init?: RequestInit) => Promise<Response> | Response = (page) => new Response(bundled[page])) {
  const requested: string[] = [];
  vi.stubGlobal("fetch", (url: string, init?: RequestInit) => {
    const page = url.replace("/zantro-guide/", "");
    requested.push(url);
    return Promise.resolve(serve(page, init));
  });
  return requested;
}

describe("cutting a page into articles", () => {
  const page = `<!doctype html><html><head><style>p{}</style><script>var leak = 1;</script></head><body>
    <nav>Skip me</nav><h1>  Guide   Home </h1><p>outside main</p>
    <main><p>Intro</p><div>one</div><div>two</div>
      <section id="view-settings"><h3>View settings</h3><ul><li>Theme</li><li>Cards</li></ul><table><tr><td>a</td></tr><tr><td>b</td></tr></table></section>
      <section id="bad id"><h2>Skipped</h2></section>
      <section id="untitled"><p>Body only</p></section>
      <script>document.title = "ran"</script>
    </main></body></html>`;

  it("takes the page, then each section with a usable id, spacing blocks and dropping scripts, styles and nav", () => {
    expect(parseGuidePage("quick-guide.html", page)).toEqual([
      {
        articleId: "quick-guide.html",
        title: "Guide   Home",
        text: "Intro one two View settings Theme Cards a b Skipped Body only",
      },
      { articleId: "quick-guide.html#view-settings", title: "View settings", text: "View settings Theme Cards a b" },
      { articleId: "quick-guide.html#untitled", title: "untitled", text: "Body only" },
    ]);
    expect(document.title).not.toBe("ran");
  });

  it("falls back to the body and the default title, and refuses other pages", () => {
    expect(parseGuidePage("index.html", "<p>Just text</p>")).toEqual([
      { articleId: "index.html", title: "Zantro Guide", text: "Just text" },
    ]);
    expect(() => parseGuidePage("other.html", page)).toThrow(unknownGuidePage);
  });

  it("reads the bundled pages: the view settings section is an article of the first page", () => {
    const articles = guidePages.flatMap((name) => parseGuidePage(name, bundled[name]));
    const view = articles.find((article) => article.articleId === "index.html#view-settings");
    expect(view?.title).toMatch(/View/);
    expect(articles[0].articleId).toBe("index.html");
    expect(articles.at(-1)?.articleId.startsWith("context-help.html")).toBe(true);
  });
});

describe("searching", () => {
  const article = (articleId: string, title: string, text = ""): GuideArticle => ({ articleId, title, text });

  it("scores 4 per word in the title and 1 per word in the text", () => {
    const articles = [
      article("index.html", "Start", "wallet"),
      article("index.html#import", "Wallet import", "To import a wallet, open File."),
      article("index.html#other", "Nothing here"),
    ];
    expect(searchGuideArticles(articles, "Wallet, import!").map((hit) => hit.articleId)).toEqual(["index.html#import", "index.html"]);
    // Title 8 points plus 2 for the text beats a page article with a title hit only.
    const tie = [article("quick-guide.html", "wallet import guide", "wallet import"), ...articles];
    expect(searchGuideArticles(tie, "wallet import").slice(0, 2).map((hit) => hit.articleId)).toEqual([
      "index.html#import",
      "quick-guide.html",
    ]);
  });

  it("without words keeps eight articles, sections first, each group in load order", () => {
    const articles = [
      ...Array.from({ length: 4 }, (_, i) => article(`index.html${i ? `#s${i}` : ""}`, `A${i}`)),
      ...Array.from({ length: 7 }, (_, i) => article(`quick-guide.html${i ? `#q${i}` : ""}`, `B${i}`)),
    ];
    expect(searchGuideArticles(articles, "?! …").map((hit) => hit.articleId)).toEqual([
      "index.html#s1",
      "index.html#s2",
      "index.html#s3",
      "quick-guide.html#q1",
      "quick-guide.html#q2",
      "quick-guide.html#q3",
      "quick-guide.html#q4",
      "quick-guide.html#q5",
    ]);
    expect(searchGuideArticles([article("index.html", "t", "x".repeat(500))], "")[0].excerpt).toHaveLength(400);
  });
});

describe("loading and finding", () => {
  it("shares one load of the three pages and finds articles by their exact id", async () => {
    const requested = stubFetch();
    const [first, second] = await Promise.all([loadGuideArticles(), loadGuideArticles()]);
    expect(first).toBe(second);
    expect(requested).toEqual(guidePages.map((page) => `/zantro-guide/${page}`));
    expect((await findGuideArticle("index.html#view-settings")).articleId).toBe("index.html#view-settings");
    expect(requested).toHaveLength(3);
  });

  it.each([
    ["../index.html", onlyBundledArticles],
    ["https://example.com/index.html", onlyBundledArticles],
    ["index.html#", onlyBundledArticles],
    ["index.html#missing", unknownGuideArticle],
  ])("refuses %s", async (id, message) => {
    stubFetch();
    await expect(findGuideArticle(id)).rejects.toThrow(message);
  });

  it("forgets a failed or oversized load so the next read loads again", async () => {
    let answer: (page: string) => Response = () => new Response("gone", { status: 404 });
    const requested = stubFetch((page) => answer(page));
    await expect(loadGuideArticles()).rejects.toThrow(guideLoadFailed);
    answer = (page) => new Response(page === "quick-guide.html" ? "x".repeat(1_048_577) : bundled[page]);
    await expect(loadGuideArticles()).rejects.toThrow(guidePageTooLarge);
    answer = (page) => new Response(bundled[page]);
    await expect(loadGuideArticles()).resolves.not.toHaveLength(0);
    expect(requested).toHaveLength(9);
  });

  it("aborts a page that takes longer than ten seconds and starts afresh next time", async () => {
    vi.useFakeTimers();
    let hang = true;
    stubFetch((page, init) =>
      hang
        ? new Promise<Response>((_, reject) => init?.signal?.addEventListener("abort", () => reject(init.signal!.reason)))
        : new Response(bundled[page]),
    );
    const slow = loadGuideArticles();
    const failure = expect(slow).rejects.toMatchObject({ name: "TimeoutError" });
    await vi.advanceTimersByTimeAsync(guideFetchTimeoutMs - 1);
    expect(loadGuideArticles()).toBe(slow);
    await vi.advanceTimersByTimeAsync(1);
    await failure;
    hang = false;
    await expect(loadGuideArticles()).resolves.not.toHaveLength(0);
  });
});
