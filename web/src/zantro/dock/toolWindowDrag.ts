// The drag image of a tool window: the frame itself is lifted above the page
// (its content keeps running; nothing is copied) while an invisible
// placeholder of the same size holds its place in the layout.

export interface LiftedFrame {
  /** Moves the lifted frame's top-left corner to a viewport point. */
  move(left: number, top: number): void;
  /** Puts the frame back exactly as it was; later calls do nothing. */
  finish(): void;
}

function placeholderFor(frame: HTMLElement, width: number, height: number): HTMLElement {
  const copy = frame.cloneNode(false) as HTMLElement;
  for (const name of copy.getAttributeNames()) {
    if (name.startsWith("data-") || name.startsWith("aria-") || name === "id" || name === "tabindex") {
      copy.removeAttribute(name);
    }
  }
  copy.setAttribute("aria-hidden", "true");
  copy.style.visibility = "hidden";
  copy.style.pointerEvents = "none";
  copy.style.width = `${width}px`;
  copy.style.height = `${height}px`;
  return copy;
}

const supportsPopover = () => typeof HTMLElement !== "undefined" && "showPopover" in HTMLElement.prototype;

export function liftFrame(frame: HTMLElement): LiftedFrame {
  const rect = frame.getBoundingClientRect();
  const computed = getComputedStyle(frame);
  const formerStyle = frame.getAttribute("style");
  const formerPopover = frame.getAttribute("popover");
  const placeholder = placeholderFor(frame, rect.width, rect.height);
  frame.before(placeholder);

  const important = (name: string, value: string) => frame.style.setProperty(name, value, "important");
  const size = (value: number) => `${value}px`;
  const popover = supportsPopover();
  if (popover) frame.setAttribute("popover", "manual");
  important("position", "fixed");
  important("inset", "auto");
  important("margin", "0");
  important("box-sizing", "border-box");
  for (const name of ["width", "min-width", "max-width"]) important(name, size(rect.width));
  for (const name of ["height", "min-height", "max-height"]) important(name, size(rect.height));
  important("padding", computed.padding);
  important("border", computed.border);
  important("overflow", computed.overflow);
  important("display", computed.display);
  // The frame is placed once and then moved by a transform: a moved
  // transform asks for no layout, and with the hint the engine keeps the
  // frame on a layer of its own, so a move draws neither the frame's content
  // nor the page under it again.
  important("transform", "translate(0px, 0px)");
  important("will-change", "transform");
  important("pointer-events", "none");
  important("opacity", "1");
  important("left", size(rect.left));
  important("top", size(rect.top));
  // Without the top layer, a high stacking order keeps it above the page.
  if (!popover) important("z-index", "2147483000");
  if (popover) {
    try {
      frame.showPopover();
    } catch {
      // Already shown or detached: the fixed position still carries it.
    }
  }

  let finished = false;
  return {
    move(left, top) {
      if (finished) return;
      important("transform", `translate(${size(left - rect.left)}, ${size(top - rect.top)})`);
    },
    finish() {
      if (finished) return;
      finished = true;
      if (popover) {
        try {
          frame.hidePopover();
        } catch {
          // Not shown any more.
        }
      }
      if (formerPopover === null) frame.removeAttribute("popover");
      else frame.setAttribute("popover", formerPopover);
      if (formerStyle === null) frame.removeAttribute("style");
      else frame.setAttribute("style", formerStyle);
      placeholder.remove();
    },
  };
}
