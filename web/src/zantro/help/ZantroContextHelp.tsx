// Context help "(?)": while the mode is on, a click on any control explains
// it instead of running it. The mode is one page-wide flag; its listeners sit
// in the capture phase on the window so that they see every press, key and
// wheel before the controls do, and let through only what the help UI itself
// and the top-level menu buttons need.
import { useEffect, useSyncExternalStore } from "react";
import { createPortal } from "react-dom";
import { explainTarget, findExplainable, type HelpEntry } from "./zantroHelpContent";
import "./ZantroContextHelp.css";

export const helpActiveClass = "zantro-context-help-active";
export const helpIntro =
  "Select an element in Zantro to explain it. Help mode intercepts its action so you can inspect it.";

interface HelpRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

interface HelpState {
  on: boolean;
  entry: HelpEntry | null;
  highlight: HelpRect | null;
}

let state: HelpState = { on: false, entry: null, highlight: null };
const subscribers = new Set<() => void>();

function setState(patch: Partial<HelpState>): void {
  state = { ...state, ...patch };
  for (const subscriber of subscribers) subscriber();
}

export function subscribeContextHelp(subscriber: () => void): () => void {
  subscribers.add(subscriber);
  return () => subscribers.delete(subscriber);
}

export const contextHelpState = (): HelpState => state;
export const isContextHelpOn = (): boolean => state.on;

// What the mode remembers while it is on.
let returnFocus: Element | null = null;
let hovered: Element | null = null;
let explained: Element | null = null;

function insideHelpUi(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest("[data-zantro-help-ui]") !== null;
}

function topMenuButton(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest('[role="menubar"] > .zantro-menu-button') !== null;
}

function stop(event: Event): void {
  event.preventDefault();
  event.stopImmediatePropagation();
}

function rectOf(element: Element | null): HelpRect | null {
  if (!element || !element.isConnected) return null;
  const box = element.getBoundingClientRect();
  return { left: box.left - 2, top: box.top - 2, width: box.width + 4, height: box.height + 4 };
}

function sameRect(a: HelpRect | null, b: HelpRect | null): boolean {
  if (a === null || b === null) return a === b;
  return a.left === b.left && a.top === b.top && a.width === b.width && a.height === b.height;
}

function showHighlight(element: Element | null): void {
  const rect = rectOf(element);
  if (!sameRect(rect, state.highlight)) setState({ highlight: rect });
}

function explain(target: EventTarget | null): void {
  const found = explainTarget(target instanceof Element ? target : null);
  explained = found.element;
  hovered = found.element;
  setState({ entry: { title: found.title, description: found.description }, highlight: rectOf(found.element) });
}

const explainingPresses = new Set(["click", "pointerdown", "contextmenu"]);

function onPress(event: Event): void {
  if (insideHelpUi(event.target) || topMenuButton(event.target)) return;
  stop(event);
  if (explainingPresses.has(event.type)) explain(event.target);
}

function onKey(event: KeyboardEvent): void {
  if (event.key === "Escape") {
    stop(event);
    leaveContextHelp();
    return;
  }
  const activation = event.key === "Enter" || event.key === " ";
  if (insideHelpUi(event.target) || event.key === "Tab" || (activation && topMenuButton(event.target))) return;
  stop(event);
  if (activation && event.type === "keydown") explain(document.activeElement);
}

function onWheel(event: WheelEvent): void {
  if (insideHelpUi(event.target)) return;
  const overField = event.target instanceof Element && event.target.closest("input, select, textarea") !== null;
  if (event.ctrlKey || overField) {
    stop(event);
    return;
  }
  // Other listeners (canvas zoom and pan) are skipped; the page still scrolls.
  event.stopImmediatePropagation();
}

function onPointerMove(event: PointerEvent): void {
  if (insideHelpUi(event.target)) return;
  const element = findExplainable(event.target instanceof Element ? event.target : null);
  if (element === hovered) return;
  hovered = element;
  showHighlight(element);
}

