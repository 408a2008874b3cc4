import { describe, expect, it } from "vitest";
import {
  exampleTheme,
  fontFamilyText,
  fontSizeText,
  fontWeightText,
  imageText,
  invalidColorsText,
  invalidThemeText,
  isThemeImagePath,
  mergeThemeDraft,
  patternText,
  regionColorText,
  regionsText,
  unknownRegionOptionText,
  validateTheme,
  versionOneText,
} from "./themeRozi";

const v2 = (extra: Record<string, unknown> = {}) => ({ schema: "vorlix-theme-v2", id: "dusk", name: "Dusk", ...extra });
const region = (values: Record<string, unknown>) => v2({ regions: { canvas: values } });
const pattern = { kind: "dots", color: "#112233", opacity: 0.5, scale: 16 };
const image = { fileBoxPath: "Themes/bg.png", opacity: 0.4, fit: "cover", tileSize: 128 };
const nineColors = Object.fromEntries(Object.entries(exampleTheme.colors).slice(0, 9));

describe("validateTheme", () => {
  it.each([
    ["an array", [], invalidThemeText],
    ["schema v3", v2({ schema: "vorlix-theme-v3" }), invalidThemeText],
    ["a blank name", v2({ name: " " }), invalidThemeText],
    ["an extra key", v2({ author: "me" }), invalidThemeText],
    ["colors as a list", v2({ colors: [] }), invalidColorsText],
    ["an unknown colour key", v2({ colors: { header: "#000000" } }), invalidColorsText],
    ["a short colour", v2({ colors: { bg: "#000" } }), invalidColorsText],
    ["version 1 with nine colours", { ...exampleTheme, colors: nineColors }, versionOneText],
    ["version 1 with regions", { ...exampleTheme, regions: {} }, versionOneText],
    ["regions as a list", v2({ regions: [] }), regionsText],
    ["a sidebar region", v2({ regions: { sidebar: null } }), regionsText],
    ["an unknown region option", region({ shadow: true }), unknownRegionOptionText],
    ["a named region colour", region({ textColor: "red" }), regionColorText],
    ["a font family by name", region({ fontFamily: "Comic Sans" }), fontFamilyText],
    ["font size 9", region({ fontSize: 9 }), fontSizeText],
    ["font size 29", region({ fontSize: 29 }), fontSizeText],
    ["weight 700", region({ fontWeight: 700 }), fontWeightText],
    ["a pattern scale of 3", region({ pattern: { ...pattern, scale: 3 } }), patternText],
    ["a pattern with an extra key", region({ pattern: { ...pattern, angle: 4 } }), patternText],
    ["a pattern kind waves", region({ pattern: { ...pattern, kind: "waves" } }), patternText],
    ["an image fit stretch", region({ image: { ...image, fit: "stretch" } }), imageText],
    ["an image tile of 15", region({ image: { ...image, tileSize: 15 } }), imageText],
    ["an image opacity over 1", region({ image: { ...image, opacity: 1.1 } }), imageText],
    ["a .gif image", region({ image: { ...image, fileBoxPath: "Themes/bg.gif" } }), imageText],
  ])("refuses %s", (_label, value, message) => {
    expect(() => validateTheme(value)).toThrow(message);
  });

  it.each([
    ["Themes/bg.PNG", true],
    ["a/b/c.jpeg", true],
    ["x.webp", true],
    ["/Themes/bg.png", false],
    ["Themes\\bg.png", false],
    ["C:bg.png", false],
    ["Themes/../bg.png", false],
    ["Themes/./bg.png", false],
    ["Themes//bg.png", false],
    ["bg.gif", false],
    [`${"a".repeat(237)}.png`, false],
  ])("image path %s → %s", (path, ok) => {
    expect(isThemeImagePath(path)).toBe(ok);
  });

  it("normalises colours into key order and keeps regions only when given", () => {
    const theme = validateTheme(v2({ colors: { accent: "#AABBCC", bg: "#000000" } }));
    expect(Object.keys(theme.colors)).toEqual(["bg", "accent"]);
    expect(theme).not.toHaveProperty("regions");
    expect(validateTheme(nineColorsV2()).colors).toEqual(nineColors);
    expect(validateTheme(region({ pattern: null, image: null, fontWeight: "bold" })).regions).toEqual({ canvas: { pattern: null, image: null, fontWeight: "bold" } });
  });
});

function nineColorsV2() {
  return v2({ colors: nineColors });
}

describe("mergeThemeDraft", () => {
  const saved = validateTheme(
    v2({
      colors: exampleTheme.colors,
      regions: { explorer: { textColor: "#ffffff" }, canvas: { backgroundColor: "#101010", textColor: "#eeeeee", fontSize: 12 } },
    }),
  );

  it("lays a version 2 draft over the active theme", () => {
    const merged = mergeThemeDraft(saved, validateTheme(v2({ id: "next", name: "Next", colors: nineColors, regions: { canvas: { fontSize: 20 } } })));
    expect(merged.colors["accent-soft"]).toBe(exampleTheme.colors["accent-soft"]);
    expect(merged.regions?.canvas).toEqual({ backgroundColor: "#101010", textColor: "#eeeeee", fontSize: 20 });
    expect(merged.regions?.explorer).toEqual({ textColor: "#ffffff" });
    expect(merged.id).toBe("next");
  });

  it("clears a region the draft sets to null, and takes version 1 drafts whole", () => {
    expect(mergeThemeDraft(saved, validateTheme(v2({ regions: { canvas: null } }))).regions?.canvas).toBeNull();
    expect(mergeThemeDraft(saved, exampleTheme)).toEqual(exampleTheme);
    expect(mergeThemeDraft(null, validateTheme(nineColorsV2())).colors).toEqual(nineColors);
  });
});
