// A media store behind the fake shell for page tests of picture readers:
// records live in a map, `zantro_media_get` answers from it, and object
// addresses are counted so a test can check that every one made is
// released again.
import { vi } from "vitest";
import { installFakeShell, type FakeShell } from "./fakeShell";

export interface FakeMediaStore {
  shell: FakeShell;
  put(key: string, content: string, mime?: string): void;
  remove(key: string): void;
  reads(key: string): number;
  created: string[];
  revoked: string[];
  /** Addresses made and not yet released. */
  live(): string[];
}

export function installFakeMediaStore(): FakeMediaStore {
  const records = new Map<string, { key: string; mime: string; version: string; updatedAt: number; base64: string }>();
  const created: string[] = [];
  const revoked: string[] = [];
  vi.spyOn(URL, "createObjectURL").mockImplementation(() => {
    const address = `blob:zantro-test/${created.length + 1}`;
    created.push(address);
    return address;
  });
  vi.spyOn(URL, "revokeObjectURL").mockImplementation((address: string) => {
    revoked.push(address);
  });
  const shell = installFakeShell({
    zantro_media_migrated: () => true,
    zantro_media_get: (args) => records.get(args.key as string) ?? null,
  });
  return {
    shell,
    put(key, content, mime = "image/png") {
      const bytes = new TextEncoder().encode(content);
      records.set(key, { key, mime, version: "1", updatedAt: 1, base64: btoa(String.fromCharCode(...bytes)) });
    },
    remove: (key) => void records.delete(key),
    reads: (key) => shell.callsOf("zantro_media_get").filter((call) => call.args.key === key).length,
    created,
    revoked,
    live: () => created.filter((address) => !revoked.includes(address)),
  };
}
