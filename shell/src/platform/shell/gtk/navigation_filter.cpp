// Main-frame navigations to other web hosts are stopped before their request
// is sent. The navigation action cannot do it: it does not say whether it is
// for the main frame or a frame, and a frame from another host (a payment or
// video frame) must load. The response comes too late: by then a one-time link
// is spent and a form's data delivered. A content rule list blocks every
// top-frame document of a web host outside the internal ones before its
// request, at every hop of a redirect; the blocked load fails with the content
// blocker's error, which says what to hand to the navigation handler.
#include <algorithm>
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/fatal/fatal.h"
#include "platform/shell/gtk/core.h"

namespace fwh::shell::gtk {

namespace {

// WebKit's code for a load that a content rule list blocked; the public
// enumeration of policy errors does not name it.
constexpr int BLOCKED_BY_CONTENT_FILTER = 104;
constexpr const char* FILTER_IDENTIFIER = "navigation";

std::string regex_escape(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        if (std::string_view(".[]()*+?^$\\|{}").find(c) != std::string_view::npos) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The rule patterns have no alternation, so each host gets a rule of its own.
std::string navigation_rules(const std::vector<std::string>& hosts) {
    using nlohmann::json;
    auto rule = [](std::string pattern, const char* action) {
        return json{{"trigger",
                     {{"url-filter", std::move(pattern)},
                      {"resource-type", json::array({"document"})},
                      {"load-context", json::array({"top-frame"})}}},
                    {"action", {{"type", action}}}};
    };
    json rules = json::array({rule("^https?:", "block")});
    // A user name and password before the host, and a port after it, do not
    // change the host; "@" cannot appear unescaped in a user name or password.
    for (const auto& host : hosts)
        rules.push_back(rule("^https?://([^/@]*@)?" + regex_escape(host) + "(:[0-9]+)?/", "ignore-previous-rules"));
    return rules.dump();
}

bool is_internal_web_address(const char* text) {
    if (!text) return false;
    auto address = url::parse(text);
    if (!address || (address->scheme() != "http" && address->scheme() != "https") || !address->host()) return false;
    const auto& hosts = state().internal_web_hosts;
    return std::ranges::find(hosts, *address->host()) != hosts.end();
}

void use_filter(ViewRecord& view) {
    webkit_user_content_manager_add_filter(view.content_manager, state().navigation_filter);
}

void save_filter(const std::filesystem::path& folder, bool last_try);

void filter_saved(GObject* source, GAsyncResult* result, gpointer last_try) {
    GError* error = nullptr;
    WebKitUserContentFilter* filter =
        webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
    g_object_unref(source);
    if (!filter) {
        std::string message = error->message;
        g_error_free(error);
        // The compiled list is kept as a file; a cache folder that cannot be
        // written leaves a private temporary folder. Without the filter no
        // view may load, so failing there too ends the program.
        if (!last_try) {
            if (gchar* folder = g_dir_make_tmp("fernwhistle-XXXXXX", nullptr)) {
                save_filter(folder, true);
                g_free(folder);
                return;
            }
        }
        fatal_failure("the navigation filter could not be compiled: " + message);
    }
    auto& shell = state();
    shell.navigation_filter = filter;
    for (const auto& label : std::exchange(shell.views_waiting_for_filter, {})) {
        auto* view = find_view_record(label);
        if (!view) continue;  // closed while it waited
        use_filter(*view);
        webkit_web_view_load_uri(view->webview, std::exchange(view->waiting_first_page, {}).c_str());
    }
}

void save_filter(const std::filesystem::path& folder, bool last_try) {
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.c_str());
    std::string rules = navigation_rules(state().internal_web_hosts);
    GBytes* source = g_bytes_new(rules.data(), rules.size());
    webkit_user_content_filter_store_save(store, FILTER_IDENTIFIER, source, nullptr, filter_saved,
                                          GINT_TO_POINTER(last_try));
    g_bytes_unref(source);
}

}  // namespace

void compile_navigation_filter() {
    const std::string& identifier = state().context.configuration.identifier;
    save_filter(std::filesystem::path(g_get_user_cache_dir()) / identifier / "navigation-filter", false);
}

void load_first_page(ViewRecord& view, std::string address) {
    if (view.on_navigation) {
        if (!state().navigation_filter) {
            view.waiting_first_page = std::move(address);
            state().views_waiting_for_filter.push_back(view.label);
            return;
        }
        use_filter(view);
    }
    webkit_web_view_load_uri(view.webview, address.c_str());
}

std::optional<std::string> stopped_navigation(const ViewRecord& view, const char* failing_uri, const GError* error) {
    if (error->domain != WEBKIT_POLICY_ERROR || error->code != BLOCKED_BY_CONTENT_FILTER || !failing_uri)
        return std::nullopt;
    // A redirect that the filter stopped fails under the address that was
    // redirected, which the filter let through; its target came to the view
    // as the redirect's navigation action.
    if (is_internal_web_address(failing_uri)) {
        if (view.redirect_target.empty()) return std::nullopt;
        return view.redirect_target;
    }
    return std::string(failing_uri);
}

}  // namespace fwh::shell::gtk
