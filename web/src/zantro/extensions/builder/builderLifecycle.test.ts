import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { reviewLocalPlugin, startBuilder } from "./builderLifecycle";
import { encodeLocalPlugin } from "./projectPackage";
import { exampleProject } from "./projectRozi";
import { projectListKey, reloadProjectsForTests, uninstallProject, writeProject } from "./projectStore";
import { importLocalPlugin } from "../../plugins/pluginLinks";
import { reloadBuilderStateForTests } from "./builderStore";
import { resetThemeRendererForTests } from "./themeRenderer";

const saved: string[] = [];
let failFor: string | null = null;
vi.mock("../../plugins/pluginFiles", () => ({
  savePluginFile: async (_kind: string, id: string) => {
    if (id === failFor) throw new Error("The plugin folder is full.");
    saved.push(id);
    return { path: `/p/${id}` };
  },
}));

const handoffs: string[] = [];
const onHandoff = (event: Event) => handoffs.push(String((event as CustomEvent).detail));

beforeEach(() => {
  localStorage.clear();
  saved.length = 0;
  handoffs.length = 0;
  failFor = null;
  reloadProjectsForTests();
  reloadBuilderStateForTests();
  resetThemeRendererForTests();
  window.addEventListener("zantro:ai-handoff", onHandoff);
});
afterEach(() => window.removeEventListener("zantro:ai-handoff", onHandoff));

describe("startBuilder", () => {
  it("writes the installed copies at start and whenever the installed set changes, and hands failures to the terminal", async () => {
    const installed = (id: string, name: string) => ({ project: { ...exampleProject, id, name }, revision: 1, report: null, installed: { ...exampleProject, id, name } });
    localStorage.setItem(projectListKey, JSON.stringify([installed("notes", "Notes"), installed("broken", "Broken")]));
    failFor = "broken";
    const stop = startBuilder();
    await vi.waitFor(() => expect(handoffs).toEqual(["Could not archive local plugin Broken: The plugin folder is full."]));
    expect(saved).toEqual(["notes"]);
    // A new revision leaves the installed copy alone: nothing to write.
    writeProject({ ...exampleProject, id: "notes", name: "Notes 2" });
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(saved).toEqual(["notes"]);
    uninstallProject("broken");
    await vi.waitFor(() => expect(saved).toEqual(["notes", "notes"]));
    stop();
    uninstallProject("notes");
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(saved).toHaveLength(2);
  });

  it("registers the importer, which describes a local package with its capabilities", async () => {
    const stop = startBuilder();
    const bytes = await encodeLocalPlugin({ ...exampleProject, capabilities: ["currency_quotes", "zantro_bridge_status"] });
    const review = await importLocalPlugin(bytes);
    expect(review).toMatchObject({
      id: "collection-notes",
      name: "Collection Notes",
      description: "An interactive local panel for organizing collection research. Declared read capabilities: currency_quotes, zantro_bridge_status",
    });
    expect((await reviewLocalPlugin(await encodeLocalPlugin(exampleProject))).description).toMatch(/Declared read capabilities: none$/);
    stop();
    await expect(importLocalPlugin(bytes)).rejects.toThrow("Local plugins are not available.");
  });
});
