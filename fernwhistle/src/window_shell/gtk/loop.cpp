// The event loop thread, and work posted to it from other threads.
#include <atomic>
#include <thread>

#include "window_shell/gtk/backend.h"

namespace fwh::shell::gtk {

namespace {

std::atomic<std::thread::id> loop_thread{};

using Posted = std::function<void()>;

gboolean run_posted(gpointer data) {
    (*static_cast<Posted*>(data))();
    return G_SOURCE_REMOVE;
}

void drop_posted(gpointer data) { delete static_cast<Posted*>(data); }

}  // namespace

ShellState& state() {
    // Never destroyed: the process ends from inside the loop.
    static ShellState* instance = new ShellState;
    return *instance;
}

void record_loop_thread() { loop_thread = std::this_thread::get_id(); }

bool on_loop_thread() { return loop_thread.load() == std::this_thread::get_id(); }

void run_on_loop(std::function<void()> fn) {
    if (on_loop_thread()) {
        fn();
        return;
    }
    // Posted work runs in the order it was posted. GLib owns it from here and
    // frees it after it ran, or unrun should the loop be gone.
    auto posted = std::make_unique<Posted>(std::move(fn));
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_posted, posted.release(), drop_posted);
}

WindowRecord* find_window_record(std::string_view label) {
    auto& windows = state().windows;
    auto found = windows.find(label);
    return found == windows.end() ? nullptr : found->second.get();
}

ViewRecord* find_view_record(std::string_view label) {
    auto& views = state().views;
    auto found = views.find(label);
    return found == views.end() ? nullptr : found->second.get();
}

ViewRecord* view_of_webview(WebKitWebView* webview) {
    for (auto& [label, view] : state().views)
        if (view->webview == webview) return view.get();
    return nullptr;
}

ViewRecord* view_of_content_manager(WebKitUserContentManager* manager) {
    for (auto& [label, view] : state().views)
        if (view->content_manager == manager) return view.get();
    return nullptr;
}

}  // namespace fwh::shell::gtk
