// Package files for tests: built like the released ones, with a trusted
// release made for each, so member and manifest rules can be shown on files
// whose digest is listed.
import { zipSync, type Zippable } from "fflate";
import { pluginWebsite, type TrustedRelease } from "./officialPluginCatalog";
import { sha256Hex, type PluginManifest } from "./pluginFile";

export const fixtureLicense = "Fixture License";
const encoder = new TextEncoder();
export const pngBytes = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

export function fixtureManifest(id: string, overrides: Record<string, unknown> = {}): PluginManifest {
  return {
    schema: "zantro-plugin-file-v1",
    id,
    name: `Fixture ${id}`,
    version: "0.1.0-dev",
    roziApi: 1,
    panelId: `plugin:${id}`,
    entry: "panel.html",
    icon: "icon.png",
    license: fixtureLicense,
    website: pluginWebsite,
    ...overrides,
  } as PluginManifest;
}

export interface FixtureOptions {
  manifest?: Record<string, unknown>;
  members?: Record<string, Uint8Array | string | null>;
}

/** A package of `id` (calvane gets the wallet page and script). */
export function fixturePackage(id: string, options: FixtureOptions = {}): Uint8Array {
  const members: Record<string, Uint8Array | string | null> = {
    "manifest.json": JSON.stringify(fixtureManifest(id, options.manifest)),
    "panel.html": '<meta http-equiv="Content-Security-Policy" content="default-src \'none\'"><p>fixture</p>',
    "icon.png": pngBytes,
    ...(id === "calvane" ? { "wallet.html": "<p>wallet</p>", "wallet.js": "void 0;" } : {}),
    ...options.members,
  };
  const zippable: Zippable = {};
  for (const [name, content] of Object.entries(members)) {
    if (content === null) continue;
    zippable[name] = [typeof content === "string" ? encoder.encode(content) : content, { mtime: new Date(2020, 0, 1) }];
  }
  return zipSync(zippable);
}

export async function trustedReleaseOf(bytes: Uint8Array, id: string, version = "0.1.0-dev"): Promise<TrustedRelease> {
  return { id, version, sha256: await sha256Hex(bytes), license: fixtureLicense };
}
