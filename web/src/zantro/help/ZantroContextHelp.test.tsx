import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ContextHelpToggle, helpIntro, isContextHelpOn, leaveContextHelp, ZantroContextHelp } from "./ZantroContextHelp";

afterEach(() => {
  act(() => leaveContextHelp());
  cleanup();
});

function workspace(onSave = vi.fn(), onKey = vi.fn()) {
  render(
    <>
      <div role="menubar">
        <button className="zantro-menu-button" onClick={onSave}>
          File
        </button>
      </div>
      <div role="menu">
        <button data-testid="save" onClick={onSave}>
          Save
        </button>
        <button data-testid="undo" disabled onClick={onSave}>
          Undo
        </button>
      </div>
      <input aria-label="Model ID" data-testid="field" onKeyDown={onKey} />
      <ContextHelpToggle />
      <ZantroContextHelp />
    </>,
  );
  return { onSave, onKey };
}

const toggle = () => screen.getByRole("button", { name: "What's this? Context help" });
const heading = () => document.getElementById("zantro-context-help-heading")?.textContent;
const status = () => screen.getByRole("status").textContent;

describe("context help", () => {
  it("the toggle shows the mode and the panel starts with its introduction", () => {
    workspace();
    expect(toggle().textContent).toBe("?");
    expect(toggle().getAttribute("title")).toBe("What's this? Select an element to explain it");
    expect(toggle().getAttribute("aria-pressed")).toBe("false");
    fireEvent.click(toggle());
    expect(isContextHelpOn()).toBe(true);
    expect(toggle().getAttribute("aria-pressed")).toBe("true");
    expect(document.documentElement.classList.contains("zantro-context-help-active")).toBe(true);
    expect(heading()).toBe("What's this?");
    expect(status()).toBe(helpIntro);
    expect(screen.getByText("Press Esc to return to Zantro.")).toBeTruthy();
    fireEvent.click(toggle());
    expect(isContextHelpOn()).toBe(false);
    expect(document.documentElement.classList.contains("zantro-context-help-active")).toBe(false);
    expect(document.querySelector(".zantro-context-help-panel")).toBeNull();
  });

  it("a click explains instead of running; the top-level menu button still runs", () => {
    const { onSave } = workspace();
    fireEvent.click(toggle());
    fireEvent.click(screen.getByTestId("save"));
    expect(onSave).not.toHaveBeenCalled();
    expect(heading()).toBe("Save");
    // browsers send no click to a disabled button, but the press
    fireEvent.pointerDown(screen.getByTestId("undo"));
    expect(heading()).toBe("Undo");
    expect(status()).toMatch(/This control is currently unavailable\.$/);
    fireEvent.click(screen.getByText("File"));
    expect(onSave).toHaveBeenCalledTimes(1);
  });

  it("keys: typing is stopped, Tab passes, Enter explains the focused control, Escape leaves and gives the focus back", () => {
    const { onKey } = workspace();
    const field = screen.getByTestId("field");
    field.focus();
    act(() => {
      // entering from the keyboard keeps the field focused
      toggle().click();
    });
    field.focus();
    expect(fireEvent.keyDown(field, { key: "a" })).toBe(false);
    expect(onKey).not.toHaveBeenCalled();
    expect(fireEvent(field, new InputEvent("beforeinput", { cancelable: true, bubbles: true }))).toBe(false);
    expect(fireEvent.keyDown(field, { key: "Tab" })).toBe(true);
    expect(onKey).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(field, { key: "Enter" });
    expect(heading()).toBe("Model ID");
    screen.getByTestId("save").focus();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(isContextHelpOn()).toBe(false);
    expect(document.activeElement).toBe(field);
  });

  // Ctrl with the wheel needs a real browser: see the end-to-end test.
  it("wheel: over a field it is stopped, elsewhere the page may still scroll", () => {
    workspace();
    const seen = vi.fn();
    document.body.addEventListener("wheel", seen);
    fireEvent.click(toggle());
    expect(fireEvent.wheel(screen.getByTestId("field"), { cancelable: true })).toBe(false);
    expect(fireEvent.wheel(screen.getByTestId("save"), { cancelable: true })).toBe(true);
    expect(seen).not.toHaveBeenCalled();
    document.body.removeEventListener("wheel", seen);
  });

  it("shows texts as text, never markup", () => {
    render(
      <>
        <button aria-label="<img src=x onerror=alert(1)>">x</button>
        <ContextHelpToggle />
        <ZantroContextHelp />
      </>,
    );
    fireEvent.click(toggle());
    fireEvent.click(screen.getByText("x"));
    expect(heading()).toBe("<img src=x onerror=alert(1)>");
    expect(document.querySelector(".zantro-context-help-panel img")).toBeNull();
  });

  it("Done and the close button leave the mode", () => {
    workspace();
    for (const name of ["Done", "Exit context help"]) {
      fireEvent.click(toggle());
      fireEvent.click(screen.getByRole("button", { name }));
      expect(isContextHelpOn()).toBe(false);
    }
  });
});
