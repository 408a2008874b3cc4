// The plug-in releases this front end trusts: a package file is accepted only
// when its SHA-256 digest is listed here. The digests are written by the
// packing step (web/scripts/packPlugins.mjs) from the embedded packages, so
// the list changes only with a new front end; one release may list several
// digests (builds of the same version).
import { pluginLibraryAddress } from "../menu/pluginLibrary";
import { officialPluginDigests } from "./officialPluginDigests";

export interface TrustedRelease {
  id: string;
  version: string;
  /** 64 lower-case hexadecimal digits: the digest of the whole package file. */
  sha256: string;
  /** The manifest `license` that this release carries. */
  license: string;
}

interface ListedRelease {
  id: string;
  version: string;
  license: string;
  sha256: string[];
}

export const trustedReleases: readonly TrustedRelease[] = (officialPluginDigests.releases as ListedRelease[]).flatMap((release) =>
  release.sha256.map((sha256) => ({ id: release.id, version: release.version, sha256, license: release.license })),
);

/** The manifest `website` of every release: the maker's plug-in library page. */
export const pluginWebsite = pluginLibraryAddress;

/** The id of the package that carries a Wallet Bridge page and script. */
export const walletBridgePackageId = "calvane";
