// The GTK backend's half of the page bridge: the relay that carries the page
// API's DOM events to the program's message handler from an isolated script
// world, and this launch's invoke key.
#include <string>

#include <sodium.h>

#include "window_shell/gtk/backend.h"

namespace fwh::shell::gtk {

namespace {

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

std::string make_core_script(const std::string& key, std::string_view page_api) {
    return "const INVOKE_KEY = " + nlohmann::json(key).dump() + ";\n" + std::string(page_api);
}

std::string_view relay_script() { return RELAY_SCRIPT; }

}  // namespace fwh::shell::gtk
