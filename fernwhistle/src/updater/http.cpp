/*
 * Performs one blocking GET through a libcurl easy handle. curl's global state is set up once per
 * process, the request and client options configure the handle, and the body streams into a Sink
 * that enforces the size limit. Afterwards the outcome becomes a Result. The Sink's flags separate
 * an oversized or unallocatable body from other failures, because curl reports a refused write
 * only as a generic write error. A transfer that completes is a Response whatever its HTTP status.
 */
#include "updater/http.h"

#include <curl/curl.h>

#include <limits>
#include <memory>
#include <mutex>
#include <new>

namespace fwh::updater::http {

namespace {

// std::call_once runs the global set-up at most once, even when several threads call get at the
// same time.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
    std::vector<std::uint8_t> body;
    std::size_t max_body;
    bool too_big = false;
    bool out_of_memory = false;
};

// curl hands over size times count bytes per call, and any other return value stops the transfer.
// The room left is compared instead of adding to body.size(), which cannot wrap because body never
// grows past max_body. With max_body 100 and 90 bytes held, a 20-byte chunk is refused.
std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& sink = *static_cast<Sink*>(user);
    std::size_t length = size * count;
    if (length > sink.max_body - sink.body.size()) {
        sink.too_big = true;
        return 0;  // curl ends the transfer with a write error
    }
    try {
        sink.body.insert(sink.body.end(), data, data + length);
    } catch (const std::bad_alloc&) {
        sink.out_of_memory = true;
        return 0;
    }
    return length;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

Result<Response> get(const Request& request, const ClientOptions& options) {
    init_curl_once();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return fail("could not set up an HTTP request");
    CURL* handle = easy.get();

    std::unique_ptr<curl_slist, ListDeleter> headers;
    // curl_slist_append returns the list's head, which is the same pointer once the list exists.
    // Release and then reset keep a single owner without freeing that head. On failure the old
    // list stays owned and is freed by the deleter.
    auto add_header = [&](const std::string& line) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown) {
            (void)headers.release();
            headers.reset(grown);
        }
        return grown != nullptr;
    };
    if (!add_header("Accept: " + request.accept)) return fail("could not set up an HTTP request");

    // sink and error_text must outlive curl_easy_perform, because curl keeps pointers to both.
    Sink sink{{}, request.max_body};
    char error_text[CURL_ERROR_SIZE] = {};
    const char* protocols = request.allow_plain_http ? "http,https" : "https";
    // USER_AGENT is a string_view, so it is copied into a string to get a null-terminated c_str()
    // for curl.
    const std::string user_agent(USER_AGENT);

    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    // A redirect may not leave https unless plain http is allowed anyway.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    // No proxy, not even one named in the environment.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, request.verify_certificate ? 1L : 0L);
    // 2 makes curl check that the certificate names the host; 0 skips that check.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, request.verify_host_name ? 2L : 0L);
    if (options.ca_file) curl_easy_setopt(handle, CURLOPT_CAINFO, options.ca_file->c_str());
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Less than 1 byte per second for stall_limit seconds aborts the transfer.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_limit.count()));
    // curl_off_t is signed. With the default max_body of SIZE_MAX this limit is skipped, and only
    // write_body enforces the size.
    if (request.max_body <= static_cast<std::size_t>(std::numeric_limits<curl_off_t>::max()))
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body));
    // Keeps curl from using signals for its time-outs, because get may run on any thread.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);

    CURLcode code = curl_easy_perform(handle);
    // Checked before the generic code, because a refused write surfaces only as a write error and
    // the size message is clearer.
    if (sink.too_big || code == CURLE_FILESIZE_EXCEEDED)
        return fail("the answer is larger than " + std::to_string(request.max_body) + " bytes");
    if (sink.out_of_memory) return fail("the answer does not fit in memory");
    if (code != CURLE_OK) {
        // The error buffer holds curl's detailed text when it was filled; otherwise the code's
        // generic text is used.
        std::string detail = error_text[0] ? error_text : curl_easy_strerror(code);
        return fail("request to " + request.url + " failed: " + detail);
    }
    Response response;
    // The status is read only after a transfer that succeeded.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(sink.body);
    return response;
}

}  // namespace fwh::updater::http
