import { ZantroLoader } from "./ZantroLoader";

export const startupOverlayMs = 1300;

export function StartupOverlay() {
  return (
    <div className="zantro-startup">
      <img className="zantro-startup-logo" src="/zantro-logo.png" alt="Vorlix Zantro" />
      <ZantroLoader label="Starting Zantro…" size={58} />
    </div>
  );
}
