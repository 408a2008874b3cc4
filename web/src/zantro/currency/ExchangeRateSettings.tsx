// The "Exchange Rates / APIs" dialog: provider, custom endpoint, automatic
// refresh and a manual refresh. Every change is saved at once.
import { useState } from "react";
import { registerDialogContent } from "../menu/dialogContent";
import {
  formatRateTime,
  rateIntervals,
  readExchangeRateSettings,
  refreshExchangeRates,
  saveExchangeRateSettings,
  useExchangeRateAutoRefresh,
  useExchangeRates,
  type ExchangeRateSettings as Settings,
} from "./ExchangeRateService";

const intervalLabels: Record<number, string> = {
  1: "1 minute",
  5: "5 minutes",
  15: "15 minutes",
  30: "30 minutes",
  60: "1 hour",
  360: "6 hours",
  720: "12 hours",
  1440: "24 hours",
  4320: "3 days",
  10080: "7 days",
};
const expectedJson = '{"bitcoin":{"eur":1,"usd":1},"ethereum":{"eur":1,"usd":1},"solana":{"eur":1,"usd":1}}';

export function ExchangeRateSettings() {
  const [settings, setSettings] = useState<Settings>(readExchangeRateSettings);
  const rates = useExchangeRates();
  const change = (next: Partial<Settings>) => {
    const merged = { ...settings, ...next };
    setSettings(merged);
    saveExchangeRateSettings(merged);
  };
  return (
    <div className="zantro-exchange-settings">
      <p>Exchange rates for configured and active currencies in EUR or USD. NFT valuation and marketplace feeds are separate.</p>
      <label>
        Rate provider
        <select value={settings.provider} onChange={(e) => change({ provider: e.target.value as Settings["provider"] })}>
          <option value="coingecko">CoinGecko (default)</option>
          <option value="custom">Custom HTTPS API</option>
        </select>
      </label>
      {settings.provider === "custom" && (
        <>
          <label>
            Custom API URL
            <input
              type="url"
              autoComplete="off"
              placeholder="https://rates.example.com/latest"
              value={settings.customUrl}
              onChange={(e) => change({ customUrl: e.target.value })}
            />
          </label>
          <p>
            Expected JSON: {expectedJson}. The endpoint receives your IP address; do not put API keys in the URL.
          </p>
        </>
      )}
      <label>
        <input type="checkbox" checked={settings.auto} onChange={(e) => change({ auto: e.target.checked })} />
        Automatic refresh while Zantro is running
      </label>
      <label>
        Refresh interval
        <select
          disabled={!settings.auto}
          value={settings.intervalMinutes}
          onChange={(e) => change({ intervalMinutes: Number(e.target.value) })}
        >
          {rateIntervals.map((minutes) => (
            <option key={minutes} value={minutes}>
              {intervalLabels[minutes]}
            </option>
          ))}
        </select>
      </label>
      <div>
        <button type="button" disabled={rates.loading} onClick={() => void refreshExchangeRates()}>
          {rates.loading ? "Updating..." : "Refresh Now"}
        </button>{" "}
        <span>Last update: {formatRateTime(rates.updatedAt)}</span>
      </div>
      {rates.error !== null && <p role="alert">{rates.error}. Cached rates, if available, remain unchanged.</p>}
      <p>
        CoinGecko is the default. Custom endpoints must support the documented JSON schema and HTTPS. All rates are cached
        locally; automatic sync is optional.
      </p>
    </div>
  );
}

/** Fills the "Exchange Rates / APIs" slot; returns the undo. */
export function registerExchangeRateSettings(): () => void {
  return registerDialogContent("exchange-rates", ExchangeRateSettings);
}

/** Mounted once for the page's life: the automatic refresh. */
export function ExchangeRateAutoRefresh() {
  useExchangeRateAutoRefresh();
  return null;
}
