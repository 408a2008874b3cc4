// Workspace themes: the ten colour properties of the workspace and, from
// version 2 on, independent styling of the explorer and the canvas. Themes
// come from the assistant as JSON, so every value that later reaches a style
// sheet is checked against a narrow form here; nothing free-form is written
// into CSS.
import { builderIdPattern, isPlainObject } from "./builderRozi";

export const themeColorKeys = ["bg", "surface", "surface-2", "canvas", "text", "muted", "border", "border-soft", "accent", "accent-soft"] as const;
export type ThemeColorKey = (typeof themeColorKeys)[number];
export type ThemeColors = Partial<Record<ThemeColorKey, string>>;

export type FontFamily = "system" | "sans" | "serif" | "mono";
export type PatternKind = "none" | "dots" | "stripes" | "grid" | "checkerboard";
export type ImageFit = "cover" | "contain" | "tile";

export interface ThemePattern {
  kind: PatternKind;
  color: string;
  opacity: number;
  scale: number;
}

export interface ThemeImage {
  fileBoxPath: string;
  opacity: number;
  fit: ImageFit;
  tileSize: number;
}

export interface RegionTheme {
  backgroundColor?: string;
  textColor?: string;
  mutedColor?: string;
  accentColor?: string;
  fontFamily?: FontFamily;
  fontSize?: number;
  fontWeight?: "normal" | "bold";
  pattern?: ThemePattern | null;
  image?: ThemeImage | null;
}

export type ThemeRegionName = "explorer" | "canvas";
export type ThemeRegions = Partial<Record<ThemeRegionName, RegionTheme | null>>;

export interface ThemeManifest {
  schema: "vorlix-theme-v1" | "vorlix-theme-v2";
  id: string;
  name: string;
  colors: ThemeColors;
  regions?: ThemeRegions;
}

export const invalidThemeText = "Invalid Zantro theme manifest.";
export const invalidColorsText = "Invalid theme colors.";
export const versionOneText = "Version 1 requires all ten colors; use version 2 for component themes.";
export const regionsText = "Supported regions: explorer and canvas.";
export const unknownRegionOptionText = "Unknown region theme option.";
export const regionColorText = "Region colors must use #rrggbb.";
export const fontFamilyText = "Unsupported font family.";
export const fontSizeText = "Font size must be 10-28 px.";
export const fontWeightText = "Unsupported font weight.";
export const patternText = "Invalid pattern: use kind, color, opacity 0-1 and scale 4-256.";
export const imageText = "Use a relative PNG/JPG/WebP File Box path, opacity 0-1, fit cover/contain/tile and tileSize 16-2048.";

export const fontFamilies: Record<FontFamily, string> = {
  system: "system-ui,sans-serif",
  sans: "Arial,Helvetica,sans-serif",
  serif: "Georgia,serif",
  mono: "ui-monospace,monospace",
};

const themeKeys = new Set(["schema", "id", "name", "colors", "regions"]);
const regionKeys = new Set(["backgroundColor", "textColor", "mutedColor", "accentColor", "fontFamily", "fontSize", "fontWeight", "pattern", "image"]);
const regionColorKeys = ["backgroundColor", "textColor", "mutedColor", "accentColor"] as const;
const patternKinds = new Set<string>(["none", "dots", "stripes", "grid", "checkerboard"]);
const imageFits = new Set<string>(["cover", "contain", "tile"]);
const hexColor = /^#[0-9a-fA-F]{6}$/;
const themeImageExtension = /\.(png|jpe?g|webp)$/i;

export function isHexColor(value: unknown): value is string {
  return typeof value === "string" && hexColor.test(value);
}

function inRange(value: unknown, low: number, high: number): value is number {
  return typeof value === "number" && Number.isFinite(value) && value >= low && value <= high;
}

function hasExactKeys(value: Record<string, unknown>, keys: readonly string[]): boolean {
  const own = Object.keys(value);
  return own.length === keys.length && keys.every((key) => Object.hasOwn(value, key));
}

/** A relative File Box path that cannot climb out of its folder and names a still image. */
export function isThemeImagePath(value: unknown): value is string {
  if (typeof value !== "string" || value.length < 1 || value.length > 240) return false;
  if (value.startsWith("/") || value.includes("\\") || value.includes(":")) return false;
  if (value.split("/").some((segment) => segment === "" || segment === "." || segment === "..")) return false;
  return themeImageExtension.test(value);
}

function checkPattern(value: unknown): ThemePattern | null {
  if (value === null) return null;
  if (
    !isPlainObject(value) ||
    !hasExactKeys(value, ["kind", "color", "opacity", "scale"]) ||
    typeof value.kind !== "string" ||
    !patternKinds.has(value.kind) ||
    !isHexColor(value.color) ||
    !inRange(value.opacity, 0, 1) ||
    !inRange(value.scale, 4, 256)
  ) {
    throw new Error(patternText);
  }
  return { kind: value.kind as PatternKind, color: value.color, opacity: value.opacity, scale: value.scale };
}

function checkImage(value: unknown): ThemeImage | null {
  if (value === null) return null;
  if (
    !isPlainObject(value) ||
    !hasExactKeys(value, ["fileBoxPath", "opacity", "fit", "tileSize"]) ||
    !isThemeImagePath(value.fileBoxPath) ||
    !inRange(value.opacity, 0, 1) ||
    typeof value.fit !== "string" ||
    !imageFits.has(value.fit) ||
    !inRange(value.tileSize, 16, 2048)
  ) {
    throw new Error(imageText);
  }
  return { fileBoxPath: value.fileBoxPath, opacity: value.opacity, fit: value.fit as ImageFit, tileSize: value.tileSize };
}

