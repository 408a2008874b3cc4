// Draft previews in the real window: a project with one draft of each kind
// and cases whose surfaces cannot be drawn is stored through the commands,
// the program restarts, and every card of the canvas draws its preview from
// the stored media at the card's size. A click turns the case, the cover opens the album, a
// drag opens the suitcase, and the stored document is left as it was.
// Screenshots of each preview in both themes go to artifacts/.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram, queryStore } from "./webdriver.js";

const FIXTURES = join(import.meta.dirname, "fixtures", "draft-previews");
const ARTIFACTS = join(import.meta.dirname, "artifacts", "draft-previews");
const FRAME = "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')";
const CARDS = ["case-flip", "case-broken", "case-shape", "case-missing", "suitcase-1", "album-1", "grid-12"];
// A card of the workspace's canvas.
const card = (id) => `.zantro-canvas [data-canvas-card-id="card-${id}"]`;
// Cards larger than the window lie partly below it; the canvas is scrolled to the card first.
const reveal = (session, id) =>
  session.execute("document.querySelector(arguments[0]).scrollIntoView({ block: 'center' }); return null", [card(id)]);

function storedDocument(dataHome) {
  return queryStore(dataHome, "SELECT hex(document) FROM zantro_project_state");
}

async function must(session, name, args) {
  const reply = await session.invoke(name, args);
  assert.ok(!("err" in reply), `${name}: ${reply.err}`);
  return reply.ok;
}

// Facts about one card's preview, read in the page.
const CARD_FACTS = `
  const card = document.querySelector('.zantro-canvas [data-canvas-card-id="card-' + arguments[0] + '"]');
  const preview = card?.querySelector('.zantro-draft-runtime');
  if (!preview) return null;
  const box = preview.getBoundingClientRect();
  const images = [...preview.querySelectorAll('img')];
  return {
    width: box.width,
    height: box.height,
    kind: preview.dataset.runtimeKind,
    error: preview.querySelector('[data-runtime-error]')?.dataset.runtimeError ?? null,
    loading: !!preview.querySelector('.zantro-runtime-loading, .zantro-thumbnail-placeholder[data-state="loading"], [data-runtime-state="loading"]'),
    pending: images.some((img) => !img.complete),
    sizes: images.filter((img) => img.complete).map((img) => img.naturalWidth),
    placeholders: [...preview.querySelectorAll('.zantro-thumbnail-placeholder')].map((el) => el.textContent),
  };`;

async function settledFacts(session, id) {
  return session.waitFor(
    `const facts = (() => { ${CARD_FACTS} })(); return facts && !facts.loading && !facts.pending ? facts : null;`,
    { args: [id] },
  );
}

