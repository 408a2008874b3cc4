// The dialogs the menu bar opens, each in its frame. Content comes from the
// dialog slots; the About text and the Wallet Bridge introduction are the
// menu bar's own.
import { DialogContent } from "./dialogContent";
import { DialogFrame } from "./DialogFrame";

export type HelpDialog = "guide" | "about";

export interface MenuDialogState {
  pluginManager: { initialError: string } | null;
  exchangeRates: boolean;
  /** The shared Market Bridge / help slot: the market bridge when `help` is null. */
  marketSlot: { help: HelpDialog | null } | null;
  aiSlot: "ai" | "wallet" | null;
  updates: boolean;
  guidePage: string;
  guideReloads: number;
}

export const closedDialogs: MenuDialogState = {
  pluginManager: null,
  exchangeRates: false,
  marketSlot: null,
  aiSlot: null,
  updates: false,
  guidePage: "index.html",
  guideReloads: 0,
};

export const aboutText = "Vorlix Zantro Dravenko organizes NFTs and Ordinals across supported blockchains.";
export const walletBridgeIntro =
  "Configure providers for blockchain metadata and NFT indexing. Wallet connections remain separate.";
export const bitcoinProviderNote =
  "Custom Bitcoin provider configuration will be added separately. Current BTC import remains unchanged.";

const helpTitles: Record<HelpDialog, string> = { guide: "Zantro Guide", about: "About Zantro" };

function WalletBridgeSettings({ onClose }: { onClose(): void }) {
  return (
    <>
      <p className="zantro-dialog-intro">{walletBridgeIntro}</p>
      <div className="zantro-chain-api-grid">
        <div className="zantro-chain-api-card">
          <h3>Bitcoin</h3>
          <p className="zantro-chain-api-provider">Vorlix API (recommended)</p>
          <p className="zantro-chain-api-note">{bitcoinProviderNote}</p>
        </div>
        <DialogContent slot="chain-apis" title="Chain API settings" onClose={onClose} />
      </div>
    </>
  );
}

interface MenuDialogsProps {
  state: MenuDialogState;
  update(patch: Partial<MenuDialogState>): void;
}

export function MenuDialogs({ state, update }: MenuDialogsProps) {
  const closePlugins = () => update({ pluginManager: null });
  const closeExchange = () => update({ exchangeRates: false });
  const closeMarket = () => update({ marketSlot: null });
  const closeAi = () => update({ aiSlot: null });
  const closeUpdates = () => update({ updates: false });
  const help = state.marketSlot?.help ?? null;
  const marketTitle = help ? helpTitles[help] : "Market Bridge / APIs";
  const aiTitle = state.aiSlot === "ai" ? "AI API (External Model)" : "Wallet Bridge / APIs";
  return (
    <>
      {state.pluginManager && (
        <DialogFrame title="Plugins" size="plain" onClose={closePlugins} closeLabel="Close Plugins">
          <DialogContent
            slot="plugin-manager"
            title="Plugins"
            onClose={closePlugins}
            initialError={state.pluginManager.initialError}
          />
        </DialogFrame>
      )}
      {state.exchangeRates && (
        <DialogFrame title="Exchange Rates / APIs" size="narrow" onClose={closeExchange}>
          <DialogContent slot="exchange-rates" title="Exchange Rates / APIs" onClose={closeExchange} />
        </DialogFrame>
      )}
      {state.marketSlot && (
        <DialogFrame title={marketTitle} size="wide" onClose={closeMarket}>
          {help === "about" && <p className="zantro-dialog-intro">{aboutText}</p>}
          {help === "guide" && (
            <DialogContent
              slot="guide"
              title={marketTitle}
              onClose={closeMarket}
              page={state.guidePage}
              reloadKey={state.guideReloads}
            />
          )}
          {help === null && <DialogContent slot="market-bridge" title={marketTitle} onClose={closeMarket} />}
        </DialogFrame>
      )}
      {state.aiSlot && (
        <DialogFrame title={aiTitle} size="wide" onClose={closeAi}>
          {state.aiSlot === "ai" ? (
            <DialogContent slot="ai-connection" title={aiTitle} onClose={closeAi} />
          ) : (
            <WalletBridgeSettings onClose={closeAi} />
          )}
        </DialogFrame>
      )}
      {state.updates && (
        <DialogFrame title="Zantro Updates" size="updates" onClose={closeUpdates}>
          <DialogContent slot="updates" title="Zantro Updates" onClose={closeUpdates} />
        </DialogFrame>
      )}
    </>
  );
}
