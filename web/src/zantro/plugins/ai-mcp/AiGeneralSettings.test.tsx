import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";
import { resetModelConnections, selectProvider, setModelConnection } from "../../assistant/aiSettingsStore";
import { readMarketFloorRuntime, updateMarketFloorRuntime } from "../../market-research/marketRunbook";
import { AiGeneralSettings, marketFloorValue, providerDetail, setMcpConnectionsSection } from "./AiGeneralSettings";

beforeEach(() => {
  resetModelConnections();
  updateMarketFloorRuntime({ enabled: false });
});
afterEach(() => {
  cleanup();
  setMcpConnectionsSection(null);
});

const runtime = () => screen.getByLabelText("Runtime") as HTMLSelectElement;

it("summarizes the model connection", () => {
  expect([providerDetail("openai"), providerDetail("claude"), providerDetail("local"), providerDetail(null)]).toEqual([
    "ChatGPT (API Key)",
    "Claude (API Key)",
    "Local LLM",
    "None",
  ]);
  render(<AiGeneralSettings />);
  expect(screen.getByText("Inactive")).toBeTruthy();
  act(() => {
    setModelConnection("openai", { model: "gpt-5", apiKey: null, localPort: null });
    selectProvider("openai");
  });
  expect(screen.getByText("Active")).toBeTruthy();
  expect(screen.getByText("gpt-5")).toBeTruthy();
  expect(screen.getByText("ChatGPT (API Key)")).toBeTruthy();
});

it("drives the Market Floor runbook from the Runtime row", async () => {
  render(<AiGeneralSettings />);
  expect(runtime().value).toBe("");
  fireEvent.change(runtime(), { target: { value: marketFloorValue } });
  expect(readMarketFloorRuntime().enabled).toBe(true);
  expect(runtime().value).toBe(marketFloorValue);
  fireEvent.change(runtime(), { target: { value: "" } });
  expect(readMarketFloorRuntime().enabled).toBe(false);

  // Enabled elsewhere, the row shows it; an upload selects the file and disables it.
  act(() => updateMarketFloorRuntime({ enabled: true }));
  expect(runtime().value).toBe(marketFloorValue);
  const chooser = screen.getByLabelText("Choose Runtime file");
  await act(async () => fireEvent.change(chooser, { target: { files: [new File(["x"], "plan.md")] } }));
  expect(readMarketFloorRuntime().enabled).toBe(false);
  expect(runtime().value).toBe("plan.md");
  await act(async () => fireEvent.change(chooser, { target: { files: [new File(["y"], "plan.md")] } }));
  expect(Array.from(runtime().options).map((option) => option.text)).toEqual(["None", "plan.md", "Market Floor"]);
});

it("hosts the MCP connections section once it is installed", () => {
  render(<AiGeneralSettings />);
  act(() => setMcpConnectionsSection(() => <p>MCP connections</p>));
  expect(screen.getByText("MCP connections")).toBeTruthy();
});
