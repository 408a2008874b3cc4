// The receive view of the AI Wallet panel: one of the wallet's own addresses
// as text and as a QR code.
import QRCode from "qrcode";
import { useEffect, useState } from "react";
import { checkReceiveAddress, type AgentWallet } from "./walletPresentation";

const copyFailed = "Could not copy. Select and copy the address manually.";

/** The QR code of a checked receive address, as a PNG data URL. */
export async function receiveQrCode(wallet: AgentWallet, address: string): Promise<string> {
  const checked = checkReceiveAddress(wallet, address);
  return QRCode.toDataURL(checked, {
    type: "image/png",
    width: 256,
    margin: 4,
    errorCorrectionLevel: "M",
    color: { dark: "#000000", light: "#ffffff" },
  });
}

export function WalletReceive({ wallet, onClose }: { wallet: AgentWallet; onClose(): void }) {
  const [address, setAddress] = useState(wallet.paymentAddress ?? "");
  const [image, setImage] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  const [copied, setCopied] = useState(false);
  const [alert, setAlert] = useState("");

  useEffect(() => {
    setAddress(wallet.paymentAddress ?? "");
  }, [wallet.id, wallet.paymentAddress]);

  useEffect(() => {
    let current = true;
    setImage(null);
    setFailed(false);
    receiveQrCode(wallet, address).then(
      (url) => current && setImage(url),
      () => current && setFailed(true),
    );
    return () => {
      current = false;
    };
  }, [wallet, address]);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(address);
      setCopied(true);
      setAlert("");
    } catch {
      setAlert(copyFailed);
    }
  };

  const footnote =
    wallet.provider === "xverse"
      ? "Bitcoin Mainnet"
      : wallet.provider === "phantom"
        ? "Solana Mainnet"
        : "Use the matching EVM network when sending. This QR contains the address only.";

  return (
    <section className="zantro-wallet-receive" aria-label="Receive funds">
      <div className="zantro-wallet-receive-heading">
        <h3>Receive</h3>
        <button type="button" aria-label="Close receive" onClick={onClose}>
          ×
        </button>
      </div>
      {wallet.provider === "xverse" ? (
        <label className="zantro-wallet-field">
          Receive address
          <select
            value={address}
            onChange={(event) => {
              setAddress(event.target.value);
              setCopied(false);
            }}
          >
            <option value={wallet.paymentAddress ?? ""}>Bitcoin payment address</option>
            {wallet.ordinalsAddress ? <option value={wallet.ordinalsAddress}>Ordinals address</option> : null}
          </select>
        </label>
      ) : null}
      {failed ? (
        <p className="zantro-wallet-error">QR code could not be generated for this address.</p>
      ) : image ? (
        <img className="zantro-wallet-qr" src={image} width={256} height={256} alt="Wallet receive address QR code" />
      ) : null}
      <p className="zantro-wallet-address-text">{address}</p>
      <button type="button" onClick={copy}>
        {copied ? "Copied" : "Copy address"}
      </button>
      {alert ? <p role="alert">{alert}</p> : null}
      <p className="zantro-wallet-footnote">{footnote}</p>
    </section>
  );
}
