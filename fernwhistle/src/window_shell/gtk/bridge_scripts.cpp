// The GTK backend's half of the page bridge: the relay that carries the page
// transport's DOM events to the program's message handler from an isolated
// script world (bridge_relay.js), and this launch's invoke key.
#include <string>

#include <sodium.h>

#include "window_shell/gtk/backend.h"
#include "window_shell/scripts.h"

namespace fwh::shell::gtk {

// The .js files beside this one, embedded at build time.
extern const std::string_view BRIDGE_RELAY_JS;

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
    // One function scope around both files keeps their names out of the page.
    // This backend watches the pointer itself for the drag area.
    return "(() => {\n" + std::string(page_api) + "\n" + std::string(PAGE_TRANSPORT_JS) +
           "\ninstallDesktopShell(pageTransport(" + nlohmann::json(key).dump() +
           "), { shellWatchesPointer: true });\n})();\n";
}

std::string_view relay_script() { return BRIDGE_RELAY_JS; }

}  // namespace fwh::shell::gtk
