import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { installFakeMediaStore, type FakeMediaStore } from "../testing/fakeMediaStore";
import { removeFakeShell } from "../testing/fakeShell";
import { mediaRecordSavedEvent } from "./remoteThumbnail";
import { ZantroThumbnail } from "./ZantroThumbnail";

let media: FakeMediaStore;
// The page's decoder: tests decide whether a picture decodes.
let decodes: boolean;

beforeEach(() => {
  media = installFakeMediaStore();
  decodes = true;
  HTMLImageElement.prototype.decode = () =>
    decodes ? Promise.resolve() : Promise.reject(new DOMException("bad picture", "EncodingError"));
});

afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const ref = (key: string, version = "1") => ({ key, mime: "image/png", version });

it.each([
  ["no reference", null],
  ["an empty key", ref("")],
  ["a key the store does not hold", ref("bitcoin:thumbnail:gone")],
])("with %s shows No thumbnail", async (_name, reference) => {
  render(<ZantroThumbnail thumbnail={reference} alt="x" />);
  expect(await screen.findByText("No thumbnail")).toBeTruthy();
});

it("says why a picture could not be read or displayed", async () => {
  media.shell.on("zantro_media_get", () => {
    throw "database is locked";
  });
  const { rerender } = render(<ZantroThumbnail thumbnail={ref("a")} alt="x" />);
  expect(await screen.findByText("Saved image could not be read: database is locked")).toBeTruthy();
  media.shell.on("zantro_media_get", (args) => ({
    key: args.key,
    mime: "image/png",
    version: "1",
    updatedAt: 1,
    base64: "AA==",
  }));
  decodes = false;
  rerender(<ZantroThumbnail thumbnail={ref("b")} alt="x" />);
  expect(await screen.findByText("Saved image could not be displayed.")).toBeTruthy();
  expect(screen.queryByAltText("x")).toBeNull();
  expect(media.live()).toEqual([]);
});

it("loads again on a new version or a new save of its key, and releases each address", async () => {
  media.put("a", "one");
  const { rerender, unmount } = render(<ZantroThumbnail thumbnail={ref("a")} alt="x" />);
  const first = (await screen.findByAltText("x")).getAttribute("src");
  expect((screen.getByAltText("x") as HTMLImageElement).style.imageRendering).toBe("pixelated");
  rerender(<ZantroThumbnail thumbnail={ref("a", "2")} alt="x" />);
  await vi.waitFor(() => expect(screen.getByAltText("x").getAttribute("src")).not.toBe(first));
  expect(media.revoked).toEqual([first]);
  const second = screen.getByAltText("x").getAttribute("src");
  act(() => {
    window.dispatchEvent(new CustomEvent(mediaRecordSavedEvent, { detail: { key: "other" } }));
    window.dispatchEvent(new CustomEvent(mediaRecordSavedEvent, { detail: { key: "a" } }));
  });
  await vi.waitFor(() => expect(screen.getByAltText("x").getAttribute("src")).not.toBe(second));
  unmount();
  expect(media.live()).toEqual([]);
  expect(media.reads("a")).toBe(3);
});

it("reads the store only once its placeholder comes near the view, unless told to read at once", async () => {
  let announce: (near: boolean) => void = () => undefined;
  vi.stubGlobal(
    "IntersectionObserver",
    class {
      constructor(callback: (entries: { isIntersecting: boolean }[]) => void) {
        announce = (near) => callback([{ isIntersecting: near }]);
      }
      observe() {}
      disconnect() {}
    },
  );
  media.put("a", "one");
  media.put("b", "two");
  render(
    <>
      <ZantroThumbnail thumbnail={ref("a")} alt="x" />
      <ZantroThumbnail thumbnail={ref("b")} alt="y" whenNear={false} />
    </>,
  );
  expect(await screen.findByAltText("y")).toBeTruthy();
  const placeholder = document.querySelector(".zantro-thumbnail-placeholder");
  expect(placeholder?.getAttribute("data-state")).toBe("loading");
  act(() => announce(false));
  expect(media.reads("a")).toBe(0);
  act(() => announce(true));
  expect(await screen.findByAltText("x")).toBeTruthy();
  expect(media.reads("a")).toBe(1);
});
