// The page bridge: commands from local pages, the access decision, the
// built-in commands, and events sent to pages.
#include <sodium.h>

#include "base/fatal.h"
#include "window_shell/gtk/backend.h"

namespace fwh::shell {

namespace gtk {

// relay_script returns the isolated-world relay. run_builtin is used below for commands whose
// decision is Admitted.
std::string_view relay_script();
Result<nlohmann::json> run_builtin(std::string_view command, const nlohmann::json& arguments, ViewRecord& view);

namespace {

// The message handler is registered in this world only, so scripts in the page's own world reach
// it only through the relay's DOM events.
constexpr const char* BRIDGE_WORLD = "shell-bridge";
// Must match the signal detail in attach_bridge and the relay's messageHandlers.shellBridge.
constexpr const char* HANDLER_NAME = "shellBridge";

std::string local_pattern() { return std::string(LOCAL_ORIGIN) + "/*"; }

// Injected at document start, top frame only, into pages under LOCAL_ORIGIN; a null world means
// the page's own world. The source is copied so the engine gets a NUL-terminated string.
void add_local_script(WebKitUserContentManager* manager, std::string_view source, const char* world) {
    std::string pattern = local_pattern();
    const char* allow[] = {pattern.c_str(), nullptr};
    std::string text(source);
    WebKitUserScript* script =
        world ? webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, allow, nullptr)
              : webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

// Releases the reference that on_message took on entry, so each path must reply and unref exactly
// once.
void reply_error(WebKitScriptMessageReply* reply, const std::string& message) {
    webkit_script_message_reply_return_error_message(reply, message.c_str());
    webkit_script_message_reply_unref(reply);
}

// Both members hold a reference that finish releases.
struct Reply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
};

// A success is sent as the JSON text in a JS string, which the relay parses back. Either way both
// references are released, so each Reply may be finished only once.
void finish(Reply target, const Result<nlohmann::json>& answer) {
    if (answer) {
        std::string text = answer->dump();
        JSCValue* value = jsc_value_new_string(target.context, text.c_str());
        webkit_script_message_reply_return_value(target.reply, value);
        g_object_unref(value);
    } else {
        webkit_script_message_reply_return_error_message(target.reply, answer.error().message.c_str());
    }
    webkit_script_message_reply_unref(target.reply);
    g_object_unref(target.context);
}

// The lengths are compared first; equal lengths are then compared with libsodium's constant-time
// compare.
bool keys_equal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The view's current address decides; a view with no address counts as remote with an empty
// address.
Caller caller_of(const ViewRecord& view) {
    const char* address = webkit_web_view_get_uri(view.webview);
    if (address && is_local_address(address)) return LocalCaller{};
    return RemoteCaller{address ? address : ""};
}

constexpr std::string_view DRAG_AREAS_COMMAND = "plugin:window|internal_drag_areas";
constexpr std::string_view START_DRAGGING_COMMAND = "plugin:window|start_dragging";

// A page's report of its drag area is what lets a press there move the
// window, so it is admitted exactly where starting a move is.
AccessDecision decide(std::string_view command, const CallSite& site) {
    const auto& table = state().context.permissions;
    if (command != DRAG_AREAS_COMMAND) return decide_access(table, command, site);
    // The report is judged by start_dragging's permission, but a refusal names the command
    // actually asked for, e.g. "command plugin:window|internal_drag_areas is not allowed by the
    // permission table".
    auto decision = decide_access(table, START_DRAGGING_COMMAND, site);
    if (std::holds_alternative<Refused>(decision))
        return Refused{"command " + std::string(command) + " is not allowed by the permission table"};
    return decision;
}

// Every path returns TRUE, claiming the reply. The reference taken first lets the reply outlive
// this call when the program answers later.
gboolean on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    webkit_script_message_reply_ref(reply);
    auto* view = view_of_content_manager(manager);
    if (!view) {
        reply_error(reply, "the calling view is gone");
        return TRUE;
    }
    // The relay posts only string details, so anything else is malformed.
    if (!jsc_value_is_string(value)) {
        reply_error(reply, "malformed command message");
        return TRUE;
    }
    gchar* raw = jsc_value_to_string(value);
    auto message = nlohmann::json::parse(raw, nullptr, false);
    g_free(raw);
    if (!message.is_object() || !message.contains("key") || !message["key"].is_string() || !message.contains("cmd") ||
        !message["cmd"].is_string()) {
        reply_error(reply, "malformed command message");
        return TRUE;
    }
    // The key reaches a page only through core_script, which add_local_script injects into local
    // pages alone.
    if (!keys_equal(message["key"].get<std::string>(), state().invoke_key)) {
        reply_error(reply, "invalid invoke key");
        return TRUE;
    }
    std::string command = message["cmd"].get<std::string>();
    // Missing or non-object args become an empty object, so argument lookups later report a
    // missing key rather than failing on the arguments' type.
    nlohmann::json arguments = message.contains("args") ? message["args"] : nlohmann::json::object();
    if (!arguments.is_object()) arguments = nlohmann::json::object();

