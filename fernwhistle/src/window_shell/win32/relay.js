// The Windows backend's half of the page bridge: carries the page API's DOM
// events (shell:invoke, shell:reply, shell:event) over the engine's message
// channel. The program adds it, with the page API and this launch's key, only
// to top-level documents of the local origin, and admits only messages whose
// source is such a document.
(() => {
  "use strict";
  const channel = window.chrome.webview;
  document.addEventListener("shell:invoke", (event) => {
    if (typeof event.detail === "string") channel.postMessage(event.detail);
  });
  const dispatch = (name, detail) =>
    document.dispatchEvent(new CustomEvent(name, { detail: JSON.stringify(detail) }));
  channel.addEventListener("message", (event) => {
    const message = event.data;
    if (!message || typeof message !== "object") return;
    if (message.kind === "reply") {
      dispatch("shell:reply", { id: message.id, ok: message.ok, value: message.value, error: message.error });
    } else if (message.kind === "event") {
      dispatch("shell:event", { name: message.name, payload: message.payload });
    }
  });
})();
