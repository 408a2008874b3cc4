// The scheduler settings as React state, re-read on every sync state change.
import { useEffect, useState } from "react";
import { onSyncStateChanged, readSyncScheduler, type SyncSchedulerSettings } from "./syncScheduler";

function sameSettings(a: SyncSchedulerSettings, b: SyncSchedulerSettings): boolean {
  return (Object.keys(a) as (keyof SyncSchedulerSettings)[]).every((key) => a[key] === b[key]);
}

export function useSyncScheduler(): SyncSchedulerSettings {
  const [settings, setSettings] = useState(readSyncScheduler);
  useEffect(() => {
    // A sync run announces every stored result, a thousand times in a long
    // run, while the settings change only at its start and end: keeping the
    // state object when nothing in it changed lets React skip the views'
    // renders (and their date formatting) for all the others.
    const reread = () => {
      const next = readSyncScheduler();
      setSettings((current) => (sameSettings(current, next) ? current : next));
    };
    reread();
    return onSyncStateChanged(reread);
  }, []);
  return settings;
}
