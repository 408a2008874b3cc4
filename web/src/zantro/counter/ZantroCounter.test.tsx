import { act, render, screen, fireEvent, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultProjectState, type ProjectState, type ZantroItem } from "../projectDocument";
import { installFakeShell, removeFakeShell, deferred, settle, type FakeShell } from "../testing/fakeShell";
import { exchangeCacheKey } from "../currency/ExchangeRateService";
import { collectionFloorLookup } from "../market/collectionFloor";
import { counterFloorValue } from "./counterFloorValue";
import { counterSettingsKey } from "./counterData";

const item = (id: string, fields: Partial<ZantroItem> = {}): ZantroItem =>
  ({ id, sourceId: "w", label: id, name: null, collection: null, ...fields }) as ZantroItem;

function project(): ProjectState {
  const state = defaultProjectState();
  state.sources = [{ id: "w", label: "W", address: "a", enabled: true, color: "", createdAt: 1 }];
  state.items = {
    b: item("b", { collection: "Punks" }),
    e: item(`ethereum:1:0x${"cd".repeat(20)}:1`, { chain: "ethereum", collection: "Cats" }),
    z: item("z", { collection: "Zero" }),
  };
  state.manualCollectionFloors = {
    [JSON.stringify(["bitcoin", "punks"])]: { amount: 0.5, currency: "BTC" },
    [JSON.stringify(["ethereum", "1", "0x" + "cd".repeat(20)])]: { amount: 1, currency: "ETH" },
  };
  state.notes = { b: "keep", e: "  " };
  return state;
}

describe("floor value", () => {
  it.each([
    [{ bitcoin: { usd: 100000 }, ethereum: { usd: 3000 } }, "$53,000.00"],
    [{ bitcoin: { usd: 100000 } }, "0.5 BTC + 1 ETH"],
    [{ bitcoin: { usd: 100000 }, ethereum: { usd: 0 } }, "0.5 BTC + 1 ETH"],
  ])("with rates %j reads %s", (rates, value) => {
    const state = project();
    expect(counterFloorValue(state, null, collectionFloorLookup(state, { links: {}, results: {} }), rates)).toEqual({
      value,
      coverage: "2/3 assets with floor data",
    });
  });

  it("shows — without any floor", () => {
    const state = project();
    state.manualCollectionFloors = {};
    expect(counterFloorValue(state, ["b"], collectionFloorLookup(state, { links: {}, results: {} }), {}).value).toBe("—");
  });
});

