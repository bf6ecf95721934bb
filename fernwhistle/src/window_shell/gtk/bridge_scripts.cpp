// The scripts of the page bridge.
//
// Local pages get `window.desktopShell` in their main world. It speaks to a
// relay that lives in an isolated script world, through DOM events on the
// document; only the relay can reach the program's message handler. Both
// scripts are injected into top-level documents of the local origin alone,
// so remote pages, and remote frames inside local pages, never see either.
#include <string>

#include <sodium.h>

#include "platform/shell/gtk/core.h"

namespace fwh::shell::gtk {

namespace {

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

constexpr std::string_view RELAY_SCRIPT = R"JS(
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
)JS";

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

std::string make_invoke_key() {
    // 16 bytes from the system's random source, written as 20 characters of
    // the Z85 alphabet (five characters for every four bytes).
    static constexpr char Z85[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    std::string key;
    for (std::size_t i = 0; i < sizeof bytes; i += 4) {
        std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                              (std::uint32_t{bytes[i + 2]} << 8) | bytes[i + 3];
        char group[5];
        for (int j = 4; j >= 0; --j) {
            group[j] = Z85[value % 85];
            value /= 85;
        }
        key.append(group, 5);
    }
    return key;
}

std::string make_core_script(const std::string& key) {
    return "const INVOKE_KEY = " + nlohmann::json(key).dump() + ";\n" + std::string(CORE_SCRIPT);
}

std::string_view relay_script() { return RELAY_SCRIPT; }

}  // namespace fwh::shell::gtk

namespace fwh::shell {

std::vector<std::string_view> global_api_scripts() {
    return {gtk::CORE_SCRIPT, gtk::AUTOSTART_SCRIPT, gtk::UPDATER_SCRIPT};
}

}  // namespace fwh::shell
