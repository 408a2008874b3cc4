import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { ToolPresentationContext } from "../../dock/toolPresentation";
import { AiBuilderPanel, DataToolPanel, ThemeBuilderPanel } from "./BuilderPanels";
import { builderPanels } from "./builderContribution";
import { reloadBuilderStateForTests } from "./builderStore";
import { resetBuilderDraftForTests } from "./builderModel";
import { exampleDataTool } from "./builderRozi";
import { reloadProjectsForTests } from "./projectStore";
import { resetThemeRendererForTests } from "./themeRenderer";

beforeEach(() => {
  localStorage.clear();
  reloadBuilderStateForTests();
  reloadProjectsForTests();
  resetBuilderDraftForTests();
  resetThemeRendererForTests();
});
afterEach(() => cleanup());

const click = (name: string) => fireEvent.click(screen.getByRole("button", { name }));

describe("AI Builder panel", () => {
  it("loads the example tool, installs it and lists it under My Tools", () => {
    render(<AiBuilderPanel />);
    expect(screen.getByText("No draft yet. Ask Zantro AI to create a tool, or load the example.")).toBeTruthy();
    expect(screen.getByText("No custom tools installed.")).toBeTruthy();
    click("Load example");
    expect(screen.getByText("Demonstration draft loaded.")).toBeTruthy();
    expect(screen.getByText("Sample input (3 rows)")).toBeTruthy();
    expect(screen.getByText("Sample run passed. Review the result before installing.")).toBeTruthy();
    click("Install / update tool");
    expect(screen.getByText("Tool installed.")).toBeTruthy();
    click("Uninstall");
    expect(screen.getByText("Duplicate Asset Finder removed.")).toBeTruthy();
    expect(screen.getByText("No custom tools installed.")).toBeTruthy();
  });

  it("writes the example project, shows its revision line and refuses a changed id on save", () => {
    render(<AiBuilderPanel />);
    click("New example project");
    expect(screen.getByRole("option").textContent).toBe("Collection Notes · revision 1");
    expect(screen.getByText(/Saved revision: 1\. Not installed\. Tests run saved source; save edits first\./)).toBeTruthy();
    expect((screen.getByRole("button", { name: "Install tested plugin" }) as HTMLButtonElement).disabled).toBe(true);
    const source = screen.getByLabelText("Project source JSON") as HTMLTextAreaElement;
    fireEvent.change(source, { target: { value: source.value.replace('"collection-notes"', '"other-notes"') } });
    click("Save source");
    expect(screen.getByRole("alert").textContent).toBe("Keep the selected project ID when saving.");
    fireEvent.change(source, { target: { value: source.value.replace('"other-notes"', '"collection-notes"') } });
    click("Save source");
    expect(screen.getByRole("option").textContent).toBe("Collection Notes · revision 2");
  });

  it("shows one compact line when docked", () => {
    render(
      <ToolPresentationContext.Provider value={{ docked: true, compact: false }}>
        <AiBuilderPanel />
      </ToolPresentationContext.Provider>,
    );
    expect(screen.getByText("AI Builder").parentElement?.textContent).toBe("AI Builder Ready Projects 0 Installed 0");
  });
});

describe("AI Theme Builder panel", () => {
  it("drafts the rainbow example, saves and applies it, and resets to the default", async () => {
    render(<ThemeBuilderPanel />);
    expect(screen.getByText("No theme draft yet. Ask Zantro AI to create one.")).toBeTruthy();
    expect(screen.getByText("Active: Zantro Default")).toBeTruthy();
    click("Rainbow example");
    expect(await screen.findByText("accent #35e59d")).toBeTruthy();
    click("Save & apply");
    expect(await screen.findByText("Theme action completed.")).toBeTruthy();
    expect(screen.getByText("Active: Rainbow Zantro")).toBeTruthy();
    expect(document.documentElement.style.getPropertyValue("--accent")).toBe("#35e59d");
    click("Reset to Default");
    expect(await screen.findByText("Zantro Default restored.")).toBeTruthy();
    expect(document.documentElement.style.getPropertyValue("--accent")).toBe("");
  });
});

describe("installed data tool panel", () => {
  it("runs the tool on the pasted input and shows a bad input as an alert", () => {
    render(<DataToolPanel tool={exampleDataTool} />);
    expect(screen.getByText("Local JSON data only. This tool has no wallet, network or filesystem access.")).toBeTruthy();
    click("Run tool");
    expect(screen.getByRole("button", { name: "Export result" })).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Input JSON array"), { target: { value: "[1]" } });
    click("Run tool");
    expect(screen.getByRole("alert").textContent).toBe("Input must be a JSON array of up to 5,000 objects.");
    expect(screen.queryByRole("button", { name: "Export result" })).toBeNull();
  });

  it("is contributed with the tool's name and sizes", () => {
    const panels = builderPanels({ builtProjects: [{ id: "notes", name: "Notes" }], customTools: [{ id: exampleDataTool.id, name: exampleDataTool.name }] });
    expect(panels.map((panel) => [panel.id, panel.title])).toEqual([
      ["plugin:ai-builder", "AI Builder"],
      ["plugin:ai-theme-builder", "AI Theme Builder"],
      ["plugin:built-notes", "Notes"],
      ["plugin:custom-duplicate-assets", "Duplicate Asset Finder"],
    ]);
    expect(panels[3].floatingSize).toEqual({ width: 600, height: 560 });
  });
});
