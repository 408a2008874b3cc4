// The File Box through the real program: list, folders, previews, reads,
// optimistic writes, move, rename and delete, and a path that leaves the box.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";

const PNG_1x1 =
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
let dataHome;
let session;
let files;

before(async () => {
  dataHome = makeDataHome();
  files = join(dataHome, "com.vorlix.zantro", "Files");
  session = await startProgram({ dataHome });
  await session.waitFor("return !!document.querySelector('main.zantro-shell')");
});

after(async () => {
  await session?.close();
  removeDataHome(dataHome);
});

async function ok(name, args) {
  const reply = await session.invoke(name, args);
  assert.ok("ok" in reply, `${name}: ${reply.err}`);
  return reply.ok;
}

test("folders, text files and previews", async () => {
  assert.deepEqual(await ok("zantro_files_box_list", { path: "" }), []);
  await ok("zantro_files_box_folder", { path: "Art" });
  const written = await ok("zantro_files_box_write_text", { path: "Art/notes.txt", content: "gm\r\nwagmi 😀" });
  assert.equal(written.created, true);
  assert.equal(readFileSync(join(files, "Art", "notes.txt"), "utf8"), "gm\r\nwagmi 😀");

  const listed = await ok("zantro_files_box_list", { path: "Art" });
  assert.deepEqual(listed.map((e) => [e.name, e.folder]), [["notes.txt", false]]);

  const slice = await ok("zantro_files_box_read_text", { path: "Art/notes.txt", offset: 0, limit: 5 });
  assert.equal(slice.text, "gm\r\nw");
  const rest = await ok("zantro_files_box_read_text", { path: "Art/notes.txt", offset: slice.nextOffset, limit: 100 });
  assert.equal(rest.text, "agmi 😀");

  assert.equal(await ok("zantro_files_box_put", { path: "Art", name: "dot.png", base64: PNG_1x1 }), "dot.png");
  assert.equal(await ok("zantro_files_box_preview", { path: "Art/dot.png" }), `data:image/png;base64,${PNG_1x1}`);
});

test("an edit against content that changed meanwhile is refused", async () => {
  await ok("zantro_files_box_write_text", {
    path: "Art/notes.txt",
    content: "edited",
    expectedContent: "gm\r\nwagmi 😀",
  });
  const stale = await session.invoke("zantro_files_box_write_text", {
    path: "Art/notes.txt",
    content: "lost?",
    expectedContent: "gm\r\nwagmi 😀",
  });
  assert.equal(stale.err, "The text file has changed. Read it again before updating.");
  assert.equal(readFileSync(join(files, "Art", "notes.txt"), "utf8"), "edited");
});

test("rename, move and delete", async () => {
  await ok("zantro_files_box_move", { path: "Art/dot.png", destination: "Art/pixel.png" });
  await ok("zantro_files_box_folder", { path: "Archive" });
  await ok("zantro_files_box_move", { path: "Art/pixel.png", destination: "Archive/pixel.png" });
  assert.ok(existsSync(join(files, "Archive", "pixel.png")));
  const deleted = await ok("zantro_files_box_delete", { paths: ["Archive/pixel.png", "Art"] });
  assert.deepEqual(deleted.errors, []);
  assert.deepEqual((await ok("zantro_files_box_list", { path: "" })).map((e) => e.name), ["Archive"]);
});

test("long text arguments arrive byte for byte", async () => {
  // Long texts travel beside the message's JSON; every kind of character
  // must survive the trip.
  const unit = 'ab"c\\d\u2028é😀\t\r\n';
  const content = unit.repeat(5000);
  assert.ok(content.length > 32768);
  await ok("zantro_files_box_write_text", { path: "long.txt", content });
  assert.equal(readFileSync(join(files, "long.txt"), "utf8"), content);
  const first = await ok("zantro_files_box_read_text", { path: "long.txt", offset: 0, limit: 20_000 });
  assert.equal(first.text, [...content].slice(0, 20_000).join(""));
});

test("paths that leave the File Box are refused", async () => {
  for (const path of ["../outside", "/etc/passwd", "Art\\x", "CON"]) {
    const reply = await session.invoke("zantro_files_box_read_text", { path, offset: 0, limit: 10 });
    assert.ok(reply.err, `${path} should be refused`);
  }
});
