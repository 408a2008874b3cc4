import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  capabilitiesText,
  emptyFilesText,
  exampleProject,
  forbiddenMarkupText,
  projectFileSetText,
  projectFilesText,
  projectManifestText,
  projectObjectText,
  validateBuilderProject,
} from "./projectRozi";
import { checksumText, encodeLocalPlugin, packageSizeText, readLocalPlugin, unsupportedPackageText } from "./projectPackage";
import {
  changedWhileSavingText,
  installProject,
  projectListKey,
  projectRecords,
  recordProjectReport,
  reloadProjectsForTests,
  untestedInstallText,
  writeProject,
  type SandboxReport,
} from "./projectStore";
import { runBuilderAction } from "./builderBridge";

const savePluginFile = vi.fn(async (_kind: string, id: string, _bytes: Uint8Array) => ({ path: `/data/Plugins/Built/${id}.zantroplugin` }));
vi.mock("../../plugins/pluginFiles", () => ({ savePluginFile: (kind: string, id: string, bytes: Uint8Array) => savePluginFile(kind, id, bytes) }));

const project = (changes: Record<string, unknown> = {}, files: Record<string, unknown> = {}) => ({
  ...structuredClone(exampleProject),
  ...changes,
  files: { ...exampleProject.files, ...files },
});
const passed = (revision: number): SandboxReport => ({ revision, mode: "test", passed: true, tests: [{ name: "t", passed: true }], logs: [], errors: [] });

beforeEach(() => {
  localStorage.clear();
  reloadProjectsForTests();
  savePluginFile.mockClear();
});

describe("validateBuilderProject", () => {
  it.each([
    ["a list", [], projectObjectText],
    ["a seventh key", project({ version: 1 }), projectManifestText],
    ["a one-letter id", project({ id: "c" }), projectManifestText],
    ["an upper-case id", project({ id: "Notes" }), projectManifestText],
    ["an unknown capability", project({ capabilities: ["wallet_sign"] }), capabilitiesText],
    ["a repeated capability", project({ capabilities: ["currency_quotes", "currency_quotes"] }), capabilitiesText],
    ["files as a list", { ...exampleProject, files: [] }, projectFilesText],
    ["a fifth file", project({}, { "extra.js": "" }), projectFileSetText],
    ["a file over 128,000 characters", project({}, { "style.css": "x".repeat(128_001) }), projectFileSetText],
    ["a project over 300,000 characters", project({}, { "style.css": "x".repeat(100_000), "main.js": "y".repeat(100_000), "tests.js": "z".repeat(100_000) }), projectFileSetText],
    ["a blank script", project({}, { "main.js": " \n" }), emptyFilesText],
    ["a script element in capitals", project({}, { "panel.html": "<SCRIPT>alert(1)</SCRIPT>" }), forbiddenMarkupText],
    ["an image with an error handler", project({}, { "panel.html": '<img src="data:image/png;base64,AA" onerror="go()">' }), forbiddenMarkupText],
    ["a closing iframe tag", project({}, { "panel.html": "</iframe>" }), forbiddenMarkupText],
    ["a meta refresh", project({}, { "panel.html": '<meta http-equiv="refresh">' }), forbiddenMarkupText],
    ["a javascript: address", project({}, { "panel.html": '<a href="JavaScript:go()">x</a>' }), forbiddenMarkupText],
  ])("refuses %s", (_label, value, message) => {
    expect(() => validateBuilderProject(value)).toThrow(message);
  });

  it("accepts a two-letter id, inline styles and data images", () => {
    expect(validateBuilderProject(project({ id: "ab" })).id).toBe("ab");
    expect(() => validateBuilderProject(project({}, { "panel.html": '<p style="color:red"><img src="data:image/png;base64,AA"></p>' }))).not.toThrow();
  });
});

describe("local plug-in file", () => {
  it("round-trips and refuses damage", async () => {
    const bytes = await encodeLocalPlugin(exampleProject);
    expect(bytes[0]).toBe("{".charCodeAt(0));
    const text = new TextDecoder().decode(bytes);
    expect(Object.keys(JSON.parse(text))).toEqual(["schema", "roziApi", "project", "sha256"]);
    expect(await readLocalPlugin(bytes)).toEqual(exampleProject);

    const edited = JSON.parse(text);
    edited.project.name = "Edited by hand";
    await expect(readLocalPlugin(new TextEncoder().encode(JSON.stringify(edited)))).rejects.toThrow(checksumText);
    await expect(readLocalPlugin(new TextEncoder().encode(JSON.stringify({ ...JSON.parse(text), roziApi: 2 })))).rejects.toThrow(unsupportedPackageText);
    await expect(readLocalPlugin(new TextEncoder().encode(JSON.stringify({ ...JSON.parse(text), note: 1 })))).rejects.toThrow(unsupportedPackageText);
    await expect(readLocalPlugin(new Uint8Array())).rejects.toThrow(packageSizeText);
    await expect(readLocalPlugin(new Uint8Array(1_048_577))).rejects.toThrow(packageSizeText);
    await expect(readLocalPlugin(new Uint8Array([0x7b, 0xff, 0x7d]))).rejects.toThrow();
  });
});

