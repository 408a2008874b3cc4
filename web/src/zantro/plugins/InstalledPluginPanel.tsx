// A plug-in's page in a sandboxed inline frame (scripts and downloads only:
// no same-origin access, and the shell bridge lives in the top frame only).
// The frame learns how the workspace looks through presentation messages;
// a plug-in with Wallet Bridge assets also gets a private channel over
// which its requests reach the host's plug-in bridge.
import { useEffect, useRef } from "react";
import { invoke } from "../invoke";
import { useToolPresentation } from "../dock/toolPresentation";
import { createPluginBridge } from "./pluginBridge";
import { findInstalledPlugin, type InstalledPlugin } from "./pluginStore";

const themeProperties = ["--surface", "--surface-2", "--text", "--muted", "--border-soft", "--accent"] as const;
const maxInFlight = 8;
const hiddenScrollbars =
  '<style data-zantro-scrollbars="hidden">*{scrollbar-width:none!important;-ms-overflow-style:none!important;scrollbar-gutter:auto!important}' +
  "*::-webkit-scrollbar{width:0!important;height:0!important;display:none!important}</style>";

/** The page with scroll bars hidden before its first `</head>`; unchanged without one. */
export function framedDocument(html: string): string {
  const at = html.search(/<\/head>/i);
  return at < 0 ? html : html.slice(0, at) + hiddenScrollbars + html.slice(at);
}

function presentation(holder: HTMLElement | null, docked: boolean) {
  const theme: Record<string, string> = {};
  let fontFamily = "";
  if (holder) {
    const style = getComputedStyle(holder);
    for (const name of themeProperties) {
      const value = style.getPropertyValue(name).trim();
      if (value) theme[name] = value;
    }
    fontFamily = style.fontFamily;
  }
  return { type: "zantro-tool-presentation", docked, theme, fontFamily };
}

export function InstalledPluginPanel({ plugin }: { plugin: InstalledPlugin }) {
  const { docked } = useToolPresentation();
  const holder = useRef<HTMLDivElement>(null);
  const frame = useRef<HTMLIFrameElement>(null);
  const dockedRef = useRef(docked);
  dockedRef.current = docked;

  const present = () => frame.current?.contentWindow?.postMessage(presentation(holder.current, dockedRef.current), "*");

  useEffect(present, [docked]);

  useEffect(() => {
    if (!plugin.wallet) return;
    const channel = crypto.randomUUID();
    const sessionId = channel.replace(/-/g, "");
    const startedWith = plugin.sha256;
    const bridge = createPluginBridge(plugin, sessionId, {
      invoke: (name, args) => invoke(name, args),
      storage: localStorage,
      allowed: () => {
        const current = findInstalledPlugin(plugin.manifest.id);
        return !!current && current.enabled && current.sha256 === startedWith;
      },
    });
    let mounted = true;
    let inFlight = 0;
    const reply = (id: number, outcome: { value?: unknown; error?: string }) => {
      if (mounted) frame.current?.contentWindow?.postMessage({ type: "zantro-plugin-reply", channel, id, ...outcome }, "*");
    };
    const onMessage = (event: MessageEvent) => {
      // A sandboxed frame's origin is "null", so only its window identifies it.
      const own = frame.current?.contentWindow;
      if (!own || event.source !== own) return;
      const data = event.data as Record<string, unknown> | null;
      if (!data || typeof data !== "object") return;
      if (data.type === "zantro-plugin-hello") {
        own.postMessage({ type: "zantro-plugin-init", channel }, "*");
        present();
        return;
      }
      if (data.type !== "zantro-plugin-request" || data.channel !== channel) return;
      const id = data.id;
      if (typeof id !== "number" || !Number.isSafeInteger(id) || typeof data.action !== "string") return;
      if (inFlight >= maxInFlight) {
        reply(id, { error: "Too many plugin requests." });
        return;
      }
      inFlight += 1;
      bridge
        .call(data.action, data.args)
        .then(
          (value) => reply(id, { value }),
          (error: unknown) => reply(id, { error: error instanceof Error ? error.message : String(error) }),
        )
        .finally(() => (inFlight -= 1));
    };
    window.addEventListener("message", onMessage);
    const observer = new MutationObserver(() => present());
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ["class", "style", "data-theme"] });
    return () => {
      mounted = false;
      window.removeEventListener("message", onMessage);
      observer.disconnect();
      bridge.close();
    };
    // A new digest mounts a new frame (keyed below) and a new channel.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [plugin.sha256]);

  return (
    <div className="zantro-plugin-panel" ref={holder}>
      <iframe
        key={plugin.sha256}
        ref={frame}
        className="zantro-plugin-frame"
        title={plugin.manifest.name}
        sandbox="allow-scripts allow-downloads"
        srcDoc={framedDocument(plugin.html)}
        onLoad={present}
      />
    </div>
  );
}
