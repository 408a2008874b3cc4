// The saved floor history of an item's collection: one chart per provider
// and currency, read again on every market sync event.
import { useEffect, useState } from "react";
import { floorChart, floorChartGroups, providerName } from "./floorHistoryChart";
import { marketFloorHistory, type FloorHistoryEntry } from "./marketDatabase";
import { syncStateChangedEvent } from "./syncScheduler";

function FloorHistoryChart({ entries, currency, provider }: { entries: FloorHistoryEntry[]; currency: string; provider: string }) {
  const chart = floorChart(entries, currency);
  if (!chart) return null;
  const day = (time: number) => new Date(time).toLocaleDateString();
  return (
    <figure className="zantro-floor-chart">
      <figcaption>{`Collection floor · ${currency} · ${providerName(provider)}`}</figcaption>
      <svg viewBox="0 0 600 130" width="100%" color="#62acff" role="img" aria-label={`Collection floor · ${currency}`}>
        <path d={chart.path} fill="none" stroke="currentColor" strokeWidth={2} />
        {chart.points.map((point) => (
          <circle key={`${point.observedAt}:${point.x}`} cx={point.x} cy={point.y} r={3} fill="currentColor">
            <title>{`${new Date(point.observedAt).toLocaleString()} · ${point.price} ${currency}`}</title>
          </circle>
        ))}
      </svg>
      <div>
        <span>{day(chart.start)}</span>{" "}
        <span>{`${chart.low === chart.high ? chart.low : `${chart.low}–${chart.high}`} ${currency}`}</span>{" "}
        {chart.end !== chart.start && <span>{day(chart.end)}</span>}
      </div>
    </figure>
  );
}

export function CollectionFloorHistory({ itemId }: { itemId: string }) {
  const [state, setState] = useState<{ entries?: FloorHistoryEntry[]; failed?: boolean }>({});
  useEffect(() => {
    let latest = 0;
    const read = () => {
      const request = ++latest;
      marketFloorHistory(itemId).then(
        (entries) => request === latest && setState({ entries }),
        () => request === latest && setState({ failed: true }),
      );
    };
    read();
    window.addEventListener(syncStateChangedEvent, read);
    return () => {
      latest = -1;
      window.removeEventListener(syncStateChangedEvent, read);
    };
  }, [itemId]);
  if (state.failed) return <p>Saved floor history could not be read.</p>;
  if (!state.entries) return <p>Loading floor history…</p>;
  if (!state.entries.some((entry) => entry.status === "observed")) return <p>No floor prices recorded yet.</p>;
  return (
    <div className="zantro-floor-history">
      {floorChartGroups(state.entries).map((group) =>
        group.currencies.map((currency) => (
          <FloorHistoryChart key={`${group.provider}:${currency}`} entries={group.entries} currency={currency} provider={group.provider} />
        )),
      )}
    </div>
  );
}