describe("project list", () => {
  it("counts revisions, keeps ten projects, and drops reports on reload", () => {
    expect(writeProject(exampleProject).revision).toBe(1);
    recordProjectReport("collection-notes", 1, passed(1));
    const second = writeProject(exampleProject);
    expect(second).toMatchObject({ revision: 2, report: null });
    expect(() => recordProjectReport("collection-notes", 1, passed(1))).toThrow("Project changed while running. Test the current revision.");
    recordProjectReport("collection-notes", 2, passed(2));
    for (let index = 0; index < 9; index += 1) writeProject(project({ id: `p-${index}` }));
    expect(() => writeProject(project({ id: "one-more" }))).toThrow("Limit: 10 Builder projects.");
    expect(writeProject(project({ id: "p-0" })).revision).toBe(2);
    reloadProjectsForTests();
    expect(projectRecords().every((record) => record.report === null)).toBe(true);
    expect(projectRecords().map((record) => record.project.id).at(-1)).toBe("p-0");
  });

  it("loads empty when the stored list breaks a rule, and repairs bad revisions", () => {
    localStorage.setItem(projectListKey, JSON.stringify([{ project: project({ id: "X" }), revision: 1, report: null, installed: null }]));
    expect(projectRecords()).toEqual([]);
    reloadProjectsForTests();
    localStorage.setItem(projectListKey, JSON.stringify([{ project: exampleProject, revision: -3, report: passed(1), installed: null }]));
    expect(projectRecords()[0]).toMatchObject({ revision: 1, report: null });
  });

  it("installs only a tested current revision, and not one rewritten while its file was saved", async () => {
    writeProject(exampleProject);
    await expect(installProject("collection-notes", () => {})).rejects.toThrow(untestedInstallText);
    recordProjectReport("collection-notes", 1, passed(1));
    expect(await installProject("collection-notes", () => {})).toEqual({
      filePath: "/data/Plugins/Built/collection-notes.zantroplugin",
      installed: "collection-notes",
      panelId: "plugin:built-collection-notes",
      revision: 1,
    });
    expect(projectRecords()[0].installed).toEqual(exampleProject);

    writeProject(project({ name: "Notes 2" }));
    recordProjectReport("collection-notes", 2, passed(2));
    savePluginFile.mockImplementationOnce(async (_kind, id) => {
      writeProject(project({ name: "Notes 3" }));
      return { path: `/x/${id}` };
    });
    await expect(installProject("collection-notes", () => {})).rejects.toThrow(changedWhileSavingText);
    expect(projectRecords()[0].installed?.name).toBe("Collection Notes");
  });

  it("fails a save over the storage limit and keeps the list", () => {
    // Installed copies count too: six projects of 256 KB, each installed, fill 3.1 MB.
    const big = (id: string) => project({ id }, { "style.css": "x".repeat(128_000), "main.js": "y".repeat(128_000) });
    const stored = Array.from({ length: 6 }, (_, index) => ({ project: big(`big-${index}`), revision: 1, report: null, installed: big(`big-${index}`) }));
    localStorage.setItem(projectListKey, JSON.stringify(stored));
    writeProject(big("big-6"));
    expect(() => writeProject(big("big-7"))).toThrow("Builder project storage limit reached. Export or remove a project.");
    expect(projectRecords()).toHaveLength(7);
    reloadProjectsForTests();
    expect(projectRecords()).toHaveLength(7);
  });
});

describe("project actions of the builder tool", () => {
  const act = (action: string, manifest: string | null) => runBuilderAction({ action, manifest, sample: null }, () => {}, () => {});

  it("writes, lists, reads, opens, uninstalls and removes", async () => {
    const guide = (await act("project_guide", null)) as { guide: string; example: unknown };
    expect(guide.example).toEqual(exampleProject);
    expect(guide.guide).toContain("zantro.test");
    expect(await act("project_write", JSON.stringify(exampleProject))).toEqual({ id: "collection-notes", revision: 1, tested: false, installed: false });
    expect(await act("project_list", null)).toEqual({ projects: [{ id: "collection-notes", name: "Collection Notes", revision: 1, installed: false, report: null }] });
    expect(await act("project_read", "collection-notes")).toMatchObject({ revision: 1, runtime: null });
    await expect(act("project_open", "collection-notes")).rejects.toThrow("Install the tested project first.");
    await expect(act("project_install", "collection-notes")).rejects.toThrow(untestedInstallText);
    expect(await act("project_uninstall", "collection-notes")).toEqual({ uninstalled: "collection-notes" });
    expect(await act("project_remove", "collection-notes")).toEqual({ removed: "collection-notes" });
    expect(projectRecords()).toEqual([]);
  });
});
