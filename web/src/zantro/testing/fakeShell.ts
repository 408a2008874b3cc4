// A stand-in for the desktop shell's page object, for page tests: records
// every invoke, answers from per-command handlers (a missing handler fails
// like an unknown command) and lets a test emit shell events.

export type CommandHandler = (args: Record<string, unknown>) => unknown;

export interface RecordedCall {
  name: string;
  args: Record<string, unknown>;
}

export interface FakeShell {
  calls: RecordedCall[];
  /** The options of each text given in pieces (the fake joins the pieces). */
  pieced: Record<string, unknown>[];
  /** How often the page asked for paced texts to be hurried. */
  hurries: number;
  /**
   * The pieces given so far of each growing text, in the order the texts
   * were made; a call given one is recorded at once and answered when the
   * text has ended, with its pieces joined.
   */
  growing: string[][];
  handlers: Map<string, CommandHandler>;
  on(name: string, handler: CommandHandler): FakeShell;
  callsOf(name: string): RecordedCall[];
  names(): string[];
  emit(event: string, payload?: unknown): void;
  listenerCount(event: string): number;
}

export function installFakeShell(handlers: Record<string, CommandHandler> = {}): FakeShell {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const fake: FakeShell = {
    calls: [],
    pieced: [],
    hurries: 0,
    growing: [],
    handlers: new Map(Object.entries(handlers)),
    on(name, handler) {
      fake.handlers.set(name, handler);
      return fake;
    },
    callsOf: (name) => fake.calls.filter((call) => call.name === name),
    names: () => fake.calls.map((call) => call.name),
    emit(event, payload) {
      for (const handler of listeners.get(event) ?? []) handler(payload);
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
  };
  const growingTexts = new WeakMap<object, { pieces: string[]; ended: Promise<void> }>();
  window.__ZANTRO_SHELL__ = {
    async invoke(name, args = {}) {
      const call = { name, args };
      fake.calls.push(call);
      for (const [argument, value] of Object.entries(args)) {
        const text = typeof value === "object" && value !== null ? growingTexts.get(value) : undefined;
        if (!text) continue;
        await text.ended;
        call.args = { ...call.args, [argument]: text.pieces.join("") };
      }
      args = call.args;
      const handler = fake.handlers.get(name);
      if (!handler) throw `command ${name} not found`;
      return handler(args);
    },
    textInPieces(pieces, options = {}) {
      fake.pieced.push({ ...options });
      return pieces.join("");
    },
    hurry() {
      fake.hurries += 1;
    },
    growingText() {
      const pieces: string[] = [];
      fake.growing.push(pieces);
      let end = () => {};
      const ended = new Promise<void>((resolve) => (end = resolve));
      const value = Object.freeze({});
      growingTexts.set(value, { pieces, ended });
      return { value, add: (piece: string) => void pieces.push(piece), end: () => end() };
    },
    async listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
  };
  return fake;
}

export function removeFakeShell(): void {
  delete window.__ZANTRO_SHELL__;
}

/** A promise with its resolve and reject exposed, for slow fake commands. */
export function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

/** Lets queued promise callbacks run. */
export async function settle(rounds = 10): Promise<void> {
  for (let round = 0; round < rounds; round += 1) await Promise.resolve();
}
