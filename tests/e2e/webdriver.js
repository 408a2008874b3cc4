// A small W3C WebDriver client for WebKitWebDriver, enough to drive the real
// program: sessions, script execution, elements, screenshots. Every request
// has a client time-out so a stuck program fails the test instead of hanging.
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { setTimeout as delay } from "node:timers/promises";

const ROOT = resolve(import.meta.dirname, "..", "..");
export const PROGRAM = process.env.ZANTRO_PROGRAM ?? join(ROOT, "build", "vorlix-zantro");
// How long a test waits for a condition or a request before it fails. Only a
// failure ever waits this long, so it is generous: files run side by side on a
// machine that may be busy with other work too, and a test must not fail
// because the machine is slow.
export const DEADLINE_MS = 120_000;
const SHADER_CACHE = join(ROOT, "build", "e2e-shader-cache");
// GTK settings for the programs under test: classic scrollbars. Overlay
// scrollbars flash when a scrolling area first appears and then fade out; on
// a display without a GPU every step of that fade recomposes the whole window
// in software, about three seconds of a core per program start (and again
// after each scroll), which the layer's hundred starts paid for nothing. Classic
// scrollbars are a setting users have too, and they take room in the layout,
// so the layout checks see the narrower case.
const GTK_SETTINGS = join(ROOT, "build", "e2e-gtk-settings");
function writeGtkSettings() {
  const file = join(GTK_SETTINGS, "gtk-3.0", "settings.ini");
  const text = "[Settings]\ngtk-overlay-scrolling=false\n";
  try {
    if (readFileSync(file, "utf8") === text) return;
  } catch {}
  // Files start side by side: each writes a file of its own and renames it,
  // so no program ever reads a half-written one.
  mkdirSync(join(GTK_SETTINGS, "gtk-3.0"), { recursive: true });
  const own = `${file}.${process.pid}`;
  writeFileSync(own, text);
  renameSync(own, file);
}
writeGtkSettings();
// A script's own limit is the deadline; the HTTP request waits a little
// longer, so the driver's answer (with its reason) arrives before ours.
const REQUEST_TIMEOUT_MS = DEADLINE_MS + 30_000;

async function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
    server.on("error", reject);
  });
}

/**
 * True when `pid` itself holds the socket listening on 127.0.0.1:`port`.
 * Files run in parallel, each starting its own driver on a port that was free
 * a moment ago; another file's driver may have taken it meanwhile, and then a
 * status answer from that port proves nothing about ours.
 */
function listensOn(pid, port) {
  const local = `0100007F:${port.toString(16).toUpperCase().padStart(4, "0")}`;
  let inodes;
  try {
    inodes = readFileSync("/proc/net/tcp", "utf8")
      .split("\n")
      .slice(1)
      .map((line) => line.trim().split(/\s+/))
      .filter((fields) => fields[1] === local && fields[3] === "0A")
      .map((fields) => `socket:[${fields[9]}]`);
  } catch {
    return false;
  }
  if (inodes.length === 0) return false;
  try {
    return readdirSync(`/proc/${pid}/fd`).some((fd) => {
      try {
        return inodes.includes(readlinkSync(`/proc/${pid}/fd/${fd}`));
      } catch {
        return false;
      }
    });
  } catch {
    return false;
  }
}

/**
 * Starts a virtual display for one program and answers { display, stop }.
 * Each program gets a screen of its own: files run side by side, and on a
 * shared screen the pointer of one file's gestures moved over another's window.
 * Xvfb picks a free display number itself and writes it to the pipe (-displayfd),
 * so two files starting at once cannot race for one number.
 */
export async function startDisplay() {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  let log = "";
  xvfb.stderr.on("data", (chunk) => (log += chunk));
  const number = await new Promise((resolveNumber, reject) => {
    let text = "";
    const fail = (why) => reject(new Error(`Xvfb did not start (${why}): ${log}`));
    xvfb.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolveNumber(text.trim());
    });
    xvfb.once("error", (error) => fail(error.message));
    xvfb.once("exit", (code, signal) => fail(`exit ${code ?? signal}`));
  });
  xvfb.removeAllListeners("exit");
  xvfb.stdio[3].destroy();
  const stop = async () => {
    if (xvfb.exitCode !== null || xvfb.signalCode !== null) return;
    const gone = new Promise((r) => xvfb.once("exit", r));
    xvfb.kill("SIGTERM");
    await gone;
  };
  return { display: `:${number}`, stop };
}

