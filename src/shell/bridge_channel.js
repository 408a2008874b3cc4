// The half of the bridge that holds the invoke key. The shell injects it into
// the top frame of app://localhost pages only, in a script world of its own:
// page script runs in another world, with other built-ins, so no change it
// makes to Array, String, JSON, Promise, Function or Object reaches the code
// below, and the message handler it posts to exists only in this world, so no
// frame's page script (a sandboxed plug-in frame included) can post to it at
// all, whatever key it holds.
//
// It speaks to the page half (bridge.js) through events on the shared window,
// whose details are strings (strings pass between worlds as they are):
//   "zantro-bridge-call"  "<id> <count> <message JSON>", then <count> events
//   "zantro-bridge-part"  one long text argument each, in order;
//   "zantro-bridge-reply-to" the call's id (a number), then at once
//   "zantro-bridge-reply" the reply as the shell sent it, untouched: a
//   megabyte reply is never copied on its way.
(function () {
  "use strict";
  // @ZANTRO_BRIDGE_SHARED@ (bridge_shared.js)
  const key = "@ZANTRO_INVOKE_KEY@";
  const channel = window.webkit.messageHandlers.zantro;
  const post = channel.postMessage.bind(channel);
  let gathering = null; // the call whose long texts are still arriving

  const signal = signalSender("zantro-bridge-reply");

  function answer(id, reply) {
    signal("zantro-bridge-reply-to", id);
    signal("zantro-bridge-reply", reply);
  }

  // The shell's replies come back as the error text of the promise, behind
  // this marker (the shell makes no script value for them); any other
  // rejection is WebKit's own and becomes an error reply.
  const REPLY_MARKER = "\u001e";

  function send(id, parts) {
    post(parts).then(
      function (reply) { answer(id, reply); },
      function (error) {
        const text = errorText(error);
        answer(id, text[0] === REPLY_MARKER ? text.slice(1) : "e" + text);
      }
    );
  }

  window.addEventListener("zantro-bridge-call", function (event) {
    const text = event.detail;
    if (typeof text !== "string") return;
    const first = text.indexOf(" ");
    const second = text.indexOf(" ", first + 1);
    if (first <= 0 || second <= first) return;
    const id = Number(text.slice(0, first));
    const count = Number(text.slice(first + 1, second));
    const parts = [key + "\n" + text.slice(second + 1)];
    gathering = null;
    if (count > 0) gathering = { id: id, parts: parts, left: count };
    else send(id, parts);
  });

  window.addEventListener("zantro-bridge-part", function (event) {
    if (!gathering || typeof event.detail !== "string") return;
    gathering.parts.push(event.detail);
    if (--gathering.left > 0) return;
    const call = gathering;
    gathering = null;
    send(call.id, call.parts);
  });
})();
