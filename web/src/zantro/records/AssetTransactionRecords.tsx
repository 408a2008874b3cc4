// The transactions linked to one item, with a form to add one or edit one.
// Transactions are never deleted; saving under a new ID adds a transaction.
import { useEffect, useState, type FormEvent } from "react";
import {
  assetTransactionsChangedEvent,
  formatTransactionAmount,
  getAssetTransactions,
  isTransactionCurrency,
  loadAssetTransactions,
  parseTransactionAmount,
  saveAssetTransaction,
  transactionCurrencies,
  type TransactionChain,
  type TransactionCurrency,
} from "./assetTransactions";

interface TransactionForm {
  id: string;
  badge: "sold" | "none";
  amount: string;
  currency: TransactionCurrency;
}

const emptyForm: TransactionForm = { id: "", badge: "none", amount: "", currency: "USD" };

function failureText(error: unknown): string {
  return error instanceof Error ? `${error.name}: ${error.message}` : String(error);
}

export function AssetTransactionRecords({ assetId, chain }: { assetId: string; chain: TransactionChain }) {
  const [list, setList] = useState(getAssetTransactions);
  const [form, setForm] = useState<TransactionForm>(emptyForm);
  const [status, setStatus] = useState("");
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let shown = true;
    const refresh = () => setList(getAssetTransactions());
    window.addEventListener(assetTransactionsChangedEvent, refresh);
    loadAssetTransactions().catch((error) => shown && setStatus(failureText(error)));
    return () => {
      shown = false;
      window.removeEventListener(assetTransactionsChangedEvent, refresh);
    };
  }, []);

  const linked = list.filter((record) => record.assetIds.includes(assetId));
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    saveAssetTransaction({ ...form, chain, assetIds: [assetId] }).then(
      () => {
        setForm(emptyForm);
        setStatus("Transaction saved.");
        setBusy(false);
      },
      (error) => {
        setStatus(error instanceof Error ? error.message : String(error));
        setBusy(false);
      },
    );
  };
  const change = (patch: Partial<TransactionForm>) => setForm((current) => ({ ...current, ...patch }));

  return (
    <details className="zantro-counter-section zantro-transaction-records" data-section-title="Transaction Records">
      <summary>Transaction Records ({linked.length})</summary>
      <p className="zantro-info-note">
        Local records. Enter the amount for the entire transaction. Saving the same transaction ID updates it and links it to this asset.
      </p>
      <form className="zantro-counter-form" onSubmit={submit}>
        <label>
          Transaction ID
          <input type="text" required maxLength={160} value={form.id} disabled={busy} onChange={(e) => change({ id: e.target.value })} />
        </label>
        <label>
          Badge
          <select value={form.badge} disabled={busy} onChange={(e) => change({ badge: e.target.value === "sold" ? "sold" : "none" })}>
            <option value="none">No badge</option>
            <option value="sold">SOLD</option>
          </select>
        </label>
        <label>
          Amount
          <input
            type="text"
            required
            inputMode="decimal"
            maxLength={40}
            value={form.amount}
            disabled={busy}
            onChange={(e) => change({ amount: e.target.value })}
          />
        </label>
        <label>
          Transaction Currency
          <select
            value={form.currency}
            disabled={busy}
            onChange={(e) => isTransactionCurrency(e.target.value) && change({ currency: e.target.value })}
          >
            {transactionCurrencies.map((currency) => (
              <option key={currency} value={currency}>
                {currency}
              </option>
            ))}
          </select>
        </label>
        <button type="submit" disabled={busy}>
          Save Transaction
        </button>
        {status !== "" && (
          <div role="status" aria-live="polite" className="zantro-info-status">
            {status}
          </div>
        )}
      </form>
      {linked.length > 0 && (
        <ul className="zantro-counter-records">
          {linked.map((record) => (
            <li key={`${record.chain}:${record.id}`}>
              <span className="zantro-transaction-id" title={record.id}>
                {record.id}
              </span>
              {record.badge === "sold" && <strong>SOLD</strong>}
              <strong>{formatTransactionAmount(parseTransactionAmount(record.amount, record.currency) ?? 0n, record.currency)}</strong>
              <button
                type="button"
                disabled={busy}
                onClick={() => {
                  setForm({ id: record.id, badge: record.badge === "sold" ? "sold" : "none", amount: record.amount, currency: record.currency });
                  setStatus("");
                }}
              >
                Edit
              </button>
            </li>
          ))}
        </ul>
      )}
    </details>
  );
}
