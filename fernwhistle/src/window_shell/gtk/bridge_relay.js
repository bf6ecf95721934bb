// The relay in the bridge's isolated script world: the only script that can
// reach the program's message handler. It takes the page's commands from DOM
// events on the document and answers them the same way.
(() => {
  "use strict";
  const reply = (detail) => document.dispatchEvent(new CustomEvent("shell:reply", { detail: JSON.stringify(detail) }));
  document.addEventListener("shell:invoke", (event) => {
    if (typeof event.detail !== "string") return;
    let id;
    try { id = JSON.parse(event.detail).id; } catch { return; }
    window.webkit.messageHandlers.shellBridge.postMessage(event.detail).then(
      (answer) => reply({ id, ok: true, value: JSON.parse(answer) }),
      (error) => reply({ id, ok: false, error: String(error && error.message ? error.message : error) }));
  });
})();
