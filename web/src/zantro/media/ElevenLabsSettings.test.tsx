import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { installFakeShell, removeFakeShell, type FakeShell } from "../testing/fakeShell";
import { ElevenLabsSettings } from "./ElevenLabsSettings";
import type { MediaStatus } from "./elevenlabs";

const connected: MediaStatus = {
  configured: true,
  policy: { enabled: ["music", "dubbing", "music"], maxRequestsPerDay: 7, maxTextCharacters: 70 },
  requestsToday: 3,
};
const notConnected: MediaStatus = {
  configured: false,
  policy: { enabled: [], maxRequestsPerDay: 20, maxTextCharacters: 5000 },
  requestsToday: 0,
};

function keyField() {
  return screen.getByLabelText("API Key") as HTMLInputElement;
}
function checkbox(label: string) {
  return screen.getByLabelText(label) as HTMLInputElement;
}

async function open(shell: FakeShell, status: MediaStatus | string) {
  shell.on("zantro_elevenlabs_status", () => {
    if (typeof status === "string") throw status;
    return status;
  });
  render(<ElevenLabsSettings />);
  await waitFor(() => expect(screen.queryByText("Loading…")).toBeNull());
}

afterEach(() => {
  cleanup();
  removeFakeShell();
});

describe("ElevenLabs settings", () => {
  it("shows a failed first status with the default policy", async () => {
    const shell = installFakeShell();
    await open(shell, "Media settings are busy.");
    expect(screen.getByText("Not connected")).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toBe("Media settings are busy.");
    expect((screen.getByLabelText("Media requests per UTC day") as HTMLInputElement).value).toBe("20");
    expect(keyField().required).toBe(true);
    expect(keyField().placeholder).toBe("Enter ElevenLabs API key");
  });

  it("saves a trimmed key with the draft, empties the field and shows the reply", async () => {
    const shell = installFakeShell();
    await open(shell, notConnected);
    shell.on("zantro_elevenlabs_save", (args) => ({ ...connected, policy: args.policy }));
    fireEvent.change(keyField(), { target: { value: "  sk_abc  " } });
    fireEvent.click(checkbox("Sound Effects"));
    fireEvent.click(checkbox("Text to Speech"));
    fireEvent.change(screen.getByLabelText("Media requests per UTC day"), { target: { value: "5" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await screen.findByText("API key saved securely and connection verified.");
    expect(shell.callsOf("zantro_elevenlabs_save")[0].args).toEqual({
      apiKey: "sk_abc",
      policy: { enabled: ["sound-effects", "text-to-speech"], maxRequestsPerDay: 5, maxTextCharacters: 5000 },
    });
    expect(screen.getByText("API key saved")).toBeTruthy();
    expect(keyField().value).toBe("");
    expect(keyField().placeholder).toBe("Saved API key — enter a replacement");
    expect(keyField().required).toBe(false);
    expect(screen.getByText(/^Requests today: 3\. Failed or interrupted requests count/)).toBeTruthy();
  });

  it("keeps the draft and the key field when Save fails, and sends null once configured", async () => {
    const shell = installFakeShell();
    await open(shell, connected);
    shell.on("zantro_elevenlabs_save", () => {
      throw "ElevenLabs rejected the API key.";
    });
    // Unchecking a capability listed twice removes both entries.
    fireEvent.click(checkbox("Music Generation"));
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await screen.findByText("ElevenLabs rejected the API key.");
    expect(shell.callsOf("zantro_elevenlabs_save")[0].args).toEqual({
      apiKey: null,
      policy: { enabled: ["dubbing"], maxRequestsPerDay: 7, maxTextCharacters: 70 },
    });
    expect(checkbox("Music Generation").checked).toBe(false);
    expect(checkbox("Dubbing").checked).toBe(true);
    fireEvent.change(keyField(), { target: { value: "typed" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(shell.callsOf("zantro_elevenlabs_save")).toHaveLength(2));
    expect(keyField().value).toBe("typed");
  });

  it("tests, disconnects and opens the two dashboards", async () => {
    const shell = installFakeShell();
    await open(shell, connected);
    shell.on("zantro_elevenlabs_test", () => ({ ok: true }));
    shell.on("zantro_elevenlabs_disconnect", () => null);
    shell.on("open_api_dashboard", () => null);
    fireEvent.click(screen.getByRole("button", { name: "Test Connection" }));
    await screen.findByText("Connection verified. This test does not generate media.");
    expect(shell.callsOf("zantro_elevenlabs_test")[0].args).toEqual({ apiKey: null });

    fireEvent.click(screen.getByRole("button", { name: "Create API Key ↗" }));
    await waitFor(() => expect(shell.callsOf("open_api_dashboard")).toHaveLength(1));
    fireEvent.click(screen.getByRole("button", { name: "Pricing ↗" }));
    await waitFor(() => expect(shell.callsOf("open_api_dashboard")).toHaveLength(2));
    expect(shell.callsOf("open_api_dashboard").map((call) => call.args)).toEqual([
      { provider: "elevenlabs" },
      { provider: "elevenlabs-pricing" },
    ]);

    shell.on("zantro_elevenlabs_status", () => ({ ...notConnected, requestsToday: 3 }));
    fireEvent.click(screen.getByRole("button", { name: "Disconnect" }));
    await screen.findByText("ElevenLabs disconnected.");
    expect(screen.getByText("Not connected")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Disconnect" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText(/^Requests today: 3\./)).toBeTruthy();
  });
});
