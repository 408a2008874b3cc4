// The plug-in manager: install a package file after reviewing it, enable,
// disable, open and remove installed plug-ins, open the plug-in folder and
// the maker's plug-in library page.
import { useMemo, useRef, useState, type ChangeEvent } from "react";
import { isZantroDesktop } from "../invoke";
import { dockEvents } from "../dock/dockDom";
import { openPluginLibrary } from "../menu/pluginLibrary";
import type { DialogContentProps } from "../menu/dialogContent";
import { confirmDialog } from "../shellFiles";
import { maxPluginFileBytes, readPluginPackage, type VerifiedPlugin } from "./pluginFile";
import { openPluginFolder } from "./pluginFiles";
import { importLocalPlugin, isLocalPluginFile, type LocalPluginReview } from "./pluginLinks";
import {
  installPlugin,
  loadInstalledPlugins,
  removePlugin,
  setPluginEnabled,
  useInstalledPlugins,
  type InstalledPlugin,
} from "./pluginStore";
import { useModalFocus } from "./useModalFocus";

const walletLine = "Connects Xverse and uses the Vorlix Inscribe API. Transaction signatures require your approval in the wallet.";
const localToolLine = "Local HTML/WASM tool. No access to Zantro files, wallets, AI permissions or network APIs.";
const localNote =
  "Local Builder plugin, not an official catalog release. Its code runs in the Builder sandbox. Installing does not grant Gateway access. Current tests must pass before installation.";

interface Review {
  bytes: Uint8Array;
  plugin: VerifiedPlugin;
}

const messageOf = (error: unknown) =>
  error instanceof Error && error.message ? error.message : typeof error === "string" && error ? error : "Plugin action failed.";

async function askRemove(name: string): Promise<boolean> {
  const question = `Remove ${name}? Zantro projects and wallet assets are kept.`;
  if (isZantroDesktop()) {
    return confirmDialog(question, { title: "Remove Plugin", kind: "warning", okLabel: "Remove", cancelLabel: "Cancel" });
  }
  return window.confirm(question);
}

function PluginIcon({ plugin }: { plugin: InstalledPlugin }) {
  const url = useMemo(() => URL.createObjectURL(new Blob([new Uint8Array(plugin.icon)], { type: "image/png" })), [plugin.icon]);
  return <img className="zantro-plugin-icon" src={url} width={64} height={64} alt="" />;
}

