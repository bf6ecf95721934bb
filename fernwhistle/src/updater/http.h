#pragma once
// The updater's HTTP client: one blocking GET at a time on the calling thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace fwh::updater::http {

// Names the updater and its version in every request.
inline constexpr std::string_view USER_AGENT = "fernwhistle-updater/1.0";

// How the client is set up. The program uses the defaults: the system's trust
// store and a one-minute stall limit.
struct ClientOptions {
    // Trusted certificates in place of the system's; only tests name one.
    std::optional<std::string> ca_file;
    // A transfer slower than 1 byte/s for this long is broken off, so a server
    // that stalls cannot hold the caller for ever. Not a time-out on the whole
    // transfer: a slow but moving download goes on.
    std::chrono::seconds stall_limit{60};
};

struct Request {
    std::string url;
    std::string accept;  // the "Accept" header
    // Schemes allowed for the address and any redirect.
    bool allow_plain_http = false;
    bool verify_certificate = true;
    bool verify_host_name = true;
    // A body longer than this is an error.
    std::size_t max_body = std::numeric_limits<std::size_t>::max();
};

struct Response {
    long status = 0;
    std::vector<std::uint8_t> body;
};

// Sends the GET and reads the whole answer. Transport failures (connection,
// TLS, a broken or stalled transfer, an oversized body) are errors; any
// status is an answer.
Result<Response> get(const Request& request, const ClientOptions& options);

}  // namespace fwh::updater::http
