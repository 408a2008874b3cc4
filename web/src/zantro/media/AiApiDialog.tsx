// The menu bar's "AI API (External Model)" dialog. The language-model
// connections join it above the media providers when they land; until then
// it shows the media section alone.
import { registerDialogContent } from "../menu/dialogContent";
import { ElevenLabsSettings, mediaProvidersHeading } from "./ElevenLabsSettings";

export function AiApiDialogContent() {
  return (
    <div className="zantro-ai-api-settings">
      <h3>{mediaProvidersHeading}</h3>
      <ElevenLabsSettings />
    </div>
  );
}

/** Puts the media section into the menu bar's AI API slot; returns the undo. */
export function registerAiApiDialog(): () => void {
  return registerDialogContent("ai-connection", AiApiDialogContent);
}
