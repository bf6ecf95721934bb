// The one web context: a persistent profile of this user for the
// application, and the local origin serving LocalPageTable.
#include <filesystem>

#include "window_shell/gtk/backend.h"

namespace fwh::shell::gtk {

namespace {

// Answers each request for the local scheme from the shared page table. The body, status, content
// type and headers all come from serve_local_request.
void serve_local(WebKitURISchemeRequest* request, gpointer) {
    const auto& shell = state();
    LocalResponse response =
        serve_local_request(*shell.context.pages, LOCAL_ORIGIN, webkit_uri_scheme_request_get_uri(request));
    // The body moves to the heap so the GBytes can borrow its buffer without copying. The free
    // function deletes the vector when the last reference to the bytes is dropped.
    auto* body = new std::vector<std::uint8_t>(std::move(response.body));
    auto size = static_cast<gint64>(body->size());
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    // The stream holds its own reference to the bytes, so releasing ours here does not free the
    // body.
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
    webkit_uri_scheme_response_set_content_type(answer, response.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, answer);
    // Once the request is finished with the response, this function's references to the response
    // and the stream are released.
    g_object_unref(answer);
    g_object_unref(stream);
}

}  // namespace

void register_local_scheme(WebKitWebContext* context) {
    const std::string scheme(LOCAL_SCHEME);
    // Registered with no user data or destroy function. The handler reads everything it needs from
    // the shell state.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_local, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Only the program's own pages may load or link the local origin.
    webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
}

// Storage lives under the user's data and cache directories in a folder named by the configured
// identifier, so each application identifier keeps separate cookies and caches.
void setup_web_context() {
    auto& shell = state();
    const std::string& identifier = shell.context.configuration.identifier;
    auto data_dir = std::filesystem::path(g_get_user_data_dir()) / identifier;
    auto cache_dir = std::filesystem::path(g_get_user_cache_dir()) / identifier;
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    shell.web_context = webkit_web_context_new_with_website_data_manager(data);
    auto cookies = (data_dir / "cookies.sqlite").string();
    WebKitCookieManager* cookie_manager = webkit_web_context_get_cookie_manager(shell.web_context);
    // Cookies persist in an SQLite file inside the data directory, so they survive restarts.
    webkit_cookie_manager_set_persistent_storage(cookie_manager, cookies.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    watch_cookie_changes(cookie_manager);
    // The web context keeps its own reference to the data manager, so this function's reference is
    // dropped once the context exists.
    g_object_unref(data);
    webkit_web_context_set_cache_model(shell.web_context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    // The local scheme is registered last, on the fully configured context.
    register_local_scheme(shell.web_context);
}

}  // namespace fwh::shell::gtk
