// Main-frame navigations to other web hosts are stopped before their request
// is sent. The navigation action cannot do it: it does not say whether it is
// for the main frame or a frame, and a frame from another host (a payment or
// video frame) must load. The response comes too late: by then a one-time link
// is spent and a form's data delivered. A content rule list blocks every
// top-frame document of a web host outside the internal ones before its
// request, at every hop of a redirect; the blocked load fails with the content
// blocker's error, which says what to hand to the navigation handler.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/fatal.h"
#include "window_shell/gtk/backend.h"

namespace fwh::shell::gtk {

namespace {

// WebKit's code for a load that a content rule list blocked; the public
// enumeration of policy errors does not name it.
constexpr int BLOCKED_BY_CONTENT_FILTER = 104;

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
    view.filtered = true;
}

void filter_ready(WebKitUserContentFilter* filter) {
    auto& shell = state();
    shell.navigation_filter = filter;
    for (const auto& label : std::exchange(shell.views_waiting_for_filter, {})) {
        auto* view = find_view_record(label);
        if (!view) continue;  // closed while it waited
        use_filter(*view);
        // The filter reaches the view's web process before these answers do.
        for (auto* decision : std::exchange(view->held_navigations, {})) {
            webkit_policy_decision_use(decision);
            g_object_unref(decision);
        }
    }
}

// A compiled list is kept as a file under a name made from its rules, so a
// later start only maps it; compiling and writing it took 200-300 ms on a
// busy machine. Meanwhile the views' web navigations wait, not their local
// first pages.
struct FilterRequest {
    std::string rules;
    std::string identifier;
    bool last_try = false;
};

std::string identifier_of(std::string_view rules) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a: stable across builds and runs
    for (unsigned char c : rules) hash = (hash ^ c) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("navigation-") + text;
}

void save_filter(const std::filesystem::path& folder, std::unique_ptr<FilterRequest> request);

void filter_saved(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<FilterRequest> request(static_cast<FilterRequest*>(data));
    GError* error = nullptr;
    WebKitUserContentFilter* filter =
        webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
    g_object_unref(source);
    if (filter) {
        filter_ready(filter);
        return;
    }
    std::string message = error->message;
    g_error_free(error);
    // A cache folder that cannot be written leaves a private temporary
    // folder. Without the filter the views can show no web page, so failing
    // there too ends the program.
    if (!request->last_try) {
        if (gchar* folder = g_dir_make_tmp("fernwhistle-XXXXXX", nullptr)) {
            request->last_try = true;
            save_filter(folder, std::move(request));
            g_free(folder);
            return;
        }
    }
    fatal_failure("the navigation filter could not be compiled: " + message);
}

void save_filter(const std::filesystem::path& folder, std::unique_ptr<FilterRequest> request) {
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.c_str());
    GBytes* source = g_bytes_new(request->rules.data(), request->rules.size());
    std::string identifier = request->identifier;
    webkit_user_content_filter_store_save(store, identifier.c_str(), source, nullptr, filter_saved, request.release());
    g_bytes_unref(source);
}

void filter_loaded(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<FilterRequest> request(static_cast<FilterRequest*>(data));
    auto* store = WEBKIT_USER_CONTENT_FILTER_STORE(source);
    WebKitUserContentFilter* filter = webkit_user_content_filter_store_load_finish(store, result, nullptr);
    if (filter) {
        g_object_unref(store);
        filter_ready(filter);
        return;
    }
    std::filesystem::path folder = webkit_user_content_filter_store_get_path(store);
    g_object_unref(store);
    save_filter(folder, std::move(request));  // not compiled yet, or unreadable
}

}  // namespace

void compile_navigation_filter() {
    auto request = std::make_unique<FilterRequest>();
    request->rules = navigation_rules(state().internal_web_hosts);
    request->identifier = identifier_of(request->rules);
    auto folder =
        std::filesystem::path(g_get_user_cache_dir()) / state().context.configuration.identifier / "navigation-filter";
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.c_str());
    std::string identifier = request->identifier;
    webkit_user_content_filter_store_load(store, identifier.c_str(), nullptr, filter_loaded, request.release());
}

void filter_navigations(ViewRecord& view) {
    if (state().navigation_filter) {
        use_filter(view);
    } else {
        state().views_waiting_for_filter.push_back(view.label);
    }
}

bool hold_until_filtered(ViewRecord& view, WebKitPolicyDecision* decision) {
    if (view.filtered) return false;
    view.held_navigations.push_back(WEBKIT_POLICY_DECISION(g_object_ref(decision)));
    return true;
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
