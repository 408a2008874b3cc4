import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { installFakeMediaStore, type FakeMediaStore } from "./testing/fakeMediaStore";
import { removeFakeShell } from "./testing/fakeShell";
import { ZantroThumbnail } from "./ZantroThumbnail";

let media: FakeMediaStore;

beforeEach(() => {
  media = installFakeMediaStore();
});

afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.restoreAllMocks();
});

const ref = (key: string, version = "1") => ({ key, mime: "image/png", version });

it.each([
  ["no reference", null],
  ["an empty key", ref("")],
  ["a key the store does not hold", ref("bitcoin:thumbnail:gone")],
])("with %s shows No thumbnail", async (_name, reference) => {
  render(<ZantroThumbnail reference={reference} alt="x" />);
  expect(await screen.findByText("No thumbnail")).toBeTruthy();
});

it("says why a picture could not be read or displayed", async () => {
  media.shell.on("zantro_media_get", () => {
    throw "database is locked";
  });
  const { rerender } = render(<ZantroThumbnail reference={ref("a")} alt="x" />);
  expect(await screen.findByText("Saved image could not be read: database is locked")).toBeTruthy();
  media.shell.on("zantro_media_get", (args) => ({
    key: args.key,
    mime: "image/png",
    version: "1",
    updatedAt: 1,
    base64: "AA==",
  }));
  rerender(<ZantroThumbnail reference={ref("b")} alt="x" />);
  fireEvent.error(await screen.findByAltText("x"));
  expect(screen.getByText("Saved image could not be displayed.")).toBeTruthy();
});

it("loads again on a new version and releases each address", async () => {
  media.put("a", "one");
  const { rerender, unmount } = render(<ZantroThumbnail reference={ref("a")} alt="x" />);
  const first = (await screen.findByAltText("x")).getAttribute("src");
  expect((screen.getByAltText("x") as HTMLImageElement).style.imageRendering).toBe("pixelated");
  rerender(<ZantroThumbnail reference={ref("a", "2")} alt="x" />);
  await vi.waitFor(() => expect(screen.getByAltText("x").getAttribute("src")).not.toBe(first));
  expect(media.revoked).toEqual([first]);
  unmount();
  expect(media.live()).toEqual([]);
  expect(media.reads("a")).toBe(2);
});
