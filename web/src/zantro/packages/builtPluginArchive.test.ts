import { expect, it } from "vitest";
import { aiHandoffEvent, archiveBuiltPlugins } from "./builtPluginArchive";

it("saves each built plug-in into Built and hands each failure to the terminal", async () => {
  const saved: unknown[] = [];
  const handoffs: unknown[] = [];
  const listener = (event: Event) => handoffs.push((event as CustomEvent).detail);
  window.addEventListener(aiHandoffEvent, listener);
  const save = async (kind: string, id: string, bytes: Uint8Array) => {
    if (id === "full") throw "The plugin folder is full.";
    saved.push([kind, id, [...bytes]]);
    return { path: `/Plugins/${kind}/${id}` };
  };
  await archiveBuiltPlugins(
    [
      { id: "full", name: "Mint Watch", packageFile: () => new Uint8Array([1]) },
      { id: "dupes", name: "Duplicates", packageFile: async () => new Uint8Array([2, 3]) },
      { id: "broken", name: "Broken", packageFile: () => Promise.reject(new Error("Project package is invalid.")) },
    ],
    save,
  );
  window.removeEventListener(aiHandoffEvent, listener);
  expect(saved).toEqual([["Built", "dupes", [2, 3]]]);
  expect(handoffs).toEqual([
    "Could not archive local plugin Mint Watch: The plugin folder is full.",
    "Could not archive local plugin Broken: Project package is invalid.",
  ]);
});
