import { errorText } from "../errorText";

export function StartupFailure({ error, onRetry }: { error: unknown; onRetry(): void }) {
  return (
    <div className="zantro-startup-failure" role="alert">
      <p>
        {"Zantro project could not be opened. "}
        {errorText(error)}
      </p>
      <button type="button" onClick={onRetry}>
        Retry
      </button>
    </div>
  );
}
