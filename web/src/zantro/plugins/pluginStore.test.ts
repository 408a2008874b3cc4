import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeShell, removeFakeShell, type FakeShell } from "../testing/fakeShell";
import { putPluginRecord } from "./pluginDatabase";
import { trustReleasesForTests, untrustedPluginMessage } from "./pluginFile";
import { fixturePackage, trustedReleaseOf } from "./pluginFixtures";
import {
  installPlugin,
  loadInstalledPlugins,
  pluginStoreState,
  removePlugin,
  resetPluginStoreForTests,
  setPluginEnabled,
} from "./pluginStore";

const alpha = fixturePackage("alpha");
const alphaSecondBuild = fixturePackage("alpha", { members: { "panel.html": "<meta content='Content-Security-Policy'>2" } });
const beta = fixturePackage("beta");

const ids = () => pluginStoreState().plugins.map((plugin) => `${plugin.manifest.id}:${plugin.enabled}`);

beforeEach(async () => {
  globalThis.indexedDB = new IDBFactory();
  resetPluginStoreForTests();
  trustReleasesForTests(
    await Promise.all([trustedReleaseOf(alpha, "alpha"), trustedReleaseOf(alphaSecondBuild, "alpha"), trustedReleaseOf(beta, "beta")]),
  );
});
afterEach(() => {
  trustReleasesForTests(null);
  removeFakeShell();
});

describe("plugin store", () => {
  it("installs, replaces keeping the flag, disables, removes and reinstalls enabled", async () => {
    await installPlugin(alpha);
    await installPlugin(beta);
    await setPluginEnabled("alpha", false);
    expect(ids()).toEqual(["alpha:false", "beta:true"]);
    // Another build of the same release replaces it, moves to the end, keeps disabled.
    await installPlugin(alphaSecondBuild);
    expect(ids()).toEqual(["beta:true", "alpha:false"]);
    await expect(setPluginEnabled("gamma", true)).rejects.toThrow("Plugin is not installed.");
    await removePlugin("alpha");
    await removePlugin("alpha");
    await installPlugin(alpha);
    expect(ids()).toEqual(["beta:true", "alpha:true"]);

    // A new page life reads the database in key order.
    resetPluginStoreForTests();
    await loadInstalledPlugins();
    expect(ids()).toEqual(["alpha:true", "beta:true"]);
    expect(pluginStoreState()).toMatchObject({ ready: true, error: "" });
  });

  it("runs changes one at a time in the order asked", async () => {
    await installPlugin(alpha);
    const disable = setPluginEnabled("alpha", false);
    const remove = removePlugin("alpha");
    const enable = setPluginEnabled("alpha", true);
    await expect(disable).resolves.toBeUndefined();
    await expect(remove).resolves.toBeUndefined();
    await expect(enable).rejects.toThrow("Plugin is not installed.");
    expect(ids()).toEqual([]);
  });

  it("blocks altered or malformed records and still loads the others", async () => {
    await installPlugin(beta);
    const altered = new Uint8Array(alpha);
    altered[10] ^= 1;
    await putPluginRecord({ id: "alpha", bytes: altered, enabled: true, installedAt: 1 });
    await putPluginRecord({ id: "aardvark", bytes: beta, enabled: true, installedAt: 1 });
    await putPluginRecord({ id: "zeta", bytes: beta, enabled: "yes", installedAt: 1 } as never);
    resetPluginStoreForTests();
    await loadInstalledPlugins();
    expect(ids()).toEqual(["beta:true"]);
    expect(pluginStoreState().error).toBe(
      `Blocked aardvark: Stored plugin ID mismatch. Blocked alpha: ${untrustedPluginMessage} Blocked zeta: Invalid stored plugin data.`,
    );
  });

  it("loads once while it succeeds and again after a failed load", async () => {
    const broken = new IDBFactory();
    const realOpen = broken.open.bind(broken);
    let failOpen = true;
    broken.open = ((name: string, version?: number) => {
      if (failOpen) throw new Error("disk gone");
      return realOpen(name, version);
    }) as IDBFactory["open"];
    globalThis.indexedDB = broken;
    await expect(loadInstalledPlugins()).rejects.toThrow("disk gone");
    expect(pluginStoreState()).toMatchObject({ ready: true, error: "disk gone", plugins: [] });
    failOpen = false;
    const first = loadInstalledPlugins();
    expect(loadInstalledPlugins()).toBe(first);
    await first;
    expect(pluginStoreState().error).toBe("");
  });

  it("mirrors each package into Installed inside the desktop program, on install and on every load", async () => {
    const shell: FakeShell = installFakeShell({ zantro_plugin_save_file: () => ({ path: "/p", folder: "/f" }) });
    await installPlugin(alpha);
    resetPluginStoreForTests();
    await loadInstalledPlugins();
    const saves = shell.callsOf("zantro_plugin_save_file").map((call) => [call.args.kind, call.args.id]);
    expect(saves).toEqual([
      ["Installed", "alpha"],
      ["Installed", "alpha"],
    ]);
    expect(shell.callsOf("zantro_plugin_save_file")[0].args.content).toBe(Buffer.from(alpha).toString("base64"));

    // A failed mirror leaves the store as it was.
    shell.on("zantro_plugin_save_file", () => {
      throw "No space left on device (os error 28)";
    });
    await expect(installPlugin(beta)).rejects.toBe("No space left on device (os error 28)");
    expect(ids()).toEqual(["alpha:true"]);
  });
});
