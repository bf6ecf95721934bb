/*
 * Reads an address's scheme with libcurl's URL parser, which also takes schemes it does not
 * support (CURLU_NON_SUPPORT_SCHEME). The parser handle and curl's returned text are held in
 * unique_ptrs with curl's release functions, so every return path frees them.
 */
#include "platform/updater/address.h"

#include <curl/curl.h>

#include <memory>

namespace fwh::updater {

namespace {
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
    void operator()(char* text) const { curl_free(text); }
};
}  // namespace

Result<std::string> address_scheme(std::string_view address) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) return fail("out of memory while reading an address");
    // curl wants a terminated text, and a NUL inside would cut it short.
    if (address.find('\0') != std::string_view::npos) return fail("invalid address");
    const std::string text(address);
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return fail("invalid address: " + text);
    char* scheme = nullptr;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme)
        return fail("address without a scheme: " + text);
    // Taken over before the copy, so the curl text is freed once the string has been built.
    std::unique_ptr<char, TextDeleter> owned(scheme);
    return std::string(scheme);
}

}  // namespace fwh::updater
