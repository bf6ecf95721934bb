// Asking the service for a newer release, and downloading its package.
#include "updater/updater.h"

namespace fwh::updater {

namespace {

// Builds a request whose transport checks follow the dangerous switches: each switch that is on
// relaxes exactly one check.
http::Request request_for(std::string url, std::string accept, const Settings& settings) {
    http::Request request;
    request.url = std::move(url);
    request.accept = std::move(accept);
    request.allow_plain_http = settings.dangerous_insecure_transport;
    request.verify_certificate = !settings.dangerous_accept_invalid_certs;
    request.verify_host_name = !settings.dangerous_accept_invalid_hostnames;
    return request;
}

// Every 2xx status counts, 204 included; find_release treats 204 as "no update".
bool is_success(long status) { return status >= 200 && status <= 299; }

bool counts_as_update(const Version& release, const Version& current, bool allow_downgrades) {
    // With allow_downgrades, any different version counts, such as release 1.2.0 against current
    // 1.3.0; otherwise only a strictly greater one counts.
    return allow_downgrades ? release != current : release > current;
}

}  // namespace

Result<std::optional<AvailableUpdate>> find_release(const Updater& updater) {
    if (updater.settings.endpoints.empty()) return fail("no update endpoint is configured");
    // Replaced by each endpoint's failure, so it is returned only when every endpoint failed, and
    // it names the last one.
    Error last_error{"no update endpoint answered"};
    for (const std::string& endpoint : updater.settings.endpoints) {
        http::Request request = request_for(endpoint, "application/json", updater.settings);
        // Caps the manifest body at MAX_MANIFEST_BYTES; the package download below sets no such
        // cap.
        request.max_body = MAX_MANIFEST_BYTES;
        auto response = http::get(request, updater.client);
        // Transport errors and non-2xx statuses move on to the next endpoint, but an invalid
        // manifest from a successful endpoint ends the search with its error.
        if (!response) {
            last_error = response.error();
            continue;
        }
        if (!is_success(response->status)) {
            last_error =
                Error{"the update endpoint " + endpoint + " answered status " + std::to_string(response->status)};
            continue;
        }
        // The first endpoint that answers with success decides.
        if (response->status == 204) return std::nullopt;
        std::string_view body(reinterpret_cast<const char*>(response->body.data()), response->body.size());
        auto release = read_manifest(body, updater.platform_keys);
        if (!release) return std::unexpected(release.error());
        if (!counts_as_update(release->version, updater.current, updater.settings.allow_downgrades))
            return std::nullopt;
        // Copies the settings, start arguments, exit hook and client options into the update, so
        // downloading, verifying and starting the installer need no Updater.
        return AvailableUpdate{
            .version = release->version.text(),
            .download_url = std::move(release->download_url),
            .signature = std::move(release->signature),
            .pub_date = std::move(release->pub_date),
            .notes = std::move(release->notes),
            .settings = updater.settings,
            .start_arguments = updater.start_arguments,
            .before_exit = updater.before_exit,
            .client = updater.client,
        };
    }
    return std::unexpected(last_error);
}

Result<std::vector<std::uint8_t>> download_package(const AvailableUpdate& update) {
    auto response =
        http::get(request_for(update.download_url, "application/octet-stream", update.settings), update.client);
    if (!response) return std::unexpected(response.error());
    if (!is_success(response->status))
        return fail("the package download answered status " + std::to_string(response->status));
    // The body is moved out and returned whole.
    return std::move(response->body);
}

}  // namespace fwh::updater
