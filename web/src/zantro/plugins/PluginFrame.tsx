// A plug-in's page in a sandboxed inline frame: scripts may run, but the
// frame gets no same-origin access and no shell bridge (the bridge script
// is injected into the top frame only).
import type { InstalledPlugin } from "./pluginStore";

export function PluginFrame({ plugin }: { plugin: InstalledPlugin }) {
  return (
    <iframe
      key={plugin.sha256}
      className="zantro-plugin-frame"
      title={plugin.manifest.name}
      sandbox="allow-scripts"
      referrerPolicy="no-referrer"
      srcDoc={plugin.html}
    />
  );
}
