// Files the builder panels hand to the user: JSON exports and a project's
// source archive, offered through the browser's download.
import { strToU8, zipSync } from "fflate";
import type { BuilderProject } from "./projectRozi";

export const sourceReadme =
  "Local Zantro Builder project source. Import project.json through AI Builder. This is not a trusted official .zantroplugin release. Run current tests before installation.";

export function downloadBlob(name: string, blob: Blob): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.rel = "noopener";
  document.body.appendChild(link);
  link.click();
  link.remove();
  window.setTimeout(() => URL.revokeObjectURL(url), 0);
}

export function downloadJson(name: string, value: unknown): void {
  downloadBlob(name, new Blob([JSON.stringify(value, null, 2)], { type: "application/json" }));
}

/** The project's four files, project.json and a README, as one ZIP archive. */
export function projectSourceArchive(project: BuilderProject): Uint8Array {
  return zipSync({
    "panel.html": strToU8(project.files["panel.html"]),
    "main.js": strToU8(project.files["main.js"]),
    "style.css": strToU8(project.files["style.css"]),
    "tests.js": strToU8(project.files["tests.js"]),
    "project.json": strToU8(JSON.stringify(project, null, 2)),
    "README.txt": strToU8(sourceReadme),
  });
}

export function downloadProjectSource(project: BuilderProject): void {
  downloadBlob(`${project.id}-source.zip`, new Blob([projectSourceArchive(project) as BlobPart], { type: "application/zip" }));
}
