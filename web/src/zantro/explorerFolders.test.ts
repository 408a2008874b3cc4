import { describe, expect, it } from "vitest";
import {
  addFolder,
  colorFolder,
  moveItemIntoFolder,
  removeFolder,
  removeItemFromAllFolders,
  renameFolder,
} from "./explorerFolders";
import { defaultProjectState, type ProjectState, type ZantroItem } from "./projectDocument";

function item(id: string, sourceId: string): ZantroItem {
  return { id, sourceId, label: id } as ZantroItem;
}

function fixture(): ProjectState {
  let state = defaultProjectState();
  state = { ...state, items: { a: item("a", "s1"), b: item("b", "s2") } };
  state = addFolder(state, { sourceId: "s1" }, "f1", 10);
  state = addFolder(state, { sourceId: "s1", name: "Two", parentPath: "folders" }, "f2", 11);
  return addFolder(state, { sourceId: "s2" }, "g1", 12);
}

describe("explorer folders", () => {
  it("creates a folder with defaults and an empty list", () => {
    const state = fixture();
    expect(state.explorer.folders[0]).toEqual({
      id: "f1",
      sourceId: "s1",
      name: "New Folder",
      parentPath: "folders",
      createdAt: 10,
    });
    expect(state.explorer.folderItems.f1).toEqual([]);
  });

  it.each(["red", "#12345", "#1234567", "#gggggg", " #123456"])("ignores the colour %j", (color) => {
    const state = fixture();
    expect(colorFolder(state, "f1", color)).toBe(state);
  });

  it("stores a six-digit colour", () => {
    expect(colorFolder(fixture(), "f1", "#A0b1C2").explorer.folders[0].color).toBe("#A0b1C2");
  });

  it("trims names and names a blank folder New Folder", () => {
    expect(renameFolder(fixture(), "f2", "  Keep  ").explorer.folders[1].name).toBe("Keep");
    expect(renameFolder(fixture(), "f2", "   ").explorer.folders[1].name).toBe("New Folder");
  });

  it("moves an item into one folder of its own source only", () => {
    let state = moveItemIntoFolder(fixture(), "a", "f1");
    state = moveItemIntoFolder(state, "a", "f2");
    expect(state.explorer.folderItems).toMatchObject({ f1: [], f2: ["a"] });
    expect(moveItemIntoFolder(state, "a", "g1")).toBe(state);
    expect(moveItemIntoFolder(state, "missing", "f1")).toBe(state);
    expect(moveItemIntoFolder(state, "a", "missing")).toBe(state);
  });

  it("removes items from folders and deletes folders with their lists", () => {
    const filed = moveItemIntoFolder(fixture(), "a", "f1");
    expect(removeItemFromAllFolders(filed, "a").explorer.folderItems.f1).toEqual([]);
    const unfiled = fixture();
    expect(removeItemFromAllFolders(unfiled, "a")).toBe(unfiled);

    const deleted = removeFolder(filed, "f1");
    expect(deleted.explorer.folders.map((folder) => folder.id)).toEqual(["f2", "g1"]);
    expect(deleted.explorer.folderItems).not.toHaveProperty("f1");
    expect(deleted.items.a).toEqual(filed.items.a);
  });
});
