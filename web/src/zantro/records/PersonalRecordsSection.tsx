// The info panel's "Personal Records": planned price, its currency and the
// creator royalty of one asset, then the asset's category checkboxes.
import { useEffect, useState } from "react";
import {
  getPersonalRecord,
  openPersonalRecords,
  personalCurrencies,
  savePersonalRecord,
  type PersonalRecord,
} from "./assetPersonalRecords";
import { getAssetCategoriesOf, getAssetCategoryNames, loadAssetCategories, setAssetCategoryAssigned } from "./assetCategories";
import { useAssetCategories } from "./AssetCategoryMenu";

export function PersonalRecordsSection({ assetId }: { assetId: string }) {
  const [record, setRecord] = useState<PersonalRecord>(() => getPersonalRecord(assetId));
  const [loaded, setLoaded] = useState(false);
  const [saving, setSaving] = useState(false);
  const [status, setStatus] = useState("");

  useEffect(() => {
    let shown = true;
    setLoaded(false);
    setStatus("");
    setRecord(getPersonalRecord(assetId));
    openPersonalRecords().then(
      () => {
        if (!shown) return;
        setRecord(getPersonalRecord(assetId));
        setLoaded(true);
      },
      (error) => shown && setStatus(String(error)),
    );
    return () => {
      shown = false;
    };
  }, [assetId]);

  const disabled = !loaded || saving;
  const change = (patch: Partial<PersonalRecord>) => setRecord((current) => ({ ...current, ...patch }));
  const save = () => {
    setSaving(true);
    savePersonalRecord(assetId, record).then(
      (saved) => {
        setRecord(saved);
        setStatus("Personal records saved locally.");
        setSaving(false);
      },
      (error) => {
        setStatus(String(error));
        setSaving(false);
      },
    );
  };

  return (
    <div className="zantro-personal-records">
      <label>
        Planned Price
        <input
          type="text"
          inputMode="decimal"
          placeholder="e.g. 1.25"
          maxLength={48}
          value={record.plannedPrice}
          disabled={disabled}
          onChange={(e) => change({ plannedPrice: e.target.value })}
        />
      </label>
      <label>
        Currency
        <select value={record.currency} disabled={disabled} onChange={(e) => change({ currency: e.target.value })}>
          {personalCurrencies.map((currency) => (
            <option key={currency} value={currency}>
              {currency}
            </option>
          ))}
        </select>
      </label>
      <label>
        Creator Resale Royalty (%)
        <input
          type="text"
          inputMode="decimal"
          placeholder="e.g. 5"
          maxLength={16}
          value={record.royaltyPercent}
          disabled={disabled}
          onChange={(e) => change({ royaltyPercent: e.target.value })}
        />
      </label>
      <button type="button" disabled={disabled} onClick={save}>
        {saving ? "Saving…" : "Save Personal Records"}
      </button>
      {status !== "" && (
        <div role="status" className="zantro-info-status">
          {status}
        </div>
      )}
      <CategoryBoxes assetId={assetId} />
    </div>
  );
}

function CategoryBoxes({ assetId }: { assetId: string }) {
  useAssetCategories();
  const [status, setStatus] = useState("");
  useEffect(() => {
    let shown = true;
    loadAssetCategories().catch((error) => shown && setStatus(String(error)));
    return () => {
      shown = false;
    };
  }, []);
  const assigned = new Set(getAssetCategoriesOf(assetId));
  return (
    <div className="zantro-info-categories">
      <h4>Asset Categories</h4>
      {getAssetCategoryNames().map((name) => (
        <label key={name}>
          <input
            type="checkbox"
            checked={assigned.has(name)}
            onChange={(e) => {
              setStatus("");
              setAssetCategoryAssigned(assetId, name, e.target.checked).catch((error) => setStatus(String(error)));
            }}
          />
          {name}
        </label>
      ))}
      {status !== "" && (
        <div role="status" className="zantro-info-status">
          {status}
        </div>
      )}
    </div>
  );
}
