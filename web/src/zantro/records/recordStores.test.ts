import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, installFakeShell, removeFakeShell, settle, type FakeShell } from "../testing/fakeShell";

let shell: FakeShell;
beforeEach(() => {
  vi.resetModules();
  localStorage.clear();
});
afterEach(() => removeFakeShell());

describe("transaction amounts", async () => {
  const { parseTransactionAmount, formatTransactionAmount } = await import("./assetTransactions");
  it.each([
    ["12.5", "EUR", 1250n, "€12.50"],
    ["0", "USD", 0n, "$0.00"],
    ["1234567.5", "USD", 123456750n, "$1,234,567.50"],
    ["1.5", "BTC", 150000000n, "1.5 BTC"],
    ["2.000", "ETH", 2000000000000000000n, "2 ETH"],
    ["1.123456789012345678", "ETH", 1123456789012345678n, "1.123456789012345678 ETH"],
    ["0.000000001", "SOL", 1n, "0.000000001 SOL"],
    ["1.123456789", "SOL", 1123456789n, "1.123456789 SOL"],
  ] as const)("%s %s", (text, currency, units, shown) => {
    expect(parseTransactionAmount(text, currency)).toBe(units);
    expect(formatTransactionAmount(units, currency)).toBe(shown);
  });
  it.each([["1.123456789", "BTC"], [".5", "USD"], ["5.", "USD"], ["-1", "USD"], ["1e3", "USD"], ["1".repeat(41), "USD"], ["1.234", "EUR"]] as const)(
    "refuses %s %s",
    (text, currency) => expect(parseTransactionAmount(text, currency)).toBeUndefined(),
  );
});

describe("assetTransactions", () => {
  const record = { id: " ABCD ", chain: "bitcoin" as const, assetIds: ["a"], badge: "none" as const, amount: "12,5", currency: "EUR" as const };

  it("checks before queueing and sends the trimmed id and the normalized amount", async () => {
    shell = installFakeShell({ asset_transaction_store_open: () => [], asset_transaction_store_save: ({ record: r }) => [r] });
    const tx = await import("./assetTransactions");
    await expect(tx.saveAssetTransaction({ ...record, id: "x".repeat(161) })).rejects.toThrow("Enter a transaction ID.");
    await expect(tx.saveAssetTransaction({ ...record, id: "   " })).rejects.toThrow("Enter a transaction ID.");
    await expect(tx.saveAssetTransaction({ ...record, amount: "1.123456789", currency: "BTC" })).rejects.toThrow(
      "Enter a non-negative amount with up to 8 decimal places.",
    );
    expect(shell.calls).toEqual([]);
    await tx.saveAssetTransaction(record);
    expect(shell.callsOf("asset_transaction_store_save")[0].args.record).toMatchObject({ id: "ABCD", amount: "12.5" });
    expect(tx.getAssetTransactions()).toHaveLength(1);
  });

  it("sends two quick saves one after the other, the second after the first answered", async () => {
    const first = deferred<unknown>();
    const order: string[] = [];
    shell = installFakeShell({
      asset_transaction_store_open: () => [],
      asset_transaction_store_save: ({ record: r }) => {
        const id = (r as { id: string }).id;
        order.push(`start ${id}`);
        return id === "one" ? first.promise.then(() => (order.push("end one"), [])) : (order.push(`end ${id}`), []);
      },
    });
    const tx = await import("./assetTransactions");
    const one = tx.saveAssetTransaction({ ...record, id: "one" });
    const two = tx.saveAssetTransaction({ ...record, id: "two" });
    await vi.waitFor(() => expect(order).toContain("start one"));
    await settle();
    expect(order).toEqual(["start one"]);
    first.resolve(undefined);
    await Promise.all([one, two]);
    expect(order).toEqual(["start one", "end one", "start two", "end two"]);
  });

  it("refuses a legacy list with a bad amount, keeps the key and tries again next time", async () => {
    localStorage.setItem("vorlix:dravenko:asset-transactions:v1", JSON.stringify([{ ...record, id: "x", amount: "1.234" }]));
    shell = installFakeShell({ asset_transaction_store_open: () => [] });
    const tx = await import("./assetTransactions");
    await expect(tx.loadAssetTransactions()).rejects.toThrow("Existing asset transactions could not be migrated.");
    expect(shell.calls).toEqual([]);
    localStorage.removeItem("vorlix:dravenko:asset-transactions:v1");
    await tx.loadAssetTransactions();
    expect(shell.callsOf("asset_transaction_store_open")[0].args).toEqual({ legacy: [] });
  });
});