describe("the Counter panel", () => {
  let shell: FakeShell;
  const transactions = deferred<unknown>();
  // The record stores are opened once per page: each test gets fresh page modules.
  let ZantroCounter: typeof import("./ZantroCounter").ZantroCounter;
  let resetExchangeRatesForTests: () => void;
  beforeEach(async () => {
    vi.resetModules();
    localStorage.clear();
    ({ ZantroCounter } = await import("./ZantroCounter"));
    ({ resetExchangeRatesForTests } = await import("../currency/ExchangeRateService"));
    resetExchangeRatesForTests();
    shell = installFakeShell()
      .on("asset_status_store_open", () => ({ b: { state: "pending" } }))
      .on("asset_personal_store_open", () => ({}))
      .on("asset_category_store_open", () => {
        throw new Error("database is locked");
      })
      .on("asset_transaction_store_open", () => transactions.promise)
      .on("market_store_open", () => ({ results: {}, links: {} }))
      .on("zantro_ai_floors_read", () => ({}));
  });
  afterEach(removeFakeShell);

  it("shows stored tiles, waits for stores, and hides workspace tiles in a scope", async () => {
    localStorage.setItem(
      counterSettingsKey,
      JSON.stringify({ active: ["floor-value", "assets", "revenue-usd", "pending", "notes"], formulas: [] }),
    );
    localStorage.setItem(exchangeCacheKey, JSON.stringify({ rates: { bitcoin: { usd: 100000 } } }));
    resetExchangeRatesForTests();
    const state = project();
    const view = render(<ZantroCounter project={state} assetIds={null} scopeLabel="Workspace" docked />);
    const tile = (label: string) => screen.getByText(label).parentElement!.querySelector("b")!.textContent;
    expect(tile("Revenue (USD)")).toBe("—");
    expect(tile("Assets")).toBe("3");
    expect(tile("Floor Value")).toBe("0.5 BTC + 1 ETH");
    expect(screen.getByText("2/3 assets with floor data")).toBeTruthy();
    expect(tile("Notes")).toBe("1");
    await act(async () => {
      transactions.resolve([
        { id: "t1", chain: "bitcoin", assetIds: ["b"], badge: "sold", amount: "10.50", currency: "USD" },
        { id: "t2", chain: "bitcoin", assetIds: ["b"], badge: "sold", amount: "0.25", currency: "USD" },
        { id: "t3", chain: "bitcoin", assetIds: ["b"], badge: "sold", amount: "0.1", currency: "BTC" },
      ]);
      await settle();
    });
    expect(tile("Revenue (USD)")).toBe("$10.75");
    expect(tile("Pending")).toBe("1");
    expect(screen.getByText("Categories unavailable").getAttribute("title")).toBe("database is locked");

    view.rerender(<ZantroCounter project={state} assetIds={[`ethereum:1:0x${"cd".repeat(20)}:1`]} scopeLabel="Main" docked />);
    expect(screen.queryByText("Notes")).toBeNull();
    expect(tile("Assets")).toBe("1");
    expect(JSON.parse(localStorage.getItem(counterSettingsKey)!).active).toContain("notes");
  });

  it("counts what the item views save through the same page store, without opening it again", async () => {
    localStorage.setItem(counterSettingsKey, JSON.stringify({ active: ["revenue-usd"], formulas: [] }));
    const record = { id: "t9", chain: "bitcoin" as const, assetIds: ["b"], badge: "sold" as const, amount: "5", currency: "USD" as const };
    shell.on("asset_transaction_store_open", () => []).on("asset_transaction_store_save", () => [{ ...record, amount: "5" }]);
    const view = render(<ZantroCounter project={project()} assetIds={null} scopeLabel="Workspace" docked />);
    await act(() => settle());
    const tile = () => within(view.container).getByText("Revenue (USD)").parentElement!.querySelector("b")!.textContent;
    expect(tile()).toBe("—");
    expect(shell.callsOf("asset_transaction_store_open")).toHaveLength(1);
    const { saveAssetTransaction } = await import("../records/assetTransactions");
    await act(async () => {
      await saveAssetTransaction(record);
      await settle();
    });
    expect(tile()).toBe("$5.00");
    expect(shell.callsOf("asset_transaction_store_open")).toHaveLength(1);
  });

  it("saves a formula of the user's and refuses a blank equality value", async () => {
    render(<ZantroCounter project={project()} assetIds={null} scopeLabel="Workspace" docked={false} />);
    await act(() => settle());
    fireEvent.change(screen.getByLabelText("Counter Name"), { target: { value: " Punks " } });
    fireEvent.click(screen.getByText("Add Condition"));
    fireEvent.click(screen.getByText("Save Formula"));
    expect(screen.getByRole("alert").textContent).toBe("Enter a name and a value for each equality condition.");
    fireEvent.change(screen.getByLabelText("Field"), { target: { value: "collection" } });
    fireEvent.change(screen.getByLabelText("Value"), { target: { value: "PUNKS" } });
    fireEvent.click(screen.getByText("Save Formula"));
    const stored = JSON.parse(localStorage.getItem(counterSettingsKey)!);
    expect(stored.formulas[0]).toMatchObject({ label: "Punks", conditions: [{ field: "collection", match: "equals", value: "PUNKS" }] });
    expect(stored.active).toEqual(["assets", stored.formulas[0].id]);
    expect(screen.getByTitle("Punks · 1")).toBeTruthy();
    expect(shell.callsOf("asset_transaction_store_open")).toHaveLength(1);
  });
});
