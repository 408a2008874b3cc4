import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, removeFakeShell } from "../testing/fakeShell";
import { installFakeMarket, statsReply, type FakeMarket } from "../testing/fakeMarket";
import { marketBridgeSettingsKey, readDidaziZivariSettings } from "./didaziZivariConfig";
import { readSyncScheduler, updateSyncScheduler } from "./syncScheduler";

type Module = typeof import("./DidaziZivariSettings");

let market: FakeMarket;
let Settings: Module["DidaziZivariSettings"];
let backendUnavailableText: string;

const buttonNames = ["Save API Key", "Test Connection", "Remove Key", "Fetch Collection Stats", "Fetch NFT Events (max 20)"];

function button(name: string) {
  return screen.getByRole("button", { name }) as HTMLButtonElement;
}

function type(label: string | RegExp, value: string) {
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
}

async function open(keyStored = true) {
  market.keyStored = keyStored;
  render(<Settings />);
  await screen.findByText(keyStored ? "Key configured" : "Key not configured");
}

beforeEach(async () => {
  vi.resetModules();
  market = installFakeMarket();
  ({ DidaziZivariSettings: Settings, backendUnavailableText } = await import("./DidaziZivariSettings"));
});
afterEach(() => {
  cleanup();
  removeFakeShell();
  localStorage.clear();
});

describe("the OpenSea key", () => {
  it("is typed into a password field that storage never fills", async () => {
    await open(true);
    const field = screen.getByLabelText("API key (stored encrypted for this user account)") as HTMLInputElement;
    expect(field.type).toBe("password");
    expect(field.value).toBe("");
    expect(field.getAttribute("autocomplete")).toBe("off");
    expect(field.getAttribute("spellcheck")).toBe("false");
    expect(field.placeholder).toBe("Key configured — enter a new value to replace");
  });

  it("without a stored key: only saving is possible, once something is typed", async () => {
    await open(false);
    expect(screen.getByLabelText(/API key/).getAttribute("placeholder")).toBe("Paste OpenSea API key");
    type("OpenSea collection slug", "cats");
    type("Contract address", "0xabc");
    type("Token ID", "1");
    for (const name of buttonNames) expect(button(name).disabled).toBe(true);
    type(/API key/, "   ");
    expect(button("Save API Key").disabled).toBe(true);
    type(/API key/, " key-123456 ");
    expect(button("Save API Key").disabled).toBe(false);
  });

  it("is sent as typed, then the field empties and the key reads as configured", async () => {
    await open(false);
    type(/API key/, "  key-123456  ");
    fireEvent.click(button("Save API Key"));
    await screen.findByText("API key saved in encrypted app storage for this user account.");
    expect(market.shell.callsOf("opensea_save_key")).toEqual([
      { name: "opensea_save_key", args: { key: "  key-123456  " } },
    ]);
    expect((screen.getByLabelText(/API key/) as HTMLInputElement).value).toBe("");
    expect(screen.getByText("Key configured")).toBeTruthy();
  });

  it("runs one action at a time and shows a failure unchanged", async () => {
    await open(true);
    const gate = deferred();
    market.shell.on("opensea_test", async () => {
      await gate.promise;
      throw "OpenSea denied access (check API key and permissions)";
    });
    type(/API key/, "key-123456");
    type("OpenSea collection slug", "cats");
    fireEvent.click(button("Test Connection"));
    await waitFor(() => expect(button("Test Connection").disabled).toBe(true));
    for (const name of buttonNames) expect(button(name).disabled).toBe(true);
    fireEvent.click(button("Remove Key"));
    await act(async () => gate.resolve(null));
    expect((await screen.findByRole("alert")).textContent).toBe("OpenSea denied access (check API key and permissions)");
    expect(market.shell.callsOf("opensea_delete_key")).toHaveLength(0);
    expect(button("Remove Key").disabled).toBe(false);
  });

  it("test and remove report their outcome", async () => {
    await open(true);
    market.shell.on("opensea_test", () => "OpenSea API connected").on("opensea_delete_key", () => null);
    fireEvent.click(button("Test Connection"));
    await screen.findByText("OpenSea API connected");
    fireEvent.click(button("Remove Key"));
    await screen.findByText("Stored key deleted.");
    expect(screen.getByText("Key not configured")).toBeTruthy();
  });

  it("says the back end is unavailable when the status cannot be asked", async () => {
    market.shell.on("opensea_key_status", () => {
      throw "command opensea_key_status not found";
    });
    render(<Settings />);
    expect(await screen.findByText(backendUnavailableText)).toBeTruthy();
  });
});

