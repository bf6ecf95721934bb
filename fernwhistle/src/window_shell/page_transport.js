// The page's end of the bridge, in the page's own script world: commands go
// out, and answers and events come back, as DOM events on the document, which
// the backend's relay answers.

// Returns the transport that installDesktopShell expects; every command
// carries this launch's key.
function pageTransport(key) {
  "use strict";
  let nextId = 1;
  const pending = new Map();

  document.addEventListener("shell:reply", (event) => {
    const reply = JSON.parse(event.detail);
    const waiting = pending.get(reply.id);
    if (!waiting) return;
    pending.delete(reply.id);
    if (reply.ok) waiting.resolve(reply.value);
    else waiting.reject(new Error(reply.error));
  });

  return {
    send: (cmd, args) =>
      new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, { resolve, reject });
        const detail = JSON.stringify({ id, key, cmd, args });
        document.dispatchEvent(new CustomEvent("shell:invoke", { detail }));
      }),
    onEvent: (receive) => {
      document.addEventListener("shell:event", (event) => {
        const { name, payload } = JSON.parse(event.detail);
        receive(name, payload);
      });
    },
  };
}
