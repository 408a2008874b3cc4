// The "Category" entry of an item's menu: a submenu that ticks the item's
// categories, deletes one from all assets and adds new ones. It stays inside
// the host menu, so clicks in it never reach the menu's own handlers.
import { useEffect, useRef, useState, useSyncExternalStore, type FormEvent } from "react";
import {
  addAssetCategory,
  getAssetCategoriesOf,
  getAssetCategoryNames,
  loadAssetCategories,
  onAssetCategoriesChange,
  removeAssetCategory,
  setAssetCategoryAssigned,
} from "./assetCategories";
import "./assetCategories.css";

const sideRuleMargin = 270;

/** A page-raised failure reads "Error: " and its sentence; a store refusal reads as the store wrote it. */
export function failureText(error: unknown): string {
  return String(error);
}

let version = 0;
const subscribe = (listener: () => void) =>
  onAssetCategoriesChange(() => {
    version += 1;
    listener();
  });
const snapshot = () => version;

export function useAssetCategories(): void {
  useSyncExternalStore(subscribe, snapshot);
}

export function AssetCategoryMenu({ itemId, entryClassName = "" }: { itemId: string; /** The host menu's own entry class. */ entryClassName?: string }) {
  useAssetCategories();
  const [open, setOpen] = useState(false);
  const [side, setSide] = useState<"left" | "right">("right");
  const [name, setName] = useState("");
  const [status, setStatus] = useState("");
  const [ready, setReady] = useState(false);
  const shown = useRef(true);

  useEffect(() => {
    shown.current = true;
    loadAssetCategories().then(
      () => shown.current && setReady(true),
      (error) => shown.current && setStatus(failureText(error)),
    );
    return () => {
      shown.current = false;
    };
  }, []);

  const act = (work: () => Promise<void>, after?: () => void) => {
    setStatus("");
    work().then(
      () => shown.current && after?.(),
      (error) => shown.current && setStatus(failureText(error)),
    );
  };
  const assigned = new Set(getAssetCategoriesOf(itemId));
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const submitted = name;
    if (!ready || submitted.trim() === "") return;
    act(
      () => addAssetCategory(submitted),
      () => setName((current) => (current === submitted ? "" : current)),
    );
  };

  return (
    <div className="asset-category-entry" data-side={side} onClick={(event) => event.stopPropagation()}>
      <button
        type="button"
        role="menuitem"
        className={`asset-category-toggle ${entryClassName}`.trim()}
        aria-expanded={open}
        onClick={(event) => {
          const box = event.currentTarget.getBoundingClientRect();
          setSide(window.innerWidth - box.right < sideRuleMargin ? "left" : "right");
          setOpen((value) => !value);
        }}
      >
        <span>Category</span>
        <span aria-hidden="true">{open ? "▾" : "▸"}</span>
      </button>
      {open && (
        <div className="asset-category-submenu" onPointerDown={(event) => event.stopPropagation()} onMouseDown={(event) => event.stopPropagation()}>
          <div className="asset-category-heading">Assign Categories</div>
          {getAssetCategoryNames().map((category) => (
            <div className="asset-category-row" key={category}>
              <label title={category}>
                <input
                  type="checkbox"
                  checked={assigned.has(category)}
                  onChange={(event) => act(() => setAssetCategoryAssigned(itemId, category, event.target.checked))}
                />
                <span className="asset-category-name">{category}</span>
              </label>
              <button
                type="button"
                className="asset-category-remove"
                aria-label={`Remove category ${category}`}
                title={`Delete category ${category} from all assets`}
                onClick={() => {
                  if (window.confirm(`Delete category "${category}" from all assets?`)) act(() => removeAssetCategory(category));
                }}
              >
                ×
              </button>
            </div>
          ))}
          <form className="asset-category-add" onSubmit={submit}>
            <input
              type="text"
              placeholder="New category"
              maxLength={48}
              value={name}
              onChange={(event) => setName(event.target.value)}
            />
            <button type="submit" disabled={!ready || name.trim() === ""}>
              Add
            </button>
          </form>
          {status !== "" && (
            <div className="asset-category-status" role="status">
              {status}
            </div>
          )}
          <div className="asset-category-note">Local tags only; on-chain metadata is unchanged.</div>
        </div>
      )}
    </div>
  );
}
