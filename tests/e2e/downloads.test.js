// Files the page offers as downloads go where the user says in the native
// save dialog (answered by the test variable here), and a cancelled dialog
// saves nothing, not even into the default download folder.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { homedir, tmpdir } from "node:os";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram, DEADLINE_MS } from "./webdriver.js";

const FRAME = "return document.querySelector('main.zantro-shell') !== null";

function offer(session, name, text) {
  return session.execute(
    `const url = URL.createObjectURL(new Blob([arguments[1]], { type: "application/json" }));
     const link = document.createElement("a");
     link.href = url; link.download = arguments[0];
     document.body.appendChild(link); link.click(); link.remove();`,
    [name, text],
  );
}

async function until(check, timeout = DEADLINE_MS) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    if (check()) return true;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return false;
}

test("a download is saved where the save dialog says, and a cancelled one nowhere", async (t) => {
  const dataHome = makeDataHome();
  const work = mkdtempSync(join(tmpdir(), "zantro-download-"));
  t.after(() => {
    removeDataHome(dataHome);
    rmSync(work, { recursive: true, force: true });
  });
  const chosen = join(work, "chosen.json");
  const after = join(work, "after.json");
  const unique = `zantro-cancelled-${process.pid}-${Date.now()}.json`;
  const session = await startProgram({ dataHome, env: { ZANTRO_TEST_DIALOG_ANSWERS: JSON.stringify([chosen, null, after]) } });
  try {
    await session.waitFor(FRAME);
    await offer(session, "../../escape.json", '{"saved":true}');
    assert.ok(await until(() => existsSync(chosen) && readFileSync(chosen, "utf8") === '{"saved":true}'), "the file lands at the chosen path");
    await offer(session, unique, "{}");
    // Downloads are answered in order: once the next one has landed, the
    // cancelled one has had its chance to be written.
    await offer(session, "after.json", '{"after":true}');
    assert.ok(await until(() => existsSync(after) && readFileSync(after, "utf8") === '{"after":true}'), "the next download lands");
    for (const folder of [join(homedir(), "Downloads"), homedir(), work]) assert.equal(existsSync(join(folder, unique)), false, folder);
    assert.equal(existsSync(join(work, "..", "escape.json")), false);
  } finally {
    await session.close();
  }
});
