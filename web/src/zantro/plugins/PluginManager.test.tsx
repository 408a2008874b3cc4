import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, removeFakeShell, type FakeShell } from "../testing/fakeShell";
import { putPluginRecord } from "./pluginDatabase";
import { trustReleasesForTests, untrustedPluginMessage } from "./pluginFile";
import { fixturePackage, trustedReleaseOf } from "./pluginFixtures";
import { registerLocalPluginImporter } from "./pluginLinks";
import { PluginManager } from "./PluginManager";
import { resetPluginStoreForTests } from "./pluginStore";

const alpha = fixturePackage("alpha");
let shell: FakeShell;

beforeEach(async () => {
  globalThis.indexedDB = new IDBFactory();
  resetPluginStoreForTests();
  trustReleasesForTests([await trustedReleaseOf(alpha, "alpha")]);
  shell = installFakeShell({
    zantro_plugin_save_file: () => ({ path: "/p/alpha.zantroplugin", folder: "/p" }),
    zantro_plugin_folder: () => "/p",
    "plugin:dialog|message": () => "Remove",
  });
  URL.createObjectURL = vi.fn(() => "blob:icon");
});
afterEach(() => {
  cleanup();
  trustReleasesForTests(null);
  removeFakeShell();
});

function pick(bytes: Uint8Array, name = "x.zantroplugin") {
  const input = screen.getByTestId("plugin-file") as HTMLInputElement;
  const file = new File([new Uint8Array(bytes)], name);
  Object.defineProperty(input, "files", { value: [file], configurable: true });
  fireEvent.change(input);
}
const alertText = () => screen.queryByRole("alert")?.textContent ?? "";
const status = () => screen.getByRole("status").textContent;

describe("PluginManager", () => {
  it("reviews, installs, disables, removes and opens the folder", async () => {
    const onClose = vi.fn();
    render(<PluginManager onClose={onClose} />);
    expect(screen.getByText("Loading plugins…")).toBeTruthy();
    await screen.findByText("No plugins installed.");
    // "Install from file" is disabled until the store is ready, so the first enabled button has the focus.
    expect(document.activeElement?.textContent).toBe("Plugin Library");

    pick(new Uint8Array([9, 9, 9]));
    await waitFor(() => expect(alertText()).toBe(untrustedPluginMessage));

    pick(alpha);
    await screen.findByText("Review installation");
    expect(screen.getByText("Fixture alpha · 0.1.0-dev")).toBeTruthy();
    expect(screen.getByText("Local HTML/WASM tool. No access to Zantro files, wallets, AI permissions or network APIs.")).toBeTruthy();
    fireEvent.click(screen.getByText("Install"));
    await waitFor(() => expect(status()).toBe("Plugin installed."));
    expect(screen.queryByText("Review installation")).toBeNull();
    expect(screen.getByText("0.1.0-dev · Enabled")).toBeTruthy();
    expect(shell.callsOf("zantro_plugin_save_file")).toHaveLength(1);

    fireEvent.click(screen.getByText("Disable"));
    await waitFor(() => expect(status()).toBe("Plugin disabled."));
    expect((screen.getByText("Open") as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(screen.getByText("Open plugin folder"));
    await waitFor(() => expect(status()).toBe("Plugin folder opened."));
    expect(shell.callsOf("zantro_plugin_folder")[0].args).toEqual({ open: true });

    fireEvent.click(screen.getByText("Remove"));
    await screen.findByText("No plugins installed.");
    expect(shell.callsOf("plugin:dialog|message")[0].args).toEqual({
      options: {
        message: "Remove Fixture alpha? Zantro projects and wallet assets are kept.",
        title: "Remove Plugin",
        kind: "warning",
        okLabel: "Remove",
        cancelLabel: "Cancel",
      },
    });

    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).toHaveBeenCalled();
  });

  it("refuses an oversized file before reading it and sends local files to the local review", async () => {
    render(<PluginManager onClose={() => undefined} initialError="Could not open the library" />);
    expect(alertText()).toBe("Could not open the library");
    await screen.findByText("No plugins installed.");
    const big = new Uint8Array(4 * 1024 * 1024 + 1);
    pick(big);
    await waitFor(() => expect(alertText()).toBe("Plugin file exceeds 4 MB."));

    const install = vi.fn(async () => undefined);
    const unregister = registerLocalPluginImporter(async () => ({ id: "l", name: "Local One", description: "Made here", install }));
    pick(new TextEncoder().encode('{"format":"zantro-local-plugin-v1"}'));
    await screen.findByText("Review local plugin");
    fireEvent.click(screen.getByText("Test and install local plugin"));
    await waitFor(() => expect(status()).toBe("Local plugin tested, saved to the plugin folder and installed."));
    expect(install).toHaveBeenCalledOnce();
    unregister();
  });

  it("shows blocked records and offers Retry storage", async () => {
    await putPluginRecord({ id: "alpha", bytes: new Uint8Array([1]), enabled: true, installedAt: 1 });
    render(<PluginManager onClose={() => undefined} />);
    await waitFor(() => expect(alertText()).toBe(`Blocked alpha: ${untrustedPluginMessage}`));
    await act(async () => fireEvent.click(screen.getByText("Retry storage")));
    await waitFor(() => expect(status()).toBe("Plugin storage checked."));
  });
});
