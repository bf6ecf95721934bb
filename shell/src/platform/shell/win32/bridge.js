// The page bridge of the Windows shell, added to every document that the
// engine creates. It acts only in a top-level document of the local origin:
// there it gives the page `window.desktopShell`, which speaks to the program
// through the engine's message channel with this launch's invoke key. The
// program in turn admits only messages whose source is such a document.
// INVOKE_KEY and PAGE_ORIGIN are set by the program in front of this script.
(() => {
  "use strict";
  if (window !== window.top || location.origin !== PAGE_ORIGIN) return;
  const channel = window.chrome && window.chrome.webview;
  if (!channel || window.desktopShell) return;

  let nextId = 1;
  const pending = new Map();
  const listeners = new Map();

  const send = (cmd, args = {}) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      channel.postMessage(JSON.stringify({ id, key: INVOKE_KEY, cmd, args }));
    });

  channel.addEventListener("message", (event) => {
    const message = event.data;
    if (!message || typeof message !== "object") return;
    if (message.kind === "reply") {
      const waiting = pending.get(message.id);
      if (!waiting) return;
      pending.delete(message.id);
      if (message.ok) waiting.resolve(message.value);
      else waiting.reject(new Error(message.error));
    } else if (message.kind === "event") {
      for (const handler of [...(listeners.get(message.name)?.values() ?? [])]) {
        try {
          handler(message.payload);
        } catch (error) {
          setTimeout(() => { throw error; });
        }
      }
    }
  });

  let nextListener = 1;
  const subscribe = async (name, handler) => {
    await send("plugin:event|listen", { event: name });
    const id = nextListener++;
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, handler);
    return async () => {
      listeners.get(name)?.delete(id);
      await send("plugin:event|unlisten", { event: name, id });
    };
  };

  const windowApi = Object.freeze({
    minimize: () => send("plugin:window|minimize"),
    toggleMaximize: () => send("plugin:window|toggle_maximize"),
    close: () => send("plugin:window|close"),
    isMaximized: () => send("plugin:window|is_maximized"),
    startDragging: () => send("plugin:window|start_dragging"),
    onResized: (handler) => subscribe("shell:resized", handler),
  });

  Object.defineProperty(window, "desktopShell", {
    value: Object.freeze({
      invoke: (command, args = {}) => send(String(command), args),
      listen: (name, handler) => subscribe(String(name), handler),
      window: windowApi,
    }),
    enumerable: false,
  });

  // The drag area: in an element marked data-shell-drag-region, a primary
  // press that moves the pointer moves the window, and a double click toggles
  // maximize. In its deep form the mark covers every descendant except a
  // clickable element that is not itself marked. The move starts once the
  // pointer has left the press point, with the button still held, so the
  // system's move follows it and a double click stays with the page.
  const CLICKABLE = "button, a[href], input, select, textarea, label, summary, [role=button], [contenteditable]";
  const dragTarget = (target) => {
    const region = target instanceof Element ? target.closest("[data-shell-drag-region]") : null;
    if (!region) return false;
    if (region.getAttribute("data-shell-drag-region") !== "deep") return target === region;
    for (let element = target; element && element !== region; element = element.parentElement) {
      if (element.matches(CLICKABLE) && !element.hasAttribute("data-shell-drag-region")) return false;
    }
    return true;
  };
  let press = null;
  document.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || !dragTarget(event.target)) return;
    event.preventDefault();
    press = { x: event.screenX, y: event.screenY };
  });
  document.addEventListener("mousemove", (event) => {
    if (!press) return;
    if (!(event.buttons & 1)) {
      press = null;
      return;
    }
    if (Math.abs(event.screenX - press.x) + Math.abs(event.screenY - press.y) < 4) return;
    press = null;
    send("plugin:window|start_dragging").catch(() => {});
  });
  document.addEventListener("mouseup", () => { press = null; });
  document.addEventListener("dblclick", (event) => {
    if (event.button !== 0 || !dragTarget(event.target)) return;
    send("plugin:window|internal_toggle_maximize").catch(() => {});
  });
})();
