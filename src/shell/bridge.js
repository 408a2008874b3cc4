// The page's way to the back end: window.__ZANTRO_SHELL__ (invoke, listen)
// and the event entry the shell calls. Injected by the shell into the top
// frame of app://localhost pages only, before any page script runs, in the
// page's own script world. It holds no key and cannot post to the shell: it
// hands each call to the key-holding half (bridge_channel.js), which runs in
// a world of its own, through events on the window (see that file).
(function () {
  "use strict";
  // @ZANTRO_BRIDGE_SHARED@ (bridge_shared.js)
  const listeners = new Map(); // event name -> Map(id -> handler)
  const pending = new Map(); // call id -> { resolve, reject }
  let nextListenerId = 1;
  let nextCallId = 1;

  function encodeBytes(view) {
    const bytes = view instanceof ArrayBuffer ? new Uint8Array(view)
      : new Uint8Array(view.buffer, view.byteOffset, view.byteLength);
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  const signal = signalSender("zantro-bridge-call");

  // A reply comes as two events in a row: the call's id, then the reply:
  // "s" and a text result, "o" and any other result's JSON text, or "e" and
  // the error.
  let replyTo = 0;
  window.addEventListener("zantro-bridge-reply-to", function (event) {
    replyTo = typeof event.detail === "number" ? event.detail : 0;
  });
  window.addEventListener("zantro-bridge-reply", function (event) {
    const reply = event.detail;
    const id = replyTo;
    replyTo = 0;
    const call = pending.get(id);
    if (!call || typeof reply !== "string") return;
    pending.delete(id);
    const tag = reply.charCodeAt(0);
    if (tag === 115) call.resolve(reply.slice(1));
    else if (tag === 111) {
      try {
        call.resolve(JSON.parse(reply.slice(1)));
      } catch (error) {
        call.reject(errorText(error));
      }
    } else call.reject(reply.slice(1));
  });

  // Long text arguments (a whole project document, a media record's
  // content inside its record) travel beside the message instead of inside
  // its JSON, so they are not escaped and parsed a second time on their way.
  // They go in pieces, which the other half posts one at a time: posting
  // megabytes at once would hold the page for the whole copy. A side text
  // is named by its argument, or by its argument and its member when it sits
  // one level down, in an object argument.
  const SIDE_TEXT_MIN = 32768;

  function isLongText(value) {
    return typeof value === "string" && value.length >= SIDE_TEXT_MIN;
  }

  function isPlainObject(value) {
    return value !== null && typeof value === "object" && !Array.isArray(value) &&
      typeof value.toJSON !== "function";
  }

  const PIECE_CHARS = 524288;

  // Cuts at most PIECE_CHARS long, never between the halves of a surrogate
  // pair: the shell reads each piece as UTF-8 on its own.
  function cutPieces(text, pieces) {
    if (text.length <= PIECE_CHARS) {
      if (text.length > 0) pieces.push(text);
      return;
    }
    let start = 0;
    while (start < text.length) {
      let end = Math.min(start + PIECE_CHARS, text.length);
      const last = end < text.length ? text.charCodeAt(end - 1) : 0;
      if (last >= 0xd800 && last <= 0xdbff) end -= 1;
      pieces.push(text.slice(start, end));
      start = end;
    }
  }

  // A text argument the page gives as its pieces (textInPieces), so that a
  // document of megabytes is never made one string there. The pieces are
  // kept here, out of the page's reach, from the moment they are given.
  // A paced text (a save nobody waits for) is handed over only in the time
  // a frame leaves before the next is due, so it never makes one late;
  // hurry() sends every paced piece still waiting as fast as any other.
  const piecedTexts = new WeakMap(); // marker -> { pieces, paced }
  function textInPieces(pieces, options) {
    if (!Array.isArray(pieces)) throw new TypeError("textInPieces takes an array of strings");
    const kept = Array.prototype.slice.call(pieces);
    for (const piece of kept) {
      if (typeof piece !== "string") throw new TypeError("textInPieces takes an array of strings");
    }
    const marker = Object.freeze(Object.create(null));
    piecedTexts.set(marker, { pieces: kept, paced: !!(options && options.paced) });
    return marker;
  }

  function hurry() {
    signal("zantro-bridge-hurry", "");
  }

  // A text argument whose pieces are still being made when the call is
  // given (a file written while it is packed): the call goes out once the
  // text is known to be long (or has ended), and each piece added after that
  // follows at once, so the shell gathers the text while the page still
  // makes it. The shell handles the call only when the text has ended. One
  // growing text at most per call; it is sent after the call's other texts.
  function growingText() {
    const state = { pieces: [], length: 0, ended: false, carry: "", ready: null, send: null };
    const marker = Object.freeze(Object.create(null));
    piecedTexts.set(marker, { growing: state });
    function give(piece, last) {
      if (state.send !== null) {
        state.send(piece, last);
        return;
      }
      if (piece.length > 0) state.pieces.push(piece);
      state.length += piece.length;
      if (state.ready !== null && (last || state.length >= SIDE_TEXT_MIN)) state.ready();
    }
    return Object.freeze({
      value: marker,
      add: function (piece) {
        if (typeof piece !== "string") throw new TypeError("a growing text takes strings");
        if (state.ended) throw new TypeError("the growing text has ended");
        // A surrogate pair's halves never go in two pieces.
        let text = state.carry + piece;
        state.carry = "";
        const last = text.length > 0 ? text.charCodeAt(text.length - 1) : 0;
        if (last >= 0xd800 && last <= 0xdbff) {
          state.carry = text.slice(-1);
          text = text.slice(0, -1);
        }
        give(text, false);
      },
      end: function () {
        if (state.ended) return;
        state.ended = true;
        give(state.carry, true);
        state.carry = "";
      },
    });
  }

  // The pieces to send for a long text given whole or in pieces; a surrogate
  // pair split between two given pieces goes whole into the later one.
  function sendPieces(given) {
    const pieces = [];
    if (typeof given === "string") {
      cutPieces(given, pieces);
      return pieces;
    }
    const text = given.pieces;
    let carry = "";
    for (let i = 0; i < text.length; i++) {
      let piece = carry + text[i];
      carry = "";
      const last = piece.length > 0 ? piece.charCodeAt(piece.length - 1) : 0;
      if (i < text.length - 1 && last >= 0xd800 && last <= 0xdbff) {
        carry = piece.slice(-1);
        piece = piece.slice(0, -1);
      }
      cutPieces(piece, pieces);
    }
    return pieces;
  }

  function textLength(pieces) {
    let length = 0;
    for (const piece of pieces) length += piece.length;
    return length;
  }

  function invoke(cmd, args, options) {
    let message;
    const extras = [];
    let growing = null; // { name, state } of the call's growing text
    let payload;
    const side = [];
    try {
      const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
      payload = bytes ? encodeBytes(args) : args === undefined ? {} : args;
      if (!bytes && isPlainObject(payload)) {
        const original = payload;
        for (const name of Object.keys(original)) {
          const value = original[name];
          const pieced = typeof value === "object" && value !== null ? piecedTexts.get(value) : undefined;
          if (pieced !== undefined && pieced.growing !== undefined) {
            if (growing !== null || pieced.growing.ready !== null || pieced.growing.send !== null) {
              throw new TypeError("a growing text goes alone in one call");
            }
            if (payload === original) payload = Object.assign({}, original);
            growing = { name: name, state: pieced.growing };
            continue;
          }
          if (pieced !== undefined) {
            if (payload === original) payload = Object.assign({}, original);
            if (textLength(pieced.pieces) < SIDE_TEXT_MIN) {
              // A short text goes inside the message, as it would given whole.
              payload[name] = pieced.pieces.join("");
              continue;
            }
            delete payload[name];
            side.push(name);
            extras.push(pieced);
            continue;
          }
          if (isLongText(value)) {
            if (payload === original) payload = Object.assign({}, original);
            delete payload[name];
            side.push(name);
            extras.push(value);
            continue;
          }
          if (!isPlainObject(value)) continue;
          let inner = value;
          for (const member of Object.keys(value)) {
            const text = value[member];
            if (!isLongText(text)) continue;
            if (payload === original) payload = Object.assign({}, original);
            if (inner === value) payload[name] = inner = Object.assign({}, value);
            delete inner[member];
            side.push([name, member]);
            extras.push(text);
          }
        }
      }
      message = function () {
        return JSON.stringify({
          cmd: String(cmd),
          kind: bytes ? "bytes" : "json",
          args: payload,
          side: side,
          options: options === undefined ? null : options,
        });
      };
      if (growing === null) message = message();
    } catch (error) {
      return Promise.reject(errorText(error));
    }
    const id = nextCallId++;
    return new Promise(function (resolve, reject) {
      pending.set(id, { resolve: resolve, reject: reject });
      if (growing === null) {
        dispatch(id, message, extras);
        return;
      }
      const state = growing.state;
      const name = growing.name;
      const go = function () {
        state.ready = null;
        // Ended short, it goes inside the message, as a text given whole would.
        const inside = state.ended && state.length < SIDE_TEXT_MIN;
        let text;
        try {
          if (inside) payload[name] = state.pieces.join("");
          else {
            delete payload[name];
            side.push(name);
          }
          text = message();
        } catch (error) {
          pending.delete(id);
          reject(errorText(error));
          return;
        }
        if (inside) {
          dispatch(id, text, extras);
          return;
        }
        extras.push({ pieces: state.pieces });
        state.pieces = [];
        dispatch(id, text, extras, !state.ended);
        if (state.ended) return;
        state.send = function (piece, last) {
          const pieces = [];
          cutPieces(piece, pieces);
          if (last && pieces.length === 0) pieces.push("");
          for (let i = 0; i < pieces.length; i++) {
            signal("zantro-bridge-part-of", id + " " + (last && i === pieces.length - 1 ? 1 : 0));
            signal("zantro-bridge-part", pieces[i]);
          }
        };
      };
      if (state.ended || state.length >= SIDE_TEXT_MIN) go();
      else state.ready = go;
    });
  }

  // Sends a call and the pieces of its long texts; with `open` the last
  // text's last piece is not marked as its end (more of it follows).
  function dispatch(id, message, extras, open) {
    signal("zantro-bridge-call", id + " " + extras.length + " " + message);
    for (let e = 0; e < extras.length; e++) {
      const extra = extras[e];
      const pieces = sendPieces(extra);
      const paced = typeof extra === "string" || !extra.paced ? "" : " paced";
      const ends = !(open && e === extras.length - 1);
      if (!ends && pieces.length === 0) continue;
      for (let i = 0; i < pieces.length; i++) {
        signal("zantro-bridge-part-of", id + " " + (ends && i === pieces.length - 1 ? 1 : 0) + paced);
        signal("zantro-bridge-part", pieces[i]);
      }
    }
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

  // Called by the shell to deliver a back-end event. The payload comes as
  // its JSON text (a large record costs one string, not a script to parse),
  // read with JSON.parse as it was when the bridge started. A long text comes
  // in pieces, back to back: each but the last with `more` set to 1.
  // The pieces are joined with the join of the bridge's start too.
  const parseJson = JSON.parse;
  const apply = Reflect.apply;
  const joinArray = Array.prototype.join;
  let pieces = [];
  function emit(event, piece, more) {
    if (more === 1) {
      pieces[pieces.length] = piece;
      return;
    }
    let text = piece;
    if (pieces.length > 0) {
      // One join makes one flat string for the parser.
      pieces[pieces.length] = piece;
      text = apply(joinArray, pieces, [""]);
      pieces = [];
    }
    const handlers = listeners.get(event);
    if (!handlers || handlers.size === 0) return;
    let payload;
    try {
      payload = parseJson(text);
    } catch (error) {
      setTimeout(function () { throw error; });
      return;
    }
    for (const handler of Array.from(handlers.values())) {
      try {
        handler(payload);
      } catch (error) {
        setTimeout(function () { throw error; });
      }
    }
  }

  const shell = Object.freeze({ invoke: invoke, listen: listen, textInPieces: textInPieces, growingText: growingText, hurry: hurry });
  Object.defineProperty(window, "__ZANTRO_SHELL__", { value: shell, enumerable: false });
  Object.defineProperty(window, "__ZANTRO_SHELL_EMIT__", { value: emit, enumerable: false });
})();
