import { cleanup, render } from "@testing-library/react";
import { existsSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { guidePages, ZantroGuide } from "./GuideDialog";

const guideRoot = resolve(__dirname, "../../../public/zantro-guide");

function page(name: string): { doc: Document; html: string } {
  const html = readFileSync(join(guideRoot, name), "utf8");
  return { doc: new DOMParser().parseFromString(html, "text/html"), html };
}

const chapters: Array<[string, string]> = [
  ["chapter-1", "Start here"],
  ["chapter-2", "Wallets and imports"],
  ["chapter-3", "Explorer and folders"],
  ["chapter-4", "Canvas and selection"],
  ["chapter-5", "Tools and Data Gateway"],
  ["chapter-6", "Tessuro"],
  ["chapter-7", "Market data and API settings"],
  ["ai-apis", "AI APIs"],
  ["ai-permissions", "AI permissions and gateways"],
  ["view-settings", "View settings and guided help"],
  ["file-box", "File Box collections"],
  ["chapter-8", "Save and export"],
  ["agent-wallets", "Agent Wallets"],
  ["plugins", "Plugins"],
];

afterEach(cleanup);

describe("guide pages", () => {
  it.each([
    ["index.html", "Zantro Guide"],
    ["quick-guide.html", "Import from a wallet"],
    ["context-help.html", "Context help (?)"],
  ])("%s is titled %s, has one main with an h1, the dark style and no scripts", (name, title) => {
    const { doc, html } = page(name);
    expect(doc.title).toBe(title);
    expect(doc.querySelectorAll("main")).toHaveLength(1);
    expect(doc.querySelector("main > h1")?.textContent).toBe(title);
    expect(doc.querySelectorAll("script, iframe, object, embed, form")).toHaveLength(0);
    expect(html).not.toMatch(/\son[a-z]+\s*=/i);
    expect(html).not.toMatch(/javascript:/i);
    const style = doc.querySelector("style")?.textContent ?? "";
    for (const value of ["#10141d", "#f4f4f5", "16px/1.6 system-ui", "max-width: 760px", "#9ed4ff"]) {
      expect(style).toContain(value);
    }
  });

  it("index has the chapters in order, with Troubleshooting under AI APIs", () => {
    const { doc } = page("index.html");
    const sections = [...doc.querySelectorAll("main > section")];
    expect(sections.map((s) => [s.id, s.querySelector("h2")?.textContent])).toEqual(chapters);
    const ai = doc.getElementById("ai-apis")!;
    expect(ai.querySelector("h3")?.textContent).toBe("Troubleshooting");
    const trouble = ai.querySelector("h3 ~ ul")?.textContent ?? "";
    for (const status of ["400", "401", "404"]) expect(trouble).toContain(status);
  });

  it("the quick guide has six numbered steps and the seven pictures", () => {
    const { doc } = page("quick-guide.html");
    expect(doc.querySelectorAll("main > ol > li")).toHaveLength(6);
    expect([...doc.querySelectorAll("img")].map((img) => img.getAttribute("src"))).toEqual([
      "images/file-menu.png",
      "images/select-xverse.png",
      "images/read-wallet.png",
      "images/unlock-xverse.png",
      "images/transfer-complete.png",
      "images/import-preview.png",
      "images/api-settings.png",
    ]);
    for (const img of doc.querySelectorAll("img")) expect(img.getAttribute("alt")).not.toBe("");
  });

  it("the context help page follows the light or dark preference", () => {
    const { doc } = page("context-help.html");
    expect(doc.querySelector("style")?.textContent).toContain("@media (prefers-color-scheme: light)");
  });

  it.each(guidePages)("every link and picture of %s resolves", (name) => {
    const { doc } = page(name);
    const refs = [
      ...[...doc.querySelectorAll("a")].map((a) => a.getAttribute("href") ?? ""),
      ...[...doc.querySelectorAll("img")].map((img) => img.getAttribute("src") ?? ""),
    ];
    expect(refs.length).toBeGreaterThan(0);
    for (const ref of refs) {
      expect(ref, `${name}: ${ref}`).not.toMatch(/^[a-z]+:|^\/\//i); // nothing outside the guide
      const [file, fragment] = ref.split("#");
      const target = file === "" ? name : file;
      expect(existsSync(join(guideRoot, dirname(name), target)), `${name}: ${ref}`).toBe(true);
      if (fragment) expect(page(target).doc.getElementById(fragment), `${name}: ${ref}`).not.toBeNull();
    }
  });
});

describe("the guide frame", () => {
  it("is sandboxed with no permissions, borderless, and loads afresh each time it opens", () => {
    const { container, rerender } = render(<ZantroGuide onClose={() => {}} page="quick-guide.html" reloadKey={1} />);
    const frame = container.querySelector("iframe")!;
    expect(frame.getAttribute("title")).toBe("Zantro Guide");
    expect(frame.getAttribute("src")).toBe("/zantro-guide/quick-guide.html");
    expect(frame.getAttribute("sandbox")).toBe("");
    expect(frame.style.width).toBe("100%");
    rerender(<ZantroGuide onClose={() => {}} page="quick-guide.html" reloadKey={2} />);
    expect(container.querySelector("iframe")).not.toBe(frame);
  });

  it("opens only the guide's own pages", () => {
    const { container } = render(<ZantroGuide onClose={() => {}} page="../index.html" reloadKey={1} />);
    expect(container.querySelector("iframe")?.getAttribute("src")).toBe("/zantro-guide/index.html");
  });
});