async function screenshots(session, label) {
  mkdirSync(ARTIFACTS, { recursive: true });
  for (const theme of ["light", "dark"]) {
    await session.execute("document.documentElement.setAttribute('data-theme', arguments[0]); return null", [theme]);
    await session.execute("return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
    for (const id of CARDS) {
      writeFileSync(
        join(ARTIFACTS, `${label}-${id}-${theme}.png`),
        await session.screenshotCss(card(id)),
      );
    }
    writeFileSync(join(ARTIFACTS, `${label}-window-${theme}.png`), await session.screenshot());
  }
  await session.execute("document.documentElement.setAttribute('data-theme', 'light'); return null");
}

test("stored drafts draw as previews, turn, open, and leave the document as it was", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  // A draft's member never shows on a canvas; the case that turns here is
  // taken out of the suitcase, so its card is drawn.
  const fixture = JSON.parse(readFileSync(join(FIXTURES, "project.json"), "utf8"));
  fixture.drafts["suitcase-1"].itemIds = fixture.drafts["suitcase-1"].itemIds.filter((id) => id !== "case-flip");
  const project = JSON.stringify(fixture);
  const media = JSON.parse(readFileSync(join(FIXTURES, "media.json"), "utf8"));

  let session = await startProgram({ dataHome });
  try {
    await session.waitFor(FRAME);
    for (const { key, file, mime } of media) {
      const base64 = readFileSync(join(FIXTURES, file)).toString("base64");
      await must(session, "zantro_media_put", {
        record: { key, mime, version: "1", updatedAt: 1700000000000, base64 },
        batch: null,
        legacy: false,
      });
    }
    await must(session, "zantro_project_store_save", { document: project });
  } finally {
    await session.close();
  }
  const before = storedDocument(dataHome);

  session = await startProgram({ dataHome });
  try {
    await session.waitFor(FRAME);

    // Every preview at its card's size: 360 px on the enlarged cards, 178 on the layout at scale 1.
    const facts = {};
    for (const id of CARDS) facts[id] = await settledFacts(session, id);
    for (const id of CARDS) {
      const size = id === "grid-12" ? 178 : 360;
      assert.deepEqual([facts[id].width, facts[id].height], [size, size], id);
      assert.deepEqual(facts[id].placeholders, [], `${id}: ${JSON.stringify(facts[id])}`);
    }

    // The case with a back: its front surface (173 px picture) and its first member (65 px).
    assert.equal(facts["case-flip"].error, null);
    assert.ok(
      facts["case-flip"].sizes.includes(173) && facts["case-flip"].sizes.includes(65),
      JSON.stringify(facts["case-flip"]),
    );
    // The broken and missing cases draw their roots' raw pictures (121, 122, 123 px) and say why.
    assert.equal(facts["case-broken"].error, "Invalid Zantro case surface descriptor: case-broken");
    assert.equal(facts["case-shape"].error, "Unsupported Zantro case surface descriptor: case-shape");
    assert.equal(facts["case-missing"].error, "Zantro runtime asset is missing: runtime:never-stored");
    assert.ok(facts["case-broken"].sizes.includes(121));
    assert.ok(facts["case-shape"].sizes.includes(122));
    assert.ok(facts["case-missing"].sizes.includes(123));
    // The layout: its root (124 px) and members in slots 1, 6 and 12.
    assert.deepEqual(facts["grid-12"].sizes.sort(), [124, 69, 70, 71].sort());
    assert.deepEqual(
      await session.execute(
        "return [...document.querySelectorAll(arguments[0])].map((s) => s.dataset.slot)",
        [`${card("grid-12")} .zantro-layout-slot`],
      ),
      ["1", "6", "12"],
    );
    // Suitcase and album: the draft's kind chose them, with their own pictures.
    assert.ok(facts["suitcase-1"].sizes.includes(254), JSON.stringify(facts["suitcase-1"]));
    assert.ok(facts["album-1"].sizes.includes(250), JSON.stringify(facts["album-1"]));

    await screenshots(session, "closed");

    // A click turns the case to its back.
    await reveal(session, "case-flip");
    await session.clickCss(`${card("case-flip")} .zantro-flip-card`);
    await session.waitFor("return document.querySelector(arguments[0]).dataset.flipAngle === '180'", {
      args: [`${card("case-flip")} .zantro-flip-card`],
    });
    // The cover opens the album at its first page; the next button turns it.
    await reveal(session, "album-1");
    await session.clickCss(`${card("album-1")} [aria-label="Open or close album"]`);
    const album = `const a = document.querySelector('${card("album-1")} .zantro-album'); return [a.dataset.albumOpen, a.dataset.albumPage];`;
    assert.deepEqual(await session.waitFor(`const s = (() => { ${album} })(); return s[0] === 'true' ? s : null;`), [
      "true",
      "1",
    ]);
    await session.clickCss(`${card("album-1")} [aria-label="Next album page"]`);
    assert.deepEqual(await session.execute(album), ["true", "2"]);
    // Dragging the lid upward opens the suitcase onto its shelf.
    await reveal(session, "suitcase-1");
    await session.dragCss(`${card("suitcase-1")} .zantro-suitcase-lid`, 0, -200);
    await session.waitFor(
      "return document.querySelector(arguments[0]).dataset.suitcaseOpen === 'true' && document.querySelectorAll(arguments[1]).length === 3",
      { args: [`${card("suitcase-1")} .zantro-suitcase`, `${card("suitcase-1")} .zantro-suitcase-shelf-item`] },
    );
    // The shelf's opening transitions have ended (endless ones aside).
    await session.waitFor(
      "return document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().endTime === Infinity)",
    );
    await screenshots(session, "open");
  } finally {
    await session.close();
  }
  assert.equal(storedDocument(dataHome), before);
  assert.deepEqual(JSON.parse(Buffer.from(before, "hex").toString("utf8")), JSON.parse(project));
});
