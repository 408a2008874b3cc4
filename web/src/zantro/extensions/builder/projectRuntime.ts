// The builder's sandbox: a project's files run in an inline frame with only
// "allow-scripts" (an opaque origin: no page storage, no shell bridge) under a
// policy that allows nothing but the frame's own nonce-carrying scripts,
// inline styles and data images. The frame talks to the host through window
// messages on a random channel; everything it sends is bounded and checked
// here, and its few service calls go through the assistant's own executors
// with both the builder grant and the service's grant.
import { activeConnection, type ModelConnection } from "../../assistant/aiSettingsStore";
import { hasToolGrant } from "../../assistant/zantroToolPermissions";
import { bridgeServices } from "../../chains/bridgeServices";
import { runBridgeTool } from "../../chains/bridgeTools";
import { runElevenLabsTool } from "../../media/elevenlabsTools";
import { validateBuilderProject, type BuilderCapability, type BuilderProject } from "./projectRozi";
import type { SandboxReport, SandboxTest } from "./projectStore";

export type SandboxMode = "test" | "preview";

export interface SandboxOptions {
  mount: HTMLElement;
  checkActive?: () => void;
  onReport?: (report: SandboxReport) => void;
}

export interface SandboxSession {
  frame: HTMLIFrameElement;
  done: Promise<SandboxReport>;
  close: () => void;
}

/** A capability's executor: the assistant tool of the same name, with its own grant check. */
export type CapabilityExecutor = (name: BuilderCapability, args: unknown, connection: ModelConnection | null, check: () => void) => Promise<unknown>;

const sandboxLimitMs = 8_000;
const maxMessageChars = 120_000;
const maxResultChars = 100_000;
const maxLogs = 100;
const maxErrors = 30;
const maxTests = 20;
const maxCalls = 30;
const maxCallsInFlight = 4;

export const builderGrantText = "Enable AI Builder Write for the current model in Tool Gateway.";

const bridgeCapabilities = ["zantro_bridge_status", "currency_quotes", "market_collection_stats", "market_nft_metadata", "market_nft_events"];
const executors = new Map<string, CapabilityExecutor>();
for (const name of bridgeCapabilities) {
  executors.set(name, (tool, args, connection, check) => runBridgeTool(tool, args, connection, check, bridgeServices));
}
for (const name of ["elevenlabs_read", "elevenlabs_generate"]) executors.set(name, runElevenLabsTool);

/** Replaces the executors of some capabilities (tests stand in for the services this way). */
export function registerCapabilityExecutor(names: readonly BuilderCapability[], executor: CapabilityExecutor): () => void {
  const previous = names.map((name) => [name, executors.get(name)] as const);
  for (const name of names) executors.set(name, executor);
  return () => {
    for (const [name, before] of previous) {
      if (executors.get(name) !== executor) continue;
      if (before) executors.set(name, before);
      else executors.delete(name);
    }
  };
}

