// What a person sees in the window, measured inside the page: text laid over
// other text, controls and text cut off by a box that hides its overflow
// without scrolling (the window itself never scrolls), and dialogs that do
// not fit the window. Each finding is one readable line.
//
// `layoutProblems` is the source of a WebDriver script: run it with
// session.execute(layoutProblems) and it answers an array of strings.
export const layoutProblems = String.raw`
const SLACK = 1.5;
const problems = [];
// Hit testing skips boxes that ignore the pointer (labels, badges, overlays);
// for the question "what is painted here" every box must take part.
const everyBox = document.createElement("style");
everyBox.textContent = "* { pointer-events: auto !important; }";
document.head.append(everyBox);
try {
const styleOf = (element) => getComputedStyle(element);

function describe(element, text) {
  const name = element.getAttribute("aria-label") || element.getAttribute("title") || "";
  const cls = typeof element.className === "string" && element.className.trim() ? "." + element.className.trim().split(/\s+/).join(".") : "";
  const said = (text ?? element.textContent ?? "").replace(/\s+/g, " ").trim().slice(0, 40);
  return element.tagName.toLowerCase() + cls + (name ? "[" + name + "]" : "") + (said ? ' "' + said + '"' : "");
}

function opacityOf(element) {
  let opacity = 1;
  for (let node = element; node; node = node.parentElement) opacity *= Number(styleOf(node).opacity);
  return opacity;
}

function shown(element) {
  if (!element.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true })) return false;
  return opacityOf(element) > 0.05;
}

// The boxes that clip an element: ancestors in its containing-block chain whose
// overflow is not visible. A fixed box is clipped by the window alone.
function clippers(element, includeSelf) {
  const found = [];
  if (includeSelf) {
    const own = styleOf(element);
    if (own.overflowX !== "visible" || own.overflowY !== "visible") found.push(element);
  }
  let position = styleOf(element).position;
  for (let parent = element.parentElement; parent; parent = parent.parentElement) {
    const style = styleOf(parent);
    const containsFixed = style.transform !== "none" || style.filter !== "none" || /paint|layout|strict|content/.test(style.contain);
    const containsAbsolute = style.position !== "static" || containsFixed;
    if (position === "fixed" && !containsFixed) continue;
    if (position === "absolute" && !containsAbsolute) continue;
    if (style.overflowX !== "visible" || style.overflowY !== "visible") found.push(parent);
    position = style.position;
  }
  return found;
}

function paddingBox(element) {
  const box = element.getBoundingClientRect();
  const left = box.left + element.clientLeft;
  const top = box.top + element.clientTop;
  return { left, top, right: left + element.clientWidth, bottom: top + element.clientHeight };
}

const scrolls = (value) => value === "auto" || value === "scroll";

// Where a box is cut: walking out through its clippers, an axis that scrolls
// hands the question on to the scrolling box itself (is that box cut?); an
// axis that hides overflow must hold the box whole. The window is last.
function cutBy(element, box, { includeSelf, ellipsis }) {
  let x = [box.left, box.right];
  let y = [box.top, box.bottom];
  const axes = [["x", "overflowX", "left", "right"], ["y", "overflowY", "top", "bottom"]];
  for (const clipper of clippers(element, includeSelf)) {
    const style = styleOf(clipper);
    const clip = paddingBox(clipper);
    if (clip.right - clip.left < 1 || clip.bottom - clip.top < 1) return null;
    for (const [axis, property, low, high] of axes) {
      const span = axis === "x" ? x : y;
      if (scrolls(style[property])) {
        const outer = clipper.getBoundingClientRect();
        if (axis === "x") x = [outer.left, outer.right];
        else y = [outer.top, outer.bottom];
        continue;
      }
      if (style[property] === "visible") continue;
      if (span[1] <= clip[low] || span[0] >= clip[high]) return null; // wholly hidden, not cut
      if (span[0] < clip[low] - SLACK || span[1] > clip[high] + SLACK) {
        if (axis === "x" && ellipsis) continue;
        return describe(clipper, "");
      }
    }
  }
  if (x[0] < -SLACK || x[1] > innerWidth + SLACK || y[0] < -SLACK || y[1] > innerHeight + SLACK) return "the window";
  return null;
}

function opaque(element) {
  if (["IMG", "CANVAS", "VIDEO", "IFRAME", "svg"].includes(element.tagName)) return true;
  const style = styleOf(element);
  if (style.backgroundImage !== "none") return true;
  const colour = style.backgroundColor.match(/[\d.]+/g);
  if (!colour) return false;
  const alpha = colour.length > 3 ? Number(colour[3]) : 1;
  return alpha >= 0.5 && opacityOf(element) >= 0.5;
}

// Whether, at a point, something opaque is painted over the element.
function coveredAt(element, px, py) {
  const stack = document.elementsFromPoint(px, py);
  const index = stack.findIndex((hit) => hit === element || element.contains(hit) || hit.contains(element));
  if (index < 0) return false;
  return stack.slice(0, index).some((hit) => !hit.contains(element) && opaque(hit));
}

// ---- text boxes ----
const texts = [];
const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
for (let node = walker.nextNode(); node; node = walker.nextNode()) {
  if (!node.data.trim()) continue;
  const parent = node.parentElement;
  if (!parent || parent.closest("script, style, noscript, select, option, textarea, title, svg")) continue;
  if (!shown(parent)) continue;
  const range = document.createRange();
  range.selectNodeContents(node);
  const lines = [...range.getClientRects()].filter((rect) => rect.width > 1 && rect.height > 1);
  if (lines.length === 0) continue;
  const style = styleOf(parent);
  const ellipsis = style.textOverflow === "ellipsis" || (parent.parentElement && styleOf(parent.parentElement).textOverflow === "ellipsis");
  texts.push({ node, parent, lines, ellipsis });
}

for (const text of texts) {
  for (const line of text.lines) {
    const where = cutBy(text.parent, line, { includeSelf: true, ellipsis: text.ellipsis });
    if (where) {
      problems.push("text cut by " + where + ": " + describe(text.parent, text.node.data));
      break;
    }
  }
}

function clipped(text, line) {
  let box = { left: line.left, top: line.top, right: line.right, bottom: line.bottom };
  for (const clipper of clippers(text.parent, true)) {
    const clip = paddingBox(clipper);
    box = { left: Math.max(box.left, clip.left), top: Math.max(box.top, clip.top), right: Math.min(box.right, clip.right), bottom: Math.min(box.bottom, clip.bottom) };
  }
  box = { left: Math.max(box.left, 0), top: Math.max(box.top, 0), right: Math.min(box.right, innerWidth), bottom: Math.min(box.bottom, innerHeight) };
  return box.right - box.left > 1 && box.bottom - box.top > 1 ? box : null;
}

const boxes = [];
for (const text of texts) for (const line of text.lines) {
  const box = clipped(text, line);
  if (box) boxes.push({ text, box });
}
const reported = new Set();
for (let i = 0; i < boxes.length; i++) {
  for (let j = i + 1; j < boxes.length; j++) {
    const a = boxes[i];
    const b = boxes[j];
    if (a.text === b.text) continue;
    const left = Math.max(a.box.left, b.box.left);
    const right = Math.min(a.box.right, b.box.right);
    const top = Math.max(a.box.top, b.box.top);
    const bottom = Math.min(a.box.bottom, b.box.bottom);
    if (right - left <= SLACK || bottom - top <= SLACK) continue;
    const px = (left + right) / 2;
    const py = (top + bottom) / 2;
    if (coveredAt(a.text.parent, px, py) || coveredAt(b.text.parent, px, py)) continue;
    const pair = describe(a.text.parent, a.text.node.data) + " overlaps " + describe(b.text.parent, b.text.node.data);
    if (reported.has(pair)) continue;
    reported.add(pair);
    problems.push("text " + pair);
  }
}

// ---- controls ----
const controls = document.querySelectorAll('button, input:not([type="hidden"]), select, textarea, a[href], summary, [role="button"], [role="tab"], [role="menuitem"]');
for (const control of controls) {
  if (!shown(control)) continue;
  const box = control.getBoundingClientRect();
  if (box.width < 2 || box.height < 2) continue;
  const where = cutBy(control, box, { includeSelf: false, ellipsis: false });
  if (where) problems.push("control cut by " + where + ": " + describe(control));
}

// ---- form fields: their text must read on their own face ----
function rgba(value) {
  const parts = value.match(/[\d.]+/g)?.map(Number) ?? [0, 0, 0, 0];
  return parts.length > 3 ? parts : [...parts, 1];
}
function luminance([r, g, b]) {
  const channel = (c) => (c / 255 <= 0.03928 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}
function faceOf(element) {
  for (let node = element; node; node = node.parentElement) {
    const colour = rgba(styleOf(node).backgroundColor);
    if (colour[3] >= 0.5) return colour;
  }
  return [255, 255, 255, 1];
}
for (const field of document.querySelectorAll('input:not([type="hidden"], [type="checkbox"], [type="radio"], [type="file"], [type="color"], [type="range"]), select, textarea')) {
  if (!shown(field)) continue;
  const text = luminance(rgba(styleOf(field).color));
  const face = luminance(faceOf(field));
  const ratio = (Math.max(text, face) + 0.05) / (Math.min(text, face) + 0.05);
  if (ratio < 3) problems.push("field text does not read on its face (contrast " + ratio.toFixed(2) + "): " + describe(field, field.value || field.getAttribute("placeholder") || ""));
}

// ---- dialogs and floating panels ----
for (const dialog of document.querySelectorAll('[role="dialog"], dialog[open], [data-zantro-presentation="floating"]')) {
  if (!shown(dialog)) continue;
  const box = dialog.getBoundingClientRect();
  if (box.left < -SLACK || box.top < -SLACK || box.right > innerWidth + SLACK || box.bottom > innerHeight + SLACK) {
    problems.push((dialog.matches("[data-zantro-frame]") ? "floating panel" : "dialog") + " does not fit the window (" + Math.round(box.width) + " x " + Math.round(box.height) + " at " + Math.round(box.left) + ", " + Math.round(box.top) + "): " + describe(dialog, dialog.getAttribute("aria-label") ?? ""));
  }
}
} finally {
  everyBox.remove();
}
return problems;
`;

