import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { AiApiSettings } from "./AiApiSettings";
import { activeConnection, activeProvider, modelConnection, resetModelConnections, setModelConnection } from "./aiSettingsStore";
import { deferred, installFakeShell, removeFakeShell, type FakeShell } from "../testing/fakeShell";

let shell: FakeShell;
const mediaStatus = {
  configured: false,
  policy: { enabled: [], dailyRequestLimit: 0, dailyCharacterLimit: 0 },
  usage: { day: "", requests: 0, characters: 0 },
};

beforeEach(() => {
  resetModelConnections();
  shell = installFakeShell({
    zantro_ai_saved_model: (args) => (args.provider === "openai" ? "gpt-saved" : null),
    zantro_media_status: () => mediaStatus,
    zantro_ai_test_connection: () => null,
    zantro_ai_save_connection: () => null,
  });
});
afterEach(() => {
  cleanup();
  removeFakeShell();
});

const card = (name: string) => screen.getByRole("form", { name: `${name} connection` });
const field = (form: HTMLElement, label: string) => within(form).getByLabelText(label) as HTMLInputElement;

describe("AI API page", () => {
  it("shows the saved model with an empty key, and tests the saved key with apiKey null", async () => {
    render(<AiApiSettings />);
    const openai = card("OpenAI");
    await waitFor(() => expect(field(openai, "Model ID").value).toBe("gpt-saved"));
    const key = field(openai, "API Key");
    expect(key.value).toBe("");
    expect(key.placeholder).toBe("Saved API key");
    expect(key.required).toBe(false);
    expect(field(card("Claude"), "API Key").required).toBe(true);

    fireEvent.click(within(openai).getByRole("button", { name: "Test Connection" }));
    await waitFor(() => expect(within(openai).getByRole("status").textContent).toBe("OpenAI · gpt-saved connected."));
    expect(shell.callsOf("zantro_ai_test_connection")[0].args).toEqual({
      provider: "openai",
      model: "gpt-saved",
      apiKey: null,
      localPort: null,
    });
    expect(activeConnection()).toEqual({ model: "gpt-saved", apiKey: null, localPort: null });
  });

  it("connects a local model on its port and offers no Save", async () => {
    render(<AiApiSettings />);
    const local = card("Local LLM");
    expect(field(local, "Local port (127.0.0.1)").value).toBe("11434");
    expect(within(local).queryByRole("button", { name: "Save" })).toBeNull();
    fireEvent.change(field(local, "Model ID"), { target: { value: "  llama3  " } });
    fireEvent.click(within(local).getByRole("button", { name: "Test Connection" }));
    await waitFor(() => expect(within(local).getByRole("status").textContent).toBe("Local LLM · llama3 connected."));
    expect(modelConnection("local")).toEqual({ model: "llama3", apiKey: null, localPort: 11434 });
    expect(activeProvider()).toBe("local");
  });

  it("keeps a tested key in memory only, and forgets it after Save", async () => {
    render(<AiApiSettings />);
    const claude = card("Claude");
    await waitFor(() => expect(field(claude, "Model ID").disabled).toBe(false));
    fireEvent.change(field(claude, "Model ID"), { target: { value: "opus" } });
    fireEvent.change(field(claude, "API Key"), { target: { value: " sk-ant " } });
    fireEvent.click(within(claude).getByRole("button", { name: "Test Connection" }));
    await waitFor(() => expect(modelConnection("claude")).toEqual({ model: "opus", apiKey: "sk-ant", localPort: null }));
    const tested = modelConnection("claude");

    const pending = deferred();
    shell.on("zantro_ai_save_connection", () => pending.promise);
    fireEvent.click(within(claude).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(within(claude).getByRole("button", { name: "Saving…" })).toBeTruthy());
    expect(field(claude, "Model ID").closest("fieldset")!.disabled).toBe(true);
    await act(async () => pending.resolve(null));
    expect(within(claude).getByRole("status").textContent).toBe("API key saved and connection verified.");
    expect(shell.callsOf("zantro_ai_save_connection")[0].args).toEqual({ provider: "claude", model: "opus", apiKey: "sk-ant" });
    expect(modelConnection("claude")).toEqual({ model: "opus", apiKey: null, localPort: null });
    expect(modelConnection("claude")).not.toBe(tested);
    expect(field(claude, "API Key").value).toBe("");
    expect(field(claude, "API Key").placeholder).toBe("Saved API key");
    expect(JSON.stringify({ ...window.localStorage })).not.toContain("sk-ant");
  });

  it.each([
    ["test", "Test Connection", "Invalid API key. Check it and try again.", "Invalid API key. Check it and try again."],
    ["test", "Test Connection", { code: 1 }, "Connection test failed."],
    ["save", "Save", { code: 1 }, "Could not save the AI connection."],
  ])("shows the %s failure and leaves the store as it was", async (_kind, button, failure, text) => {
    const before = setModelConnection("claude", { model: "old", apiKey: null, localPort: null });
    shell.on("zantro_ai_test_connection", () => Promise.reject(failure));
    shell.on("zantro_ai_save_connection", () => Promise.reject(failure));
    render(<AiApiSettings />);
    const claude = card("Claude");
    await waitFor(() => expect(field(claude, "Model ID").disabled).toBe(false));
    fireEvent.change(field(claude, "API Key"), { target: { value: "sk" } });
    fireEvent.click(within(claude).getByRole("button", { name: button }));
    await waitFor(() => expect(within(claude).getByRole("alert").textContent).toBe(text));
    expect(modelConnection("claude")).toBe(before);
    // Editing a field clears the message.
    fireEvent.change(field(claude, "API Key"), { target: { value: "sk2" } });
    expect(within(claude).queryByRole("alert")).toBeNull();
  });

  it("reports a saved-connection load failure and a dashboard failure", async () => {
    shell.on("zantro_ai_saved_model", (args) => {
      if (args.provider === "claude") throw "Could not decode the saved AI connection.";
      return Promise.reject({});
    });
    shell.on("open_api_dashboard", () => Promise.reject("no opener"));
    render(<AiApiSettings />);
    await waitFor(() =>
      expect(within(card("Claude")).getByRole("alert").textContent).toBe("Could not decode the saved AI connection."),
    );
    const openai = card("OpenAI");
    await waitFor(() => expect(within(openai).getByRole("alert").textContent).toBe("Could not load the saved connection."));
    fireEvent.click(within(openai).getByRole("button", { name: "Get API Key" }));
    await waitFor(() => expect(within(openai).getByRole("alert").textContent).toBe("Could not open the OpenAI API keys page."));
  });
});
