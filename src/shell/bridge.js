// The page's way to the back end. Injected by the shell into the top frame of
// app://localhost pages only, before any page script runs. The invoke key is a
// per-run secret kept in this closure: frames without this script (plug-in
// frames) can post to the message handler, but without the key the shell
// refuses them.
(function () {
  "use strict";
  const key = "@ZANTRO_INVOKE_KEY@";
  const channel = window.webkit.messageHandlers.zantro;
  const post = channel.postMessage.bind(channel);
  const listeners = new Map(); // event name -> Map(id -> handler)
  let nextListenerId = 1;

  function encodeBytes(view) {
    const bytes = view instanceof ArrayBuffer ? new Uint8Array(view)
      : new Uint8Array(view.buffer, view.byteOffset, view.byteLength);
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  // Long text arguments (a whole project document) travel beside the
  // message instead of inside its JSON, so they are not escaped and parsed a
  // second time on their way.
  const SIDE_TEXT_MIN = 32768;

  function invoke(cmd, args, options) {
    let message;
    const extras = [];
    try {
      const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
      let payload = bytes ? encodeBytes(args) : args === undefined ? {} : args;
      const side = [];
      if (!bytes && payload !== null && typeof payload === "object" && !Array.isArray(payload) &&
          typeof payload.toJSON !== "function") {
        for (const name of Object.keys(payload)) {
          const value = payload[name];
          if (typeof value !== "string" || value.length < SIDE_TEXT_MIN) continue;
          if (side.length === 0) payload = Object.assign({}, payload);
          delete payload[name];
          side.push(name);
          extras.push(value);
        }
      }
      message = JSON.stringify({
        cmd: String(cmd),
        kind: bytes ? "bytes" : "json",
        args: payload,
        side: side,
        options: options === undefined ? null : options,
      });
    } catch (error) {
      return Promise.reject(String(error && error.message ? error.message : error));
    }
    // The reply is "s" and a text result, "o" and any other result's JSON
    // text, or "e" and the error.
    return post([key + "\n" + message].concat(extras)).then(function (reply) {
      const tag = reply.charCodeAt(0);
      if (tag === 115) return reply.slice(1);
      if (tag === 111) return JSON.parse(reply.slice(1));
      throw reply.slice(1);
    });
  }

  function listen(event, handler) {
    const name = String(event);
    const id = nextListenerId++;
    let handlers = listeners.get(name);
    if (!handlers) listeners.set(name, (handlers = new Map()));
    handlers.set(id, handler);
    return invoke("plugin:event|listen", { event: name, handler: id }).then(
      function () {
        return function unlisten() {
          const current = listeners.get(name);
          if (!current || !current.delete(id)) return Promise.resolve();
          return invoke("plugin:event|unlisten", { event: name, eventId: id });
        };
      },
      function (error) {
        handlers.delete(id);
        throw error;
      }
    );
  }

  // Called by the shell (evaluate_javascript) to deliver a back-end event.
  function emit(event, payload) {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const handler of Array.from(handlers.values())) {
      try {
        handler(payload);
      } catch (error) {
        setTimeout(function () { throw error; });
      }
    }
  }

  const shell = Object.freeze({ invoke: invoke, listen: listen });
  Object.defineProperty(window, "__ZANTRO_SHELL__", { value: shell, enumerable: false });
  Object.defineProperty(window, "__ZANTRO_SHELL_EMIT__", { value: emit, enumerable: false });
})();
