// The texts of context help and the way a control finds its text: its own
// help key, then its label through the alias table, then a few label
// patterns, then the area it sits in. Everything here is plain text; the
// panel shows it as text, never as markup.

export interface HelpEntry {
  title: string;
  description: string;
}

export const helpEntries: Readonly<Record<string, HelpEntry>> = {
  "toolbar.mark": {
    title: "Pointer",
    description: "Select and move cards on the active canvas. Switch back to Pointer after using a selection tool.",
  },
  "toolbar.deselect": {
    title: "Clear selection",
    description: "Clear the current canvas selection. Cards stay on the canvas.",
  },
  "toolbar.undo": { title: "Undo", description: "Undo the last supported Zantro workspace change." },
  "toolbar.redo": { title: "Redo", description: "Reapply a workspace change that was undone." },
  "toolbar.zoom-in": {
    title: "Increase card size",
    description:
      "Increase the size of selected cards on the active canvas. This changes their presentation in Zantro.",
  },
  "toolbar.zoom-out": {
    title: "Decrease card size",
    description: "Decrease the size of selected cards on the active canvas.",
  },
  "toolbar.delete": {
    title: "Remove selected cards",
    description:
      "Remove selected cards from the active canvas. The imported assets stay in the Explorer; this does not send a blockchain transaction.",
  },
  "toolbar.marker": {
    title: "Toggle individual cards",
    description: "Click individual canvas cards to add them to or remove them from the current selection.",
  },
  "toolbar.lasso": {
    title: "Polygon selection",
    description: "Click points around canvas cards to define a polygon. Close the polygon or press Enter to finish selecting.",
  },
  "toolbar.rectangle": {
    title: "Rectangle selection",
    description: "Drag a rectangle across the canvas to select cards inside the selection area.",
  },
  "file-box": {
    title: "File Box",
    description:
      "Store local files and collection folders in Zantro. Import copies files into the File Box; Export copies selected entries out. Wallet assets remain in their wallet sections.",
  },
  explorer: {
    title: "Explorer",
    description:
      "Browse imported wallets, blockchains, collections, and folders. Choose an asset to inspect it, or add assets to a canvas to arrange them.",
  },
  canvas: {
    title: "Canvas",
    description:
      "Arrange asset cards in a visual workspace. A canvas is a Zantro layout; arranging its cards does not move assets between wallets.",
  },
  "canvas.tabs": {
    title: "Canvas tabs",
    description:
      "Switch between canvases. Each canvas has its own arrangement of cards. Double-click a tab name to rename it.",
  },
  "data-gateway": {
    title: "Data Gateway",
    description:
      "Choose the data scope used by the connected Zantro tools, such as the workspace, active canvas, wallet, folder, or collection.",
  },
  "tool-gateway": {
    title: "AI Settings",
    description:
      "General contains model and setup selections. Permissions controls access to registered tools. Scheduler runs recurring tasks while Zantro is open with the required permissions. Wallets creates Xverse Bitcoin wallets and connects the official MetaMask Agent Wallet. Phantom support for Solana is planned. Apply saves the permission selection. Uncheck a permission to revoke it. Signing and spending are not connected yet.",
  },
  "agent-wallets": {
    title: "AI Wallet",
    description:
      "Create a wallet from the empty tool or AI Settings → Wallets. Switch wallet pages using the bottom arrows or selector. Addresses sit beside balances; the gear opens details and user-only Xverse recovery backup. Refresh loads provider-supported EVM network balances. Receive shows a local address QR code; choose Payment or Ordinals for Bitcoin. Signing, spending and inventory import are not connected yet.",
  },
  "ai-terminal": {
    title: "AI Terminal",
    description:
      "Send a message to the selected model connection. Configure a model in Settings → AI API first. Availability of tool execution depends on the AI Settings integration.",
  },
  "ai-api": {
    title: "AI API",
    description:
      "Configure an external model provider or local LLM connection, enter the exact Model ID, and test the connection before using the AI Terminal.",
  },
  "wallet-import": {
    title: "Import from Wallet",
    description:
      "Connect a supported wallet through the browser Wallet Bridge, load its inventory, and import selected assets into Zantro.",
  },
  counter: {
    title: "Counter",
    description:
      "Count and summarize assets from the active Data Gateway scope. Choose counters or configure a formula for that scope.",
  },
  inscribe: {
    title: "Bitcoin Inscribe Tool",
    description:
      "Select file or text content, set the destination and fee rate, and prepare a transaction. Review the costs before signing through the Xverse Wallet Bridge. Approving a signature allows commit and reveal broadcasts.",
  },
  tessuro: {
    title: "Tessuro",
    description:
      "Compare the configured scenario values and inspect the analysis shown by this tool. Its results depend on the inputs and settings you choose.",
  },
  "permission.read": {
    title: "Read permission",
    description:
      "Allow this registered tool to read Zantro data within the available scope. This checkbox does not grant Write permission.",
  },
  "permission.write": {
    title: "Write permission",
    description:
      "Allow this registered tool to perform its supported write operation. Only tools that implement a write capability can receive this permission.",
  },
  "project.new": {
    title: "New project",
    description: "Start a new Zantro workspace. Save your current project first if you want to keep its changes.",
  },
  "project.open": { title: "Open project", description: "Open a saved Zantro project file to restore its workspace." },
  "project.save": {
    title: "Save project",
    description: "Save the current Zantro project, including its supported workspace data and layouts.",
  },
  "folder.new": {
    title: "Create folder",
    description: "Create an organizational folder in Zantro. Folder membership does not transfer blockchain assets.",
  },
  "folder.delete": {
    title: "Delete folder",
    description: "Remove this Zantro folder. Review the normal confirmation and behavior after leaving help mode.",
  },
  "wallet.rename": {
    title: "Rename wallet",
    description: "Change the wallet label displayed in Zantro. The wallet address stays the same.",
  },
  "assets.search": {
    title: "Search assets",
    description: "Search imported Zantro assets. Use the available search filters to narrow the results.",
  },
  "api.model": {
    title: "Model ID",
    description:
      "Enter the exact model identifier supported by the selected API provider. A product name such as ChatGPT is not necessarily an API Model ID.",
  },
  "api.key": {
    title: "API Key",
    description:
      "Enter an API key issued by the selected provider. Use Get API Key to open the provider account page. This is separate from the Model ID.",
  },
  "api.test": {
    title: "Test connection",
    description:
      "Make a test request using the selected provider and model settings. A successful test confirms that those connection settings work.",
  },
  "optional.policy": {
    title: "Policy",
    description:
      "Choose an optional policy file for the assistant setup. Tool permissions are configured separately in AI Settings → Permissions.",
  },
  "optional.runbook": {
    title: "Runbook",
    description:
      "Choose an optional runbook file describing a workflow for the agent. A provider connection can also be used without a runbook.",
  },
  "optional.runtime": {
    title: "Runtime",
    description:
      "Choose an optional runtime file for the assistant setup. A runtime is not required for a direct model API connection.",
  },
};

