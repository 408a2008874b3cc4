// The frame side of the plug-in host protocol: say hello until the host hands
// out a channel, then number requests on that channel and settle them from
// the host's replies. Only the parent window is listened to; the page has no
// other way to reach anything.

export interface HostPresentation {
  docked: boolean;
  theme: Record<string, string>;
  fontFamily: string;
}

const themeProperties = new Set(["--surface", "--surface-2", "--text", "--muted", "--border-soft", "--accent"]);
const helloIntervalMs = 100;

export interface HostClient {
  call<T = unknown>(action: string, args?: Record<string, unknown>): Promise<T>;
  /** Resolves once the host has handed out the channel. */
  ready: Promise<void>;
}

export function connectToHost(target: Window = window, onPresentation: (presentation: HostPresentation) => void = applyPresentation): HostClient {
  const parent = target.parent;
  let channel: string | null = null;
  let nextId = 1;
  const pending = new Map<number, { resolve: (value: unknown) => void; reject: (error: Error) => void }>();
  let release: () => void = () => {};
  const ready = new Promise<void>((resolve) => {
    release = resolve;
  });

  const hello = () => parent.postMessage({ type: "zantro-plugin-hello" }, "*");
  const timer = target.setInterval(hello, helloIntervalMs);
  hello();

  target.addEventListener("message", (event: MessageEvent) => {
    if (event.source !== parent) return;
    const data = event.data as Record<string, unknown> | null;
    if (!data || typeof data !== "object") return;
    if (data.type === "zantro-plugin-init") {
      if (channel !== null || typeof data.channel !== "string") return;
      channel = data.channel;
      target.clearInterval(timer);
      release();
      return;
    }
    if (data.type === "zantro-plugin-reply") {
      if (channel === null || data.channel !== channel || !Number.isSafeInteger(data.id)) return;
      const entry = pending.get(data.id as number);
      if (!entry) return;
      pending.delete(data.id as number);
      if (data.error !== undefined && data.error !== null) entry.reject(new Error(String(data.error)));
      else entry.resolve(data.value);
      return;
    }
    if (data.type === "zantro-tool-presentation") {
      const theme: Record<string, string> = {};
      if (data.theme && typeof data.theme === "object") {
        for (const [name, value] of Object.entries(data.theme as Record<string, unknown>)) {
          if (themeProperties.has(name) && typeof value === "string") theme[name] = value;
        }
      }
      onPresentation({ docked: data.docked === true, theme, fontFamily: typeof data.fontFamily === "string" ? data.fontFamily : "" });
    }
  });

  return {
    ready,
    async call<T>(action: string, args: Record<string, unknown> = {}): Promise<T> {
      await ready;
      const id = nextId++;
      return new Promise<T>((resolve, reject) => {
        pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
        parent.postMessage({ type: "zantro-plugin-request", channel, id, action, args }, "*");
      });
    },
  };
}

export function applyPresentation(presentation: HostPresentation, root: HTMLElement = document.documentElement): void {
  if (presentation.fontFamily) root.style.fontFamily = presentation.fontFamily;
  for (const [name, value] of Object.entries(presentation.theme)) root.style.setProperty(name, value);
}
