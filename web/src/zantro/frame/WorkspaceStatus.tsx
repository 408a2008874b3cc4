import { MarketSyncFooter } from "../market/MarketSyncFooter";

export function WorkspaceStatus() {
  return (
    <footer className="zantro-workspace-status" aria-label="Zantro status">
      <img className="zantro-workspace-status-logo" src="/zantro-logo.png" alt="Vorlix Zantro" />
      <MarketSyncFooter />
    </footer>
  );
}
