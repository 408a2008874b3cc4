import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { ToolPresentationContext } from "../../dock/toolPresentation";
import { installFakeShell, removeFakeShell, settle, type FakeShell } from "../../testing/fakeShell";
import { AgentBrowser } from "./AgentBrowser";
import { accessSummary, siteToAdd, type BrowserPolicy } from "./browserPolicy";

const policy = (sites: BrowserPolicy["sites"], freeAccess = false, freeReadOnly = true): BrowserPolicy => ({
  version: 1,
  freeAccess,
  freeReadOnly,
  sites,
});
const site = (url: string, permission = true, readOnly = true) => ({ url, permission, readOnly });

let shell: FakeShell;
let tabs: { pageId: string; title: string; url: string; readOnly: boolean }[];
beforeEach(() => {
  tabs = [];
  shell = installFakeShell({
    zantro_ai_browser_policy: () => policy([]),
    zantro_ai_browser_save_policy: (args) => args.policy,
    zantro_ai_package_stop: () => null,
    zantro_ai_package_call: (args) => {
      const input = args.input as Record<string, unknown>;
      if (args.action === "browser.read") return { tabs };
      if (args.action === "browser.screenshot") return { pageId: input.pageId, dataUrl: "data:image/png;base64,AAAA" };
      if (input.action === "open") {
        tabs = [{ pageId: "1", title: "", url: "https://a.example/", readOnly: true }];
        return { pageId: "1", navigationCompleted: true };
      }
      if (input.action === "close") tabs = [];
      return {};
    },
  });
});
afterEach(() => {
  cleanup();
  removeFakeShell();
});

const status = () => screen.getByRole("status").textContent;
const click = (name: string) => act(async () => fireEvent.click(screen.getByRole("button", { name })));

describe("the add form's rules", () => {
  it("keeps only an http(s) origin without credentials", () => {
    expect(siteToAdd("Example.com/path?q#f", [])).toEqual(site("https://example.com"));
    expect(siteToAdd("http://example.com:8080/x", [])).toEqual(site("http://example.com:8080"));
    expect(() => siteToAdd("ftp://example.com", [])).toThrow("Enter an HTTP(S) website without credentials.");
    expect(() => siteToAdd("https://me:pw@example.com", [])).toThrow("Enter an HTTP(S) website without credentials.");
    expect(() => siteToAdd("example.com", [site("https://example.com")])).toThrow("This website is already listed.");
    expect(() => siteToAdd("exa mple.com", [])).toThrow(TypeError);
  });

  it("summarizes the access", () => {
    const cases: [BrowserPolicy, string][] = [
      [policy([], true, true), "Read only"],
      [policy([], true, false), "Read/write"],
      [policy([site("https://a.example", false)]), "No access"],
      [policy([site("https://a.example"), site("https://b.example", false, false)]), "Read only"],
      [policy([site("https://a.example"), site("https://b.example", true, false)]), "Mixed access"],
      [policy([site("https://a.example", true, false)]), "Read/write"],
    ];
    for (const [given, expected] of cases) expect(accessSummary(given)).toBe(expected);
  });
});

describe("AgentBrowser", () => {
  it("shows the docked summary once the policy is read", async () => {
    shell.on("zantro_ai_browser_policy", () => policy([site("https://a.example"), site("https://b.example", false)]));
    render(
      <ToolPresentationContext.Provider value={{ docked: true, compact: false }}>
        <AgentBrowser />
      </ToolPresentationContext.Provider>,
    );
    expect(screen.getByText("Unavailable")).toBeTruthy();
    expect(screen.getByText("Loading policy")).toBeTruthy();
    await act(() => settle());
    expect(screen.getByText("1")).toBeTruthy();
    expect(screen.getByText("Website list")).toBeTruthy();
    expect(screen.getByText("Read only")).toBeTruthy();
  });

  it("edits the draft, applies it and works the browser by hand", async () => {
    render(<AgentBrowser />);
    await act(() => settle());
    const field = screen.getByRole("textbox", { name: "Website to add" });
    expect((screen.getByRole("button", { name: "Add website" }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Apply permissions" }) as HTMLButtonElement).disabled).toBe(true);

    fireEvent.change(field, { target: { value: "ftp://a.example" } });
    await click("Add website");
    expect(status()).toBe("Error: Enter an HTTP(S) website without credentials.");
    fireEvent.change(field, { target: { value: "A.example/deep/path" } });
    await click("Add website");
    expect((field as HTMLInputElement).value).toBe("");
    expect(screen.getByText("https://a.example")).toBeTruthy();
    const readOnly = screen.getByRole("checkbox", { name: "https://a.example read only" }) as HTMLInputElement;
    fireEvent.click(screen.getByRole("checkbox", { name: "https://a.example permission" }));
    expect(readOnly.disabled).toBe(true);
    fireEvent.click(screen.getByRole("checkbox", { name: "https://a.example permission" }));

    // Unapplied changes hold the browser back.
    expect((screen.getByRole("button", { name: "Open browser" }) as HTMLButtonElement).disabled).toBe(true);
    await click("Apply permissions");
    expect(shell.callsOf("zantro_ai_browser_save_policy")[0].args.policy).toEqual(policy([site("https://a.example")]));
    expect(status()).toBe("Website permissions saved. Existing browser sessions were closed.");

    fireEvent.change(screen.getByLabelText("Open website"), { target: { value: "https://a.example/" } });
    await click("Open browser");
    expect(status()).toBe("Website opened.");
    expect(screen.getByRole("option", { name: "https://a.example/ · Read only" })).toBeTruthy();
    await click("Refresh tabs");
    expect(status()).toBe("1 open tabs.");
    await click("Show screenshot");
    expect(status()).toBe("Browser screenshot updated.");
    expect(screen.getByRole("img", { name: "AI Browser screenshot" }).getAttribute("src")).toBe("data:image/png;base64,AAAA");
    await click("Close tab");
    expect(status()).toBe("Tab closed.");
    expect(screen.queryByRole("img")).toBeNull();
    expect((screen.getByRole("button", { name: "Show screenshot" }) as HTMLButtonElement).disabled).toBe(true);
    await click("Stop browser");
    expect(status()).toBe("Browser stopped.");
    expect(shell.callsOf("zantro_ai_package_call").map((call) => call.args)).toContainEqual({
      action: "browser.interact",
      input: { action: "close", pageId: "1" },
    });
  });

  it("reports an incomplete navigation and a rejection unchanged", async () => {
    render(<AgentBrowser />);
    await act(() => settle());
    shell.on("zantro_ai_package_call", (args) =>
      args.action === "browser.read" ? { tabs: [] } : { pageId: "2", navigationCompleted: false },
    );
    await click("Open browser");
    expect(status()).toBe("Navigation did not complete.");
    shell.on("zantro_ai_package_stop", () => {
      throw "The AI Browser runtime is busy.";
    });
    await click("Stop browser");
    expect(status()).toBe("The AI Browser runtime is busy.");
  });

  it("disables adding at 100 sites", async () => {
    const many = Array.from({ length: 100 }, (_, index) => site(`https://s${index}.example`));
    shell.on("zantro_ai_browser_policy", () => policy(many));
    render(<AgentBrowser />);
    await act(() => settle());
    fireEvent.change(screen.getByRole("textbox", { name: "Website to add" }), { target: { value: "one-more.example" } });
    expect((screen.getByRole("button", { name: "Add website" }) as HTMLButtonElement).disabled).toBe(true);
  });
});
