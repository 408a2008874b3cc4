// The page side of ElevenLabs voice and media generation: the capabilities a
// policy may enable, the default policy, and the one wrapper through which
// every page caller reaches the six ElevenLabs commands. The saved key never
// comes back from the back end; the page only learns whether one is saved.
import { invoke } from "../invoke";

export type MediaCapability =
  | "text-to-speech"
  | "speech-to-text"
  | "voice-design"
  | "voice-cloning"
  | "music"
  | "sound-effects"
  | "dubbing";

export const mediaCapabilities: readonly { id: MediaCapability; label: string }[] = [
  { id: "text-to-speech", label: "Text to Speech" },
  { id: "speech-to-text", label: "Speech to Text" },
  { id: "voice-design", label: "Voice Design" },
  { id: "voice-cloning", label: "Voice Cloning (Instant)" },
  { id: "music", label: "Music Generation" },
  { id: "sound-effects", label: "Sound Effects" },
  { id: "dubbing", label: "Dubbing" },
];

export interface MediaPolicy {
  enabled: string[];
  maxRequestsPerDay: number;
  maxTextCharacters: number;
}

export interface MediaStatus {
  configured: boolean;
  policy: MediaPolicy;
  requestsToday: number;
}

export const defaultMediaPolicy: MediaPolicy = { enabled: [], maxRequestsPerDay: 20, maxTextCharacters: 5000 };

export const elevenLabsClient = {
  status: () => invoke<MediaStatus>("zantro_elevenlabs_status"),
  test: (apiKey: string | null) => invoke<{ ok: true }>("zantro_elevenlabs_test", { apiKey }),
  save: (apiKey: string | null, policy: MediaPolicy) =>
    invoke<MediaStatus>("zantro_elevenlabs_save", { apiKey, policy }),
  disconnect: () => invoke<null>("zantro_elevenlabs_disconnect"),
  read: (resource: string) => invoke<unknown>("zantro_elevenlabs_read", { resource }),
  generate: (operation: string, input: unknown) =>
    invoke<unknown>("zantro_elevenlabs_generate", { operation, input }),
};
