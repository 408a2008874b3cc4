import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";
import { aiUsageKey, flushAiUsage, forgetAiUsage, recordAiUsage } from "../../assistant/zantroAiUsage";
import { ZantroAiAnalysis } from "./ZantroAiAnalysis";

beforeEach(() => {
  window.localStorage.clear();
  forgetAiUsage();
});
afterEach(cleanup);

it("says when nothing is recorded yet, with the retention note", () => {
  render(<ZantroAiAnalysis />);
  const text = screen.getByRole("region", { name: "Zantro AI Analysis" }).textContent;
  expect(text).toContain("No activity recorded yet. Send a Zantro AI request or run a scheduled task to start collecting usage.");
  expect(text).toContain("Local history retains the latest 5,000 operations from this update onward.");
});

it("shows figures, unreported calls and a price entered for the selected model", async () => {
  const base = { provider: "openai", model: "gpt-5", task: "interactive", kind: "model" as const, name: "Agent response" };
  await recordAiUsage(base, async () => ({ input: 1_000_000 }), () => ({
    inputTokens: 1_000_000,
    outputTokens: 0,
    cachedTokens: 0,
    reasoningTokens: 0,
    totalTokens: 1_000_000,
  }));
  await recordAiUsage(base, async () => null);
  await recordAiUsage({ ...base, kind: "tool", name: "file_box_list" }, () => Promise.reject(new Error("x"))).catch(() => {});
  render(<ZantroAiAnalysis />);
  const panel = screen.getByRole("region", { name: "Zantro AI Analysis" });
  expect(panel.textContent).toContain("Estimated cost for priced responses $0.0000 · 2 model calls without a cost estimate");
  expect(panel.textContent).toContain("Unreported");
  expect(screen.getAllByRole("row", { name: /file_box_list/ })[1].textContent).toContain("Failed");

  fireEvent.change(screen.getByLabelText("Model"), { target: { value: '["openai","gpt-5"]' } });
  fireEvent.change(screen.getByLabelText("Input"), { target: { value: "2.5" } });
  expect(panel.textContent).toContain("Estimated cost for priced responses $2.5000 · 1 model calls without a cost estimate");
  flushAiUsage();
  expect(window.localStorage.getItem(aiUsageKey)).not.toBeNull();
});