export function PluginManager({ onClose, initialError = "" }: DialogContentProps) {
  const store = useInstalledPlugins();
  const [review, setReview] = useState<Review | null>(null);
  const [localReview, setLocalReview] = useState<LocalPluginReview | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState(initialError);
  const [status, setStatus] = useState("");
  const box = useRef<HTMLDivElement>(null);
  const picker = useRef<HTMLInputElement>(null);
  useModalFocus(box, onClose);

  const act = async (action: () => Promise<string>) => {
    setBusy(true);
    setError("");
    setStatus("");
    try {
      setStatus(await action());
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setBusy(false);
    }
  };

  const chooseFile = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    setReview(null);
    setLocalReview(null);
    if (!file) return;
    void act(async () => {
      if (file.size > maxPluginFileBytes) throw new Error("Plugin file exceeds 4 MB.");
      const bytes = new Uint8Array(await file.arrayBuffer());
      if (isLocalPluginFile(bytes)) {
        setLocalReview(await importLocalPlugin(bytes));
        return "";
      }
      setReview({ bytes, plugin: await readPluginPackage(bytes) });
      return "";
    });
  };

  const openPanel = (plugin: InstalledPlugin) => {
    onClose();
    window.dispatchEvent(new CustomEvent(dockEvents.open, { detail: plugin.manifest.panelId }));
  };

  const remove = (plugin: InstalledPlugin) =>
    act(async () => {
      if (!(await askRemove(plugin.manifest.name))) return "";
      await removePlugin(plugin.manifest.id);
      return "Plugin removed.";
    });

  return (
    <div className="zantro-plugin-manager" ref={box}>
      <div className="zantro-plugin-actions">
        <button type="button" disabled={busy || !store.ready} onClick={() => picker.current?.click()}>
          Install from file
        </button>
        <button type="button" disabled={busy} onClick={() => act(async () => (await openPluginLibrary(), ""))}>
          Plugin Library
        </button>
        <button type="button" disabled={busy} onClick={() => act(async () => (await openPluginFolder(), "Plugin folder opened."))}>
          Open plugin folder
        </button>
        <input ref={picker} type="file" accept=".zantroplugin" hidden onChange={chooseFile} data-testid="plugin-file" />
      </div>

      {localReview && (
        <section className="zantro-plugin-review" aria-label="Review local plugin">
          <h3>Review local plugin</h3>
          <p>
            <strong>{localReview.name}</strong>
          </p>
          <p>{localReview.description}</p>
          <p>{localNote}</p>
          <button
            type="button"
            disabled={busy}
            onClick={() =>
              act(async () => {
                await localReview.install();
                setLocalReview(null);
                return "Local plugin tested, saved to the plugin folder and installed.";
              })
            }
          >
            Test and install local plugin
          </button>
          <button type="button" disabled={busy} onClick={() => setLocalReview(null)}>
            Cancel
          </button>
        </section>
      )}

      {review && (
        <section className="zantro-plugin-review" aria-label="Review installation">
          <h3>Review installation</h3>
          <p>{`${review.plugin.manifest.name} · ${review.plugin.manifest.version}`}</p>
          <p>{review.plugin.wallet ? walletLine : localToolLine}</p>
          <button
            type="button"
            disabled={busy}
            onClick={() =>
              act(async () => {
                await installPlugin(review.bytes);
                setReview(null);
                return "Plugin installed.";
              })
            }
          >
            Install
          </button>
          <button type="button" disabled={busy} onClick={() => setReview(null)}>
            Cancel
          </button>
        </section>
      )}

      {!store.ready ? (
        <p className="zantro-plugin-empty">Loading plugins…</p>
      ) : store.plugins.length === 0 ? (
        <p className="zantro-plugin-empty">No plugins installed.</p>
      ) : (
        <ul className="zantro-plugin-list">
          {store.plugins.map((plugin) => (
            <li key={plugin.manifest.id} className="zantro-plugin-entry">
              <PluginIcon plugin={plugin} />
              <h3>{plugin.manifest.name}</h3>
              <p>{`${plugin.manifest.version} · ${plugin.enabled ? "Enabled" : "Disabled"}`}</p>
              <button type="button" disabled={busy || !plugin.enabled} onClick={() => openPanel(plugin)}>
                Open
              </button>
              <button
                type="button"
                disabled={busy}
                onClick={() =>
                  act(async () => {
                    await setPluginEnabled(plugin.manifest.id, !plugin.enabled);
                    return plugin.enabled ? "Plugin disabled." : "Plugin enabled.";
                  })
                }
              >
                {plugin.enabled ? "Disable" : "Enable"}
              </button>
              <button type="button" disabled={busy} onClick={() => remove(plugin)}>
                Remove
              </button>
              <button type="button" disabled={busy} onClick={() => act(async () => (await openPluginLibrary(), ""))}>
                Website
              </button>
            </li>
          ))}
        </ul>
      )}

      <p className="zantro-plugin-status" role="status">
        {busy ? "Working…" : status}
      </p>
      {(error || store.error) && (
        <p className="zantro-plugin-error" role="alert">
          {error || store.error}
        </p>
      )}
      {store.error && (
        <button
          type="button"
          disabled={busy}
          onClick={() =>
            act(async () => {
              await loadInstalledPlugins();
              return "Plugin storage checked.";
            })
          }
        >
          Retry storage
        </button>
      )}
    </div>
  );
}
