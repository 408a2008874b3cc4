// The currency calculator panel: rate tiles for the chosen coins and, with
// room, amounts, their total, one conversion and the coin picker. Prices
// come from the exchange-rate service; this panel only reads them.
import { useEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { chainEmblemFor } from "../chainEmblems";
import { CoinPicker } from "./CoinPicker";
import { formatFiat, priceOf, readAmount, tileLayout } from "./calculatorModel";
import { readCalculatorPreferences, writeCalculatorPreferences, type CalculatorPreferences, type Coin } from "./currencyCalculatorPreferences";
import { defaultActiveCoins, formatRateTime, refreshExchangeRates, useExchangeRates } from "./ExchangeRateService";
import "./currency.css";

function Emblem({ coin }: { coin: Coin }) {
  const src = chainEmblemFor(coin.id);
  return src ? <img src={src} alt={coin.symbol} width={13} height={13} /> : null;
}

function useSize(ref: React.RefObject<HTMLElement | null>) {
  const [size, setSize] = useState({ width: 0, height: 0 });
  useEffect(() => {
    const element = ref.current;
    if (!element || typeof ResizeObserver === "undefined") return;
    // Applied before the engine paints the frame that resized the panel, so a
    // window resize lays the tiles out in that frame rather than in the next.
    const observer = new ResizeObserver(([entry]) => {
      const { width, height } = entry.contentRect;
      flushSync(() => setSize((before) => (before.width === width && before.height === height ? before : { width, height })));
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
  return size;
}

export function CurrencyCalculator({ docked }: { docked: boolean }) {
  const [preferences, setPreferences] = useState<CalculatorPreferences>(() => readCalculatorPreferences(defaultActiveCoins));
  const [amounts, setAmounts] = useState<Record<string, string>>({});
  const [pickerOpen, setPickerOpen] = useState(false);
  const [single, setSingle] = useState({ coin: "bitcoin", amount: "1" });
  const rates = useExchangeRates();
  const box = useRef<HTMLDivElement>(null);
  const size = useSize(box);
  const { activeCoins, fiat } = preferences;
  const layout = tileLayout(size.width || 320, size.height, activeCoins.length, docked);

  const update = (next: CalculatorPreferences) => {
    setPreferences(next);
    writeCalculatorPreferences(next);
  };
  const valueOf = (coin: Coin, text: string) => {
    const amount = readAmount(text);
    const price = priceOf(rates.rates, coin.id, fiat);
    return amount === null || price === null ? null : amount * price;
  };
  const values = activeCoins.map((coin) => valueOf(coin, amounts[coin.id] ?? ""));
  const total = values.length > 0 && values.every((value) => value !== null) ? values.reduce((a, b) => a! + b!, 0) : null;
  const singleCoin = activeCoins.find((coin) => coin.id === single.coin) ?? activeCoins[0];

  return (
    <div ref={box} className={`zantro-currency${layout.compact ? " is-compact" : ""}`}>
      {activeCoins.length === 0 ? (
        <p>No active currencies</p>
      ) : (
        <div
          className="zantro-currency-tiles"
          tabIndex={layout.compact ? 0 : undefined}
          style={{ display: "grid", gridTemplateColumns: `repeat(${layout.columns}, minmax(104px, 1fr))`, gap: 4 }}
        >
          {activeCoins.map((coin) => {
            const price = formatFiat(priceOf(rates.rates, coin.id, fiat), fiat);
            return (
              <div
                key={coin.id}
                className="zantro-currency-tile"
                data-single-line={layout.singleLine ? "true" : undefined}
                style={{ height: layout.tileHeight }}
                title={[coin.name, price, formatRateTime(rates.updatedAt)].join(" · ")}
              >
                <span>
                  <Emblem coin={coin} />
                  {!layout.singleLine || !chainEmblemFor(coin.id) ? ` ${coin.symbol}` : null}
                </span>{" "}
                <b>{price}</b>
              </div>
            );
          })}
        </div>
      )}
      {!layout.compact && (
        <div className="zantro-currency-conversion">
          <label>
            Quote currency
            <select value={fiat} onChange={(e) => update({ ...preferences, fiat: e.target.value === "usd" ? "usd" : "eur" })}>
              <option value="eur">EUR</option>
              <option value="usd">USD</option>
            </select>
          </label>
          <button type="button" onClick={() => setPickerOpen((open) => !open)}>
            Manage currencies ({activeCoins.length} active)
          </button>
          {pickerOpen && <CoinPicker active={activeCoins} onChange={(coins) => update({ ...preferences, activeCoins: coins })} />}
          {activeCoins.map((coin, index) => (
            <div key={coin.id} className="zantro-currency-row">
              <span>
                <Emblem coin={coin} /> {coin.symbol}
              </span>
              <input
                aria-label={`${coin.symbol} amount`}
                inputMode="decimal"
                placeholder="0"
                value={amounts[coin.id] ?? ""}
                onChange={(e) => setAmounts((before) => ({ ...before, [coin.id]: e.target.value }))}
              />
              <span>Value</span> <b>{formatFiat(values[index], fiat)}</b>
            </div>
          ))}
          <p>
            Total <b>{formatFiat(total, fiat)}</b>
          </p>
          <fieldset>
            <legend>Single conversion</legend>
            <select
              aria-label="Single conversion currency"
              disabled={activeCoins.length === 0}
              value={singleCoin?.id ?? ""}
              onChange={(e) => setSingle((before) => ({ ...before, coin: e.target.value }))}
            >
              {activeCoins.length === 0 ? (
                <option value="">No active currencies</option>
              ) : (
                activeCoins.map((coin) => (
                  <option key={coin.id} value={coin.id}>
                    {coin.symbol}
                  </option>
                ))
              )}
            </select>
            <input
              aria-label="Conversion amount"
              inputMode="decimal"
              value={single.amount}
              onChange={(e) => setSingle((before) => ({ ...before, amount: e.target.value }))}
            />
            <b data-testid="single-conversion">{formatFiat(singleCoin ? valueOf(singleCoin, single.amount) : null, fiat)}</b>
          </fieldset>
          <div>
            <button type="button" disabled={rates.loading} onClick={() => void refreshExchangeRates()}>
              {rates.loading ? "Updating..." : "Refresh Rates"}
            </button>{" "}
            <span>Updated: {formatRateTime(rates.updatedAt)}</span>
          </div>
          {rates.error !== null && <p role="alert">{rates.error}</p>}
          <p>Use Refresh Rates to fetch quotes for new selections. Missing rates are shown as —.</p>
        </div>
      )}
    </div>
  );
}
