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
//   "zantro-bridge-call"  "<id> <count> <message JSON>": a call with <count>
//                         long text arguments, which follow in pieces as
//   "zantro-bridge-part-of" "<id> <end>" (<end> 1 on a text's last piece),
//                         " paced" after it for a text that gives way to
//                         frames, then at once "zantro-bridge-part" the piece;
//   "zantro-bridge-hurry" every paced piece still waiting goes as any other;
//   "zantro-bridge-reply-to" the call's id (a number), then at once
//   "zantro-bridge-reply" the reply as the shell sent it, untouched: a
//   megabyte reply is never copied on its way.
(function () {
  "use strict";
  // @ZANTRO_BRIDGE_SHARED@ (bridge_shared.js)
  const key = "@ZANTRO_INVOKE_KEY@";
  const channel = window.webkit.messageHandlers.zantro;
  const post = channel.postMessage.bind(channel);
  let partOf = ""; // the call and place of the piece that comes next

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

  // A call goes to the shell as soon as it arrives; the pieces of its long
  // texts wait their turn. Posting copies a piece (a few milliseconds for a
  // full one), so a task posts at most one: the first of the pieces that
  // arrive in one script run (a call hands all of its pieces over at once),
  // then one in a task of its own each time, up to PIECES_IN_FLIGHT on their
  // way at once: input and drawing come between, and the shell always has
  // the next piece to read. Only the call's message is answered with its
  // reply; a piece's answer says nothing (the shell never handles a call cut
  // short).
  // Back to back, those tasks still kept the page from drawing for tens of
  // milliseconds. A paced piece is therefore posted only in the time a frame
  // leaves: the first in the turn after a frame is drawn, and more while the
  // last post's cost says it ends FRAME_SHARE_MS into the frame at the
  // latest, well before the next one is due. Where no frame comes (a hidden
  // window draws none) a turn opens after FRAME_WAIT_MS all the same.
  const PIECES_IN_FLIGHT = 4;
  const FRAME_SHARE_MS = 11;
  const FRAME_WAIT_MS = 100;
  const outbox = []; // { message, chars, paced }
  let inFlight = 0;
  // A piece was posted in the script run still going on.
  let postedInRun = false;
  const runEnded = Promise.resolve();
  let turnAsked = false;
  let frameAsked = false;
  let frameAt = -Infinity; // when the frame drawn last began
  let turnAfterFrame = false; // in the turn that follows a frame
  let msPerChar = 0; // what posting a character cost last time

  function mayPost(entry) {
    if (!entry.paced || turnAfterFrame || document.visibilityState === "hidden") return true;
    return performance.now() + msPerChar * entry.chars <= frameAt + FRAME_SHARE_MS;
  }

  function askFrame() {
    if (frameAsked) return;
    frameAsked = true;
    let opened = false;
    const open = function (time) {
      if (opened) return;
      opened = true;
      frameAsked = false;
      frameAt = time;
      // The frame is drawn at the end of this task: post in the next one.
      setTimeout(function () {
        turnAfterFrame = true;
        postOne();
        turnAfterFrame = false;
      }, 0);
    };
    requestAnimationFrame(open);
    setTimeout(function () { open(performance.now()); }, FRAME_WAIT_MS);
  }

  function postOne() {
    if (inFlight >= PIECES_IN_FLIGHT || outbox.length === 0) return;
    const entry = outbox[0];
    if (!mayPost(entry)) {
      askFrame();
      return;
    }
    outbox.shift();
    inFlight += 1;
    const start = performance.now();
    post(entry.message).then(taken, taken);
    if (entry.paced) msPerChar = (performance.now() - start) / entry.chars;
    if (!turnAsked && inFlight < PIECES_IN_FLIGHT && outbox.length > 0) {
      turnAsked = true;
      setTimeout(nextTurn, 0);
    }
  }
  function nextTurn() {
    turnAsked = false;
    postOne();
  }
  function taken() {
    inFlight -= 1;
    postOne();
  }

  window.addEventListener("zantro-bridge-call", function (event) {
    const text = event.detail;
    if (typeof text !== "string") return;
    const first = text.indexOf(" ");
    const second = text.indexOf(" ", first + 1);
    if (first <= 0 || second <= first) return;
    const id = Number(text.slice(0, first));
    const count = text.slice(first + 1, second);
    const parts = [key + "\n" + text.slice(second + 1)];
    if (count !== "0") parts.push(id + " " + count);
    send(id, parts);
  });

  window.addEventListener("zantro-bridge-part-of", function (event) {
    partOf = typeof event.detail === "string" ? event.detail : "";
  });
  window.addEventListener("zantro-bridge-part", function (event) {
    let head = partOf;
    partOf = "";
    if (!head || typeof event.detail !== "string") return;
    const paced = head.endsWith(" paced");
    if (paced) head = head.slice(0, -6);
    outbox.push({ message: [key + "\npiece " + head, event.detail], chars: event.detail.length + 1, paced: paced });
    if (postedInRun) return;
    postedInRun = true;
    runEnded.then(function () { postedInRun = false; });
    postOne();
  });
  window.addEventListener("zantro-bridge-hurry", function () {
    for (const entry of outbox) entry.paced = false;
    postOne();
  });
})();