describe("explicit requests", () => {
  it("collection statistics are shown, stored and recorded as the last request", async () => {
    vi.spyOn(Date, "now").mockReturnValue(1_700_000_000_000);
    await open(true);
    type("OpenSea collection slug", "  cats ");
    fireEvent.click(button("Fetch Collection Stats"));
    await screen.findByText("Collection statistics updated and cached locally.");
    expect(market.shell.callsOf("opensea_collection_stats")[0].args).toEqual({ slug: "cats" });
    expect(screen.getByText("Floor: 0.5 ETH")).toBeTruthy();
    expect(screen.getByText("Sales (total): 10")).toBeTruthy();
    expect(screen.getByText("Volume: 99.5 ETH")).toBeTruthy();
    expect(market.stored.results["collection:cats"]).toEqual({
      provider: "opensea",
      fetchedAt: 1_700_000_000_000,
      result: statsReply(0.5),
    });
    expect(readDidaziZivariSettings().lastSyncAt).toBe(1_700_000_000_000);
    expect(readSyncScheduler()).toMatchObject({
      lastSuccessAt: 1_700_000_000_000,
      lastAttemptAt: 1_700_000_000_000,
      lastError: null,
    });
  });

  it.each([
    [{ total: { floor_price_symbol: "ETH" } }, ["Floor: Unavailable ETH", "Sales (total): Unavailable", "Volume: Unavailable"]],
    [{ total: { floor_price: 0, sales: 0, volume: 0 } }, ["Floor: 0", "Sales (total): 0", "Volume: 0"]],
  ])("statistics %o read as %o", async (reply, lines) => {
    market.shell.on("opensea_collection_stats", () => reply);
    await open(true);
    type("OpenSea collection slug", "cats");
    fireEvent.click(button("Fetch Collection Stats"));
    await screen.findByText("Collection statistics updated and cached locally.");
    const view = screen.getByLabelText("Collection statistics");
    expect([...view.querySelectorAll("p")].map((line) => line.textContent?.trim())).toEqual(lines);
  });

  it.each([
    [{ asset_events: [] }, ["No events returned."]],
    [
      {
        asset_events: [
          { event_type: "sale", transaction: "0x1234567890abcdef1234" },
          { event_timestamp: 1_700_000_000 },
        ],
        next: "more",
      },
      [
        "sale · Unknown date · Tx: 0x1234567890abcd…",
        `Unknown event · ${new Date(1_700_000_000_000).toLocaleString()}`,
        "Additional events exist; pagination not enabled yet.",
      ],
    ],
  ])("events %o read as %o and are stored under their nft key", async (reply, lines) => {
    market.shell.on("opensea_nft_events", () => reply);
    await open(true);
    fireEvent.change(screen.getByLabelText("Blockchain"), { target: { value: "solana" } });
    type("Contract address", " Mint ");
    type("Token ID", " 7 ");
    fireEvent.click(button("Fetch NFT Events (max 20)"));
    await screen.findByText("NFT events updated and cached locally.");
    expect(market.shell.callsOf("opensea_nft_events")[0].args).toEqual({ chain: "solana", contract: "Mint", tokenId: "7" });
    expect(market.stored.results["nft:solana:Mint:7"].result).toEqual(reply);
    const view = screen.getByLabelText("NFT events");
    expect([...view.querySelectorAll("p")].map((line) => line.textContent)).toEqual(lines);
  });

  it("in Offline Mode fail before any request", async () => {
    updateSyncScheduler({ offline: true });
    await open(true);
    type("OpenSea collection slug", "cats");
    for (const name of ["Test Connection", "Fetch Collection Stats"]) {
      fireEvent.click(button(name));
      expect((await screen.findByRole("alert")).textContent).toBe("Offline mode active: Market Bridge request blocked.");
    }
    expect(market.shell.names().filter((name) => name.startsWith("opensea_") && name !== "opensea_key_status")).toEqual(
      [],
    );
    expect(button("Refresh Now").disabled).toBe(true);
    expect((screen.getByLabelText(/Enable automatic refresh/) as HTMLInputElement).disabled).toBe(true);
    expect(screen.getByText(/Next scheduled sync:/).textContent).toBe("Next scheduled sync: Paused – offline");
  });
});

