// The start-up diagnostic in index.html reports failed image and media loads
// only until the workspace has rendered: after that a missing thumbnail or
// the welcome video's fallback is the feature's own business, not a broken
// start. Script errors and unhandled rejections are reported all session.
export const workspaceRenderedAttribute = "data-zantro-workspace-rendered";

export function markWorkspaceRendered(): void {
  document.documentElement.setAttribute(workspaceRenderedAttribute, "");
}
