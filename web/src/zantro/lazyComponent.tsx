// A panel or dialog whose code the workspace needs only once it opens is
// loaded then, as a chunk of its own, so the first script the window runs
// stays small. The chunk is fetched on the first render and kept for the
// page's life; until it has run, the place shows the fallback (an empty busy
// box by default, which the content replaces within a frame or two, as the
// chunk comes from the program itself).
import { lazy, Suspense, type ComponentType, type ReactNode } from "react";

export const lazyFallback = <div className="zantro-lazy-loading" aria-busy="true" />;

export function lazyComponent<P extends object>(
  load: () => Promise<ComponentType<P>>,
  fallback: ReactNode = lazyFallback,
): ComponentType<P> {
  const Loaded = lazy(async () => ({ default: await load() })) as unknown as ComponentType<P>;
  function LazyComponent(props: P) {
    return (
      <Suspense fallback={fallback}>
        <Loaded {...props} />
      </Suspense>
    );
  }
  return LazyComponent;
}
