// The Market Bridge dialog frame and the host that opens it on the page
// event "zantro:open-market-bridge" (sent by the menu bar's "Market Bridge /
// APIs" and "Market Sync" entries).
import { useEffect, useState } from "react";
import { DidaziZivariSettings, marketBridgeDialogTitle } from "./DidaziZivariSettings";
import "./market.css";

export const openMarketBridgeEvent = "zantro:open-market-bridge";

export function openMarketBridge(): void {
  window.dispatchEvent(new Event(openMarketBridgeEvent));
}

export function MarketBridgeDialog({ onClose }: { onClose: () => void }) {
  return (
    <div className="zantro-dialog-backdrop">
      <div className="zantro-dialog zantro-market-bridge-dialog" role="dialog" aria-label={marketBridgeDialogTitle}>
        <header className="zantro-dialog-header">
          <h2>{marketBridgeDialogTitle}</h2>
          <button type="button" aria-label="Close" onClick={onClose}>
            ×
          </button>
        </header>
        <DidaziZivariSettings />
      </div>
    </div>
  );
}

export function MarketBridgeDialogHost() {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    const show = () => setOpen(true);
    window.addEventListener(openMarketBridgeEvent, show);
    return () => window.removeEventListener(openMarketBridgeEvent, show);
  }, []);
  return open ? <MarketBridgeDialog onClose={() => setOpen(false)} /> : null;
}
