// The scheduler settings as React state, re-read on every sync state change.
import { useEffect, useState } from "react";
import { onSyncStateChanged, readSyncScheduler, type SyncSchedulerSettings } from "./syncScheduler";

export function useSyncScheduler(): SyncSchedulerSettings {
  const [settings, setSettings] = useState(readSyncScheduler);
  useEffect(() => {
    setSettings(readSyncScheduler());
    return onSyncStateChanged(() => setSettings(readSyncScheduler()));
  }, []);
  return settings;
}