    CallSite site{caller_of(*view), view->label, view->window_label};
    AccessDecision decision = decide(command, site);
    // Refused is answered at once, Admitted runs a built-in command synchronously, and any other
    // decision goes to the program's command handler.
    if (auto* refused = std::get_if<Refused>(&decision)) {
        reply_error(reply, refused->message);
        return TRUE;
    }
    if (std::holds_alternative<Admitted>(decision)) {
        auto answer = run_builtin(command, arguments, *view);
        // The context is referenced so the JS string can still be made when the answer is
        // finished.
        Reply target{reply, JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
        finish(target, answer);
        return TRUE;
    }

    // A command of the program's own.
    Reply target{reply, JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
    // The program may answer from any thread, so finish is moved onto the loop thread. Responder
    // delivers only the first answer, so the references are released once.
    Responder responder([target](Result<nlohmann::json> answer) {
        run_on_loop([target, answer = std::move(answer)] { finish(target, answer); });
    });
    CommandRequest request{command, std::move(arguments), View{view->label}, App{}, std::move(responder)};
    auto handler = state().command_handler;
    // If the handler declined after answering, this fallback is dropped by the Responder's
    // answered flag.
    if (!handler || !handler(request)) request.responder.answer(fail("command " + command + " not found"));
    return TRUE;
}

}  // namespace

// The core script, which carries the key and global API script 0, comes first, then scripts 1
// onward, then the relay in the bridge world, followed by the handler and its signal.
void attach_bridge(ViewRecord& view) {
    const auto& shell = state();
    add_local_script(view.content_manager, shell.core_script, nullptr);
    const auto& scripts = shell.context.global_api_scripts;
    for (std::size_t i = 1; i < scripts.size(); ++i) add_local_script(view.content_manager, scripts[i], nullptr);
    add_local_script(view.content_manager, relay_script(), BRIDGE_WORLD);
    webkit_user_content_manager_register_script_message_handler_with_reply(view.content_manager, HANDLER_NAME,
                                                                           BRIDGE_WORLD);
    g_signal_connect(view.content_manager, "script-message-with-reply-received::shellBridge", G_CALLBACK(on_message),
                     nullptr);
}

void deliver_event(ViewRecord& view, std::string_view event, std::string_view json_payload) {
    const char* address = webkit_web_view_get_uri(view.webview);
    // A page that has navigated away to a remote address gets no events.
    if (!address || !is_local_address(address)) return;  // only local pages listen
    nlohmann::json detail = {{"name", event}, {"payload", nlohmann::json::parse(json_payload, nullptr, false)}};
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    // The detail goes in as the function's named argument detail. Dispatched on the shared
    // document, the event is seen by listeners in the page's own world too.
    g_variant_dict_insert(&arguments, "detail", "s", detail.dump().c_str());
    // The payload travels as data, never as script text.
    webkit_web_view_call_async_javascript_function(
        view.webview, "document.dispatchEvent(new CustomEvent('shell:event', { detail }));", -1,
        g_variant_dict_end(&arguments), BRIDGE_WORLD, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace gtk

}  // namespace fwh::shell
