// The menu entries that feature packages contribute to the Tools menu. No
// package is combined into the workspace yet; the dock's package
// contributions hand their `menus` list over here when they are built.
import type { PackageMenuEntry } from "./workspaceEvents";

export const workspacePackageMenus: readonly PackageMenuEntry[] = [];
