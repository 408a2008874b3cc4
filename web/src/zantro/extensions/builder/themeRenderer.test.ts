import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { validateTheme, type ThemeManifest } from "./themeRozi";
import {
  applyTheme,
  cachedThemeImage,
  cacheThemeImage,
  invalidPreparedImageText,
  regionStyleElementId,
  renderRegionStyles,
  resetThemeRendererForTests,
  themeRegionStatus,
} from "./themeRenderer";

vi.mock("../../fileBox/inspectFileImage", () => ({
  inspectFileImage: vi.fn(async (path: string) => {
    if (path.startsWith("broken")) throw new Error("The image could not be decoded.");
    return { imageUrl: "data:image/png;base64,QUJD", width: 1, height: 1, sourceWidth: 1, sourceHeight: 1, staticFrame: false };
  }),
}));

const png = "data:image/png;base64,iVBORw0KGgo=";
const theme = (regions: Record<string, unknown>, colors: Record<string, string> = {}): ThemeManifest =>
  validateTheme({ schema: "vorlix-theme-v2", id: "look", name: "Look", colors, regions });
const patternOf = (kind: string) => theme({ explorer: { pattern: { kind, color: "#102030", opacity: 0.25, scale: 20 } } });
const layer = 'content:"";position:absolute;inset:0;pointer-events:none;z-index:-1;border-radius:inherit';
const explorer = "#root .zantro-explorer";

beforeEach(() => resetThemeRendererForTests());
afterEach(() => document.documentElement.removeAttribute("style"));

describe("renderRegionStyles", () => {
  it("styles a region's colours and typography, marking all but layout and custom properties important", () => {
    const css = renderRegionStyles(
      theme({
        canvas: { backgroundColor: "#000000", textColor: "#ffffff", mutedColor: "#999999", accentColor: "#00ff00", fontFamily: "mono", fontSize: 14, fontWeight: "bold" },
      }),
    );
    const sel = "#root .canvas-surface";
    const descendants = ["span", "small", "strong", "label", "button", "input", "select", "p", "a", "code"].map((tag) => `${sel} ${tag}`).join(",");
    expect(css.split("\n")).toEqual([
      `${sel}{position:relative;isolation:isolate;--text:#ffffff;--muted:#999999;--accent:#00ff00;background-color:#000000!important;color:#ffffff!important}`,
      `${sel},${descendants}{color:#ffffff!important;font-family:ui-monospace,monospace!important;font-size:14px!important;font-weight:700!important}`,
      `${sel} small,${sel} .muted{color:#999999!important}`,
    ]);
  });

  it.each([
    ["dots", "radial-gradient(circle,#102030 1.5px,transparent 1.5px)"],
    ["stripes", "repeating-linear-gradient(45deg,#102030 0px,#102030 5px,transparent 5px,transparent 10px)"],
    ["grid", "linear-gradient(#102030 1px,transparent 1px),linear-gradient(90deg,#102030 1px,transparent 1px)"],
    ["checkerboard", "conic-gradient(#102030 0 25%,transparent 0 50%,#102030 0 75%,transparent 0)"],
  ])("draws the %s pattern on a layer behind the content", (kind, image) => {
    expect(renderRegionStyles(patternOf(kind))).toBe(
      `${explorer}{position:relative;isolation:isolate;background-image:none!important}\n${explorer}::before{${layer};background-image:${image};background-size:20px 20px;opacity:0.25}`,
    );
  });

  it("draws no layer for the pattern none, yet drops the region's own background image", () => {
    expect(renderRegionStyles(patternOf("none"))).toBe(`${explorer}{position:relative;isolation:isolate;background-image:none!important}`);
    expect(renderRegionStyles(theme({ explorer: { image: null } }))).toBe(`${explorer}{position:relative;isolation:isolate;background-image:none!important}`);
  });

  it.each([
    ["cover", "background-repeat:no-repeat;background-size:cover"],
    ["contain", "background-repeat:no-repeat;background-size:contain"],
    ["tile", "background-repeat:repeat;background-size:64px auto"],
  ])("places a prepared image with fit %s", (fit, sizing) => {
    const withImage = theme({ explorer: { image: { fileBoxPath: "bg.png", opacity: 0.5, fit, tileSize: 64 } } });
    expect(renderRegionStyles(withImage)).toBe(`${explorer}{position:relative;isolation:isolate;background-image:none!important}`);
    cacheThemeImage("bg.png", png);
    expect(renderRegionStyles(withImage).split("\n")[1]).toBe(
      `${explorer}::after{${layer};background-image:url("${png}");background-position:center;${sizing};opacity:0.5}`,
    );
  });

  it("skips unset regions and renders the explorer before the canvas", () => {
    expect(renderRegionStyles(theme({ canvas: { textColor: "#010101" }, explorer: null }))).not.toContain("zantro-explorer");
    const both = renderRegionStyles(theme({ canvas: { accentColor: "#010101" }, explorer: { accentColor: "#020202" } }));
    expect(both.indexOf("zantro-explorer")).toBeLessThan(both.indexOf("canvas-surface"));
    expect(renderRegionStyles(null)).toBe("");
  });
});

describe("prepared image cache", () => {
  it("keeps strict PNG data addresses only, eight at most, oldest out first", () => {
    expect(() => cacheThemeImage("a.png", 'data:image/png;base64,AAAA");}body{x:url(')).toThrow(invalidPreparedImageText);
    expect(() => cacheThemeImage("a.png", "data:image/jpeg;base64,AAAA")).toThrow(invalidPreparedImageText);
    for (let index = 0; index < 9; index += 1) cacheThemeImage(`${index}.png`, png);
    expect(cachedThemeImage("0.png")).toBeUndefined();
    expect(cachedThemeImage("1.png")).toBe(png);
    expect(cachedThemeImage("8.png")).toBe(png);
  });
});

describe("applyTheme", () => {
  it("restores the root's own inline colours and priorities exactly", async () => {
    const root = document.documentElement;
    root.style.setProperty("--accent", "#123456", "important");
    root.style.setProperty("--bg", "#000001");
    const before = root.getAttribute("style");
    await applyTheme(theme({}, { accent: "#ffffff", text: "#eeeeee" }));
    expect(root.style.getPropertyValue("--accent")).toBe("#ffffff");
    expect(root.style.getPropertyValue("--text")).toBe("#eeeeee");
    await applyTheme(null);
    expect(root.style.getPropertyValue("--accent")).toBe("#123456");
    expect(root.style.getPropertyPriority("--accent")).toBe("important");
    expect(root.style.getPropertyValue("--bg")).toBe("#000001");
    expect(root.style.getPropertyValue("--text")).toBe("");
    expect(root.getAttribute("style")).toBe(before);
  });

  it("writes one region style element, prepares missing images, and reports an image that fails", async () => {
    await applyTheme(theme({ canvas: { image: { fileBoxPath: "ok.png", opacity: 1, fit: "tile", tileSize: 32 } } }));
    expect(document.querySelectorAll(`#${regionStyleElementId}`)).toHaveLength(1);
    expect(document.getElementById(regionStyleElementId)?.textContent).toContain("data:image/png;base64,QUJD");
    await applyTheme(theme({ canvas: { image: { fileBoxPath: "broken.png", opacity: 1, fit: "tile", tileSize: 32 } } }));
    expect(themeRegionStatus()).toBe("Theme background unavailable: The image could not be decoded.");
    expect(document.querySelectorAll(`#${regionStyleElementId}`)).toHaveLength(1);
    await applyTheme(null);
    expect(document.getElementById(regionStyleElementId)).toBeNull();
    expect(themeRegionStatus()).toBe("");
  });
});