/** A fresh, empty data home for one run of the program. */
export function makeDataHome() {
  return mkdtempSync(join(tmpdir(), "zantro-e2e-"));
}

/**
 * Runs one SQL statement on the program's store in `dataHome` with the sqlite3
 * shell and returns what it printed, trimmed. The store keeps a rollback
 * journal, so a read that lands while the running program commits would be
 * refused as "database is locked"; the shell waits for the lock as the program
 * itself does.
 */
export function queryStore(dataHome, sql) {
  const database = join(dataHome, "com.vorlix.zantro", "zantro.sqlite3");
  const result = spawnSync("sqlite3", ["-cmd", `.timeout ${DEADLINE_MS}`, database, sql], {
    encoding: "utf8",
    maxBuffer: 256 * 1024 * 1024,
  });
  if (result.status !== 0) throw new Error(`sqlite3 ${JSON.stringify(sql)}: ${result.stderr || result.error}`);
  return result.stdout.trim();
}

export function removeDataHome(dir) {
  // Helper processes of the web view may still be writing caches for a moment
  // after the program has gone. rmSync's own retries only retry removing a
  // folder, not the files that appeared in it meanwhile, so the whole tree is
  // walked again.
  for (let attempt = 1; ; attempt++) {
    try {
      rmSync(dir, { recursive: true, force: true });
      return;
    } catch (error) {
      if (attempt >= 40 || !["ENOTEMPTY", "EBUSY", "EPERM"].includes(error.code)) throw error;
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 250);
    }
  }
}

/** Process ids of the direct children of `pid` (Linux /proc). */
function childProcesses(pid) {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").split(" ").filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

/** True while `pid` runs (a zombie has ended). */
function running(pid) {
  try {
    return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
}

export const WELCOME_HIDDEN_KEY = "vorlix:zantro:welcome:hidden";

/**
 * Starts WebKitWebDriver and, through it, the program with --automation.
 * The welcome dialog would cover the workspace of every test, so the user's
 * "Don’t show again" is set as soon as the page is there (the dialog opens
 * only after the 1.3 s start-up overlay); tests of the welcome pass
 * `welcome: true`.
 */
async function launchProgram({ dataHome, env, program }) {
  const screen = await startDisplay();
  try {
    const session = await launchOnDisplay({ dataHome, env, program, display: screen.display });
    session.screen = screen;
    return session;
  } catch (error) {
    await screen.stop();
    throw error;
  }
}

async function launchOnDisplay({ dataHome, env, program, display }) {
  let driver;
  let driverLog = "";
  let base;
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
      // The display has no GPU, so the web view draws through Mesa's software
      // rasteriser. Its shaders are compiled once for the whole layer into a
      // cache of their own (outside the data home, which the web view's GPU
      // helpers would otherwise still be writing while a test removes it), and
      // it draws on the thread that asks: the layer already keeps every core
      // busy, and eight helper threads per window only added hand-overs. The
      // secret key and the other caches live in the data home, so programs of
      // files running side by side never share a file.
      env: {
        ...process.env,
        MESA_SHADER_CACHE_DIR: SHADER_CACHE,
        LP_NUM_THREADS: "0",
        XDG_DATA_HOME: dataHome,
        XDG_CONFIG_HOME: join(dataHome, "config"),
        XDG_CACHE_HOME: join(dataHome, "cache"),
        XDG_CONFIG_DIRS: GTK_SETTINGS,
        DISPLAY: display,
        // The ordinal preview's browser may take longer than its 18 s on a
        // busy machine; a test waits for it rather than fail.
        ZANTRO_TEST_PREVIEW_DEADLINE_MS: String(DEADLINE_MS),
        ...env,
      },
      stdio: ["ignore", "pipe", "pipe"],
    });
    driverLog = "";
    // The driver's and the program's output both end up here.
    driver.stdout.on("data", (chunk) => (driverLog += chunk));
    driver.stderr.on("data", (chunk) => (driverLog += chunk));
    base = `http://127.0.0.1:${port}`;
    const ready = await driverListening(driver, port, base);
    if (ready) break;
    driver.kill("SIGTERM");
    await new Promise((r) => (driver.exitCode !== null || driver.signalCode !== null ? r() : driver.once("exit", r)));
    if (attempt >= 5) throw new Error(`WebKitWebDriver did not start: ${driverLog}`);
  }
  const session = new Session(base, driver);
  session.output = () => driverLog;
  try {
    await session.create(program);
    session.programs = childProcesses(driver.pid);
  } catch (error) {
    // Without a session nobody would stop the driver or the program it may
    // already have started (which outlives the driver), and the test file
    // would never exit.
    const started = childProcesses(driver.pid);
    await session.close();
    for (const pid of started) {
      try {
        process.kill(pid, "SIGTERM");
      } catch {}
    }
    throw error;
  }
  return session;
}

