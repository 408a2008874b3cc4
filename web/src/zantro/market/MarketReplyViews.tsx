// How the Market Bridge dialog shows one collection statistics reply and one
// NFT events reply, as OpenSea reported them.
import { localDateTime } from "./marketTime";

type Json = Record<string, unknown>;

function isObject(value: unknown): value is Json {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

function shown(value: unknown, absent: string): string {
  return value === undefined || value === null ? absent : String(value);
}

export function CollectionStatsView({ reply }: { reply: unknown }) {
  if (!isObject(reply) || !isObject(reply.total)) return null;
  const total = reply.total;
  return (
    <div className="zantro-market-stats" aria-label="Collection statistics">
      <p>
        Floor: {shown(total.floor_price, "Unavailable")} {shown(total.floor_price_symbol, "")}
      </p>
      <p>Sales (total): {shown(total.sales, "Unavailable")}</p>
      <p>
        Volume: {shown(total.volume, "Unavailable")} {shown(total.volume_symbol, "")}
      </p>
    </div>
  );
}

// Shown as "sale · 14/11/2023, 22:13:20 · Tx: 0x1234567890abcd…".
export function eventLine(event: Json): string {
  const type = typeof event.event_type === "string" && event.event_type !== "" ? event.event_type : "Unknown event";
  const seconds = typeof event.event_timestamp === "number" ? event.event_timestamp : null;
  const when = seconds === null ? "Unknown date" : localDateTime(seconds * 1000);
  const transaction =
    typeof event.transaction === "string" && event.transaction !== ""
      ? ` · Tx: ${event.transaction.slice(0, 16)}…`
      : "";
  return `${type} · ${when}${transaction}`;
}

export function NftEventsView({ reply }: { reply: unknown }) {
  if (!isObject(reply) || !Array.isArray(reply.asset_events)) return null;
  const events = reply.asset_events.filter(isObject);
  return (
    <div className="zantro-market-events" aria-label="NFT events" style={{ maxHeight: 230, overflowY: "auto" }}>
      {events.length === 0 ? (
        <p>No events returned.</p>
      ) : (
        events.map((event, index) => <p key={index}>{eventLine(event)}</p>)
      )}
      {reply.next !== undefined && reply.next !== null && reply.next !== "" && (
        <p>Additional events exist; pagination not enabled yet.</p>
      )}
    </div>
  );
}
