// What the wallet import dialog shows once a wallet has answered: the EVM
// wallet with its NFT inventory, a Solana or Stacks address, or an Xverse
// record with its name and colour.
import type { EvmNetwork } from "../evmNetworks";
import type { EvmInventoryItem } from "./ethereumInventory";
import type { AssetInventoryItem } from "./walletImportMerge";
import { xverseColors, type XverseRecord } from "./xverseImport";

interface EvmPreviewProps {
  network: EvmNetwork;
  address: string;
  items: EvmInventoryItem[] | null;
  selected: ReadonlySet<string>;
  busy: boolean;
  balance: string;
  onToggle(id: string): void;
  onLoad(): void;
  onBalance(): void;
  onImport(sourceOnly: boolean): void;
}

export function EvmPreview(props: EvmPreviewProps) {
  const { network, address, items, selected, busy, balance } = props;
  return (
    <section className="wallet-import-preview" aria-label={`${network.name} Wallet Preview`}>
      <h3>{network.name} Wallet Preview</h3>
      <p>
        {network.name} Mainnet · Chain ID {network.id}
      </p>
      <p className="wallet-import-address">{address}</p>
      <p>
        {network.inventory
          ? "Wallet connected. Load NFTs using your configured API."
          : "Wallet connected. You can load its ETH balance and import the address."}
      </p>
      <div className="wallet-import-actions">
        {network.inventory && (
          <button type="button" className="wallet-import-action" disabled={busy} onClick={props.onLoad}>
            {busy ? "Loading NFTs..." : "Load NFTs"}
          </button>
        )}
        {network.key === "robinhood" && (
          <button type="button" className="wallet-import-action" disabled={busy} onClick={props.onBalance}>
            {busy ? "Loading Balance..." : "Load Balance"}
          </button>
        )}
        <button type="button" className="wallet-import-action" disabled={busy} onClick={() => props.onImport(true)}>
          {busy ? "Importing..." : "Import Wallet"}
        </button>
      </div>
      {balance && <p className="wallet-import-balance">{balance}</p>}
      {items && (
        <>
          <h4>
            {network.name} NFT Inventory ({items.length})
          </h4>
          {items.length === 0 ? (
            <p>No supported NFTs were found.</p>
          ) : (
            <p>{selected.size} selected</p>
          )}
          <ul className="wallet-import-items">
            {items.map((item) => (
              <li key={item.id}>
                <label>
                  <input
                    type="checkbox"
                    aria-label={`Select ${item.name}`}
                    checked={selected.has(item.id)}
                    onChange={() => props.onToggle(item.id)}
                  />
                  {item.imageUrl && <img src={item.imageUrl} alt="" width={64} height={64} loading="lazy" />}
                  <span className="wallet-import-item-name">{item.name}</span>
                  <span>
                    {item.collection ?? "Unknown collection"} · {item.tokenType}
                  </span>
                  <span className="wallet-import-address">
                    {item.contractAddress} · Token #{item.tokenId}
                  </span>
                </label>
              </li>
            ))}
          </ul>
          {items.length > 0 && (
            <button type="button" className="wallet-import-action" disabled={busy} onClick={() => props.onImport(false)}>
              {busy ? "Importing..." : `Import ${selected.size} Selected NFTs to Zantro`}
            </button>
          )}
        </>
      )}
    </section>
  );
}

interface AddressPreviewProps {
  kind: "solana" | "stacks";
  address: string;
  items: AssetInventoryItem[] | null;
  selected: ReadonlySet<string>;
  busy: boolean;
  onToggle(id: string): void;
  onLoad(): void;
  onImport(sourceOnly: boolean): void;
}

export function AddressPreview(props: AddressPreviewProps) {
  const { kind, address, items, selected, busy } = props;
  const name = kind === "solana" ? "Solana" : "Stacks";
  return (
    <section className="wallet-import-preview" aria-label={`${name} Wallet Preview`}>
      <h3>{name} Wallet Preview</h3>
      <p>{name} Mainnet</p>
      <p className="wallet-import-address">{address}</p>
      <p>Wallet connected. Load NFTs using {kind === "stacks" ? "Hiro" : "your configured Solana API"}.</p>
      <div className="wallet-import-actions">
        <button type="button" className="wallet-import-action" disabled={busy} onClick={() => props.onImport(true)}>
          {busy ? "Importing..." : "Import Wallet"}
        </button>
        <button type="button" className="wallet-import-action" disabled={busy} onClick={props.onLoad}>
          {busy ? "Loading NFTs..." : "Load NFTs"}
        </button>
      </div>
      {items && (
        <>
          <h4>
            {name} NFT Inventory ({items.length})
          </h4>
          <p>{selected.size} NFTs selected for import.</p>
          {items.length === 0 && <p>No supported NFTs were found.</p>}
          <ul className="wallet-import-items">
            {items.map((item) => (
              <li key={item.id}>
                <label>
                  <input
                    type="checkbox"
                    aria-label={`Select ${item.name}`}
                    checked={selected.has(item.id)}
                    onChange={() => props.onToggle(item.id)}
                  />
                  {item.imageUrl && <img src={item.imageUrl} alt="" width={64} height={64} loading="lazy" />}
                  <span className="wallet-import-item-name">{item.name}</span>
                  <span>
                    {item.interface}
                    {item.compressed ? " - Compressed NFT" : ""}
                  </span>
                  <span className="wallet-import-address">{item.assetId}</span>
                </label>
              </li>
            ))}
          </ul>
          {items.length > 0 && (
            <>
              <p>{selected.size} selected</p>
              <button type="button" className="wallet-import-action" disabled={busy} onClick={() => props.onImport(false)}>
                {busy ? "Importing..." : `Import ${selected.size} Selected NFTs to Zantro`}
              </button>
            </>
          )}
        </>
      )}
    </section>
  );
}

interface XversePreviewProps {
  record: XverseRecord;
  name: string;
  color: string;
  onName(value: string): void;
  onColor(value: string): void;
  onImport(): void;
}

export function XversePreview({ record, name, color, onName, onColor, onImport }: XversePreviewProps) {
  return (
    <section className="wallet-import-preview" aria-label="Import Preview">
      <h3>Import Preview</h3>
      <p>
        {record.total} inscriptions · {record.network ?? "Bitcoin"}
      </p>
      <p className="wallet-import-address">{record.walletAddress}</p>
      <label>
        Wallet Name
        <input value={name} maxLength={80} onChange={(event) => onName(event.target.value)} />
      </label>
      <label>
        Wallet Color
        <select value={color} onChange={(event) => onColor(event.target.value)}>
          {xverseColors.map((value) => (
            <option key={value} value={value}>
              {value}
            </option>
          ))}
        </select>
      </label>
      <p>Existing item notes, thumbnails, folders and draft data are preserved. Missing items are not deleted.</p>
      <button type="button" className="wallet-import-action" onClick={onImport}>
        Import {record.total} Inscriptions to Zantro
      </button>
    </section>
  );
}
