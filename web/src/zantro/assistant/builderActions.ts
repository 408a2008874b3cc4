// The assistant's way into the local plug-in and theme builder. The builder
// itself registers its action handler here once it is part of the page;
// until then every builder call fails with one sentence.
import { executorMissing } from "./zantroAgentExecution";

export interface BuilderChecks {
  /** The caller's liveness and grant check; the handler runs it after each of its own waits. */
  checkAccess(): void;
  /** Throws unless the connection may read theme images; asked before a theme with File Box images is previewed or applied. */
  checkThemeImages(): void;
}

export type BuilderActionHandler = (args: unknown, checks: BuilderChecks) => Promise<unknown>;

let handler: BuilderActionHandler | null = null;

/** Installs the builder's handler; returns the undo. */
export function registerBuilderActionHandler(next: BuilderActionHandler): () => void {
  const previous = handler;
  handler = next;
  return () => {
    if (handler === next) handler = previous;
  };
}

/** Hands one `zantro_builder` call, arguments unchanged, to the builder. */
export function runBuilderAction(args: unknown, checks: BuilderChecks): Promise<unknown> {
  if (!handler) return Promise.reject(new Error(executorMissing));
  return handler(args, checks);
}
