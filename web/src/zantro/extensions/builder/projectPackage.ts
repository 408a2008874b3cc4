// A local plug-in file: the project as UTF-8 JSON with a digest of the
// project's compact JSON text. It is not a trusted release, so the digest only
// detects damage (or a hand edit that forgot it); the project inside is
// checked by the same rules as one written in the builder.
import { sha256Hex } from "../../plugins/pluginFile";
import { isPlainObject } from "./builderRozi";
import { validateBuilderProject, type BuilderProject } from "./projectRozi";

export const localPluginSchema = "zantro-local-plugin-v1";
const maxPackageBytes = 1_048_576;

export const packageSizeText = "Local plugin package exceeds 1 MB.";
export const unsupportedPackageText = "Unsupported local plugin package.";
export const checksumText = "Local plugin package checksum mismatch.";

function projectDigest(project: BuilderProject): Promise<string> {
  return sha256Hex(new TextEncoder().encode(JSON.stringify(project)));
}

export async function encodeLocalPlugin(value: unknown): Promise<Uint8Array> {
  const project = validateBuilderProject(value);
  const sha256 = await projectDigest(project);
  return new TextEncoder().encode(JSON.stringify({ schema: localPluginSchema, roziApi: 1, project, sha256 }));
}

export async function readLocalPlugin(bytes: Uint8Array): Promise<BuilderProject> {
  if (bytes.length === 0 || bytes.length > maxPackageBytes) throw new Error(packageSizeText);
  const value: unknown = JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(bytes));
  if (!isPlainObject(value)) throw new Error(unsupportedPackageText);
  const keys = Object.keys(value).sort();
  if (value.schema !== localPluginSchema || value.roziApi !== 1 || keys.join(",") !== "project,roziApi,schema,sha256") {
    throw new Error(unsupportedPackageText);
  }
  const project = validateBuilderProject(value.project);
  if (value.sha256 !== (await projectDigest(project))) throw new Error(checksumText);
  return project;
}
