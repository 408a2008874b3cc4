// The Market Bridge settings fill the menu bar's "Market Bridge / APIs"
// frame. Other parts of the page open that frame with the page event
// "zantro:open-market-bridge", which the menu bar handles.
import { registerDialogContent } from "../menu/dialogContent";
import { lazyComponent } from "../lazyComponent";
import "./market.css";

export const openMarketBridgeEvent = "zantro:open-market-bridge";

export function openMarketBridge(): void {
  window.dispatchEvent(new Event(openMarketBridgeEvent));
}

/** Puts the settings (loaded when first opened) into the menu bar's Market Bridge slot; returns the undo. */
export function registerMarketBridgeDialog(): () => void {
  return registerDialogContent(
    "market-bridge",
    lazyComponent(() => import("./DidaziZivariSettings").then((m) => m.DidaziZivariSettings)),
  );
}