/** Lower-cased control labels, without trailing dots or ellipses, to their entry. */
export const helpAliases: Readonly<Record<string, string>> = {
  "open file box": "file-box",
  "file box": "file-box",
  pointer: "toolbar.mark",
  "clear canvas selection": "toolbar.deselect",
  undo: "toolbar.undo",
  redo: "toolbar.redo",
  "increase selected card size": "toolbar.zoom-in",
  "decrease selected card size": "toolbar.zoom-out",
  "remove selected assets": "toolbar.delete",
  "toggle individual cards": "toolbar.marker",
  "rectangle selection": "toolbar.rectangle",
  "data gateway": "data-gateway",
  "data scope": "data-gateway",
  "tool gateway": "tool-gateway",
  "ai settings": "tool-gateway",
  "ai terminal": "ai-terminal",
  "ai api": "ai-api",
  "ai api (external model)": "ai-api",
  "wallet bridge / apis": "wallet-import",
  "import from wallet": "wallet-import",
  "inscribe tool (btc)": "inscribe",
  counter: "counter",
  tessuro: "tessuro",
  "new project": "project.new",
  "open project": "project.open",
  "save project": "project.save",
  "create folder": "folder.new",
  "create new folder": "folder.new",
  "delete folder": "folder.delete",
  "rename wallet": "wallet.rename",
  "search assets": "assets.search",
  search: "assets.search",
  "model id": "api.model",
  "api key": "api.key",
  "test connection": "api.test",
  policy: "optional.policy",
  runbook: "optional.runbook",
  runtime: "optional.runtime",
  "upload policy": "optional.policy",
  "upload runbook": "optional.runbook",
  "upload runtime": "optional.runtime",
};

export const workspaceFallback: HelpEntry = {
  title: "Zantro workspace",
  description: "Select a button, field, tool, or Explorer item to read its explanation.",
};
export const areaOnlySentence = "A more specific explanation for this control has not been added yet.";
export const noEntrySentence =
  "A detailed explanation for this control has not been added yet. Open Help → Zantro Guide for the existing documentation.";
