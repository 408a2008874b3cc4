import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, removeFakeShell, type FakeShell } from "../testing/fakeShell";

let shell: FakeShell;
beforeEach(() => {
  vi.resetModules();
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  removeFakeShell();
});

describe("AssetCategoryMenu", () => {
  function categoryShell() {
    let doc = { categories: [] as string[], assetCategories: {} as Record<string, string[]> };
    return installFakeShell({
      asset_category_store_open: ({ legacy }) => (doc = legacy as typeof doc),
      asset_category_store_edit: ({ edit }) => {
        const e = edit as { kind: string; name: string; itemId?: string; assigned?: boolean };
        if (e.kind === "add") {
          if (doc.categories.some((c) => c.toLowerCase() === e.name.toLowerCase())) throw "That category already exists.";
          doc = { ...doc, categories: [...doc.categories, e.name] };
        } else if (e.kind === "remove") {
          doc = {
            categories: doc.categories.filter((c) => c !== e.name),
            assetCategories: Object.fromEntries(Object.entries(doc.assetCategories).map(([k, v]) => [k, v.filter((c) => c !== e.name)])),
          };
        } else {
          const own = (doc.assetCategories[e.itemId!] ?? []).filter((c) => c !== e.name);
          doc = { ...doc, assetCategories: { ...doc.assetCategories, [e.itemId!]: e.assigned ? [...own, e.name] : own } };
        }
        return doc;
      },
    });
  }

  it.each([[269, "left"], [270, "right"]])("opens to the %s px rule's side", async (room, side) => {
    shell = categoryShell();
    const { AssetCategoryMenu } = await import("./AssetCategoryMenu");
    render(<AssetCategoryMenu itemId="a" />);
    const button = screen.getByRole("menuitem", { name: /Category/ });
    vi.spyOn(button, "getBoundingClientRect").mockReturnValue(DOMRect.fromRect({ x: window.innerWidth - room - 100, y: 0, width: 100, height: 20 }));
    fireEvent.click(button);
    expect(button.parentElement?.dataset.side).toBe(side);
    expect(button.getAttribute("aria-expanded")).toBe("true");
    expect(button.textContent).toBe("Category▾");
    await act(async () => {});
  });

  it("lists the defaults, ticks, adds, refuses a repeat and deletes after confirming", async () => {
    shell = categoryShell();
    const { AssetCategoryMenu } = await import("./AssetCategoryMenu");
    render(<AssetCategoryMenu itemId="a" />);
    fireEvent.click(screen.getByRole("menuitem", { name: /Category/ }));
    await act(async () => {});
    expect(screen.getAllByRole("checkbox").map((box) => box.parentElement?.textContent)).toEqual([
      "Art", "Gaming", "Agents", "PFPs", "Music", "Photography", "Collectibles", "Domain Names",
    ]);
    await act(async () => fireEvent.click(screen.getByRole("checkbox", { name: "Art" })));
    expect((screen.getByRole("checkbox", { name: "Art" }) as HTMLInputElement).checked).toBe(true);
    const field = screen.getByPlaceholderText("New category");
    fireEvent.change(field, { target: { value: "   " } });
    expect((screen.getByRole("button", { name: "Add" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(field, { target: { value: "art" } });
    await act(async () => fireEvent.submit(field.closest("form")!));
    expect(screen.getByRole("status").textContent).toBe("That category already exists.");
    expect((field as HTMLInputElement).value).toBe("art");
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    const remove = screen.getByRole("button", { name: "Remove category Art" });
    expect(remove.title).toBe("Delete category Art from all assets");
    fireEvent.click(remove);
    expect(shell.callsOf("asset_category_store_edit")).toHaveLength(2);
    await act(async () => fireEvent.click(remove));
    expect(confirm).toHaveBeenLastCalledWith('Delete category "Art" from all assets?');
    expect(screen.queryByRole("checkbox", { name: "Art" })).toBeNull();
    expect(screen.getByText("Local tags only; on-chain metadata is unchanged.")).toBeTruthy();
  });

  it("shows a page-raised migration refusal with its Error prefix", async () => {
    localStorage.setItem("vorlix:dravenko:asset-categories:v1", JSON.stringify({ categories: ["x".repeat(49)], assetCategories: {} }));
    shell = categoryShell();
    const { AssetCategoryMenu } = await import("./AssetCategoryMenu");
    render(<AssetCategoryMenu itemId="a" />);
    fireEvent.click(screen.getByRole("menuitem", { name: /Category/ }));
    await act(async () => {});
    expect(screen.getByRole("status").textContent).toBe("Error: Existing asset categories could not be migrated.");
    expect(localStorage.getItem("vorlix:dravenko:asset-categories:v1")).not.toBeNull();
  });
});

describe("status marks", () => {
  it("show derived states first, then the stored records when the event fires", async () => {
    shell = installFakeShell({
      asset_status_store_open: () => ({ a: { state: "pending", actions: [{ type: "sold", at: Date.now() - 1000, source: "market" }] } }),
    });
    const { AssetStateBadge, AssetStateDot, AssetActionBadge } = await import("./AssetStatusBadges");
    const { loadAssetStatuses } = await import("./assetStatus");
    const item = { id: "a", chain: "ethereum", syncedAt: 1 };
    const { container } = render(
      <>
        <AssetStateBadge item={item} />
        <AssetStateDot item={item} />
        <AssetActionBadge item={item} />
      </>,
    );
    expect(container.querySelector(".asset-state-badge")?.className).toBe("asset-state-badge state-on-chain");
    expect(container.querySelector(".asset-action-badge")).toBeNull();
    await act(() => loadAssetStatuses());
    const badge = container.querySelector<HTMLElement>(".asset-state-badge")!;
    expect([badge.className, badge.textContent, badge.title]).toEqual(["asset-state-badge state-pending", "PENDING", "Asset verification state: PENDING"]);
    expect(screen.getByRole("img", { name: "Asset state: PENDING" }).className).toBe("asset-state-dot state-pending");
    const action = container.querySelector<HTMLElement>(".asset-action-badge")!;
    expect([action.className, action.textContent]).toEqual(["asset-action-badge action-sold", "SOLD"]);
    expect(action.title).toMatch(/^Recorded action \(market\): /);
  });
});

describe("AssetTransactionRecords", () => {
  it("saves 12,5 EUR, lists it as €12.50 on both linked items, and edits it", async () => {
    let stored: Record<string, unknown>[] = [];
    shell = installFakeShell({
      asset_transaction_store_open: () => stored,
      asset_transaction_store_save: ({ record }) => {
        const r = record as Record<string, unknown> & { id: string; assetIds: string[] };
        const old = stored.find((entry) => entry.id === r.id.toLowerCase()) as typeof r | undefined;
        const assetIds = [...new Set([...(old?.assetIds ?? []), ...r.assetIds])];
        stored = [...stored.filter((entry) => entry !== old), { ...r, id: r.id.toLowerCase(), assetIds }];
        return stored;
      },
    });
    const { AssetTransactionRecords } = await import("./AssetTransactionRecords");
    render(
      <>
        <AssetTransactionRecords assetId="a" chain="bitcoin" />
        <div data-testid="second">
          <AssetTransactionRecords assetId="b" chain="bitcoin" />
        </div>
      </>,
    );
    await act(async () => {});
    const [first] = screen.getAllByLabelText("Transaction ID");
    fireEvent.change(first, { target: { value: "ABCD" } });
    fireEvent.change(screen.getAllByLabelText("Amount")[0], { target: { value: "12,5" } });
    fireEvent.change(screen.getAllByLabelText("Transaction Currency")[0], { target: { value: "EUR" } });
    await act(async () => fireEvent.click(screen.getAllByRole("button", { name: "Save Transaction" })[0]));
    expect(screen.getByText("Transaction saved.")).toBeTruthy();
    expect(screen.getByText("€12.50")).toBeTruthy();
    expect(screen.getAllByText(/^Transaction Records/).map((node) => node.textContent)).toEqual(["Transaction Records (1)", "Transaction Records (0)"]);
    fireEvent.click(screen.getByRole("button", { name: "Edit" }));
    expect((screen.getAllByLabelText("Amount")[0] as HTMLInputElement).value).toBe("12.5");
    const second = screen.getAllByLabelText("Transaction ID")[1];
    fireEvent.change(second, { target: { value: "abcd" } });
    fireEvent.change(screen.getAllByLabelText("Amount")[1], { target: { value: "1.234" } });
    await act(async () => fireEvent.click(screen.getAllByRole("button", { name: "Save Transaction" })[1]));
    expect(screen.getByText("Enter a non-negative amount with up to 2 decimal places.")).toBeTruthy();
    fireEvent.change(screen.getAllByLabelText("Amount")[1], { target: { value: "20" } });
    await act(async () => fireEvent.click(screen.getAllByRole("button", { name: "Save Transaction" })[1]));
    expect(screen.getAllByText(/^Transaction Records/).map((node) => node.textContent)).toEqual(["Transaction Records (1)", "Transaction Records (1)"]);
    expect(screen.getAllByText("$20.00")).toHaveLength(2);
  });
});