function onReflow(): void {
  showHighlight(hovered?.isConnected ? hovered : explained?.isConnected ? explained : null);
}

const pressEvents = [
  "pointerdown",
  "pointerup",
  "mousedown",
  "mouseup",
  "click",
  "dblclick",
  "contextmenu",
  "dragstart",
  "beforeinput",
] as const;
const captureOptions: AddEventListenerOptions = { capture: true, passive: false };

export function enterContextHelp(): void {
  if (state.on) return;
  returnFocus = document.activeElement;
  hovered = null;
  explained = null;
  document.documentElement.classList.add(helpActiveClass);
  for (const type of pressEvents) window.addEventListener(type, onPress, captureOptions);
  window.addEventListener("keydown", onKey, captureOptions);
  window.addEventListener("keypress", onKey, captureOptions);
  window.addEventListener("wheel", onWheel, captureOptions);
  window.addEventListener("pointermove", onPointerMove, true);
  window.addEventListener("scroll", onReflow, true);
  window.addEventListener("resize", onReflow);
  setState({ on: true, entry: null, highlight: null });
}

export function leaveContextHelp(): void {
  if (!state.on) return;
  document.documentElement.classList.remove(helpActiveClass);
  for (const type of pressEvents) window.removeEventListener(type, onPress, captureOptions);
  window.removeEventListener("keydown", onKey, captureOptions);
  window.removeEventListener("keypress", onKey, captureOptions);
  window.removeEventListener("wheel", onWheel, captureOptions);
  window.removeEventListener("pointermove", onPointerMove, true);
  window.removeEventListener("scroll", onReflow, true);
  window.removeEventListener("resize", onReflow);
  hovered = null;
  explained = null;
  setState({ on: false, entry: null, highlight: null });
  const focus = returnFocus;
  returnFocus = null;
  if (focus instanceof HTMLElement && focus.isConnected) focus.focus({ preventScroll: true });
}

export function toggleContextHelp(): void {
  if (state.on) leaveContextHelp();
  else enterContextHelp();
}

function useContextHelp(): HelpState {
  return useSyncExternalStore(subscribeContextHelp, contextHelpState);
}

/** The "?" button; the selection toolbar places it after its own buttons. */
export function ContextHelpToggle() {
  const { on } = useContextHelp();
  return (
    <button
      type="button"
      className="zantro-context-help-toggle"
      data-zantro-help-ui=""
      title="What's this? Select an element to explain it"
      aria-label="What's this? Context help"
      aria-pressed={on}
      onClick={toggleContextHelp}
    >
      ?
    </button>
  );
}

/** The highlight and the panel; mounted once by the workspace root. */
export function ZantroContextHelp() {
  const { on, entry, highlight } = useContextHelp();
  // The mode ends with the page's workspace.
  useEffect(() => () => leaveContextHelp(), []);
  if (!on) return null;
  return createPortal(
    <>
      {highlight && (
        <div
          className="zantro-context-help-highlight"
          aria-hidden="true"
          style={{ left: highlight.left, top: highlight.top, width: highlight.width, height: highlight.height }}
        />
      )}
      <section
        className="zantro-context-help-panel"
        data-zantro-help-ui=""
        role="dialog"
        aria-labelledby="zantro-context-help-heading"
      >
        <header className="zantro-context-help-header">
          <h2 id="zantro-context-help-heading">{entry?.title ?? "What's this?"}</h2>
          <button type="button" aria-label="Exit context help" onClick={leaveContextHelp}>
            ×
          </button>
        </header>
        <p className="zantro-context-help-text" role="status" aria-live="polite">
          {entry?.description ?? helpIntro}
        </p>
        <footer className="zantro-context-help-footer">
          <span>Press Esc to return to Zantro.</span>
          <button type="button" onClick={leaveContextHelp}>
            Done
          </button>
        </footer>
      </section>
    </>,
    document.body,
  );
}