describe("provider settings", () => {
  it("a change hides Saved locally until saved again, and a fetch stores the change too", async () => {
    await open(true);
    fireEvent.click(button("Save Settings"));
    expect(screen.getByText("Saved locally")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Ethereum market provider"), { target: { value: "none" } });
    expect(screen.queryByText("Saved locally")).toBeNull();
    expect(readDidaziZivariSettings().ethereum).toBe("opensea");

    type("OpenSea collection slug", "cats");
    fireEvent.click(button("Fetch Collection Stats"));
    await screen.findByText("Collection statistics updated and cached locally.");
    expect(JSON.parse(localStorage.getItem(marketBridgeSettingsKey)!).ethereum).toBe("none");
  });

  it("offers the planned Bitcoin providers", async () => {
    await open(true);
    const options = within(screen.getByLabelText("Bitcoin Ordinals provider")).getAllByRole("option");
    expect(options.map((option) => [(option as HTMLOptionElement).value, option.textContent])).toEqual([
      ["none", "Not configured"],
      ["xverse", "Xverse API (planned)"],
      ["magisat", "MAGISAT.IO API (planned)"],
      ["vorlix", "Vorlix API (planned)"],
    ]);
  });
});

describe("the scheduler section", () => {
  it("stores each change at once and counts the saved targets", async () => {
    market.stored.links = { "solana:x": "cats" };
    market.stored.results = { "collection:dogs": { provider: "opensea", fetchedAt: 1, result: {} } };
    await open(true);
    await screen.findByText("Saved request targets: 2");
    fireEvent.click(screen.getByLabelText(/Enable automatic refresh/));
    fireEvent.change(screen.getByLabelText("Refresh interval"), { target: { value: "72" } });
    expect(readSyncScheduler()).toMatchObject({ autoEnabled: true, interval: "72" });
    expect(screen.getByText(/Next scheduled sync:/).textContent).toBe("Next scheduled sync: Not scheduled");
    fireEvent.click(screen.getByLabelText("Offline Mode (Market Bridge only)"));
    expect(readSyncScheduler().offline).toBe(true);
  });

  it("Refresh Now during an automatic run waits for it and shows the manual run's summary", async () => {
    market.stored.links = { "solana:x": "cats" };
    updateSyncScheduler({ autoEnabled: true, interval: "12" });
    const { requestMarketSync } = await import("./syncDidaziZivari");
    const { loadProjectState } = await import("../zantroState");
    market.shell.on("zantro_project_store_open", () => JSON.stringify({ schema: "vorlix-zantro", version: 1 }));
    await loadProjectState();
    const gate = deferred();
    let asked = 0;
    market.shell.on("opensea_collection_stats", async () => {
      asked += 1;
      if (asked === 1) await gate.promise;
      return statsReply(1);
    });
    await open(true);
    const automatic = requestMarketSync(false);
    fireEvent.click(button("Refresh Now"));
    expect(await screen.findByRole("button", { name: "Refreshing…" })).toBeTruthy();
    await act(async () => gate.resolve(null));
    await automatic;
    await screen.findByText("Market sync: 1 updated, 0 NFTs linked, 0 failed.");
    expect(asked).toBe(2);
    expect(button("Refresh Now").disabled).toBe(false);
  });

  it("shows the last run's error", async () => {
    updateSyncScheduler({ lastError: "1 request(s) failed: OpenSea rate limit reached; retry later" });
    await open(true);
    expect(screen.getByText("1 request(s) failed: OpenSea rate limit reached; retry later")).toBeTruthy();
  });
});