// Runs inside the frame. Kept as plain ES2017 source: it is the only script
// the frame's policy lets start, and it starts the project's two scripts
// with the same nonce.
const runtimeSource = String.raw`(function (config) {
  "use strict";
  var host = window.parent;
  function post(kind, value) {
    host.postMessage({ type: "zantro-builder-runtime", channel: config.channel, kind: kind, value: value }, "*");
  }
  function text(value) {
    if (value instanceof Error) return value.message;
    if (typeof value === "string") return value;
    try {
      var json = JSON.stringify(value);
      return json === undefined ? String(value) : json;
    } catch (error) {
      return "[unserializable]";
    }
  }
  var logged = 0;
  ["log", "warn", "error", "info"].forEach(function (level) {
    var original = typeof console[level] === "function" ? console[level].bind(console) : function () {};
    console[level] = function () {
      var args = Array.prototype.slice.call(arguments);
      if (logged < 100) {
        logged += 1;
        post("log", { level: level, message: args.map(text).join(" ").slice(0, 2000) });
      }
      original.apply(null, args);
    };
  });
  window.addEventListener("error", function (event) { post("error", event.message || "Script error"); });
  window.addEventListener("unhandledrejection", function (event) { post("error", text(event.reason)); });
  document.addEventListener("securitypolicyviolation", function (event) {
    post("error", "Blocked by sandbox policy: " + event.violatedDirective);
  });
  var pending = new Map();
  var nextId = 1;
  window.addEventListener("message", function (event) {
    if (event.source !== host) return;
    var data = event.data;
    if (!data || data.type !== "zantro-builder-reply" || data.channel !== config.channel) return;
    var entry = pending.get(data.id);
    if (!entry) return;
    pending.delete(data.id);
    clearTimeout(entry.timer);
    if (data.error) entry.reject(new Error(String(data.error)));
    else entry.resolve(data.result);
  });
  var tests = [];
  var api = Object.freeze({
    call: function (name, args) {
      if (pending.size >= 4) return Promise.reject(new Error("Too many pending SDK requests"));
      var id = nextId++;
      return new Promise(function (resolve, reject) {
        var timer = setTimeout(function () {
          pending.delete(id);
          reject(new Error("SDK request timed out"));
        }, name === "elevenlabs_generate" ? 195000 : 6500);
        pending.set(id, { resolve: resolve, reject: reject, timer: timer });
        post("call", { id: id, name: name, args: args });
      });
    },
    test: function (name, callback) {
      if (!config.testMode) return;
      if (typeof name !== "string" || !name.trim() || name.length > 120 || typeof callback !== "function" || tests.length >= 20) {
        throw new Error("Use 1\u201320 named tests");
      }
      tests.push({ name: name, callback: callback });
    },
    assert: function (condition, message) {
      if (!condition) throw new Error(String(message === undefined ? "Assertion failed" : message).slice(0, 1000));
    }
  });
  Object.defineProperty(window, "zantro", { value: api, writable: false, configurable: false, enumerable: true });
  function run(code) {
    var script = document.createElement("script");
    script.nonce = config.nonce;
    script.textContent = code;
    document.body.appendChild(script);
  }
  function wait(ms) { return new Promise(function (resolve) { setTimeout(resolve, ms); }); }
  function runTest(test) {
    return new Promise(function (resolve) {
      var timer = setTimeout(function () { resolve({ name: test.name, passed: false, error: "Test timed out" }); }, 2000);
      Promise.resolve().then(function () { return test.callback(); }).then(
        function () { clearTimeout(timer); resolve({ name: test.name, passed: true }); },
        function (error) { clearTimeout(timer); resolve({ name: test.name, passed: false, error: text(error).slice(0, 2000) }); }
      );
    });
  }
  (async function () {
    try {
      run(config.code);
      await wait(25);
      if (config.testMode) {
        run(config.tests);
        if (tests.length === 0) throw new Error("No tests registered. Use zantro.test(name, callback) in tests.js.");
        for (var i = 0; i < tests.length; i += 1) post("test", await runTest(tests[i]));
      }
      await wait(25);
    } catch (error) {
      post("error", text(error));
    }
    post("done", null);
  })();
})`;

/** JSON that cannot end the script element it sits in. */
function scriptJson(value: unknown): string {
  return JSON.stringify(value).replace(/</g, "\\u003c").replace(/\u2028/g, "\\u2028").replace(/\u2029/g, "\\u2029");
}

export function sandboxPolicy(nonce: string): string {
  return `default-src 'none'; script-src 'nonce-${nonce}'; style-src 'unsafe-inline'; img-src data:; connect-src 'none'; frame-src 'none'; worker-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'`;
}

function escapeAttribute(value: string): string {
  return value.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;");
}

/** The frame's whole document. */
export function sandboxDocument(project: BuilderProject, channel: string, nonce: string, testMode: boolean): string {
  const style = project.files["style.css"].replace(/<\/style/gi, "<\\/style");
  const config = scriptJson({ channel, code: project.files["main.js"], tests: project.files["tests.js"], testMode, nonce });
  return [
    "<!doctype html><html><head><meta charset=\"utf-8\">",
    `<meta http-equiv="Content-Security-Policy" content="${escapeAttribute(sandboxPolicy(nonce))}">`,
    "<style>html,body{margin:0;height:100%;font-family:system-ui,sans-serif}*,*::before,*::after{box-sizing:border-box}</style>",
    `<style>${style}</style></head><body>`,
    project.files["panel.html"],
    `<script nonce="${nonce}">${runtimeSource}(${config});</script>`,
    "</body></html>",
  ].join("");
}

function clip(value: string, max: number): string {
  return value.length > max ? value.slice(0, max) : value;
}