describe("assetCategories", () => {
  it("sends the eight defaults when nothing is stored", async () => {
    shell = installFakeShell({ asset_category_store_open: ({ legacy }) => legacy });
    const categories = await import("./assetCategories");
    await categories.loadAssetCategories();
    expect(categories.getAssetCategoryNames()).toEqual(["Art", "Gaming", "Agents", "PFPs", "Music", "Photography", "Collectibles", "Domain Names"]);
    expect(categories.getAssetCategoriesOf("constructor")).toEqual([]);
  });

  it.each([
    ["cleans repeats", { categories: [" Art", "Art", "Music"], assetCategories: { a: [" Art", "Art"] } }, { categories: ["Art", "Music"], assetCategories: { a: ["Art"] } }],
    ["refuses a 49-character name", { categories: ["x".repeat(49)], assetCategories: {} }, "Existing asset categories could not be migrated."],
    ["refuses an array of assignments", { categories: ["Art"], assetCategories: [] }, "Existing asset categories could not be migrated."],
    ["refuses an unknown assigned name", { categories: ["Art"], assetCategories: { a: ["Music"] } }, "Existing asset category assignments could not be migrated."],
  ])("older value: %s", async (_name, stored, expected) => {
    const { readLegacyCategories } = await import("./assetCategories");
    const read = () => readLegacyCategories(JSON.stringify(stored));
    if (typeof expected === "string") expect(read).toThrow(expected);
    else expect(read()).toEqual(expected);
  });

  it("queues edits in order and normalizes added names", async () => {
    const seen: unknown[] = [];
    shell = installFakeShell({
      asset_category_store_open: () => ({ categories: ["Art"], assetCategories: {} }),
      asset_category_store_edit: ({ edit }) => {
        seen.push(edit);
        if ((edit as { name: string }).name === "Art") throw "That category already exists.";
        return { categories: ["Art"], assetCategories: {} };
      },
    });
    const categories = await import("./assetCategories");
    const a = categories.addAssetCategory("  Art  ");
    const b = categories.setAssetCategoryAssigned("i", "Music", true);
    await expect(a).rejects.toBe("That category already exists.");
    await b;
    expect(seen).toEqual([{ kind: "add", name: "Art" }, { kind: "assign", itemId: "i", name: "Music", assigned: true }]);
  });
});

