// The menu bar's entries for package panels of one section: a check mark
// while the panel is on screen; pressing one closes the menu, then toggles
// the panel through the dock's window event.
import type { PackageMenuEntry } from "../workspace/packageContributions";

export interface PackageMenuItemsProps {
  entries: readonly PackageMenuEntry[];
  section: string;
  /** Ids of the panels on screen, as `zantro:workspace-panels-changed` last announced them. */
  visiblePanelIds: readonly string[];
  onClose(): void;
}

export function PackageMenuItems({ entries, section, visiblePanelIds, onClose }: PackageMenuItemsProps) {
  return (
    <>
      {entries
        .filter((entry) => entry.section === section)
        .map((entry) => {
          const active = visiblePanelIds.includes(entry.panelId);
          return (
            <button
              key={entry.panelId}
              type="button"
              className="zantro-menu-item"
              onClick={() => {
                onClose();
                window.dispatchEvent(new CustomEvent("zantro:toggle-workspace-panel", { detail: entry.panelId }));
              }}
            >
              <span className={`zantro-menu-check ${active ? "is-active" : "is-inactive"}`} aria-hidden="true">
                ✓
              </span>
              {entry.label}
            </button>
          );
        })}
    </>
  );
}
