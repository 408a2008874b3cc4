import { describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import { join } from "node:path";

const web = join(__dirname, "..", "..", "..", "..");

describe("the embedded Calvane package", () => {
  it("carries a freshly built panel, the inscription Wallet Bridge page and script, and packs to a trusted digest", async () => {
    // @ts-expect-error The build scripts are plain JavaScript.
    const { buildCalvanePanel, buildWalletScript, walletPage } = await import("../../../../scripts/buildCalvane.mjs");
    // @ts-expect-error The build scripts are plain JavaScript.
    const { packAllPlugins } = await import("../../../../scripts/zantroPluginPack.mjs");
    const folder = join(web, "plugins", "calvane");
    const panel = readFileSync(join(folder, "panel.html"), "utf8");
    expect(await buildCalvanePanel()).toBe(panel);
    expect(Buffer.compare(readFileSync(join(folder, "wallet.js")), buildWalletScript())).toBe(0);
    // The page as the program embeds it, so its digest is the one the service catalog trusts.
    expect(Buffer.compare(readFileSync(join(folder, "wallet.html")), walletPage())).toBe(0);
    expect(readFileSync(join(folder, "wallet.html"), "utf8")).not.toContain("\r");
    expect(panel).toContain(
      `content="default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'; connect-src 'none'"`,
    );

    const { trustedReleases } = await import("../../plugins/officialPluginCatalog");
    const { readPluginPackage } = await import("../../plugins/pluginFile");
    const pack = (packAllPlugins() as { id: string; bytes: Uint8Array; sha256: string }[]).find((entry) => entry.id === "calvane")!;
    expect(trustedReleases.filter((release) => release.id === "calvane").map((release) => release.sha256)).toEqual([pack.sha256]);
    const verified = await readPluginPackage(pack.bytes);
    expect(verified.manifest).toMatchObject({ id: "calvane", name: "Calvane", version: "0.1.0-dev", panelId: "plugin:bitcoin-inscribe" });
    expect(verified.wallet?.script).toBe(readFileSync(join(folder, "wallet.js"), "utf8"));
  });
});
