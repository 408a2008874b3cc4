// The wallet import dialog of the workspace root, opened by File > Import
// from Wallet... and by `zantro:open-wallet-import`. The dialog itself fills
// the "wallet-import" slot with its own frame; until then a plain frame
// says it is not available.
import { useEffect, useState } from "react";
import { DialogContent, registeredDialogContent } from "./dialogContent";
import { DialogFrame } from "./DialogFrame";
import { openWalletImportEvent } from "./workspaceEvents";

export const walletImportTitle = "Import from Wallet";

export function WalletImportHost() {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    const onOpen = () => setOpen(true);
    window.addEventListener(openWalletImportEvent, onOpen);
    return () => window.removeEventListener(openWalletImportEvent, onOpen);
  }, []);
  if (!open) return null;
  const close = () => setOpen(false);
  const Dialog = registeredDialogContent("wallet-import");
  if (Dialog) return <Dialog onClose={close} />;
  return (
    <DialogFrame title={walletImportTitle} size="wide" onClose={close}>
      <DialogContent slot="wallet-import" title={walletImportTitle} onClose={close} />
    </DialogFrame>
  );
}
