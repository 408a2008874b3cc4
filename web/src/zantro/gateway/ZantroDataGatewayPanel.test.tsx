import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { DataScope } from "./zantroAssetQuery";
import { ZantroDataGatewayPanel } from "./ZantroDataGatewayPanel";

const scope = (id: string, group: DataScope["group"], label: string): DataScope => ({ id, group, label, assetIds: new Set() });
const scopes = [
  scope("wallet:w", "Wallets", "Main"),
  scope("collection:bitcoin:Apes", "Collections", "A collection with a long name · bitcoin"),
];

afterEach(cleanup);

describe("the Data Gateway panel", () => {
  it("groups the scopes, shortens long labels and selects at once", () => {
    const onScopeChange = vi.fn();
    render(<ZantroDataGatewayPanel scope="collection:bitcoin:Apes" scopes={scopes} onScopeChange={onScopeChange} />);
    const list = screen.getByLabelText("Data Scope") as HTMLSelectElement;
    expect([...list.querySelectorAll("optgroup")].map((group) => group.label)).toEqual(["Wallets", "Collections"]);
    expect(list.selectedOptions[0].textContent).toBe("A collection wit…bitcoin");
    expect(list.title).toBe("A collection with a long name · bitcoin");
    fireEvent.change(list, { target: { value: "wallet:w" } });
    expect(onScopeChange).toHaveBeenCalledWith("wallet:w");
  });

  it("carries a vanished scope as a disabled option", () => {
    render(<ZantroDataGatewayPanel scope="folder:gone" scopes={scopes} onScopeChange={() => {}} />);
    const option = screen.getByText("Unavailable scope") as HTMLOptionElement;
    expect(option.disabled).toBe(true);
    expect((screen.getByLabelText("Data Scope") as HTMLSelectElement).value).toBe("folder:gone");
  });
});