export const unavailableSentence = "This control is currently unavailable.";
const closeCanvasEntry: HelpEntry = {
  title: "Close canvas",
  description: "Close this canvas tab in Zantro. Review the normal confirmation after leaving help mode.",
};

/** The elements a click can explain, from the clicked one outwards. */
export const explainableSelector = [
  "[data-zantro-help]",
  "button",
  'input:not([type="hidden"])',
  "select",
  "textarea",
  "a[href]",
  "label",
  '[role="button"]',
  '[role="tab"]',
  "[data-zantro-tool]",
  "[data-canvas-card-id]",
  ".zantro-explorer",
  ".zantro-canvas",
].join(",");

export function findExplainable(target: Element | null): Element | null {
  return target?.closest(explainableSelector) ?? null;
}

const collapse = (text: string) => text.replace(/\s+/g, " ").trim();

function isField(element: Element): element is HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement {
  return element instanceof HTMLInputElement || element instanceof HTMLSelectElement || element instanceof HTMLTextAreaElement;
}

/** The label a user reads on the control. */
export function helpLabel(element: Element): string {
  const named = element.getAttribute("aria-label") ?? element.getAttribute("title");
  if (named !== null && collapse(named) !== "") return collapse(named).slice(0, 160);
  if (isField(element)) {
    const label = element.labels?.[0];
    const first = label?.firstChild?.textContent?.trim();
    return first ? first.slice(0, 80) : "Input field";
  }
  return collapse(element.textContent ?? "").slice(0, 100);
}

/** A label as the alias table spells it: lower case, no trailing dots or ellipses. */
export function aliasForm(label: string): string {
  return label.toLowerCase().replace(/[.\u2026]+$/u, "").trim();
}

function entryFor(key: string | null | undefined): HelpEntry | undefined {
  return key ? helpEntries[key] : undefined;
}

function specificEntry(element: Element, label: string): HelpEntry | undefined {
  const own = entryFor(element.getAttribute("data-zantro-help"));
  if (own) return own;
  const alias = aliasForm(label);
  const aliased = entryFor(helpAliases[alias]);
  if (aliased) return aliased;
  if (element instanceof HTMLInputElement && element.type === "checkbox") {
    if (/ read$/i.test(label)) return helpEntries["permission.read"];
    if (/ write$/i.test(label)) return helpEntries["permission.write"];
  }
  if (alias.startsWith("polygon selection")) return helpEntries["toolbar.lasso"];
  if (/^import from (xverse|metamask|phantom)/.test(alias)) return helpEntries["wallet-import"];
  if (alias.startsWith("close canvas")) return closeCanvasEntry;
  if (alias.startsWith("upload") && element.closest(".zantro-bitcoin-inscribe")) return helpEntries.inscribe;
  if (element instanceof HTMLSelectElement) {
    const row = element.closest(".zantro-tool-gateway-row");
    const cell = row?.firstElementChild?.textContent?.trim().toLowerCase();
    const optional = cell ? entryFor(`optional.${cell}`) : undefined;
    if (optional) return optional;
  }
  return undefined;
}

const toolEntryKeys: Readonly<Record<string, string>> = {
  "plugin:bitcoin-inscribe": "inscribe",
  "plugin:scenario-analyzer": "tessuro",
};

function areaEntry(element: Element): HelpEntry | undefined {
  const tool = element.closest("[data-zantro-tool]")?.getAttribute("data-zantro-tool");
  if (tool) {
    const entry = entryFor(toolEntryKeys[tool] ?? tool);
    if (entry) return entry;
  }
  if (element.closest(".zantro-explorer")) return helpEntries.explorer;
  if (element.closest(".zantro-canvas")) return helpEntries.canvas;
  return undefined;
}

function isDisabled(element: Element): boolean {
  return (element as HTMLButtonElement).disabled === true || element.getAttribute("aria-disabled") === "true";
}

/** The explanation of what a click landed on; `element` is the explainable element, if any. */
export function explainTarget(target: Element | null): HelpEntry & { element: Element | null } {
  const element = findExplainable(target);
  if (!element) return { ...workspaceFallback, element: null };
  const label = helpLabel(element);
  let entry = specificEntry(element, label);
  if (!entry) {
    const area = areaEntry(element);
    entry = {
      title: label || area?.title || "Zantro element",
      description: area ? `${area.description}\n\n${areaOnlySentence}` : noEntrySentence,
    };
  }
  const description = isDisabled(element) ? `${entry.description}\n\n${unavailableSentence}` : entry.description;
  return { title: entry.title, description, element };
}
