import { afterEach, describe, expect, it } from "vitest";
import { configureAgentServices, type ModelConnection } from "./agentServices";
import {
  articleIdRequired,
  executeViewHelpTool,
  guideNote,
  helpQueryRequired,
  invalidViewHelpArguments,
  summarizeViewHelpTool,
  viewChangeNotApplied,
  type GuideSource,
} from "./viewHelpAgentTools";
import { zantroAgentTools } from "./zantroAgentTools";
import { onlyBundledArticles, type GuideArticle } from "./zantroGuideAgent";
import {
  currentMenuAgent,
  menuUnavailable,
  registerMenuAgent,
  unsupportedViewChange,
  viewSettingOptions,
  type MenuAgent,
  type ViewSettings,
} from "./zantroMenuAgent";

const connection: ModelConnection = Object.freeze({ model: "gpt-test", apiKey: null, localPort: null });
const grants = new Set<string>();
const undo: (() => void)[] = [];
afterEach(() => {
  undo.splice(0).reverse().forEach((restore) => restore());
  grants.clear();
});

function grant(...ids: string[]) {
  ids.forEach((id) => grants.add(id));
  undo.push(
    configureAgentServices({
      registry: () => zantroAgentTools,
      hasToolGrant: (id, access, asked) => asked === connection && grants.has(`${id}:${access}`),
    }),
  );
}

/** A menu agent whose changes show only when `applies` says so; records what it was asked. */
function fakeMenu(applies = true) {
  const view: ViewSettings = { appTheme: "system", explorerView: "grid", cardTheme: "transparent", walletLabels: "auto" };
  const calls: unknown[][] = [];
  const agent: MenuAgent = {
    readView: () => ({ ...view }),
    changeView(field, value) {
      calls.push(["changeView", field, value]);
      // The workspace shows the change on a later frame.
      if (applies) requestAnimationFrame(() => Object.assign(view, { [field]: value }));
      return { ...view };
    },
    openGuide: (id) => calls.push(["openGuide", id]),
  };
  undo.push(registerMenuAgent(agent));
  return { calls, view };
}

const longText = "x".repeat(12_001);
const guide: GuideSource = {
  load: async () => [
    { articleId: "index.html", title: "Zantro Guide", text: "Import a wallet from the File menu." },
    { articleId: "index.html#view-settings", title: "View settings", text: "Themes and cards." },
  ],
  async find(id) {
    if (id === "index.html#long") return { articleId: id, title: "Long", text: longText } satisfies GuideArticle;
    if (id === "index.html#view-settings") return (await guide.load())[1];
    throw new Error(onlyBundledArticles);
  },
};

const run = (name: string, args: unknown, checkActive = () => {}) =>
  executeViewHelpTool(name, args, connection, checkActive, guide);

describe("the menu agent", () => {
  it("keeps one agent and unregisters only while it is still current", () => {
    const first = { readView: () => ({}) } as MenuAgent;
    const second = { readView: () => ({}) } as MenuAgent;
    const dropFirst = registerMenuAgent(first);
    const dropSecond = registerMenuAgent(second);
    dropFirst();
    expect(currentMenuAgent()).toBe(second);
    dropSecond();
    expect(() => currentMenuAgent()).toThrow(menuUnavailable);
  });
});

