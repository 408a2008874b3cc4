// The market sync schedule inside the Market Bridge dialog: every change is
// stored at once; "Refresh Now" starts (or joins) a manual run.
import { useEffect, useRef, useState } from "react";
import { errorText } from "../errorText";
import { localDateTime } from "./marketTime";
import { currentMarketData, openMarketDatabase } from "./marketDatabase";
import type { SyncInterval } from "./didaziZivariConfig";
import { marketTargets, requestMarketSync } from "./syncDidaziZivari";
import { nextScheduledSync, onSyncStateChanged, updateSyncScheduler } from "./syncScheduler";
import { useSyncScheduler } from "./useSyncScheduler";

export const intervalChoices: readonly [SyncInterval, string][] = [
  ["manual", "Manual only"],
  ["12", "Every 12 hours"],
  ["24", "Every 24 hours"],
  ["72", "Every 3 days"],
  ["168", "Every 7 days"],
];

function useTargetCount(): number {
  const [count, setCount] = useState(() => marketTargets().size);
  useEffect(() => {
    const reread = () => setCount(marketTargets(currentMarketData()).size);
    openMarketDatabase().then(reread, () => undefined);
    return onSyncStateChanged(reread);
  }, []);
  return count;
}

export function MarketSyncControls() {
  const settings = useSyncScheduler();
  const targets = useTargetCount();
  const [running, setRunning] = useState(false);
  const [status, setStatus] = useState("");
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const refreshNow = async () => {
    setRunning(true);
    setStatus("");
    try {
      const summary = await requestMarketSync(true);
      if (mounted.current) setStatus(summary);
    } catch (error) {
      if (mounted.current) setStatus(errorText(error));
    } finally {
      if (mounted.current) setRunning(false);
    }
  };

  const next = nextScheduledSync(settings);
  return (
    <section className="zantro-market-sync-controls" aria-label="Market Sync Scheduler">
      <h3>Market Sync Scheduler</h3>
      <label>
        <input
          type="checkbox"
          checked={settings.offline}
          onChange={(event) => updateSyncScheduler({ offline: event.target.checked })}
        />
        Offline Mode (Market Bridge only)
      </label>
      <label>
        <input
          type="checkbox"
          checked={settings.autoEnabled}
          disabled={settings.offline}
          onChange={(event) => updateSyncScheduler({ autoEnabled: event.target.checked })}
        />
        Enable automatic refresh of previously requested OpenSea data
      </label>
      <label>
        Refresh interval
        <select
          value={settings.interval}
          onChange={(event) => updateSyncScheduler({ interval: event.target.value as SyncInterval })}
        >
          {intervalChoices.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </label>
      <p>Saved request targets: {targets}</p>
      <p>Last successful sync: {settings.lastSuccessAt === null ? "Never" : localDateTime(settings.lastSuccessAt)}</p>
      <p>
        Next scheduled sync:{" "}
        {settings.offline ? "Paused – offline" : next === null ? "Not scheduled" : localDateTime(next)}
      </p>
      {settings.lastError !== null && (
        <p className="zantro-market-error" role="alert">
          {settings.lastError}
        </p>
      )}
      <button type="button" disabled={running || settings.offline} onClick={() => void refreshNow()}>
        {running ? "Refreshing…" : "Refresh Now"}
      </button>
      {status !== "" && <p role="status">{status}</p>}
      <p>Refresh Now links imported Ethereum and Solana NFTs and updates each collection floor once.</p>
      <p>
        Automatic requests run only while Zantro is open and after explicit opt-in. Offline Mode currently gates Market
        Bridge synchronization, not every other wallet or image request.
      </p>
    </section>
  );
}
