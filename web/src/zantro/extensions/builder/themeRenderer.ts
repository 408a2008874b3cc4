// Puts a theme on the workspace: the colour properties on the root element and
// one style element for the explorer and canvas regions. The root's own inline
// colours are remembered the first time, so going back to the default look
// restores exactly what was there before any theme.
import { inspectFileImage, type InspectedImage } from "../../fileBox/inspectFileImage";
import { fontFamilies, themeColorKeys, themeImagePaths, type RegionTheme, type ThemeManifest, type ThemePattern } from "./themeRozi";

export const regionStyleElementId = "zantro-custom-region-theme";
export const invalidPreparedImageText = "Invalid prepared theme image.";
const regionStatusPrefix = "Theme background unavailable: ";

const regionSelectors = { explorer: "#root .zantro-explorer", canvas: "#root .canvas-surface" } as const;
const textDescendants = ["span", "small", "strong", "label", "button", "input", "select", "p", "a", "code"];
const strictPngDataUrl = /^data:image\/png;base64,[A-Za-z0-9+/=]+$/;
const maxCachedImages = 8;

// File Box path → prepared PNG data address, oldest first.
const preparedImages = new Map<string, string>();

export function cachedThemeImage(path: string): string | undefined {
  return preparedImages.get(path);
}

export function cacheThemeImage(path: string, imageUrl: string): void {
  if (!strictPngDataUrl.test(imageUrl)) throw new Error(invalidPreparedImageText);
  preparedImages.delete(path);
  preparedImages.set(path, imageUrl);
  while (preparedImages.size > maxCachedImages) preparedImages.delete(preparedImages.keys().next().value as string);
}

export function forgetThemeImages(): void {
  preparedImages.clear();
}

/** Reads a File Box image as a bounded still PNG, the caller's check before each step. */
export function prepareThemeImage(path: string, check: () => void = () => {}): Promise<InspectedImage> {
  return inspectFileImage(path, check);
}

/** Prepares and caches every image of the theme that is not cached yet. */
export async function prepareThemeImages(theme: ThemeManifest, beforeEach: () => void = () => {}): Promise<void> {
  for (const path of themeImagePaths(theme)) {
    if (preparedImages.has(path)) continue;
    beforeEach();
    const prepared = await prepareThemeImage(path, beforeEach);
    cacheThemeImage(path, prepared.imageUrl);
  }
}

function important(declarations: string[]): string {
  return declarations.map((declaration) => `${declaration}!important`).join(";");
}

function patternImage(pattern: ThemePattern): string {
  const { color, scale } = pattern;
  switch (pattern.kind) {
    case "dots":
      return `radial-gradient(circle,${color} 1.5px,transparent 1.5px)`;
    case "stripes":
      return `repeating-linear-gradient(45deg,${color} 0px,${color} ${scale / 4}px,transparent ${scale / 4}px,transparent ${scale / 2}px)`;
    case "grid":
      return `linear-gradient(${color} 1px,transparent 1px),linear-gradient(90deg,${color} 1px,transparent 1px)`;
    case "checkerboard":
      return `conic-gradient(${color} 0 25%,transparent 0 50%,${color} 0 75%,transparent 0)`;
    case "none":
      return "none";
  }
}

const layerBase = 'content:"";position:absolute;inset:0;pointer-events:none;z-index:-1;border-radius:inherit';

