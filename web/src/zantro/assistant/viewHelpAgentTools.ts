// The assistant's View and help tools: read and change the View menu's
// settings through the menu agent, search and read the Zantro Guide, and
// open it at an article. Argument and article checks come before any
// change, so a refused call changes and opens nothing.
import { agentServices, type ModelConnection } from "./agentServices";
import { registerToolExecutor } from "./zantroAgentExecution";
import { missingGrantMessage, toolByName, type ToolDefinition } from "./zantroAgentTools";
import { findGuideArticle, loadGuideArticles, searchGuideArticles, type GuideArticle } from "./zantroGuideAgent";
import { assertViewChange, currentMenuAgent, viewSettingOptions } from "./zantroMenuAgent";
import { hasExactKeys } from "./workspaceAgentTools";

export const unknownViewHelpTool = "Unknown View/Help tool.";
export const invalidViewHelpArguments = "Invalid View/Help arguments.";
export const viewChangeNotApplied = "The requested View change was not applied.";
export const helpQueryRequired = "Enter a short help query or an exact articleId.";
export const articleIdRequired = "Enter an exact Zantro Guide articleId.";
export const guideNote =
  "These are installed Zantro Guide articles. Read an article before giving detailed instructions; documentation may not cover every feature yet.";

// What the model may send and how much of an article it gets back.
const queryMaxChars = 300;
const articleIdMaxChars = 150;
export const articleTextMaxChars = 12_000;

const keyLists: Readonly<Record<string, readonly string[]>> = {
  zantro_view_read: [],
  zantro_view_change: ["field", "value"],
  zantro_help_read: ["query", "articleId"],
  zantro_help_open: ["articleId"],
};

export interface GuideSource {
  load(): Promise<GuideArticle[]>;
  find(articleId: string): Promise<GuideArticle>;
}

const bundledGuide: GuideSource = { load: loadGuideArticles, find: findGuideArticle };

const twoFrames = () =>
  new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));

function exact(args: unknown, name: string): Record<string, unknown> {
  if (!hasExactKeys(args, keyLists[name])) throw new Error(invalidViewHelpArguments);
  return args;
}

export async function executeViewHelpTool(
  name: string,
  args: unknown,
  connection: ModelConnection,
  checkActive: () => void,
  guide: GuideSource = bundledGuide,
): Promise<unknown> {
  const definition: ToolDefinition | undefined = Object.hasOwn(keyLists, name) ? toolByName(name) : undefined;
  if (!definition) throw new Error(unknownViewHelpTool);
  const checkAccess = () => {
    checkActive();
    if (!agentServices().hasToolGrant(definition.id, definition.access, connection)) {
      throw new Error(missingGrantMessage(definition));
    }
  };
  checkAccess();
  const result = await runTool(name, exact(args, name), checkAccess, guide);
  checkAccess();
  return result;
}

async function runTool(
  name: string,
  args: Record<string, unknown>,
  checkAccess: () => void,
  guide: GuideSource,
): Promise<unknown> {
  switch (name) {
    case "zantro_view_read":
      return { settings: currentMenuAgent().readView(), options: viewSettingOptions };
    case "zantro_view_change": {
      const { field, value } = args;
      assertViewChange(field, value);
      const agent = currentMenuAgent();
      agent.changeView(field, value);
      await twoFrames();
      checkAccess();
      const shown = currentMenuAgent().readView()[field];
      if (shown !== value) throw new Error(viewChangeNotApplied);
      return { field, value: shown, changed: true };
    }
    case "zantro_help_read": {
      const { query, articleId } = args;
      const queryOk = typeof query === "string" && query.length <= queryMaxChars;
      const idOk = articleId === null || (typeof articleId === "string" && articleId.length <= articleIdMaxChars);
      if (!queryOk || !idOk) throw new Error(helpQueryRequired);
      if (typeof articleId === "string") {
        const article = await guide.find(articleId);
        return {
          articleId: article.articleId,
          title: article.title,
          text: article.text.slice(0, articleTextMaxChars),
          truncated: article.text.length > articleTextMaxChars,
        };
      }
      return { articles: searchGuideArticles(await guide.load(), query as string), note: guideNote };
    }
    case "zantro_help_open": {
      const { articleId } = args;
      if (typeof articleId !== "string" || articleId.length > articleIdMaxChars) throw new Error(articleIdRequired);
      const article = await guide.find(articleId);
      checkAccess();
      currentMenuAgent().openGuide(article.articleId);
      return { articleId: article.articleId, title: article.title, opened: true };
    }
    default:
      throw new Error(unknownViewHelpTool);
  }
}

const field = (result: unknown, key: string): unknown =>
  typeof result === "object" && result !== null ? (result as Record<string, unknown>)[key] : undefined;

export function summarizeViewHelpTool(name: string, result: unknown): string {
  switch (name) {
    case "zantro_view_read":
      return "Read View settings.";
    case "zantro_view_change":
      return `${String(field(result, "field"))}: ${String(field(result, "value"))}.`;
    case "zantro_help_open":
      return `Opened Zantro Guide: ${String(field(result, "title"))}.`;
    case "zantro_help_read": {
      const title = field(result, "title");
      if (typeof title === "string") return `Read Zantro Guide: ${title}.`;
      const articles = field(result, "articles");
      return `${Array.isArray(articles) ? articles.length : 0} help articles found.`;
    }
    default:
      return "";
  }
}

/** Hands the View and help family to the agent execution. */
export function registerViewHelpTools(): () => void {
  return registerToolExecutor("viewHelp", {
    execute: (name, args, call) => executeViewHelpTool(name, args, call.connection, call.checkActive),
    summarize: summarizeViewHelpTool,
  });
}
