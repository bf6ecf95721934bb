// The per-view handlers: navigation, new windows, downloads, document titles.
#include <libsoup/soup.h>

#include <filesystem>
#include <string>
#include <vector>

#include "os/known_folders.h"
#include "window_shell/gtk/backend.h"

namespace fwh::shell::gtk {

namespace {

std::optional<url::Url> parse_address(const char* address) {
    if (!address) return std::nullopt;
    auto parsed = url::parse(address);
    if (!parsed) return std::nullopt;
    return *parsed;
}

bool is_web_scheme(const url::Url& address) { return address.scheme() == "http" || address.scheme() == "https"; }

// Web addresses are decided for the main frame by the navigation filter
// (navigation_filter.cpp), since an action does not say which frame it is for;
// frames load from any web host. Other schemes never load into a frame as a
// document and are decided here.
gboolean on_navigation_action(ViewRecord& view, WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    const char* text = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A redirect that the filter stops is reported under the address that was
    // redirected; this is where it was going.
    if (text && webkit_navigation_action_is_redirect(action)) view.redirect_target = text;
    auto address = parse_address(text);
    if (!address) {
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
        return TRUE;
    }
    if (is_web_scheme(*address)) return hold_until_filtered(view, WEBKIT_POLICY_DECISION(decision));
    if (view.on_navigation(*address)) {
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
    } else {
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    }
    return TRUE;
}

void on_load_changed(WebKitWebView* webview, WebKitLoadEvent event, gpointer) {
    auto* view = view_of_webview(webview);
    if (!view) return;
    if (event == WEBKIT_LOAD_STARTED) view->redirect_target.clear();
    if (event == WEBKIT_LOAD_FINISHED) view_first_page_loaded(*view);
}

bool is_attachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    if (!headers) return false;
    const char* disposition = soup_message_headers_get_one(headers, "Content-Disposition");
    return disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

gboolean on_response(WebKitResponsePolicyDecision* decision) {
    auto* policy = WEBKIT_POLICY_DECISION(decision);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    // A file the server marks as an attachment is saved, even where the
    // engine could show it.
    if (is_attachment(response) || !webkit_response_policy_decision_is_mime_type_supported(decision)) {
        webkit_policy_decision_download(policy);
        return TRUE;
    }
    webkit_policy_decision_use(policy);
    return TRUE;
}

// A main-frame navigation that the filter stopped goes to the navigation
// handler, and the view stays on its page instead of showing an error page.
gboolean on_load_failed(WebKitWebView* webview, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer) {
    auto* view = view_of_webview(webview);
    if (!view || !view->on_navigation) return FALSE;
    auto stopped = stopped_navigation(*view, failing_uri, error);
    if (!stopped) return FALSE;
    if (auto address = parse_address(stopped->c_str())) {
        auto handler = view->on_navigation;  // it may close the view
        (void)handler(*address);
    }
    return TRUE;
}

gboolean on_new_window_action(ViewRecord& view, WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    auto address = parse_address(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    if (address && view.on_new_window) view.on_new_window(*address, WindowFeatures{});
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return TRUE;
}

gboolean decide_policy(WebKitWebView* webview, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       gpointer) {
    auto* view = view_of_webview(webview);
    if (!view) return FALSE;
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
            if (!view->on_navigation) return FALSE;
            return on_navigation_action(*view, WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            return on_new_window_action(*view, WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            return on_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    }
    return FALSE;
}

// window.open comes here; the view's own pop-up is always refused.
GtkWidget* on_create(WebKitWebView* webview, WebKitNavigationAction* action, gpointer) {
    auto* view = view_of_webview(webview);
    if (!view || !view->on_new_window) return nullptr;
    if (auto address = parse_address(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action))))
        view->on_new_window(*address, WindowFeatures{});
    return nullptr;
}

void on_title(WebKitWebView* webview, GParamSpec*, gpointer) {
    auto* view = view_of_webview(webview);
    if (!view || !view->on_document_title) return;
    const char* title = webkit_web_view_get_title(webview);
    View handle{view->label};
    auto handler = view->on_document_title;  // the handler may close the view
    handler(handle, title ? title : "");
}

// ---- downloads -------------------------------------------------------------------

// What a download keeps from the view that started it. The handler is taken
// at the start, so that the end is still reported after the view has closed.
struct DownloadState {
    std::string view_label;
    DownloadHandler on_download;
    bool failed = false;
    bool created = false;
};

std::filesystem::path proposed_destination(const char* suggested) {
    auto folder = os::downloads_folder();
    std::filesystem::path base = folder ? *folder : std::filesystem::path(g_get_home_dir());
    std::filesystem::path name = suggested && *suggested ? suggested : "download";
    return base / name.filename();
}

url::Url download_address(WebKitDownload* download) {
    auto address = parse_address(webkit_uri_request_get_uri(webkit_download_get_request(download)));
    return address ? *address : url::Url{};
}

// Downloads under way, for the test build's automation.
std::vector<WebKitDownload*>& running_downloads() {
    static std::vector<WebKitDownload*> downloads;
    return downloads;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* download_state = static_cast<DownloadState*>(data);
    DownloadEvent event = DownloadRequested{download_address(download), proposed_destination(suggested)};
    if (download_state->on_download) {
        auto handler = download_state->on_download;
        if (!handler(View{download_state->view_label}, event)) {
            webkit_download_cancel(download);
            return TRUE;
        }
    }
    webkit_download_set_destination(download, std::get<DownloadRequested>(event).destination.c_str());
    return TRUE;
}

void on_download_failed(WebKitDownload*, GError*, gpointer data) { static_cast<DownloadState*>(data)->failed = true; }

// The engine opens the destination only when nothing is there (an existing
// file fails the download instead), so this says the file is the download's own.
void on_created_destination(WebKitDownload*, gchar*, gpointer data) {
    static_cast<DownloadState*>(data)->created = true;
}

// The engine reports a transfer that the server cut short as finished: fewer
// bytes than the response announced is a failure. An encoded body announces
// its encoded length, which says nothing about the bytes written.
bool cut_short(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    if (!response) return false;
    guint64 announced = webkit_uri_response_get_content_length(response);
    if (announced == 0) return false;
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* encoding = headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
    if (encoding && g_ascii_strcasecmp(encoding, "identity") != 0) return false;
    return webkit_download_get_received_data_length(download) < announced;
}

void on_download_finished(WebKitDownload* download, gpointer data) {
    auto* download_state = static_cast<DownloadState*>(data);
    g_signal_handlers_disconnect_by_data(download, data);
    std::erase(running_downloads(), download);
    bool success = !download_state->failed && !cut_short(download);
    std::optional<std::filesystem::path> path;
    if (const char* destination = webkit_download_get_destination(download)) {
        if (g_str_has_prefix(destination, "file://")) {
            gchar* local = g_filename_from_uri(destination, nullptr, nullptr);
            if (local) path = local;
            g_free(local);
        } else {
            path = destination;
        }
    }
    if (download_state->on_download) {
        DownloadEvent event = DownloadFinished{download_address(download), path, success, download_state->created};
        download_state->on_download(View{download_state->view_label}, event);
    }
    g_object_unref(download);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    WebKitWebView* webview = webkit_download_get_web_view(download);
    auto* view = webview ? view_of_webview(webview) : nullptr;
    g_object_ref(download);
    running_downloads().push_back(download);
    // The download owns its state: GLib frees it with the download, whether
    // or not the engine ever reports an end.
    auto owned =
        view ? std::make_unique<DownloadState>(view->label, view->on_download) : std::make_unique<DownloadState>();
    auto* download_state = owned.get();
    g_object_set_data_full(G_OBJECT(download), "fwh-download-state", owned.release(),
                           [](gpointer data) { delete static_cast<DownloadState*>(data); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), download_state);
    g_signal_connect(download, "created-destination", G_CALLBACK(on_created_destination), download_state);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), download_state);
    g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), download_state);
}

}  // namespace

void attach_view_handlers(ViewRecord& view) {
    static bool downloads_connected = false;
    if (!downloads_connected) {
        g_signal_connect(state().web_context, "download-started", G_CALLBACK(on_download_started), nullptr);
        downloads_connected = true;
    }
    g_signal_connect(view.webview, "decide-policy", G_CALLBACK(decide_policy), nullptr);
    g_signal_connect(view.webview, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view.webview, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(view.webview, "load-failed", G_CALLBACK(on_load_failed), nullptr);
    g_signal_connect(view.webview, "notify::title", G_CALLBACK(on_title), nullptr);
}

#ifdef FWH_AUTOMATION
void cancel_running_downloads() {
    for (WebKitDownload* download : std::vector(running_downloads())) webkit_download_cancel(download);
}
#endif

}  // namespace fwh::shell::gtk
