// Test builds only: a channel through which end-to-end tests read the state
// of pages and windows. Requests are newline-delimited JSON over the Unix
// socket named by FWH_AUTOMATION_SOCKET:
//   {"id": n, "op": "eval", "view": label, "script": body of an async function}
//   {"id": n, "op": "windows"}
//   {"id": n, "op": "cancel_downloads"}: the engine cancels every download under way
// Each is answered with {"id": n, "ok": true, "value": …} or {"id": n, "ok": false, "error": …}.
#ifdef FWH_AUTOMATION

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "window_shell/gtk/backend.h"
#include "base/thread.h"

namespace fwh::shell::gtk {

namespace {

// One per client, shared by the reader thread and the loop-thread replies. write_lock keeps each
// reply line whole when replies from different requests overlap.
struct Connection {
    int fd;
    std::mutex write_lock;
    void send(const nlohmann::json& reply) {
        std::string line = reply.dump() + "\n";
        std::lock_guard lock(write_lock);
        for (std::size_t sent = 0; sent < line.size();) {
            ssize_t n = ::write(fd, line.data() + sent, line.size() - sent);
            // A failed or closed write drops the rest of the line without telling anyone.
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }
};

// Allocated per eval request and handed to WebKit as user data; eval_done takes ownership. Holding
// the connection by shared_ptr keeps it alive until the late reply is sent.
struct EvalRequest {
    std::shared_ptr<Connection> connection;
    nlohmann::json id;
};

void eval_done(GObject* source, GAsyncResult* result, gpointer data) {
    // The unique_ptr frees the request on every return path below.
    std::unique_ptr<EvalRequest> request(static_cast<EvalRequest*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        request->connection->send({{"id", request->id}, {"ok", false}, {"error", error ? error->message : "failed"}});
        if (error) g_error_free(error);
        return;
    }
    nlohmann::json answer = nullptr;
    // An undefined result, such as a function body with no return, is answered as null.
    if (!jsc_value_is_undefined(value)) {
        gchar* text = jsc_value_to_json(value, 0);
        if (text) answer = nlohmann::json::parse(text, nullptr, false);
        g_free(text);
    }
    g_object_unref(value);
    request->connection->send({{"id", request->id}, {"ok", true}, {"value", answer}});
}

// Reached only through run_on_loop, because it reads state() and calls GTK. A missing id is echoed
// as null, and a missing or unrecognised op gets the "unknown op" error.
void handle(const std::shared_ptr<Connection>& connection, nlohmann::json request) {
    nlohmann::json id = request.value("id", nlohmann::json());
    std::string op = request.value("op", "");
    if (op == "windows") {
        nlohmann::json windows = nlohmann::json::array();
        // windows is a std::map, so the list comes out in label order.
        for (auto& [label, record] : state().windows) {
            const char* title = gtk_window_get_title(record->window);
            windows.push_back({{"label", label},
                               {"pages_loaded", first_pages_loaded(*record)},
                               {"visible", static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(record->window)))},
                               {"title", title ? title : ""}});
        }
        connection->send({{"id", id}, {"ok", true}, {"value", windows}});
        return;
    }
    if (op == "cancel_downloads") {
        cancel_running_downloads();
        connection->send({{"id", id}, {"ok", true}, {"value", nullptr}});
        return;
    }
    if (op == "eval") {
        auto* view = find_view_record(request.value("view", ""));
        if (!view) {
            connection->send({{"id", id}, {"ok", false}, {"error", "no such view"}});
            return;
        }
        std::string script = request.value("script", "");
        // The script is run as the body of an async function with no arguments. Its reply is sent
        // later from eval_done, so replies can come back out of request order; the echoed id is
        // what pairs them.
        webkit_web_view_call_async_javascript_function(view->webview, script.c_str(), -1, nullptr, nullptr, nullptr,
                                                       nullptr, eval_done, new EvalRequest{connection, id});
        return;
    }
    connection->send({{"id", id}, {"ok", false}, {"error", "unknown op"}});
}

// Runs on its own detached thread per client. Requests are split at newlines, and a line cut
// across reads stays in buffer until its newline arrives.
void serve(int fd) {
    auto connection = std::make_shared<Connection>(fd);
    std::string buffer;
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(n));
        // For example, a chunk holding one full line and half of the next handles the first and
        // keeps the half.
        for (std::size_t newline; (newline = buffer.find('\n')) != std::string::npos;) {
            auto request = nlohmann::json::parse(buffer.substr(0, newline), nullptr, false);
            buffer.erase(0, newline + 1);
            // Lines that are not JSON objects are dropped without any reply, since no id can be
            // read from them.
            if (request.is_object()) run_on_loop([connection, request] { handle(connection, request); });
        }
    }
}

}  // namespace

void start_automation() {
    const char* path = std::getenv("FWH_AUTOMATION_SOCKET");
    // An unset or empty variable leaves automation off.
    if (!path || !*path) return;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // address was zero-filled, so copying at most one byte less than the field keeps a terminator;
    // a longer path is cut short.
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    ::unlink(path);
    // Any failure to set up the socket leaves automation off silently.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)
        return;
    // The accept loop has its own detached thread and starts one more per client, so a slow client
    // never holds up the others. Failed accepts are retried.
    spawn_detached([fd] {
        for (;;) {
            int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            spawn_detached([client] { serve(client); });
        }
    });
}

}  // namespace fwh::shell::gtk

#endif
