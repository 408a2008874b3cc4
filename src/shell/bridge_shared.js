  // Shared by both halves of the bridge: the build puts this text inside
  // each half's closure (where the half names it), so each world still runs
  // its own copy with its own built-ins.

  function errorText(error) {
    return String(error && error.message ? error.message : error);
  }

  // Returns a signal(type, detail) that dispatches a string-valued event on
  // the shared window. One event object serves every signal: giving a new one
  // to the other world costs a wrapper there each time, which tripled the cost
  // of the hop. A signal sent from inside a listener of another gets an event
  // of its own, since the shared one is still being dispatched.
  function signalSender(firstType) {
    const event = new CustomEvent(firstType);
    let dispatching = false;
    return function signal(type, detail) {
      if (dispatching) {
        window.dispatchEvent(new CustomEvent(type, { detail: detail }));
        return;
      }
      dispatching = true;
      try {
        event.initCustomEvent(type, false, false, detail);
        window.dispatchEvent(event);
      } finally {
        event.initCustomEvent(type, false, false, null); // keeps no detail alive
        dispatching = false;
      }
    };
  }
