// Checks a .zantroplugin file. Only a file whose digest is a trusted release
// is ever unpacked; its members and manifest are then checked against that
// release, so a listed file that was built wrong is still refused.
import { pluginWebsite, trustedReleases, walletBridgePackageId, type TrustedRelease } from "./officialPluginCatalog";

export interface PluginManifest {
  schema: "zantro-plugin-file-v1";
  id: string;
  name: string;
  version: string;
  roziApi: 1;
  panelId: string;
  entry: "panel.html";
  icon: "icon.png";
  license: string;
  website: string;
}

export interface VerifiedPlugin {
  manifest: PluginManifest;
  html: string;
  wallet?: { html: string; script: string };
  icon: Uint8Array;
  sha256: string;
}

export const maxPluginFileBytes = 4 * 1024 * 1024;
const maxPanelCharacters = 1_048_576;
const maxIconBytes = 2_097_152;
const maxWalletPageCharacters = 65_536;
const maxWalletScriptCharacters = 524_288;
const maxNameCharacters = 100;

export const pluginSizeMessage = "Plugin files must be between 1 byte and 4 MB.";
export const untrustedPluginMessage = "This plugin file is not a trusted Zantro release or has been modified.";
export const pluginPanelIdPattern = /^plugin:[a-z0-9][a-z0-9._-]*$/;

let activeReleases: readonly TrustedRelease[] = trustedReleases;

/** Tests only: trust these releases instead of the built-in list (null restores it). */
export function trustReleasesForTests(releases: readonly TrustedRelease[] | null): void {
  activeReleases = releases ?? trustedReleases;
}

const manifestKeys = ["schema", "id", "name", "version", "roziApi", "panelId", "entry", "icon", "license", "website"];
const plainMembers = "icon.png,manifest.json,panel.html";
const walletMembers = "icon.png,manifest.json,panel.html,wallet.html,wallet.js";

export async function sha256Hex(bytes: Uint8Array): Promise<string> {
  // A copy, so the digest is taken of exactly the bytes checked below even if
  // the caller's buffer changes meanwhile.
  const digest = await crypto.subtle.digest("SHA-256", new Uint8Array(bytes));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

// Lenient UTF-8: malformed sequences become U+FFFD.
const utf8 = (bytes: Uint8Array) => new TextDecoder("utf-8").decode(bytes);

function manifestFits(value: unknown, release: TrustedRelease): value is PluginManifest {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  const manifest = value as Record<string, unknown>;
  const keys = Object.keys(manifest);
  if (keys.length !== manifestKeys.length || !manifestKeys.every((key) => keys.includes(key))) return false;
  return (
    manifest.schema === "zantro-plugin-file-v1" &&
    manifest.id === release.id &&
    typeof manifest.name === "string" &&
    manifest.name.trim() !== "" &&
    manifest.name.length <= maxNameCharacters &&
    manifest.version === release.version &&
    manifest.roziApi === 1 &&
    typeof manifest.panelId === "string" &&
    pluginPanelIdPattern.test(manifest.panelId) &&
    manifest.entry === "panel.html" &&
    manifest.icon === "icon.png" &&
    manifest.license === release.license &&
    manifest.website === pluginWebsite
  );
}

/** Checks a package file and returns its contents; throws with the reason. */
export async function readPluginPackage(
  bytes: Uint8Array,
  releases: readonly TrustedRelease[] = activeReleases,
): Promise<VerifiedPlugin> {
  if (bytes.length === 0 || bytes.length > maxPluginFileBytes) throw new Error(pluginSizeMessage);
  const sha256 = await sha256Hex(bytes);
  const release = releases.find((candidate) => candidate.sha256 === sha256);
  if (!release) throw new Error(untrustedPluginMessage);

  // The zip library loads with the first package read (none on a fresh workspace).
  const { unzipSync } = await import("fflate");
  const members = unzipSync(bytes);
  const expected = release.id === walletBridgePackageId ? walletMembers : plainMembers;
  if (Object.keys(members).sort().join(",") !== expected) throw new Error("Unexpected plugin archive contents.");

  const manifest: unknown = JSON.parse(utf8(members["manifest.json"]));
  if (!manifestFits(manifest, release)) throw new Error("Unsupported plugin manifest.");

  const html = utf8(members["panel.html"]);
  const icon = members["icon.png"];
  if (html.length > maxPanelCharacters || !html.includes("Content-Security-Policy") || icon.length > maxIconBytes) {
    throw new Error("Invalid plugin assets.");
  }
  const verified: VerifiedPlugin = { manifest, html, icon, sha256 };
  if (release.id === walletBridgePackageId) {
    const wallet = { html: utf8(members["wallet.html"]), script: utf8(members["wallet.js"]) };
    if (wallet.html.length > maxWalletPageCharacters || wallet.script.length > maxWalletScriptCharacters) {
      throw new Error("Invalid plugin Wallet Bridge assets.");
    }
    verified.wallet = wallet;
  }
  return verified;
}
