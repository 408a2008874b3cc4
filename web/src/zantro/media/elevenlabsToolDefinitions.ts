// The registry records of the assistant's two media tools, first in the
// registry. A leaf module, so the registry can take it without the executor.
import type { ToolAccess } from "../assistant/permissionProfiles";

export interface ElevenLabsToolDefinition {
  id: string;
  name: string;
  label: string;
  access: ToolAccess;
  description: string;
}

export const elevenLabsToolDefinitions: readonly ElevenLabsToolDefinition[] = [
  {
    id: "media.elevenlabs.read",
    name: "elevenlabs_read",
    label: "Read ElevenLabs Voices and Models",
    access: "read",
    description: "List voice IDs or model IDs through the centrally configured ElevenLabs connection. No API key is returned.",
  },
  {
    id: "media.elevenlabs.generate",
    name: "elevenlabs_generate",
    label: "Generate ElevenLabs Media",
    access: "write",
    description:
      "Use enabled ElevenLabs voice/media capabilities with the user’s credits and native limits. May upload an explicitly selected File Box recording. Returns actual files or job IDs; never API keys.",
  },
];

/** The argument keys of each tool. */
export const elevenLabsToolKeys: Readonly<Record<string, readonly string[]>> = {
  elevenlabs_read: ["resource"],
  elevenlabs_generate: ["operation", "parameters"],
};
