// The calculator's coin picker: active, popular and (while searching or with
// a custom provider) configured and rated coins; a search also reads the
// price service's catalogue, loaded once per page.
import { useState } from "react";
import { chainEmblemFor } from "../chainEmblems";
import { pickerCandidates, pickerPage } from "./calculatorModel";
import type { Coin } from "./currencyCalculatorPreferences";
import { coinRecord, exchangeRateState, loadCoinCatalog, readExchangeRateSettings, type CatalogEntry } from "./ExchangeRateService";

export function CoinPicker({ active, onChange }: { active: readonly Coin[]; onChange(coins: Coin[]): void }) {
  const [search, setSearch] = useState("");
  const [shown, setShown] = useState(pickerPage);
  const [catalog, setCatalog] = useState<CatalogEntry[] | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const settings = readExchangeRateSettings();

  const load = () => {
    setLoading(true);
    setError(null);
    loadCoinCatalog().then(
      (entries) => {
        setCatalog(entries);
        setLoading(false);
      },
      (failure: unknown) => {
        setError(failure instanceof Error && failure.message !== "" ? failure.message : "Currency catalog unavailable");
        setLoading(false);
      },
    );
  };
  const extra = [...new Set([...settings.coins, ...Object.keys(exchangeRateState().rates)])].map(coinRecord);
  const candidates = pickerCandidates({ active, extra, catalog, search, custom: settings.provider === "custom" });
  const searching = search.trim() !== "";
  const visible = searching ? candidates.slice(0, shown) : candidates;
  const activeIds = new Set(active.map((coin) => coin.id));

  return (
    <div className="zantro-coin-picker">
      <label>
        Find currencies
        <input
          placeholder="Search all currencies"
          value={search}
          onChange={(e) => {
            const text = e.target.value;
            setSearch(text);
            setShown(pickerPage);
            if (text.trim() !== "" && !catalog && !loading && !error && settings.provider === "coingecko") load();
          }}
        />
      </label>
      {searching && loading && <p>Loading currency catalog…</p>}
      {searching && error !== null && (
        <p role="alert">
          {error}{" "}
          <button type="button" onClick={load}>
            Retry
          </button>
        </p>
      )}
      <ul style={{ maxHeight: 190, overflowY: "auto" }}>
        {visible.map((coin) => (
          <li key={coin.id} title={coin.id}>
            <label>
              <input
                type="checkbox"
                checked={activeIds.has(coin.id)}
                onChange={(e) =>
                  onChange(e.target.checked ? [...active, coin] : active.filter((entry) => entry.id !== coin.id))
                }
              />
              {chainEmblemFor(coin.id) && <img src={chainEmblemFor(coin.id)} alt="" width={13} height={13} />} {coin.symbol}{" "}
              {coin.name}
            </label>
          </li>
        ))}
      </ul>
      {visible.length === 0 && !loading && <p>No matching currencies.</p>}
      {searching && candidates.length > visible.length && (
        <button type="button" onClick={() => setShown((count) => count + pickerPage)}>
          Show more results
        </button>
      )}
    </div>
  );
}