function checkRegion(value: unknown): RegionTheme | null {
  if (value === null) return null;
  if (!isPlainObject(value)) throw new Error(unknownRegionOptionText);
  if (Object.keys(value).some((key) => !regionKeys.has(key))) throw new Error(unknownRegionOptionText);
  const region: RegionTheme = {};
  for (const key of regionColorKeys) {
    if (!Object.hasOwn(value, key)) continue;
    if (!isHexColor(value[key])) throw new Error(regionColorText);
    region[key] = value[key];
  }
  if (Object.hasOwn(value, "fontFamily")) {
    if (typeof value.fontFamily !== "string" || !Object.hasOwn(fontFamilies, value.fontFamily)) throw new Error(fontFamilyText);
    region.fontFamily = value.fontFamily as FontFamily;
  }
  if (Object.hasOwn(value, "fontSize")) {
    if (!inRange(value.fontSize, 10, 28)) throw new Error(fontSizeText);
    region.fontSize = value.fontSize;
  }
  if (Object.hasOwn(value, "fontWeight")) {
    if (value.fontWeight !== "normal" && value.fontWeight !== "bold") throw new Error(fontWeightText);
    region.fontWeight = value.fontWeight;
  }
  if (Object.hasOwn(value, "pattern")) region.pattern = checkPattern(value.pattern);
  if (Object.hasOwn(value, "image")) region.image = checkImage(value.image);
  return region;
}

/** A normalised copy of a valid theme; throws the first rule it breaks. */
export function validateTheme(value: unknown): ThemeManifest {
  if (
    !isPlainObject(value) ||
    (value.schema !== "vorlix-theme-v1" && value.schema !== "vorlix-theme-v2") ||
    typeof value.id !== "string" ||
    !builderIdPattern.test(value.id) ||
    typeof value.name !== "string" ||
    value.name.trim() === "" ||
    value.name.length > 80 ||
    Object.keys(value).some((key) => !themeKeys.has(key))
  ) {
    throw new Error(invalidThemeText);
  }
  const colors: ThemeColors = {};
  if (Object.hasOwn(value, "colors")) {
    if (!isPlainObject(value.colors)) throw new Error(invalidColorsText);
    for (const [key, color] of Object.entries(value.colors)) {
      if (!(themeColorKeys as readonly string[]).includes(key) || !isHexColor(color)) throw new Error(invalidColorsText);
    }
    // Kept in the fixed key order so equal themes serialise alike.
    for (const key of themeColorKeys) {
      if (Object.hasOwn(value.colors, key)) colors[key] = value.colors[key] as string;
    }
  }
  const hasRegions = Object.hasOwn(value, "regions");
  if (value.schema === "vorlix-theme-v1" && (Object.keys(colors).length !== themeColorKeys.length || hasRegions)) {
    throw new Error(versionOneText);
  }
  const theme: ThemeManifest = { schema: value.schema, id: value.id, name: value.name, colors };
  if (hasRegions) {
    const regions = value.regions;
    if (!isPlainObject(regions) || Object.keys(regions).some((key) => key !== "explorer" && key !== "canvas")) throw new Error(regionsText);
    theme.regions = {};
    for (const name of ["explorer", "canvas"] as const) {
      if (Object.hasOwn(regions, name)) theme.regions[name] = checkRegion(regions[name]);
    }
  }
  return theme;
}

/**
 * A version 2 draft is a change to the active saved theme: its colours over
 * the saved ones and, per region it names, its keys over the saved region's
 * (null clears the region). A version 1 draft is a whole theme of its own.
 */
export function mergeThemeDraft(active: ThemeManifest | null | undefined, draft: ThemeManifest): ThemeManifest {
  if (draft.schema === "vorlix-theme-v1" || !active) return validateTheme(draft);
  const merged: ThemeManifest = {
    schema: "vorlix-theme-v2",
    id: draft.id,
    name: draft.name,
    colors: { ...active.colors, ...draft.colors },
  };
  const regions: ThemeRegions = { ...(active.regions ?? {}) };
  for (const name of ["explorer", "canvas"] as const) {
    if (!draft.regions || !Object.hasOwn(draft.regions, name)) continue;
    const change = draft.regions[name];
    regions[name] = change === null || change === undefined ? null : { ...(active.regions?.[name] ?? {}), ...change };
  }
  if (Object.keys(regions).length > 0) merged.regions = regions;
  return validateTheme(merged);
}

/** The File Box paths of the region images a theme names. */
export function themeImagePaths(theme: ThemeManifest | null | undefined): string[] {
  const paths: string[] = [];
  for (const name of ["explorer", "canvas"] as const) {
    const path = theme?.regions?.[name]?.image?.fileBoxPath;
    if (path && !paths.includes(path)) paths.push(path);
  }
  return paths;
}

export const exampleTheme: ThemeManifest = {
  schema: "vorlix-theme-v1",
  id: "rainbow",
  name: "Rainbow Zantro",
  colors: {
    bg: "#181325",
    surface: "#241d35",
    "surface-2": "#322747",
    canvas: "#121b28",
    text: "#fff5ef",
    muted: "#d4b7dd",
    border: "#786589",
    "border-soft": "#514362",
    accent: "#35e59d",
    "accent-soft": "#66354e",
  },
};
