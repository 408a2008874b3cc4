// The chain API settings form in "Wallet Bridge / APIs": EVM, Solana and
// TRON cards beside the dialog's Bitcoin card. It edits a copy read when it
// opens; nothing is stored until "Save API Settings".
import { useEffect, useState } from "react";
import { invoke } from "../invoke";
import { evmNetworks } from "../evmNetworks";
import { walletImportImages } from "../media";
import {
  readBlockchainApiConfig,
  saveBlockchainApiConfig,
  type BlockchainApiConfig,
  type EvmApiProvider,
  type EvmKeyedNetwork,
} from "./blockchainApiConfig";
import { changeEvmProviderRecord, evmNftProvider } from "./evmApiRouting";
import "./walletImport.css";

const evmProviderNames: Record<EvmApiProvider, string> = {
  alchemy: "Alchemy API",
  moralis: "Moralis API",
  custom: "Custom API",
};
const localNote = "API settings are stored locally. Custom providers must support the required NFT indexing methods.";

function errorText(error: unknown, fallback: string): string {
  if (typeof error === "string" && error !== "") return error;
  if (error instanceof Error && error.message !== "") return error.message;
  return fallback;
}

export function BlockchainApiSettings() {
  const [config, setConfig] = useState<BlockchainApiConfig | null>(null);
  const [message, setMessage] = useState("");
  const [error, setError] = useState("");

  useEffect(() => {
    let live = true;
    void readBlockchainApiConfig().then((read) => live && setConfig(read));
    return () => {
      live = false;
    };
  }, []);

  if (!config) return null;
  const edit = (next: BlockchainApiConfig) => {
    setConfig(next);
    setMessage("");
    setError("");
  };
  const dashboard = (provider: string) => {
    invoke("open_api_dashboard", { provider }).catch((reason: unknown) => setError(errorText(reason, "Could not open the page.")));
  };
  const save = async () => {
    try {
      await saveBlockchainApiConfig(config);
      setError("");
      setMessage("API settings saved locally.");
    } catch (reason) {
      setMessage("");
      setError(errorText(reason, "Save failed."));
    }
  };

  const evm = config.ethereum;
  const moralis = evm.provider === "moralis";
  const networkField = (key: EvmKeyedNetwork, name: string) => {
    const provider = evmNftProvider(key, config) === "moralis" ? "Moralis" : "Alchemy";
    const editsMoralis = moralis && key !== "robinhood";
    const value = editsMoralis ? (config.moralisApiKeys[key] ?? "") : config.evmApiKeys[key];
    const placeholder = editsMoralis ? "Use shared Moralis key" : provider === "Alchemy" ? "Use shared Alchemy key" : "Enter Moralis API key";
    return (
      <label key={key}>
        <span>
          {walletImportImages[key] && <img src={walletImportImages[key]} alt="" width={16} height={16} />} {name} {provider} API Key
        </span>
        <input
          type="password"
          value={value}
          placeholder={placeholder}
          onChange={(event) =>
            edit(
              editsMoralis
                ? { ...config, moralisApiKeys: { ...config.moralisApiKeys, [key]: event.target.value } }
                : { ...config, evmApiKeys: { ...config.evmApiKeys, [key]: event.target.value } },
            )
          }
        />
      </label>
    );
  };

  return (
    <div className="chain-api-cards">
      <div className="zantro-chain-api-card chain-api-card">
        <h3>EVM</h3>
        <label>
          API Provider
          <select
            value={evm.provider}
            onChange={(event) => edit(changeEvmProviderRecord(config, { ...evm, provider: event.target.value as EvmApiProvider }))}
          >
            {(Object.keys(evmProviderNames) as EvmApiProvider[]).map((provider) => (
              <option key={provider} value={provider}>
                {evmProviderNames[provider]}
              </option>
            ))}
          </select>
        </label>
        {evm.provider === "custom" && (
          <label>
            Custom API Endpoint
            <input
              type="url"
              value={evm.endpoint}
              placeholder="https://nft-api.example.com/v3/getNFTsForOwner"
              onChange={(event) => edit({ ...config, ethereum: { ...evm, endpoint: event.target.value } })}
            />
          </label>
        )}
        <label>
          {moralis ? "Moralis" : "Ethereum"} / Shared API Key{evm.provider === "custom" ? " (optional)" : ""}
          <input
            type="password"
            value={evm.apiKey}
            placeholder="Enter API key"
            onChange={(event) => edit(changeEvmProviderRecord(config, { ...evm, apiKey: event.target.value }))}
          />
        </label>
        <div className="chain-api-networks" role="region" aria-label="Network-specific API keys">
          {evmNetworks.filter((network) => network.key !== "ethereum").map((network) => networkField(network.key as EvmKeyedNetwork, network.name))}
        </div>
        <button type="button" className="zantro-link-button" onClick={() => dashboard(moralis ? "moralis" : "ethereum")}>
          Get API Key
        </button>
        <p className="zantro-chain-api-note">{localNote}</p>
      </div>
      <div className="zantro-chain-api-card chain-api-card">
        <h3>Solana</h3>
        <label>
          API Provider
          <select
            value={config.solana.provider}
            onChange={(event) =>
              edit({ ...config, solana: { ...config.solana, provider: event.target.value === "custom" ? "custom" : "helius" } })
            }
          >
            <option value="helius">Helius API</option>
            <option value="custom">Custom API</option>
          </select>
        </label>
        {config.solana.provider === "custom" && (
          <label>
            Custom API Endpoint
            <input
              type="url"
              value={config.solana.endpoint}
              placeholder="https://solana-rpc.example.com"
              onChange={(event) => edit({ ...config, solana: { ...config.solana, endpoint: event.target.value } })}
            />
          </label>
        )}
        <label>
          API Key{config.solana.provider === "custom" ? " (optional)" : ""}
          <input
            type="password"
            value={config.solana.apiKey}
            placeholder="Enter API key"
            onChange={(event) => edit({ ...config, solana: { ...config.solana, apiKey: event.target.value } })}
          />
        </label>
        {config.solana.provider !== "custom" && (
          <button type="button" className="zantro-link-button" onClick={() => dashboard("solana")}>
            Get API Key
          </button>
        )}
        <p className="zantro-chain-api-note">{localNote}</p>
      </div>
      <div className="zantro-chain-api-card chain-api-card">
        <h3>TRON</h3>
        <p className="zantro-chain-api-provider">
          <img src={walletImportImages.tronscan} alt="" width={16} height={16} /> TRONSCAN API
        </p>
        <label>
          API Key
          <input
            type="password"
            value={config.tronApiKey}
            placeholder="Enter API key"
            onChange={(event) => edit({ ...config, tronApiKey: event.target.value })}
          />
        </label>
        <button type="button" className="zantro-link-button" onClick={() => dashboard("tron")}>
          Get API Key
        </button>
        <p className="zantro-chain-api-note">
          API settings are stored locally. Used to read TRC-721 holdings. Wallet address import works without an API key.
        </p>
      </div>
      <div className="chain-api-footer">
        {error && <span role="alert" className="chain-api-error">{error}</span>}
        {message && <span className="chain-api-message">{message}</span>}
        <button type="button" className="wallet-import-action" onClick={() => void save()}>
          Save API Settings
        </button>
      </div>
    </div>
  );
}
