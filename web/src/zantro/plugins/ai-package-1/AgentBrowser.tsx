// The AI Browser panel: the website policy of the assistant's isolated
// browser, and the browser worked by hand (open a website, list tabs, show a
// screenshot, close a tab, stop the browser). Docked it shows a two-row
// summary; floating, the whole form.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { useToolPresentation } from "../../dock/toolPresentation";
import { errorText } from "../../errorText";
import { invoke } from "../../invoke";
import {
  accessSummary,
  defaultBrowserPolicy,
  makerWebsite,
  maxBrowserSites,
  siteToAdd,
  type BrowserPolicy,
  type BrowserSite,
} from "./browserPolicy";
import "./AiPackagePanel.css";

export interface BrowserTab {
  pageId: string;
  title: string;
  url: string;
  readOnly: boolean;
}

const packageCall = <T,>(action: string, input: unknown) => invoke<T>("zantro_ai_package_call", { action, input });

function usePolicy() {
  const [saved, setSaved] = useState<BrowserPolicy>(defaultBrowserPolicy);
  const [draft, setDraftState] = useState<BrowserPolicy>(defaultBrowserPolicy);
  const [loaded, setLoaded] = useState(false);
  const [dirty, setDirty] = useState(false);
  const [loadError, setLoadError] = useState("");
  useEffect(() => {
    let live = true;
    invoke<BrowserPolicy>("zantro_ai_browser_policy").then(
      (policy) => {
        if (!live) return;
        setSaved(policy);
        setDraftState(policy);
        setLoaded(true);
      },
      (error: unknown) => live && setLoadError(errorText(error)),
    );
    return () => {
      live = false;
    };
  }, []);
  const setDraft = (next: BrowserPolicy) => {
    setDraftState(next);
    setDirty(true);
  };
  const applied = (policy: BrowserPolicy) => {
    setSaved(policy);
    setDraftState(policy);
    setDirty(false);
  };
  return { saved, draft, loaded, dirty, loadError, setDraft, applied };
}

function DockedSummary({ policy, loaded }: { policy: BrowserPolicy; loaded: boolean }) {
  return (
    <section className="zantro-ai-package-docked" aria-label="AI Browser summary">
      <div>
        <span>Active websites</span>
        <span>{loaded ? policy.sites.filter((site) => site.permission).length : "Unavailable"}</span>
      </div>
      <div>
        {loaded ? (
          <>
            <span>{policy.freeAccess ? "Free access" : "Website list"}</span>
            <span>{accessSummary(policy)}</span>
          </>
        ) : (
          <span>Loading policy</span>
        )}
      </div>
    </section>
  );
}

