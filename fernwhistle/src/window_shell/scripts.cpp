// The global API scripts: what local pages see of the page bridge, the same
// for every backend.
//
// Local pages get `window.desktopShell` in their main world. It speaks through
// DOM events on the document to the backend's relay, which alone reaches the
// program; the backend injects both into top-level documents of the local
// origin only. The core script expects the backend to define INVOKE_KEY, this
// launch's key, ahead of it.
#include "window_shell/scripts.h"

namespace fwh::shell {

namespace {

// Returns if window.desktopShell exists, so reinjection adds no second set of listeners. send
// numbers each call, keeps its resolve and reject in pending, and dispatches shell:invoke with
// JSON detail carrying INVOKE_KEY; a shell:reply settles the matching call, resolving with value
// when ok and otherwise rejecting with an Error. subscribe registers the handler only after the
// listen command resolves, so a refusal leaves nothing behind. Handlers run over a copied list,
// and a throw is rethrown from a timer so later handlers still run. A drag starts once movement
// sums to 4: 3 right plus 1 down starts it, 2 plus 1 does not.
constexpr std::string_view CORE_SCRIPT = R"JS(
(() => {
  "use strict";
  if (window.desktopShell) return;
  let nextId = 1;
  const pending = new Map();
  const listeners = new Map();

  const send = (cmd, args = {}) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      const detail = JSON.stringify({ id, key: INVOKE_KEY, cmd, args });
      document.dispatchEvent(new CustomEvent("shell:invoke", { detail }));
    });

  document.addEventListener("shell:reply", (event) => {
    const reply = JSON.parse(event.detail);
    const waiting = pending.get(reply.id);
    if (!waiting) return;
    pending.delete(reply.id);
    if (reply.ok) waiting.resolve(reply.value);
    else waiting.reject(new Error(reply.error));
  });

  document.addEventListener("shell:event", (event) => {
    const { name, payload } = JSON.parse(event.detail);
    for (const handler of [...(listeners.get(name)?.values() ?? [])]) {
      try {
        handler(payload);
      } catch (error) {
        setTimeout(() => { throw error; });
      }
    }
  });

  let nextListener = 1;
  const subscribe = async (name, handler, command) => {
    await send(command, { event: name });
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
    onResized: (handler) => subscribe("shell:resized", handler, "plugin:event|listen"),
  });

  Object.defineProperty(window, "desktopShell", {
    value: Object.freeze({
      invoke: (command, args = {}) => send(String(command), args),
      listen: (name, handler) => subscribe(String(name), handler, "plugin:event|listen"),
      window: windowApi,
    }),
    enumerable: false,
  });

  // The drag area: in an element marked data-shell-drag-region, a primary
  // press that moves the pointer moves the window, and a double click toggles
  // maximize. In its deep form the mark covers every descendant except a
  // clickable element that is not itself marked. The move starts once the
  // pointer has left the press point, so a double click stays with the page.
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
    // The move is anchored where the press was, wherever the pointer is now.
    const from = press;
    press = null;
    send("plugin:window|start_dragging", from).catch(() => {});
  });
  document.addEventListener("mouseup", () => { press = null; });
  document.addEventListener("dblclick", (event) => {
    if (event.button !== 0 || !dragTarget(event.target)) return;
    send("plugin:window|internal_toggle_maximize").catch(() => {});
  });
})();
)JS";

// Returns at once when window.desktopShell is absent, so it does nothing on a page without the
// core script. Otherwise it builds a frozen object for desktopShell.autostart whose three methods
// each forward to invoke with a plugin:autostart command and return its promise.
constexpr std::string_view AUTOSTART_SCRIPT = R"JS(
(() => {
  if (!window.desktopShell) return;
  window.desktopShell.autostart = Object.freeze({
    enable: () => window.desktopShell.invoke("plugin:autostart|enable"),
    disable: () => window.desktopShell.invoke("plugin:autostart|disable"),
    isEnabled: () => window.desktopShell.invoke("plugin:autostart|is_enabled"),
  });
})();
)JS";

// Built the same way as the autostart script: it depends on the core script having run first, and
// each of its four methods forwards one plugin:updater command through invoke and returns that
// promise, which rejects when the shell refuses or fails the command.
constexpr std::string_view UPDATER_SCRIPT = R"JS(
(() => {
  if (!window.desktopShell) return;
  window.desktopShell.updater = Object.freeze({
    check: () => window.desktopShell.invoke("plugin:updater|check"),
    download: () => window.desktopShell.invoke("plugin:updater|download"),
    install: () => window.desktopShell.invoke("plugin:updater|install"),
    downloadAndInstall: () => window.desktopShell.invoke("plugin:updater|download_and_install"),
  });
})();
)JS";

}  // namespace

// The core script comes first because the other two return early without window.desktopShell. The
// views point at string literals, which have static storage, so they stay valid for the whole run.
std::vector<std::string_view> global_api_scripts() { return {CORE_SCRIPT, AUTOSTART_SCRIPT, UPDATER_SCRIPT}; }

}  // namespace fwh::shell
