// Mounted once by the workspace root: runs the market sync schedule while
// the page is open.
import { useEffect } from "react";
import { startMarketSyncRuntime } from "./syncDidaziZivari";

export function MarketSyncRuntime() {
  useEffect(() => startMarketSyncRuntime(), []);
  return null;
}