function regionRules(selector: string, region: RegionTheme): string[] {
  const rules: string[] = [];
  const own = ["position:relative", "isolation:isolate"];
  const marked: string[] = [];
  if (region.backgroundColor) marked.push(`background-color:${region.backgroundColor}`);
  if (Object.hasOwn(region, "pattern") || Object.hasOwn(region, "image")) marked.push("background-image:none");
  if (region.textColor) {
    own.push(`--text:${region.textColor}`);
    marked.push(`color:${region.textColor}`);
  }
  if (region.mutedColor) own.push(`--muted:${region.mutedColor}`);
  if (region.accentColor) own.push(`--accent:${region.accentColor}`);
  rules.push(`${selector}{${[...own, ...(marked.length ? [important(marked)] : [])].join(";")}}`);

  const typography: string[] = [];
  if (region.textColor) typography.push(`color:${region.textColor}`);
  if (region.fontFamily) typography.push(`font-family:${fontFamilies[region.fontFamily]}`);
  if (region.fontSize !== undefined) typography.push(`font-size:${region.fontSize}px`);
  if (region.fontWeight) typography.push(`font-weight:${region.fontWeight === "bold" ? 700 : 400}`);
  if (typography.length) {
    const targets = [selector, ...textDescendants.map((tag) => `${selector} ${tag}`)].join(",");
    rules.push(`${targets}{${important(typography)}}`);
  }
  if (region.mutedColor) rules.push(`${selector} small,${selector} .muted{${important([`color:${region.mutedColor}`])}}`);

  const pattern = region.pattern;
  if (pattern && pattern.kind !== "none") {
    rules.push(`${selector}::before{${layerBase};background-image:${patternImage(pattern)};background-size:${pattern.scale}px ${pattern.scale}px;opacity:${pattern.opacity}}`);
  }
  const image = region.image;
  const imageUrl = image ? preparedImages.get(image.fileBoxPath) : undefined;
  if (image && imageUrl && strictPngDataUrl.test(imageUrl)) {
    const sizing = image.fit === "tile" ? `background-repeat:repeat;background-size:${image.tileSize}px auto` : `background-repeat:no-repeat;background-size:${image.fit}`;
    rules.push(`${selector}::after{${layerBase};background-image:url("${imageUrl}");background-position:center;${sizing};opacity:${image.opacity}}`);
  }
  return rules;
}

/** The style sheet of the theme's explorer and canvas regions (empty without regions). */
export function renderRegionStyles(theme: ThemeManifest | null | undefined): string {
  const rules: string[] = [];
  for (const name of ["explorer", "canvas"] as const) {
    const region = theme?.regions?.[name];
    if (region) rules.push(...regionRules(regionSelectors[name], region));
  }
  return rules.join("\n");
}

// ---- Applying to the document ----------------------------------------------

let rememberedRoot: Map<string, { value: string; priority: string }> | null = null;
let styleGeneration = 0;
let regionStatus = "";
const statusListeners = new Set<() => void>();

function setRegionStatus(text: string): void {
  if (text === regionStatus) return;
  regionStatus = text;
  for (const listener of statusListeners) listener();
}

export function themeRegionStatus(): string {
  return regionStatus;
}

export function subscribeThemeRegionStatus(listener: () => void): () => void {
  statusListeners.add(listener);
  return () => statusListeners.delete(listener);
}

function hasRegions(theme: ThemeManifest | null | undefined): theme is ThemeManifest {
  return Boolean(theme?.regions?.explorer || theme?.regions?.canvas);
}

function writeRegionStyles(css: string): void {
  let element = document.getElementById(regionStyleElementId);
  if (!element) {
    element = document.createElement("style");
    element.id = regionStyleElementId;
    document.head.appendChild(element);
  }
  element.textContent = css;
}

/** Puts the theme (or the default look, for none) on the workspace. */
export function applyTheme(theme: ThemeManifest | null | undefined): Promise<void> {
  const root = document.documentElement;
  if (!rememberedRoot) {
    rememberedRoot = new Map();
    for (const key of themeColorKeys) {
      const name = `--${key}`;
      const value = root.style.getPropertyValue(name);
      if (value !== "") rememberedRoot.set(name, { value, priority: root.style.getPropertyPriority(name) });
    }
  }
  for (const key of themeColorKeys) {
    const name = `--${key}`;
    const color = theme?.colors[key];
    const before = rememberedRoot.get(name);
    if (color) root.style.setProperty(name, color);
    else if (before) root.style.setProperty(name, before.value, before.priority);
    else root.style.removeProperty(name);
  }

  const generation = ++styleGeneration;
  setRegionStatus("");
  if (!hasRegions(theme)) {
    document.getElementById(regionStyleElementId)?.remove();
    return Promise.resolve();
  }
  writeRegionStyles(renderRegionStyles(theme));
  if (themeImagePaths(theme).every((path) => preparedImages.has(path))) return Promise.resolve();
  return prepareThemeImages(theme, () => {
    if (generation !== styleGeneration) throw new Error("superseded");
  }).then(
    () => {
      if (generation === styleGeneration) writeRegionStyles(renderRegionStyles(theme));
    },
    (error: unknown) => {
      if (generation === styleGeneration) setRegionStatus(regionStatusPrefix + (error instanceof Error ? error.message : String(error)));
    },
  );
}

/** Test hook: forget the remembered root colours and the region state. */
export function resetThemeRendererForTests(): void {
  rememberedRoot = null;
  styleGeneration = 0;
  regionStatus = "";
  preparedImages.clear();
  document.getElementById(regionStyleElementId)?.remove();
}
