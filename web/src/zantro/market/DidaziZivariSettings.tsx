// The Market Bridge dialog's content ("Market Bridge / APIs"): providers per
// chain, the OpenSea key (save, test, remove; never shown again), one
// explicit statistics request, one explicit NFT activity request and the
// sync schedule. One action runs at a time; the menu bar's dialog frame
// mounts this component.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { errorText } from "../errorText";
import { invoke } from "../invoke";
import {
  readDidaziZivariSettings,
  writeDidaziZivariSettings,
  type BitcoinProvider,
  type ChainProvider,
  type MarketBridgeSettings,
} from "./didaziZivariConfig";
import { firstMarketplaceName } from "./marketplaces";
import { localDateTime } from "./marketTime";
import { CollectionStatsView, NftEventsView } from "./MarketReplyViews";
import { MarketSyncControls } from "./MarketSyncControls";
import { saveMarketResult } from "./syncDidaziZivari";
import { assertMarketOnline, updateSyncScheduler } from "./syncScheduler";

export const marketBridgeDialogTitle = "Market Bridge / APIs";
export const backendUnavailableText =
  "OpenSea back end unavailable. Restart Zantro in its desktop shell to use the Market Bridge.";

const chainChoices: [ChainProvider, string][] = [
  ["opensea", "OpenSea"],
  ["none", "Disabled"],
];
const bitcoinChoices: [BitcoinProvider, string][] = [
  ["none", "Not configured"],
  ["xverse", "Xverse API (planned)"],
  ["magisat", `${firstMarketplaceName} API (planned)`],
  ["vorlix", "Vorlix API (planned)"],
];