// The measures of one canvas card's face, in page pixels: the card, its
// picture box, its meta row with padding and gaps, the two text sizes and
// the chain logo. Run with the card's selector as the script's argument.
export const cardFaceMeasures = String.raw`
const card = document.querySelector(arguments[0]);
if (!card) return null;
const px = (value) => Math.round(parseFloat(value) * 100) / 100;
const size = (element) => element ? { width: px(element.getBoundingClientRect().width), height: px(element.getBoundingClientRect().height) } : null;
const meta = card.querySelector(".zantro-canvas-card-meta");
const image = card.querySelector(".zantro-canvas-card-image");
const face = card.querySelector(".zantro-canvas-card-face");
const title = card.querySelector(".zantro-canvas-card-title");
const kind = card.querySelector(".zantro-canvas-card-kind");
const chain = card.querySelector(".zantro-canvas-card-chain");
const style = meta && getComputedStyle(meta);
const faceStyle = face && getComputedStyle(face);
return {
  card: size(card),
  image: size(image),
  meta: size(meta),
  inner: face ? px(face.clientHeight) : null,
  padding: style ? [px(style.paddingTop), px(style.paddingRight), px(style.paddingBottom), px(style.paddingLeft)] : null,
  gap: style ? [px(style.rowGap), px(style.columnGap)] : null,
  title: title ? px(getComputedStyle(title).fontSize) : null,
  kind: kind ? px(getComputedStyle(kind).fontSize) : null,
  kindText: kind ? kind.textContent : null,
  chain: size(chain),
  background: faceStyle ? faceStyle.backgroundColor : null,
  color: faceStyle ? faceStyle.color : null,
  border: faceStyle ? faceStyle.borderTopColor : null,
  shadow: faceStyle ? faceStyle.boxShadow : null,
};
`;
