// The page bridge: messages from local pages, the access decision, the
// program's commands, and events sent to pages.
#include <windows.h>
#include <bcrypt.h>

#include "window_shell/scripts.h"
#include "window_shell/win32/backend.h"

namespace fwh::embedded {
extern const std::string_view RELAY_SCRIPT;
}  // namespace fwh::embedded

namespace fwh::shell::win32 {

namespace {

using json = nlohmann::json;

// Compares every byte whatever the first difference, so that the time taken
// says nothing about the key.
bool keys_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

void post(const std::string& label, const json& message) {
    auto* view = find_view_record(label);
    if (view && view->engine) view->engine->post_message(message.dump());
}

void reply(const std::string& label, std::int64_t id, const Result<json>& answer) {
    if (answer)
        post(label, {{"kind", "reply"}, {"id", id}, {"ok", true}, {"value", *answer}});
    else
        post(label, {{"kind", "reply"}, {"id", id}, {"ok", false}, {"error", answer.error().message}});
}

}  // namespace

std::string make_invoke_key() {
    // 16 bytes from the system's random source, written as 20 characters of
    // the Z85 alphabet (five characters for every four bytes).
    static constexpr char Z85[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    unsigned char bytes[16];
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return {};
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

// The engine adds document scripts to every document, remote pages and
// frames included: the bridge acts only in a top-level document of the local
// origin, and keeps its key inside its own block there.
std::string make_bridge_script(const std::string& key, const std::vector<std::string_view>& api_scripts) {
    std::string script = "if (window === window.top && location.origin === " + json(PAGE_ORIGIN).dump() +
                         " && window.chrome && window.chrome.webview) {\nconst INVOKE_KEY = " + json(key).dump() +
                         ";\n";
    // The page API over the shared DOM-event transport; here the page itself
    // turns a press in its drag area into start_dragging.
    for (std::size_t i = 0; i < api_scripts.size(); ++i) {
        if (i == 0)
            script.append("(() => {\n")
                .append(api_scripts[0])
                .append("\n")
                .append(PAGE_TRANSPORT_JS)
                .append("\ninstallDesktopShell(pageTransport(INVOKE_KEY));\n})();\n");
        else
            script.append(api_scripts[i]).append("\n");
    }
    script.append(embedded::RELAY_SCRIPT);
    script.append("}\n");
    return script;
}

// The engine reports only messages of a view's top-level document. They are
// admitted when that document is a local page and the message carries this
// launch's key; anything else is dropped unanswered, as a page without the
// bridge never expects an answer.
void receive_message(ViewRecord& view, const std::string& text, const std::string& source) {
    if (!is_local_address(source)) return;
    auto message = json::parse(text, nullptr, false);
    if (!message.is_object() || !message.contains("id") || !message["id"].is_number_integer()) return;
    const std::int64_t id = message["id"].get<std::int64_t>();
    const std::string label = view.label;
    if (!message.contains("key") || !message["key"].is_string() || !message.contains("cmd") ||
        !message["cmd"].is_string()) {
        reply(label, id, fail("malformed command message"));
        return;
    }
    const auto& shell = state();
    if (shell.invoke_key.empty() || !keys_equal(message["key"].get<std::string>(), shell.invoke_key)) {
        reply(label, id, fail("invalid invoke key"));
        return;
    }
    std::string command = message["cmd"].get<std::string>();
    json arguments = message.contains("args") && message["args"].is_object() ? message["args"] : json::object();

    CallSite site{LocalCaller{}, view.label, view.window_label};
    AccessDecision decision = decide_access(shell.context.permissions, command, site);
    if (auto* refused = std::get_if<Refused>(&decision)) {
        reply(label, id, fail(refused->message));
        return;
    }
    if (std::holds_alternative<Admitted>(decision)) {
        reply(label, id, run_builtin(command, arguments, view));
        return;
    }
    // A command of the program's own; it may be answered from any thread.
    Responder responder([label, id](Result<json> answer) {
        run_on_loop([label, id, answer = std::move(answer)] { reply(label, id, answer); });
    });
    CommandRequest request{command, std::move(arguments), View{label}, App{}, std::move(responder)};
    auto handler = shell.command_handler;
    if (!handler || !handler(request)) request.responder.answer(fail("command " + command + " not found"));
}

void deliver_event(ViewRecord& view, std::string_view event, std::string_view json_payload) {
    if (!view.engine || !is_local_address(view.engine->address())) return;  // only local pages listen
    // The payload travels as data in the message, never as script text.
    view.engine->post_message(
        json{{"kind", "event"}, {"name", event}, {"payload", json::parse(json_payload, nullptr, false)}}.dump());
}

}  // namespace fwh::shell::win32