function Choice<T extends string>(props: {
  label: string;
  value: T;
  choices: [T, string][];
  onChange: (value: T) => void;
}): ReactNode {
  return (
    <label>
      {props.label}
      <select value={props.value} onChange={(event) => props.onChange(event.target.value as T)}>
        {props.choices.map(([value, text]) => (
          <option key={value} value={value}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
}

export function DidaziZivariSettings() {
  const [settings, setSettings] = useState<MarketBridgeSettings>(readDidaziZivariSettings);
  const [savedLocally, setSavedLocally] = useState(false);
  const [keyStored, setKeyStored] = useState(false);
  const [keyInput, setKeyInput] = useState("");
  const [slug, setSlug] = useState("");
  const [chain, setChain] = useState<"ethereum" | "solana">("ethereum");
  const [contract, setContract] = useState("");
  const [tokenId, setTokenId] = useState("");
  const [stats, setStats] = useState<unknown>(null);
  const [events, setEvents] = useState<unknown>(null);
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState("");
  const [error, setError] = useState("");
  const running = useRef(false);

  useEffect(() => {
    invoke<boolean>("opensea_key_status").then(
      (stored) => setKeyStored(stored === true),
      () => setStatus(backendUnavailableText),
    );
  }, []);

  // One action at a time: the buttons are disabled while it runs, and the
  // ref refuses a second press that lands before React re-renders.
  const run = async (action: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setStatus("");
    setError("");
    try {
      await action();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const changeProvider = (patch: Partial<MarketBridgeSettings>) => {
    setSettings((current) => ({ ...current, ...patch }));
    setSavedLocally(false);
  };

  // After a fetch whose reply arrived: the form's settings and the scheduler
  // both record the moment.
  const recordFetch = (now: number) => {
    const next = { ...settings, lastSyncAt: now };
    writeDidaziZivariSettings(next);
    setSettings(next);
    updateSyncScheduler({ lastSuccessAt: now, lastAttemptAt: now, lastError: null });
  };

  const saveKey = () =>
    run(async () => {
      await invoke("opensea_save_key", { key: keyInput });
      setKeyInput("");
      setKeyStored(true);
      setStatus("API key saved in encrypted app storage for this user account.");
    });

  const testConnection = () =>
    run(async () => {
      assertMarketOnline();
      setStatus(String(await invoke("opensea_test")));
    });

  const removeKey = () =>
    run(async () => {
      await invoke("opensea_delete_key");
      setKeyStored(false);
      setStatus("Stored key deleted.");
    });

  const fetchStats = () =>
    run(async () => {
      assertMarketOnline();
      const wanted = slug.trim();
      const reply = await invoke("opensea_collection_stats", { slug: wanted });
      setStats(reply);
      const now = Date.now();
      await saveMarketResult(`collection:${wanted}`, reply, now);
      recordFetch(now);
      setStatus("Collection statistics updated and cached locally.");
    });

  const fetchEvents = () =>
    run(async () => {
      assertMarketOnline();
      const wantedContract = contract.trim();
      const wantedToken = tokenId.trim();
      const reply = await invoke("opensea_nft_events", { chain, contract: wantedContract, tokenId: wantedToken });
      setEvents(reply);
      const now = Date.now();
      await saveMarketResult(`nft:${chain}:${wantedContract}:${wantedToken}`, reply, now);
      recordFetch(now);
      setStatus("NFT events updated and cached locally.");
    });

  return (
    <div className="zantro-market-bridge">
      <p>
        Configure providers and refresh frequency. OpenSea requests are manual in this version; no background polling or
        automatic badge changes.
      </p>
      <Choice
        label="Ethereum market provider"
        value={settings.ethereum}
        choices={chainChoices}
        onChange={(ethereum) => changeProvider({ ethereum })}
      />
      <Choice
        label="Solana market provider"
        value={settings.solana}
        choices={chainChoices}
        onChange={(solana) => changeProvider({ solana })}
      />
      <Choice
        label="Bitcoin Ordinals provider"
        value={settings.bitcoin}
        choices={bitcoinChoices}
        onChange={(bitcoin) => changeProvider({ bitcoin })}
      />

      <section aria-label="OpenSea API">
        <h3>
          <img
            src="/didazizivari-opensea.png"
            width={32}
            height={32}
            alt=""
            onError={(event) => {
              event.currentTarget.hidden = true;
            }}
          />
          OpenSea API
        </h3>
        <label>
          API key (stored encrypted for this user account)
          <input
            type="password"
            autoComplete="off"
            spellCheck={false}
            value={keyInput}
            placeholder={keyStored ? "Key configured — enter a new value to replace" : "Paste OpenSea API key"}
            onChange={(event) => setKeyInput(event.target.value)}
          />
        </label>
        <button type="button" disabled={busy || keyInput.trim() === ""} onClick={() => void saveKey()}>
          Save API Key
        </button>
        <button type="button" disabled={busy || !keyStored} onClick={() => void testConnection()}>
          Test Connection
        </button>
        <button type="button" disabled={busy || !keyStored} onClick={() => void removeKey()}>
          Remove Key
        </button>
        <p className="zantro-market-key-state">{keyStored ? "Key configured" : "Key not configured"}</p>
      </section>

      <section aria-label="Collection Market Data">
        <h3>Collection Market Data</h3>
        <p>Enter a collection's OpenSea slug for a single explicit request. This is not a full-market scan.</p>
        <label>
          OpenSea collection slug
          <input value={slug} placeholder="example: doodles-official" onChange={(event) => setSlug(event.target.value)} />
        </label>
        <button type="button" disabled={busy || !keyStored || slug.trim() === ""} onClick={() => void fetchStats()}>
          Fetch Collection Stats
        </button>
        <CollectionStatsView reply={stats} />
      </section>

      <section aria-label="NFT Activity Lookup">
        <h3>NFT Activity Lookup</h3>
        <p>
          Look up one known NFT by contract and token identifier. Events are displayed as reported, not automatically
          classified as a sale of your asset.
        </p>
        <Choice
          label="Blockchain"
          value={chain}
          choices={[
            ["ethereum", "Ethereum"],
            ["solana", "Solana"],
          ]}
          onChange={setChain}
        />
        <label>
          Contract address
          <input
            value={contract}
            placeholder="NFT contract / mint address"
            onChange={(event) => setContract(event.target.value)}
          />
        </label>
        <label>
          Token ID
          <input value={tokenId} placeholder="Token identifier" onChange={(event) => setTokenId(event.target.value)} />
        </label>
        <button
          type="button"
          disabled={busy || !keyStored || contract.trim() === "" || tokenId.trim() === ""}
          onClick={() => void fetchEvents()}
        >
          Fetch NFT Events (max 20)
        </button>
        <NftEventsView reply={events} />
      </section>

      <MarketSyncControls />

      <footer className="zantro-market-bridge-footer">
        <p>
          Last successful market request: {settings.lastSyncAt === null ? "Never" : localDateTime(settings.lastSyncAt)}
        </p>
        <p>Next automatic sync: See Market Sync Scheduler above</p>
        <p>OpenSea API requests: Manual, or scheduled after explicit opt-in.</p>
        {status !== "" && <p role="status">{status}</p>}
        {error !== "" && (
          <p className="zantro-market-error" role="alert">
            {error}
          </p>
        )}
        <button
          type="button"
          onClick={() => {
            writeDidaziZivariSettings(settings);
            setSavedLocally(true);
          }}
        >
          Save Settings
        </button>
        {savedLocally && <span>Saved locally</span>}
      </footer>
    </div>
  );
}
