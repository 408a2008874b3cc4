import { afterEach, describe, expect, it } from "vitest";
import {
  aliasForm,
  explainTarget,
  helpAliases,
  helpEntries,
  helpLabel,
  noEntrySentence,
  unavailableSentence,
} from "./zantroHelpContent";

afterEach(() => {
  document.body.innerHTML = "";
});

function mount(html: string): HTMLElement {
  document.body.innerHTML = html;
  return document.body;
}

const at = (selector: string) => document.querySelector(selector)!;

describe("help entries and aliases", () => {
  it("has the 38 entries, each with a title and a description", () => {
    expect(Object.keys(helpEntries)).toHaveLength(38);
    for (const [key, entry] of Object.entries(helpEntries)) {
      expect(entry.title, key).not.toBe("");
      expect(entry.description, key).not.toBe("");
    }
  });

  it("every alias names an entry and is in the form labels are looked up in", () => {
    for (const [alias, key] of Object.entries(helpAliases)) {
      expect(helpEntries[key], `${alias} → ${key}`).toBeDefined();
      expect(aliasForm(alias)).toBe(alias);
    }
  });
});

describe("labels", () => {
  it.each([
    ['<button aria-label="  Open \n File   Box ">x</button>', "button", "Open File Box"],
    ['<button title="Undo">u</button>', "button", "Undo"],
    [`<button aria-label="${"a".repeat(200)}"></button>`, "button", "a".repeat(160)],
    ['<label for="f"><span>Model ID</span> (required)</label><input id="f">', "input", "Model ID"],
    ['<label for="f">  Runtime  <b>x</b></label><select id="f"></select>', "select", "Runtime"],
    ['<textarea id="t"></textarea>', "textarea", "Input field"],
    [`<button>  ${"word ".repeat(40)} </button>`, "button", "word ".repeat(40).trim().slice(0, 100)],
  ])("%s", (html, selector, label) => {
    mount(html);
    expect(helpLabel(at(selector))).toBe(label);
  });
});

describe("explaining an element", () => {
  it.each([
    // own key first, even against an alias
    ['<button data-zantro-help="project.save">Undo</button>', "button", "Save project"],
    // alias, lower case, trailing dots and ellipsis removed
    ["<button>Create New Folder...</button>", "button", "Create folder"],
    ["<button>Search…</button>", "button", "Search assets"],
    ['<button aria-label="AI API (External Model)">x</button>', "button", "AI API"],
    // label patterns
    ['<label><input type="checkbox" aria-label="Counter READ"></label>', "input", "Read permission"],
    ['<input type="checkbox" aria-label="Counter write">', "input", "Write permission"],
    ["<button>Polygon selection (lasso)</button>", "button", "Polygon selection"],
    ["<button>Import from MetaMask</button>", "button", "Import from Wallet"],
    ["<button>Close canvas Main</button>", "button", "Close canvas"],
    ['<div class="zantro-bitcoin-inscribe"><button>Upload file</button></div>', "button", "Bitcoin Inscribe Tool"],
    ['<div class="zantro-tool-gateway-row"><span>Policy</span><select aria-label="x"></select></div>', "select", "Policy"],
    // an upload outside the inscription tool is not one of its controls
    ["<button>Upload file</button>", "button", "Upload file"],
    // the clicked element's nearest explainable ancestor
    ['<button aria-label="Redo"><svg><path id="p"></path></svg></button>', "#p", "Redo"],
  ])("%s", (html, selector, title) => {
    mount(html);
    expect(explainTarget(at(selector)).title).toBe(title);
  });

  it("falls back to the area: a tool id, the Explorer, the canvas", () => {
    mount(`
      <div data-zantro-tool="plugin:scenario-analyzer"><button id="a">Run</button></div>
      <div data-zantro-tool="counter"><button id="b">Reset</button></div>
      <div class="zantro-explorer"><button id="c"></button></div>
      <div class="zantro-canvas"><div data-canvas-card-id="x"><span id="d">Card</span></div></div>`);
    const run = explainTarget(at("#a"));
    expect(run.title).toBe("Run");
    expect(run.description).toBe(
      `${helpEntries.tessuro.description}\n\nA more specific explanation for this control has not been added yet.`,
    );
    expect(explainTarget(at("#b")).description.startsWith(helpEntries.counter.description)).toBe(true);
    // no label: the area's title
    expect(explainTarget(at("#c")).title).toBe("Explorer");
    expect(explainTarget(at("#d")).description.startsWith(helpEntries.canvas.description)).toBe(true);
  });

  it("sends a control without entry or area to the guide, and the page itself gets the workspace text", () => {
    mount('<div id="plain"><button id="b">Frobnicate</button></div><div id="empty"><span role="button"></span></div>');
    expect(explainTarget(at("#b"))).toMatchObject({ title: "Frobnicate", description: noEntrySentence });
    expect(explainTarget(at("#empty span")).title).toBe("Zantro element");
    expect(explainTarget(at("#plain"))).toMatchObject({
      title: "Zantro workspace",
      description: "Select a button, field, tool, or Explorer item to read its explanation.",
      element: null,
    });
  });

  it("adds the unavailable sentence to a disabled control", () => {
    mount('<button disabled>Undo</button><button aria-disabled="true">Frobnicate</button>');
    const [undo, other] = [...document.querySelectorAll("button")];
    expect(explainTarget(undo)).toMatchObject({
      title: "Undo",
      description: `${helpEntries["toolbar.undo"].description}\n\n${unavailableSentence}`,
    });
    expect(explainTarget(other).description).toBe(`${noEntrySentence}\n\n${unavailableSentence}`);
  });
});
