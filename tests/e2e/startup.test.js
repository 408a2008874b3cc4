// Start-up of the real program outside a WebDriver session: the failure path
// of the configuration, and a program file that carries its page inside.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { PROGRAM, makeDataHome, removeDataHome, startProgram, DEADLINE_MS } from "./webdriver.js";

test("a failing configuration leaves one line on stderr and exit status 101", () => {
  const dataHome = makeDataHome();
  try {
    const result = spawnSync(PROGRAM, ["--automation"], {
      env: { ...process.env, XDG_DATA_HOME: dataHome, ZANTRO_TEST_FAIL_CONFIGURATION: "1" },
      encoding: "utf8",
      timeout: DEADLINE_MS,
    });
    assert.equal(result.status, 101);
    assert.equal(result.stdout, "");
    const lines = result.stderr.split("\n");
    assert.equal(lines.length, 2, JSON.stringify(result.stderr));
    assert.equal(lines[1], "");
    assert.match(lines[0], /generated configuration failed during creation/);
    // No window was made: not even the WebKit data folders exist.
    assert.equal(existsSync(join(dataHome, "com.vorlix.zantro")), false);
  } finally {
    removeDataHome(dataHome);
  }
});

test("the failure trigger does nothing without --automation", () => {
  const result = spawnSync(PROGRAM, [], {
    env: { ...process.env, DISPLAY: "", WAYLAND_DISPLAY: "", ZANTRO_TEST_FAIL_CONFIGURATION: "1" },
    encoding: "utf8",
    timeout: DEADLINE_MS,
  });
  // It gets past the configuration and fails later, at the missing display.
  assert.equal(result.status, 101);
  assert.doesNotMatch(result.stderr, /configuration/);
  assert.match(result.stderr, /Failed to run the application/);
});

test("the page comes from the program image alone", async () => {
  // A copy of the program in a folder of its own has no built page beside it,
  // and the image names no path to the build's (the build's folder is left in
  // place: files running side by side read it).
  const webOut = resolve(PROGRAM, "..", "web-dist");
  const folder = mkdtempSync(join(tmpdir(), "zantro-copy-"));
  const copy = join(folder, "vorlix-zantro");
  copyFileSync(PROGRAM, copy);
  assert.equal(readFileSync(copy).includes(Buffer.from(webOut)), false);
  const dataHome = makeDataHome();
  try {
    const session = await startProgram({ dataHome, program: copy });
    try {
      const text = await session.waitFor(
        "return document.readyState === 'complete' && document.getElementById('root') && document.title",
      );
      assert.equal(text, "zantro-desktop");
      const script = await session.execute(
        "return Array.from(document.scripts).map((s) => s.src).find((src) => /assets\\/index-/.test(src))",
      );
      assert.match(script, /^app:\/\/localhost\/assets\/index-[\w-]{8}\.js$/);
    } finally {
      await session.close();
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
    removeDataHome(dataHome);
  }
});
