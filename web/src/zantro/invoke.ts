// The page's one road to the desktop shell. Every back-end command, shell
// plug-in call and shell event goes through here; no other module touches
// the shell's global object, so the bridge can change in one place.

export type InvokeArgs = Record<string, unknown>;
export type InvokeOptions = Record<string, unknown>;

interface ZantroShell {
  invoke(name: string, args?: InvokeArgs, options?: InvokeOptions): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  /** A text argument given as its pieces in order (the program's bridge has it). */
  textInPieces?(pieces: readonly string[], options?: TextInPiecesOptions): unknown;
  /** Sends the pieces of every paced text still waiting without pacing. */
  hurry?(): void;
  /** A text argument whose pieces are given while the call is on its way (the program's bridge has it). */
  growingText?(): GrowingText;
}

export interface GrowingText {
  /** Given as the argument, once, to one `invoke`. */
  value: unknown;
  add(piece: string): void;
  /** The text is whole: the command runs. */
  end(): void;
}

export interface TextInPiecesOptions {
  /**
   * Nobody waits for the call: its pieces are handed over only in the time
   * a frame leaves before the next one, so no frame comes late for it.
   */
  paced?: boolean;
}

declare global {
  interface Window {
    __ZANTRO_SHELL__?: ZantroShell;
  }
}

// Feature modules call the back end only from inside the desktop program;
// outside it (a plain browser, a test page) they show their own sentence.
export const notInDesktopShell = "Zantro desktop shell is not available.";

function shell(): ZantroShell {
  const found = typeof window === "undefined" ? undefined : window.__ZANTRO_SHELL__;
  if (!found) throw new Error(notInDesktopShell);
  return found;
}

/** True when the page runs inside the desktop program. */
export function isZantroDesktop(): boolean {
  return typeof window !== "undefined" && window.__ZANTRO_SHELL__ !== undefined;
}

/**
 * Calls a named command (or a shell plug-in command such as
 * "plugin:window|destroy"). Resolves with the reply; rejects with the
 * command's error string unchanged.
 */
export function invoke<T = unknown>(
  name: string,
  args: InvokeArgs = {},
  options?: InvokeOptions,
): Promise<T> {
  let bridge: ZantroShell;
  try {
    bridge = shell();
  } catch (error) {
    return Promise.reject(error);
  }
  return bridge.invoke(name, args, options) as Promise<T>;
}

/**
 * A long text argument of `invoke` given as consecutive pieces: the command
 * receives their concatenation, and the page never has to make one string of
 * megabytes. Only for an argument at the top of `args`.
 */
export function textInPieces(pieces: readonly string[], options?: TextInPiecesOptions): unknown {
  const found = typeof window === "undefined" ? undefined : window.__ZANTRO_SHELL__;
  if (found && typeof found.textInPieces === "function") return found.textInPieces(pieces, options);
  return pieces.join("");
}

/**
 * A long text argument of `invoke` whose pieces are still being made: the
 * call is given at once, its pieces follow as they are added, and the command
 * runs once the text has ended. Null where the shell cannot take one.
 */
export function growingText(): GrowingText | null {
  const found = typeof window === "undefined" ? undefined : window.__ZANTRO_SHELL__;
  return found && typeof found.growingText === "function" ? found.growingText() : null;
}

/** Someone now waits for the paced texts on their way: they go at full speed. */
export function hurryTexts(): void {
  const found = typeof window === "undefined" ? undefined : window.__ZANTRO_SHELL__;
  if (found && typeof found.hurry === "function") found.hurry();
}

/** Listens for a shell event; resolves with the function that stops listening. */
export function listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
  try {
    return shell().listen(event, handler);
  } catch (error) {
    return Promise.reject(error);
  }
}
