// Draws one menu's rows: section titles, subtitles, separators and entries
// with their check column and shortcut text.
import { PackageMenuItems } from "../dock/PackageMenuItems";
import type { PackageMenuEntry } from "../workspace/packageContributions";
import type { MenuEntry, MenuId, MenuRow } from "./menuTree";

interface MenuDropdownProps {
  menu: MenuId;
  rows: readonly MenuRow[];
  left: number;
  onChoose(entry: MenuEntry): void;
  packageMenus: readonly PackageMenuEntry[];
  visiblePanels: readonly string[];
  onClose(): void;
}

function EntryButton({ entry, onChoose }: { entry: MenuEntry; onChoose(entry: MenuEntry): void }) {
  const hasCheck = entry.checked !== undefined;
  return (
    <button
      type="button"
      role={hasCheck ? "menuitemcheckbox" : "menuitem"}
      className="zantro-menu-item"
      disabled={entry.disabled}
      title={entry.tooltip}
      aria-checked={hasCheck ? entry.checked : undefined}
      aria-pressed={entry.pressed}
      onClick={() => onChoose(entry)}
    >
      <span className={`zantro-menu-check ${entry.checked ? "is-active" : "is-inactive"}`} aria-hidden="true">
        {entry.checked ? "✓" : ""}
      </span>
      <span className="zantro-menu-label">{entry.label}</span>
      {entry.shortcut && <span className="zantro-menu-shortcut">{entry.shortcut}</span>}
    </button>
  );
}

export function MenuDropdown({ menu, rows, left, onChoose, packageMenus, visiblePanels, onClose }: MenuDropdownProps) {
  return (
    <div className={`zantro-menu-dropdown zantro-menu-${menu}`} role="menu" style={{ left }}>
      {rows.map((row, index) => {
        switch (row.kind) {
          case "separator":
            return <hr key={index} className="zantro-menu-separator" />;
          case "title":
            return (
              <div key={index} className="zantro-menu-section-title">
                {row.text}
              </div>
            );
          case "subtitle":
            return (
              <div key={index} className="zantro-menu-section-subtitle">
                {row.text}
              </div>
            );
          case "packages":
            return (
              <PackageMenuItems
                key={index}
                entries={packageMenus}
                section={row.section}
                visiblePanelIds={visiblePanels}
                onClose={onClose}
              />
            );
          default:
            return <EntryButton key={index} entry={row} onChoose={onChoose} />;
        }
      })}
    </div>
  );
}
