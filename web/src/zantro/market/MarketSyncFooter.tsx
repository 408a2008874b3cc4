// The market sync's status block in the workspace footer.
import "./market.css";
import { localDateTime } from "./marketTime";
import { nextScheduledSync } from "./syncScheduler";
import { useSyncScheduler } from "./useSyncScheduler";

export function MarketSyncFooter() {
  const settings = useSyncScheduler();
  const automatic = settings.autoEnabled && settings.interval !== "manual";
  const state = settings.offline ? "Offline" : automatic ? "Scheduled" : "Manual";
  const next = nextScheduledSync(settings);
  const nextText = settings.offline
    ? "Paused (offline)"
    : !automatic
      ? "On request"
      : next === null
        ? "When due"
        : localDateTime(next);
  return (
    <section className="zantro-market-sync-footer" aria-label="Market sync status">
      <h2>
        Market Sync <span className="zantro-market-sync-state">{state}</span>
      </h2>
      <dl>
        <dt>Last</dt>
        <dd>{settings.lastSuccessAt === null ? "Never" : localDateTime(settings.lastSuccessAt)}</dd>
        <dt>Next</dt>
        <dd>{nextText}</dd>
      </dl>
    </section>
  );
}