/**
 * Waits until this driver answers on its port; false when it died or another
 * process holds the port (it was taken between choosing and binding it).
 */
async function driverListening(driver, port, base) {
  const deadline = Date.now() + DEADLINE_MS;
  while (Date.now() < deadline) {
    if (driver.exitCode !== null || driver.signalCode !== null) return false;
    if (listensOn(driver.pid, port)) {
      try {
        const res = await fetch(`${base}/status`, { signal: AbortSignal.timeout(5000) });
        if (res.ok) return true;
      } catch {}
    }
    await delay(100);
  }
  return false;
}

export async function startProgram({ dataHome, env = {}, program = PROGRAM, welcome = false } = {}) {
  let session;
  try {
    session = await launchProgram({ dataHome, env, program });
  } catch (error) {
    // On a loaded machine the driver's session request has, rarely, gone
    // unanswered for the whole request limit while a start normally takes
    // under a second. Start once more, saying so, rather than lose the test.
    if (error?.name !== "TimeoutError") throw error;
    process.stderr.write(`WebDriver session request timed out; starting ${program} again\n`);
    session = await launchProgram({ dataHome, env, program });
  }
  if (!welcome) await session.execute(`localStorage.setItem("${WELCOME_HIDDEN_KEY}", "1")`);
  return session;
}

export class Session {
  constructor(base, driver) {
    this.base = base;
    this.driver = driver;
    this.id = null;
  }

