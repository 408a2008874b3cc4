// The three status marks of item cards: the state badge (canvas cards), the
// state dot (explorer cards) and the badge of the latest recorded action.
import { useSyncExternalStore } from "react";
import {
  assetActionLabels,
  assetStateLabels,
  assetStatusView,
  getAssetStatusRecords,
  latestAssetAction,
  onAssetStatusChange,
  type AssetStatusView,
} from "./assetStatus";
import type { ZantroItem } from "../projectDocument";
import "./records.css";

type StatusItem = Pick<ZantroItem, "id"> & Partial<ZantroItem>;

export function useAssetStatus(item: StatusItem): AssetStatusView {
  useSyncExternalStore(onAssetStatusChange, getAssetStatusRecords);
  return assetStatusView(item);
}

export function AssetStateBadge({ item }: { item: StatusItem }) {
  const { state } = useAssetStatus(item);
  const label = assetStateLabels[state];
  return (
    <span className={`asset-state-badge state-${state}`} title={`Asset verification state: ${label}`}>
      {label}
    </span>
  );
}

export function AssetStateDot({ item }: { item: StatusItem }) {
  const { state } = useAssetStatus(item);
  const label = `Asset state: ${assetStateLabels[state]}`;
  return <span className={`asset-state-dot state-${state}`} role="img" aria-label={label} title={label} />;
}

export function AssetActionBadge({ item }: { item: StatusItem }) {
  const { actions } = useAssetStatus(item);
  const action = latestAssetAction(actions);
  if (!action) return null;
  const when = new Date(action.at).toLocaleString();
  return (
    <span className={`asset-action-badge action-${action.type}`} title={`Recorded action (${String(action.source)}): ${when}`}>
      {assetActionLabels[action.type]}
    </span>
  );
}