describe("assetPersonalRecords", () => {
  it.each([
    [{ plannedPrice: "1,25", currency: "ETH", royaltyPercent: "100" }, { plannedPrice: "1.25", currency: "ETH", royaltyPercent: "100" }],
    [{ plannedPrice: "", currency: "USD", royaltyPercent: "" }, { plannedPrice: "", currency: "USD", royaltyPercent: "" }],
    [{ plannedPrice: "1,2,5", currency: "BTC", royaltyPercent: "" }, "Planned Price must be a non-negative number."],
    [{ plannedPrice: ".5", currency: "BTC", royaltyPercent: "" }, "Planned Price must be a non-negative number."],
    [{ plannedPrice: "1", currency: "BTC", royaltyPercent: "100.0001" }, "Royalty must be between 0 and 100%."],
    [{ plannedPrice: "1", currency: "GBP", royaltyPercent: "" }, "Invalid currency."],
  ])("saves %j", async (input, expected) => {
    shell = installFakeShell({ asset_personal_store_open: () => ({}), asset_personal_store_save: () => null });
    const personal = await import("./assetPersonalRecords");
    if (typeof expected === "string") {
      await expect(personal.savePersonalRecord("a", input)).rejects.toThrow(expected);
      expect(shell.calls).toEqual([]);
    } else {
      await expect(personal.savePersonalRecord("a", input)).resolves.toEqual(expected);
      expect(personal.getPersonalRecord("a")).toEqual(expected);
    }
  });

  it("refuses a legacy array and tries again after the key is fixed", async () => {
    localStorage.setItem("vorlix:dravenko:asset-personal-records:v1", "[]");
    shell = installFakeShell({ asset_personal_store_open: () => ({ b: { plannedPrice: "2", currency: "SOL", royaltyPercent: "" } }) });
    const personal = await import("./assetPersonalRecords");
    await expect(personal.openPersonalRecords()).rejects.toThrow("Existing asset personal records could not be migrated.");
    localStorage.setItem("vorlix:dravenko:asset-personal-records:v1", "{}");
    await personal.openPersonalRecords();
    expect(personal.getPersonalRecord("b").currency).toBe("SOL");
    expect(personal.getPersonalRecord("c")).toEqual({ plannedPrice: "", currency: "BTC", royaltyPercent: "" });
    expect(localStorage.getItem("vorlix:dravenko:asset-personal-records:v1")).toBeNull();
  });
});

describe("asset status views", () => {
  const hour = 3_600_000;
  const now = 100 * 24 * hour;
  const inscription = "ab".repeat(32) + "i3";
  it.each([
    ["ethereum synced", { id: "e", chain: "ethereum", syncedAt: 1 }, "on-chain"],
    ["base synced", { id: "b", chain: "base", syncedAt: 1 }, "unverified"],
    ["inscription unsynced", { id: inscription, satpoint: "s", utxo: "u", syncedAt: 0 }, "unverified"],
    ["inscription synced, any chain", { id: inscription, chain: "x", satpoint: "s", utxo: "u", syncedAt: 2 }, "on-chain"],
    ["inscription without utxo", { id: inscription, satpoint: "s", utxo: "", syncedAt: 2 }, "unverified"],
  ])("derives %s", async (_name, entry, state) => {
    const { deriveAssetState } = await import("./assetStatus");
    expect(deriveAssetState(entry)).toBe(state);
  });

  it("filters actions against the clock and picks the latest, first stored on a tie", async () => {
    shell = installFakeShell({
      asset_status_store_open: () => ({
        a: {
          state: "draft",
          actions: [
            { type: "sale-24h", at: now - 23 * hour, source: "market" },
            { type: "sale-24h", at: now - 25 * hour },
            { type: "transferred", at: now, reviewed: true },
            { type: "mint", at: now - 23 * hour, source: "chain" },
            { type: "bogus", at: now },
            null,
          ],
        },
        b: { actions: [{ type: "transferred", at: 1, reviewed: false }] },
      }),
    });
    const status = await import("./assetStatus");
    await status.loadAssetStatuses();
    const view = status.assetStatusView({ id: "a", chain: "bitcoin", syncedAt: 1 }, now);
    expect(view.state).toBe("draft");
    expect(view.actions.map((a) => a.type)).toEqual(["sale-24h", "mint"]);
    expect(status.latestAssetAction(view.actions)?.source).toBe("market");
    const later = status.assetStatusView({ id: "a" }, now + 2 * hour);
    expect(status.latestAssetAction(later.actions)?.type).toBe("mint");
    expect(status.assetStatusView({ id: "b", chain: "ethereum", syncedAt: 1 }, now)).toMatchObject({ state: "on-chain" });
    expect(status.getAssetStatusRecord("constructor")).toBeUndefined();
  });
});