function SiteTable({ draft, disabled, change }: { draft: BrowserPolicy; disabled: boolean; change(sites: BrowserSite[]): void }) {
  if (draft.sites.length === 0) return <p>No websites listed.</p>;
  const update = (index: number, patch: Partial<BrowserSite>) =>
    change(draft.sites.map((site, at) => (at === index ? { ...site, ...patch } : site)));
  return (
    <table className="zantro-ai-package-sites">
      <thead>
        <tr>
          <th>Website</th>
          <th>Permission</th>
          <th>Read only</th>
          <th />
        </tr>
      </thead>
      <tbody>
        {draft.sites.map((site, index) => (
          <tr key={site.url}>
            <td>{site.url}</td>
            <td>
              <input
                type="checkbox"
                aria-label={`${site.url} permission`}
                checked={site.permission}
                disabled={disabled || draft.freeAccess}
                onChange={(event) => update(index, { permission: event.target.checked })}
              />
            </td>
            <td>
              <input
                type="checkbox"
                aria-label={`${site.url} read only`}
                checked={site.readOnly}
                disabled={disabled || draft.freeAccess || !site.permission}
                onChange={(event) => update(index, { readOnly: event.target.checked })}
              />
            </td>
            <td>
              <button type="button" aria-label={`Remove ${site.url}`} disabled={disabled} onClick={() => change(draft.sites.filter((_, at) => at !== index))}>
                Remove
              </button>
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function AgentBrowser() {
  const { docked } = useToolPresentation();
  const policy = usePolicy();
  const { draft, loaded, dirty } = policy;
  const [siteText, setSiteText] = useState("");
  const [openText, setOpenText] = useState(makerWebsite);
  const [tabs, setTabs] = useState<BrowserTab[]>([]);
  const [selected, setSelected] = useState("");
  const [status, setStatus] = useState("");
  const [busy, setBusy] = useState(false);
  const [screenshot, setScreenshot] = useState("");
  const busyRef = useRef(false);

  useEffect(() => {
    if (policy.loadError) setStatus(policy.loadError);
  }, [policy.loadError]);

  if (docked) return <DockedSummary policy={policy.saved} loaded={loaded} />;

  const run = async (step: () => Promise<string>) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    setStatus("Working…");
    try {
      setStatus(await step());
    } catch (error) {
      setStatus(errorText(error));
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  const refreshTabs = async () => {
    const result = await packageCall<{ tabs?: BrowserTab[] }>("browser.read", { action: "tabs", pageId: null });
    const list = result?.tabs ?? [];
    setTabs(list);
    return list;
  };

  const addSite = (event: FormEvent) => {
    event.preventDefault();
    try {
      policy.setDraft({ ...draft, sites: [...draft.sites, siteToAdd(siteText, draft.sites)] });
      setSiteText("");
    } catch (error) {
      setStatus(String(error));
    }
  };

  const apply = () =>
    run(async () => {
      const saved = await invoke<BrowserPolicy>("zantro_ai_browser_save_policy", { policy: draft });
      policy.applied(saved);
      setTabs([]);
      setSelected("");
      setScreenshot("");
      return "Website permissions saved. Existing browser sessions were closed.";
    });

  const policyDisabled = busy || !loaded;
  return (
    <div className="zantro-ai-package-panel">
      <h2>AI Browser</h2>
      <fieldset className="zantro-ai-package-access" disabled={policyDisabled}>
        <legend>Website access</legend>
        <div className="zantro-ai-package-flags">
          <label>
            <input type="checkbox" checked={draft.freeAccess} onChange={(event) => policy.setDraft({ ...draft, freeAccess: event.target.checked })} />
            Free access
          </label>
          <label>
            <input
              type="checkbox"
              checked={draft.freeReadOnly}
              disabled={!draft.freeAccess}
              onChange={(event) => policy.setDraft({ ...draft, freeReadOnly: event.target.checked })}
            />
            Read only
          </label>
        </div>
        <p>
          {draft.freeAccess
            ? "All HTTP(S) websites are allowed. The global Read only setting overrides the website list."
            : "Only websites with Permission checked are allowed. No approval is requested for individual visits."}
        </p>
        <form onSubmit={addSite}>
          <label>
            Website
            <input aria-label="Website to add" placeholder={makerWebsite} value={siteText} onChange={(event) => setSiteText(event.target.value)} />
          </label>
          <button type="submit" disabled={siteText.trim() === "" || draft.sites.length >= maxBrowserSites}>
            Add website
          </button>
        </form>
        <SiteTable draft={draft} disabled={policyDisabled} change={(sites) => policy.setDraft({ ...draft, sites })} />
        <button type="button" disabled={!dirty} onClick={() => void apply()}>
          Apply permissions
        </button>
      </fieldset>
      <p>
        Website entries cover the displayed origin, including its scheme and port. Subdomains are separate entries. Read only disables site
        scripts, form actions and non-read network requests; dynamic pages may be incomplete.
      </p>
      <label>
        Open website
        <input type="url" value={openText} onChange={(event) => setOpenText(event.target.value)} />
      </label>
      <div className="zantro-ai-package-actions">
        <button
          type="button"
          disabled={busy || !loaded || dirty}
          onClick={() =>
            void run(async () => {
              const result = await packageCall<{ pageId?: string; navigationCompleted?: boolean; message?: string }>("browser.interact", {
                action: "open",
                value: openText,
              });
              if (typeof result?.pageId === "string") setSelected(result.pageId);
              await refreshTabs();
              if (result?.navigationCompleted === false) return result.message || "Navigation did not complete.";
              return "Website opened.";
            })
          }
        >
          Open browser
        </button>
        <button type="button" disabled={busy || dirty} onClick={() => void run(async () => `${(await refreshTabs()).length} open tabs.`)}>
          Refresh tabs
        </button>
        <button
          type="button"
          disabled={busy || selected === "" || dirty}
          onClick={() =>
            void run(async () => {
              const result = await packageCall<{ dataUrl?: string }>("browser.screenshot", { pageId: selected });
              setScreenshot(result?.dataUrl ?? "");
              return "Browser screenshot updated.";
            })
          }
        >
          Show screenshot
        </button>
        <button
          type="button"
          disabled={busy || selected === ""}
          onClick={() =>
            void run(async () => {
              await packageCall("browser.interact", { action: "close", pageId: selected });
              setSelected("");
              setScreenshot("");
              await refreshTabs();
              return "Tab closed.";
            })
          }
        >
          Close tab
        </button>
        <button
          type="button"
          disabled={busy}
          onClick={() =>
            void run(async () => {
              await invoke("zantro_ai_package_stop");
              setSelected("");
              setTabs([]);
              setScreenshot("");
              return "Browser stopped.";
            })
          }
        >
          Stop browser
        </button>
      </div>
      {tabs.length > 0 && (
        <label>
          Open tabs
          <select
            value={selected}
            onChange={(event) => {
              setSelected(event.target.value);
              setScreenshot("");
            }}
          >
            <option value="">Select a tab</option>
            {tabs.map((tab) => (
              <option key={tab.pageId} value={tab.pageId}>
                {(tab.title || tab.url) + (tab.readOnly ? " · Read only" : "")}
              </option>
            ))}
          </select>
        </label>
      )}
      {screenshot && <img className="zantro-ai-package-screenshot" src={screenshot} alt="AI Browser screenshot" />}
      <p>
        AI Settings → Permissions controls Read AI Browser and Control AI Browser separately. These grants and the saved website permissions both
        apply.
      </p>
      <p role="status">{status}</p>
    </div>
  );
}