function messageText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function openSandbox(project: BuilderProject, revision: number, mode: SandboxMode, options: SandboxOptions): SandboxSession {
  const checked = validateBuilderProject(project);
  const channel = crypto.randomUUID();
  const nonce = crypto.randomUUID().replace(/-/g, "");
  const connection = activeConnection();
  const testMode = mode === "test";

  const frame = document.createElement("iframe");
  frame.title = `${checked.name} — ${testMode ? "Sandbox tests" : "Preview"}`;
  frame.setAttribute("sandbox", "allow-scripts");
  frame.referrerPolicy = "no-referrer";
  frame.style.width = "100%";
  frame.style.height = "420px";
  frame.style.background = "#fff";
  frame.style.border = "0";
  frame.srcdoc = sandboxDocument(checked, channel, nonce, testMode);

  const tests: SandboxTest[] = [];
  const logs: { level: string; message: string }[] = [];
  const errors: string[] = [];
  let calls = 0;
  let inFlight = 0;
  let finished = false;
  let closed = false;
  let resolveDone: (report: SandboxReport) => void = () => {};
  const done = new Promise<SandboxReport>((resolve) => {
    resolveDone = resolve;
  });

  const report = (): SandboxReport => ({
    revision,
    mode,
    passed: testMode && tests.length > 0 && tests.every((test) => test.passed) && errors.length === 0,
    tests: [...tests],
    logs: [...logs],
    errors: [...errors],
  });
  const addError = (text: string) => {
    if (errors.length < maxErrors) errors.push(clip(text, 2_000));
  };
  const finish = () => {
    if (finished) return;
    finished = true;
    window.clearTimeout(timer);
    const result = report();
    options.onReport?.(result);
    resolveDone(result);
  };
  const close = () => {
    if (closed) return;
    if (!finished) {
      addError("Sandbox session cancelled.");
      finish();
    }
    closed = true;
    window.removeEventListener("message", onMessage);
    frame.remove();
  };
  const timer = window.setTimeout(() => {
    addError("Sandbox timed out after 8 seconds.");
    finish();
    close();
  }, sandboxLimitMs);

  const reply = (id: number, result: unknown, error: string | null) => {
    frame.contentWindow?.postMessage({ type: "zantro-builder-reply", channel, id, result, error }, "*");
  };

  const grantGuard = () => {
    if (activeConnection() !== connection || !hasToolGrant("builder.manage", "write", connection)) throw new Error(builderGrantText);
  };

  const capabilityCall = async (name: string, args: unknown): Promise<unknown> => {
    if (!(checked.capabilities as string[]).includes(name)) throw new Error("Capability not declared by this project.");
    grantGuard();
    if (testMode && name === "elevenlabs_generate") throw new Error("Billable media generation is disabled during sandbox tests.");
    const executor = executors.get(name);
    if (!executor) throw new Error("Capability not declared by this project.");
    const result = await executor(name as BuilderCapability, args, connection, () => {
      if (closed) throw new Error("Sandbox session closed.");
      options.checkActive?.();
    });
    grantGuard();
    const json = JSON.stringify(result ?? null);
    if (json.length > maxResultChars) throw new Error("SDK response exceeds 100 KB.");
    return result;
  };

  function onMessage(event: MessageEvent): void {
    if (closed || event.source !== frame.contentWindow) return;
    const data = event.data as Record<string, unknown> | null;
    if (!data || typeof data !== "object" || data.type !== "zantro-builder-runtime" || data.channel !== channel) return;
    let size = 0;
    try {
      size = JSON.stringify(data).length;
    } catch {
      size = Infinity;
    }
    if (size > maxMessageChars) {
      addError("Sandbox message too large.");
      finish();
      close();
      return;
    }
    try {
      options.checkActive?.();
    } catch (error) {
      addError(messageText(error));
      finish();
      close();
      return;
    }
    const value = data.value as Record<string, unknown> | string | null;
    switch (data.kind) {
      case "log":
        if (logs.length < maxLogs && value && typeof value === "object" && typeof value.message === "string") {
          logs.push({ level: clip(String(value.level ?? "log"), 20), message: clip(value.message, 2_000) });
        }
        break;
      case "error":
        if (typeof value === "string") addError(value);
        break;
      case "test":
        if (!finished && tests.length < maxTests && value && typeof value === "object" && typeof value.name === "string") {
          const test: SandboxTest = { name: clip(value.name, 120), passed: value.passed === true };
          if (typeof value.error === "string") test.error = clip(value.error, 2_000);
          tests.push(test);
        }
        break;
      case "done":
        finish();
        return;
      case "call": {
        if (!value || typeof value !== "object" || !Number.isSafeInteger(value.id) || typeof value.name !== "string") return;
        const id = value.id as number;
        if (calls >= maxCalls || inFlight >= maxCallsInFlight) {
          reply(id, null, "SDK request limit reached.");
          return;
        }
        calls += 1;
        inFlight += 1;
        capabilityCall(value.name, value.args).then(
          (result) => {
            inFlight -= 1;
            if (!closed) reply(id, result, null);
          },
          (error: unknown) => {
            inFlight -= 1;
            if (!closed) reply(id, null, messageText(error));
          },
        );
        break;
      }
      default:
        return;
    }
    if (finished) options.onReport?.(report());
  }

  window.addEventListener("message", onMessage);
  options.mount.appendChild(frame);
  return { frame, done, close };
}

/** Runs a project's tests in a hidden sandbox and returns the report. */
export async function runProjectTests(project: BuilderProject, revision: number, check: () => void | Promise<void>): Promise<SandboxReport> {
  await check();
  const mount = document.createElement("div");
  mount.style.cssText = "position:fixed;left:-10000px;top:0;width:800px;height:500px;overflow:hidden";
  document.body.appendChild(mount);
  let session: SandboxSession | null = null;
  try {
    session = openSandbox(project, revision, "test", { mount });
    const report = await session.done;
    await check();
    return report;
  } finally {
    session?.close();
    mount.remove();
  }
}
