/// <reference types="node" />
import { readFileSync, readdirSync, statSync } from "node:fs";
import { basename, extname, join, relative, resolve, sep } from "node:path";
import { describe, expect, it } from "vitest";
import * as media from "./index";

// import.meta.url is not a file address under the page's test environment.
const mediaRoot = __dirname;
const webRoot = resolve(mediaRoot, "../../..");
const publicRoot = join(webRoot, "public");

type Kind = "png" | "jpeg" | "gif" | "webp" | "mp4" | "svg";

// The shell picks the served type by these same signatures, so a file with
// the right name but the wrong bytes would reach the page with a wrong type.
function kindOf(bytes: Buffer): Kind | null {
  const ascii = (from: number, to: number) => bytes.subarray(from, to).toString("latin1");
  if (bytes.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))) return "png";
  if (bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return "jpeg";
  if (ascii(0, 6) === "GIF89a" || ascii(0, 6) === "GIF87a") return "gif";
  if (ascii(0, 4) === "RIFF" && ascii(8, 12) === "WEBP") return "webp";
  if (ascii(4, 8) === "ftyp") return "mp4";
  if (/^\s*<svg[\s>]/.test(ascii(0, 200))) return "svg";
  return null;
}

function pngSize(bytes: Buffer): { width: number; height: number } {
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

const toolbarNames = ["delete", "deselect", "lasso", "mark", "marker", "rectangle", "redo", "undo", "zoom-in", "zoom-out"];
const guideImages = ["api-settings", "file-menu", "import-preview", "read-wallet", "select-xverse", "transfer-complete", "unlock-xverse"];

const publicFiles: Array<[string, Kind]> = [
  ["/app-icon.png", "png"],
  ["/zantro-logo.png", "png"],
  ["/btc-loader.webp", "webp"],
  ["/alchemyapi.png", "png"],
  ["/didazizivari-opensea.png", "png"],
  ["/ai-providers/chatgpt.png", "png"],
  ["/ai-providers/claude.png", "png"],
  ["/ai-providers/copilot.png", "png"],
  ["/welcome/mirel-poster.jpg", "jpeg"],
  ["/welcome/mirel-introduction.mp4", "mp4"],
  ["/favicon.svg", "svg"],
  ["/icons.svg", "svg"],
  ...guideImages.map((name): [string, Kind] => [`/zantro-guide/images/${name}.png`, "png"]),
  ...toolbarNames.flatMap((name): Array<[string, Kind]> => [
    [`/zantro-toolbar-icons/${name}-light.png`, "png"],
    [`/zantro-toolbar-icons/${name}-dark.png`, "png"],
  ]),
];

const readPublic = (path: string) => readFileSync(join(publicRoot, path));

describe("public media files", () => {
  it.each(publicFiles)("%s is a %s file", (path, kind) => {
    expect(kindOf(readPublic(path))).toBe(kind);
  });

  it("has a light and a dark toolbar icon of each name, square and sharp at 22 px on a 2x screen", () => {
    for (const name of toolbarNames) {
      const light = readPublic(`/zantro-toolbar-icons/${name}-light.png`);
      const dark = readPublic(`/zantro-toolbar-icons/${name}-dark.png`);
      expect(light.equals(dark), `${name}: both themes got the same picture`).toBe(false);
      for (const bytes of [light, dark]) {
        const { width, height } = pngSize(bytes);
        expect(width).toBe(height);
        expect(width).toBeGreaterThanOrEqual(44);
      }
    }
  });

  it("offers every toolbar glyph in the icon sprite", () => {
    const sprite = readPublic("/icons.svg").toString("utf8");
    const ids = [...sprite.matchAll(/<symbol id="([^"]+)"/g)].map((match) => match[1]);
    expect(new Set(ids).size).toBe(ids.length);
    expect(ids).toEqual(expect.arrayContaining(toolbarNames));
  });

  it("stores the welcome video as H.264 with its index ahead of the data, so playback starts at once", () => {
    const video = readPublic("/welcome/mirel-introduction.mp4").toString("latin1");
    expect(video.indexOf("avc1")).toBeGreaterThan(0);
    expect(video.indexOf("moov")).toBeGreaterThan(0);
    expect(video.indexOf("moov")).toBeLessThan(video.indexOf("mdat"));
  });

  it("animates the loader and keeps the media small enough to embed", () => {
    expect(readPublic("/btc-loader.webp").toString("latin1", 12, 40)).toContain("ANIM");
    const total = publicFiles.reduce((sum, [path]) => sum + statSync(join(publicRoot, path)).size, 0);
    expect(total).toBeLessThan(2 * 1024 * 1024);
  });
});

// Under Vitest an imported picture is its address below the web root.
function fileOfUrl(url: string): string {
  return join(webRoot, decodeURIComponent(url.replace(/^\/@fs\//, "/").replace(/^\//, "")));
}

function listFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    return entry.isDirectory() ? listFiles(path) : [path];
  });
}

const groups: Record<string, Record<string, string>> = {
  chainMarks: media.chainMarks,
  chainIcons: media.chainIcons,
  agentWalletEmblems: media.agentWalletEmblems,
  serviceMarks: media.serviceMarks,
  walletEmblems: media.walletEmblems,
};
const importedUrls = [...Object.values(groups).flatMap((group) => Object.values(group)), media.zantroDravenkoAnimation];
const stemOf = (path: string) => basename(path, extname(path));

describe("bundled media module", () => {
  it("imports every picture of its folder exactly once, each a real picture of its extension", () => {
    const imported = importedUrls.map((url) => relative(mediaRoot, fileOfUrl(url)).split(sep).join("/"));
    const onDisk = listFiles(mediaRoot)
      .filter((path) => /\.(png|gif)$/.test(path))
      .map((path) => relative(mediaRoot, path).split(sep).join("/"));
    expect([...imported].sort()).toEqual([...onDisk].sort());
    for (const path of onDisk) {
      expect(kindOf(readFileSync(join(mediaRoot, path))), path).toBe(extname(path).slice(1));
    }
  });

  it("emits the stems the embedded asset table lists", () => {
    const stems = importedUrls.map((url) => stemOf(fileOfUrl(url))).sort();
    expect(stems).toEqual(
      [
        "base", "bitcoin", "bitcoin", "bitcoin-card", "bsc", "cronos", "eth-round", "ethereum", "ethereum",
        "optimism", "polygon", "robinhood", "ronin", "sol-round", "solana", "solana", "stacks", "tron",
        "file-box", "metamask", "moralis", "phantom", "trustwallet", "tronscan", "xverse", "Helius-Icon",
        "Coinbase-Emblem", "Metamask-Emblem", "Phantom-Emblem", "Ronin-Emblem", "Tron-Emblem",
        "Trustwallet-Emblem", "Xverse-Emblem", "zantro_dravenko",
      ].sort(),
    );
    expect(extname(fileOfUrl(media.zantroDravenkoAnimation))).toBe(".gif");
  });

  it("keeps files that share a stem different, so the bundler emits both", () => {
    for (const chain of ["bitcoin", "ethereum", "solana"] as const) {
      const mark = readFileSync(fileOfUrl(media.chainMarks[chain]));
      const icon = readFileSync(fileOfUrl(media.chainIcons[chain]));
      expect(mark.equals(icon), chain).toBe(false);
    }
  });

  it("finds the wallet-import pictures by the lower-case base name of their file", () => {
    for (const [name, url] of Object.entries(media.walletImportImages)) {
      expect(stemOf(fileOfUrl(url)).toLowerCase()).toBe(name);
    }
    expect(Object.keys(media.walletImportImages)).toEqual(
      expect.arrayContaining(["ethereum", "tron", "ronin", "stacks", "xverse", "metamask", "phantom", "trustwallet"]),
    );
  });
});
