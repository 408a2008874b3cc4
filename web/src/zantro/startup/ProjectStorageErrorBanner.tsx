// Shown while the last save failed: the changes are safe in memory, and the
// user can ask for another write.
import { useSaveStatus } from "../useSaveStatus";
import { flushProjectSaves } from "../zantroState";

export function ProjectStorageErrorBanner() {
  const status = useSaveStatus();
  if (!status) return null;
  return (
    <div className="zantro-project-storage-error" role="alert">
      <span>
        {"Project changes are still in memory. Saving failed. "}
        {status}
      </span>
      <button
        type="button"
        onClick={() => {
          // A second failure renews the status text; nothing else to report.
          flushProjectSaves().catch(() => {});
        }}
      >
        Retry Save
      </button>
    </div>
  );
}
