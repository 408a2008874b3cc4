// Loads something that holds object addresses (a resolved spec, a case
// surface) for as long as a component shows it. A new key loads again and
// releases the old value; a load that finishes after its key changed or the
// component went away is released at once, so no address outlives its view.
// Without a loader (nothing to show) the resource is "none".
import { useEffect, useState } from "react";
import { errorText } from "../errorText";

export type RuntimeResource<T> =
  { status: "none" } | { status: "loading" } | { status: "ready"; value: T } | { status: "failed"; error: string };

export function useRuntimeResource<T extends { release(): void }>(
  key: string,
  load: (() => Promise<T>) | null,
): RuntimeResource<T> {
  const [state, setState] = useState<{ key: string; resource: RuntimeResource<T> }>({
    key,
    resource: { status: "loading" },
  });

  useEffect(() => {
    if (load === null) return;
    let current = true;
    let held: T | null = null;
    setState({ key, resource: { status: "loading" } });
    load().then(
      (value) => {
        if (!current) {
          value.release();
          return;
        }
        held = value;
        setState({ key, resource: { status: "ready", value } });
      },
      (error: unknown) => {
        if (current) setState({ key, resource: { status: "failed", error: errorText(error) } });
      },
    );
    return () => {
      current = false;
      held?.release();
    };
    // The key stands for everything `load` reads.
  }, [key]);

  if (load === null) return { status: "none" };
  // Until the effect of a new key has run, the old key's value is stale.
  return state.key === key ? state.resource : { status: "loading" };
}