describe("View settings", () => {
  it("reads the settings with the options table", async () => {
    grant("view.read:read");
    fakeMenu();
    const result = await run("zantro_view_read", {});
    expect(result).toEqual({
      settings: { appTheme: "system", explorerView: "grid", cardTheme: "transparent", walletLabels: "auto" },
      options: viewSettingOptions,
    });
    expect(viewSettingOptions.appTheme).toEqual(["system", "dark", "light"]);
    expect(summarizeViewHelpTool("zantro_view_read", result)).toBe("Read View settings.");
  });

  it("applies a change the workspace shows after two frames, also to the current value", async () => {
    grant("view.change:write");
    fakeMenu();
    const result = await run("zantro_view_change", { field: "cardTheme", value: "dark" });
    expect(result).toEqual({ field: "cardTheme", value: "dark", changed: true });
    expect(summarizeViewHelpTool("zantro_view_change", result)).toBe("cardTheme: dark.");
    await expect(run("zantro_view_change", { field: "explorerView", value: "grid" })).resolves.toMatchObject({ changed: true });
  });

  it("fails a change that does not show although the handler ran", async () => {
    grant("view.change:write");
    const { calls } = fakeMenu(false);
    await expect(run("zantro_view_change", { field: "walletLabels", value: "hidden" })).rejects.toThrow(viewChangeNotApplied);
    expect(calls).toHaveLength(1);
  });

  it.each([
    [{ field: "appTheme", value: "sepia" }, unsupportedViewChange],
    [{ field: "explorerVisible", value: true }, unsupportedViewChange],
    [{ field: "toString", value: "x" }, unsupportedViewChange],
    [{ field: "appTheme" }, invalidViewHelpArguments],
    [Object.assign(Object.create(null) as object, { field: "appTheme", value: "dark" }), invalidViewHelpArguments],
  ])("refuses %o and changes nothing", async (args, message) => {
    grant("view.change:write");
    const { calls } = fakeMenu();
    await expect(run("zantro_view_change", args)).rejects.toThrow(message);
    expect(calls).toEqual([]);
  });

  it("needs the grant and a mounted menu bar", async () => {
    grant("view.read:read");
    await expect(run("zantro_view_read", {})).rejects.toThrow(menuUnavailable);
    await expect(run("zantro_view_change", { field: "appTheme", value: "dark" })).rejects.toThrow(
      "Enable Change View Settings (write) in Tools → AI Settings → Permissions. Only the user can grant access.",
    );
    await expect(run("zantro_unknown", {})).rejects.toThrow("Unknown View/Help tool.");
  });
});

describe("the guide", () => {
  it("searches without the menu bar and reads one article, cut at 12,000 characters", async () => {
    grant("help.read:read");
    const search = await run("zantro_help_read", { query: "wallet import", articleId: null });
    expect(search).toEqual({
      articles: [{ articleId: "index.html", title: "Zantro Guide", excerpt: "Import a wallet from the File menu." }],
      note: guideNote,
    });
    expect(summarizeViewHelpTool("zantro_help_read", search)).toBe("1 help articles found.");
    const long = await run("zantro_help_read", { query: "ignored", articleId: "index.html#long" });
    expect(long).toEqual({ articleId: "index.html#long", title: "Long", text: longText.slice(0, 12_000), truncated: true });
    expect(summarizeViewHelpTool("zantro_help_read", long)).toBe("Read Zantro Guide: Long.");
    await expect(run("zantro_help_read", { query: "", articleId: "index.html#view-settings" })).resolves.toMatchObject({
      truncated: false,
    });
    expect(summarizeViewHelpTool("zantro_help_read", { articles: "no" })).toBe("0 help articles found.");
  });

  it.each([
    [{ query: "q".repeat(301), articleId: null }, helpQueryRequired],
    [{ query: 3, articleId: null }, helpQueryRequired],
    [{ query: "", articleId: "a".repeat(151) }, helpQueryRequired],
    [{ query: "", articleId: "a".repeat(150) }, onlyBundledArticles],
    [{ query: "" }, invalidViewHelpArguments],
  ])("help read refuses %o", async (args, message) => {
    grant("help.read:read");
    await expect(run("zantro_help_read", args)).rejects.toThrow(message);
  });

  it("opens only a found article through the menu agent", async () => {
    grant("help.open:write");
    const { calls } = fakeMenu();
    for (const [articleId, message] of [
      ["../index.html", onlyBundledArticles],
      [7, articleIdRequired],
      ["i".repeat(151), articleIdRequired],
    ] as const) {
      await expect(run("zantro_help_open", { articleId })).rejects.toThrow(message);
    }
    expect(calls).toEqual([]);
    const opened = await run("zantro_help_open", { articleId: "index.html#view-settings" });
    expect(opened).toEqual({ articleId: "index.html#view-settings", title: "View settings", opened: true });
    expect(calls).toEqual([["openGuide", "index.html#view-settings"]]);
    expect(summarizeViewHelpTool("zantro_help_open", opened)).toBe("Opened Zantro Guide: View settings.");
  });

  it("opens nothing when the grant goes while the article loads", async () => {
    grant("help.open:write");
    const { calls } = fakeMenu();
    const revoking: GuideSource = { ...guide, find: async (id) => ((grants.clear()), guide.find(id)) };
    await expect(
      executeViewHelpTool("zantro_help_open", { articleId: "index.html#view-settings" }, connection, () => {}, revoking),
    ).rejects.toThrow("Enable Open Zantro Help (write)");
    expect(calls).toEqual([]);
  });
});