  async request(method, path, body) {
    const res = await fetch(`${this.base}${path}`, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(REQUEST_TIMEOUT_MS),
    });
    const json = await res.json();
    if (!res.ok) {
      const error = new Error(`${method} ${path}: ${json.value?.error}: ${json.value?.message}`);
      error.webdriver = json.value;
      throw error;
    }
    return json.value;
  }

  async create(program) {
    const value = await this.request("POST", "/session", {
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": { binary: program, args: ["--automation"] },
          // The driver's own default for a script is 30 s, which a busy
          // machine can take just to answer a large page. Finding an element
          // waits for it too: a panel or tab the test just opened may still be
          // rendering, and no test looks for an element to prove it absent.
          timeouts: { script: DEADLINE_MS, pageLoad: DEADLINE_MS, implicit: DEADLINE_MS },
        },
      },
    });
    this.id = value.sessionId;
  }

  s(path) {
    return `/session/${this.id}${path}`;
  }

  /** Runs a synchronous script in the page; answers its return value. */
  execute(script, args = []) {
    return this.request("POST", this.s("/execute/sync"), { script, args });
  }

  /** Runs an asynchronous script; the script calls arguments[arguments.length - 1]. */
  executeAsync(script, args = []) {
    return this.request("POST", this.s("/execute/async"), { script, args });
  }

  /** Calls the page's shell invoke; answers {ok} or {err}. */
  invoke(name, args = {}) {
    return this.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.__ZANTRO_SHELL__.invoke(arguments[0], arguments[1])
         .then((ok) => done({ ok }), (err) => done({ err: String(err) }));`,
      [name, args],
    );
  }

  /** The first element a locator strategy finds ("xpath", "css selector"); answers its id. */
  async locate(using, value) {
    const found = await this.request("POST", this.s("/element"), { using, value });
    return Object.values(found)[0];
  }

  /** The first element the XPath expression finds; answers its id. */
  find(xpath) {
    return this.locate("xpath", xpath);
  }

  async click(xpath) {
    return this.request("POST", this.s(`/element/${await this.find(xpath)}/click`), {});
  }

  /**
   * Types into the element. A field can be found a moment before it can take
   * focus (a dialog still opening on a busy machine), so typing is tried again
   * until it is interactable or the deadline passes.
   */
  async type(xpath, text) {
    const end = Date.now() + DEADLINE_MS;
    for (;;) {
      try {
        return await this.request("POST", this.s(`/element/${await this.find(xpath)}/value`), { text });
      } catch (error) {
        if (Date.now() > end || !String(error.message).includes("not interactable")) throw error;
        await delay(250);
      }
    }
  }

  async clickCss(css) {
    return this.request("POST", this.s(`/element/${await this.locate("css selector", css)}/click`), {});
  }

  /** Presses the primary button in the middle of an element's box, moves by (dx, dy) in steps and releases. */
  async dragCss(css, dx, dy, steps = 8) {
    const [x, y] = await this.execute(
      "const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];",
      [css],
    );
    const moves = Array.from({ length: steps }, (_, i) => ({
      type: "pointerMove", duration: 16, origin: "pointer",
      x: Math.round((dx * (i + 1)) / steps) - Math.round((dx * i) / steps),
      y: Math.round((dy * (i + 1)) / steps) - Math.round((dy * i) / steps),
    }));
    await this.request("POST", this.s("/actions"), {
      actions: [{
        type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
        actions: [
          { type: "pointerMove", duration: 0, origin: "viewport", x, y },
          { type: "pointerDown", button: 0 },
          ...moves,
          { type: "pointerUp", button: 0 },
        ],
      }],
    });
    await this.request("DELETE", this.s("/actions"));
  }

  async screenshotCss(css) {
    const id = await this.locate("css selector", css);
    return Buffer.from(await this.request("GET", this.s(`/element/${id}/screenshot`)), "base64");
  }

  url() {
    return this.request("GET", this.s("/url"));
  }

  /** Loads the page again and returns once the new document has loaded (a script reload races the next command). */
  refresh() {
    return this.request("POST", this.s("/refresh"), {});
  }

  title() {
    return this.request("GET", this.s("/title"));
  }

  windowRect() {
    return this.request("GET", this.s("/window/rect"));
  }

  setWindowRect(rect) {
    return this.request("POST", this.s("/window/rect"), rect);
  }

  async screenshot() {
    return Buffer.from(await this.request("GET", this.s("/screenshot")), "base64");
  }

  /** Waits until the script answers a truthy value; answers it. The deadline only bounds a failure, so it is generous: files run side by side on a busy machine. */
  async waitFor(script, { timeout = DEADLINE_MS, args = [] } = {}) {
    const end = Date.now() + timeout;
    for (;;) {
      let value;
      try {
        value = await this.execute(script, args);
      } catch (error) {
        // On a heavily loaded machine WebKit's driver now and then answers a
        // poll with "Could not parse script result": the page's answer came
        // back empty. That says nothing of the condition, so the next poll
        // decides; past the deadline the error is the failure.
        if (error.webdriver?.message !== "Could not parse script result" || Date.now() > end) throw error;
      }
      if (value) return value;
      if (Date.now() > end) throw new Error(`timed out waiting for: ${script}`);
      await delay(100);
    }
  }

  /** Runs WebDriver input actions (trusted pointer and key input); input state carries over between calls. */
  performActions(actions) {
    return this.request("POST", this.s("/actions"), { actions });
  }

  releaseActions() {
    return this.request("DELETE", this.s("/actions"));
  }

  /** Moves the mouse through viewport points with the primary button: [{x, y}, ...]; press/release at will. */
  mouse(steps) {
    const actions = steps.map((step) => {
      if (step === "down") return { type: "pointerDown", button: 0 };
      if (step === "up") return { type: "pointerUp", button: 0 };
      return { type: "pointerMove", x: Math.round(step.x), y: Math.round(step.y), origin: "viewport", duration: step.duration ?? 0 };
    });
    return this.performActions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }]);
  }

  /** Presses and releases each key (WebDriver key codes) on the focused element. */
  keys(...values) {
    const actions = values.flatMap((value) => [
      { type: "keyDown", value },
      { type: "keyUp", value },
    ]);
    return this.performActions([{ type: "key", id: "keyboard", actions }]);
  }

  async close() {
    try {
      if (this.id) await this.request("DELETE", this.s(""));
    } catch {}
    this.driver.kill("SIGTERM");
    await new Promise((r) => (this.driver.exitCode !== null ? r() : this.driver.once("exit", r)));
    // The program may still be saving after its session ended; taking its
    // display away would end it mid-write, so the display outlives it.
    if (this.screen) {
      const end = Date.now() + DEADLINE_MS;
      while ((this.programs ?? []).some(running) && Date.now() < end) await delay(100);
      await this.screen.stop();
    }
  }
}
