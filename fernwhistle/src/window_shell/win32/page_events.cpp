// What a view's engine reports, handed to the view's handlers: navigations,
// document requests, local pages, new windows, messages, titles, downloads.
#include "window_shell/win32/backend.h"

namespace fwh::shell::win32 {

namespace {

std::optional<url::Url> parse_address(const std::string& address) {
    auto parsed = url::parse(address);
    if (!parsed) return std::nullopt;
    return *parsed;
}

bool is_web(const url::Url& address) { return address.scheme() == "http" || address.scheme() == "https"; }

// The main frame's navigation, once per address and again per redirect, before
// any request is sent. Web addresses go on when their host is internal; any
// other is stopped and then handed to the handler (which may give it to the
// system), whose answer no longer matters. Other schemes are the handler's to
// decide. What is stopped is remembered, so that the document request that the
// engine may already be making for it is answered by the program.
bool navigation_starting(const std::string& label, const std::string& address) {
    auto* view = find_view_record(label);
    if (!view) return false;
    if (is_local_address(address) || !view->on_navigation) return true;
    auto parsed = parse_address(address);
    bool allowed = false;
    if (parsed && is_web(*parsed)) {
        const auto& host = parsed->host();
        if (host && state().internal_web_hosts.contains(*host)) return true;
        view->refused.insert(address);
        auto handler = view->on_navigation;  // it may close the view
        (void)handler(*parsed);
        return false;
    }
    if (parsed) {
        auto handler = view->on_navigation;
        allowed = handler(*parsed);
    }
    if (!allowed)
        if ((view = find_view_record(label))) view->refused.insert(address);
    return allowed;
}

bool document_request(const std::string& label, const std::string& address) {
    auto* view = find_view_record(label);
    return view && !view->refused.contains(address);
}

LocalResponse local_request(const std::string& address) {
    return serve_local_request(*state().context.pages, PAGE_ORIGIN, address);
}

void new_window_requested(const std::string& label, const std::string& address) {
    auto* view = find_view_record(label);
    if (!view || !view->on_new_window) return;
    auto parsed = parse_address(address);
    if (!parsed) return;
    auto handler = view->on_new_window;
    (void)handler(*parsed, WindowFeatures{});  // the view's own pop-up is always refused
}

void title_changed(const std::string& label, const std::string& title) {
    auto* view = find_view_record(label);
    if (!view || !view->on_document_title) return;
    auto handler = view->on_document_title;
    handler(View{label}, title);
}

void navigation_completed(const std::string& label) {
    auto* view = find_view_record(label);
    if (!view) return;
    view->refused.clear();
    view_first_page_loaded(*view);
}

}  // namespace

EngineViewEvents view_events(const std::string& label) {
    EngineViewEvents events;
    events.navigation_starting = [label](const std::string& address) { return navigation_starting(label, address); };
    events.document_request = [label](const std::string& address) { return document_request(label, address); };
    events.local_request = local_request;
    events.new_window_requested = [label](const std::string& address) { new_window_requested(label, address); };
    events.message_received = [label](const std::string& message, const std::string& source) {
        if (auto* view = find_view_record(label)) receive_message(*view, message, source);
    };
    events.title_changed = [label](const std::string& title) { title_changed(label, title); };
    events.navigation_completed = [label] { navigation_completed(label); };

    // The handler is taken now, so that a download's end is still reported
    // after its view has closed.
    DownloadHandler on_download = find_view_record(label) ? find_view_record(label)->on_download : nullptr;
    events.download_starting = [label, on_download](DownloadStart& start) {
        if (!on_download) return;
        DownloadEvent event = DownloadRequested{parse_address(start.address).value_or(url::Url{}), start.destination};
        if (!on_download(View{label}, event)) {
            start.cancel = true;
            return;
        }
        start.destination = std::get<DownloadRequested>(event).destination;
    };
    events.download_finished = [label, on_download](const DownloadEnd& end) {
        if (!on_download) return;
        DownloadEvent event = DownloadFinished{parse_address(end.address).value_or(url::Url{}), end.path, end.success};
        on_download(View{label}, event);
    };
    return events;
}

}  // namespace fwh::shell::win32
