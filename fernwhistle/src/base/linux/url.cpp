// Addresses on Linux, read by GLib's GUri.
#include <glib.h>

#include <memory>

#include "base/url.h"

namespace fwh::url {

namespace {

struct UriFree {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
struct CharFree {
    void operator()(char* text) const { g_free(text); }
};

std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

Result<Url> parse(std::string_view text) {
    std::string owned(text);
    GError* error = nullptr;
    // Keep the path and query as written; the host is decoded and, for
    // international names, turned into its ASCII form.
    std::unique_ptr<GUri, UriFree> uri(
        g_uri_parse(owned.c_str(),
                    static_cast<GUriFlags>(G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY |
                                           G_URI_FLAGS_ENCODED_FRAGMENT | G_URI_FLAGS_SCHEME_NORMALIZE),
                    &error));
    if (!uri) {
        std::string message = error ? error->message : "invalid address";
        if (error) g_error_free(error);
        return fail(message);
    }
    Url url;
    url.scheme_ = lower_ascii(g_uri_get_scheme(uri.get()));
    if (const char* host = g_uri_get_host(uri.get()); host && *host) {
        std::string name = host;
        if (g_hostname_is_non_ascii(host)) {
            std::unique_ptr<char, CharFree> ascii(g_hostname_to_ascii(host));
            if (!ascii) return fail("invalid host name");
            name = ascii.get();
        }
        url.host_ = lower_ascii(std::move(name));
    }
    url.path_ = g_uri_get_path(uri.get());
    if ((url.scheme_ == "http" || url.scheme_ == "https") && url.path_.empty()) url.path_ = "/";
    if (const char* query = g_uri_get_query(uri.get())) url.query_ = query;
    // Removing dot segments can leave a path that no address can carry
    // ("//" without a host): such an address has no text and is refused.
    std::unique_ptr<char, CharFree> serialised(g_uri_to_string(uri.get()));
    if (!serialised) return fail("invalid address");
    url.text_ = serialised.get();
    if ((url.scheme_ == "http" || url.scheme_ == "https") && url.host_) {
        // g_uri_to_string keeps the host as written; serialise with the normalised one.
        std::unique_ptr<GUri, UriFree> normal(g_uri_build_with_user(
            g_uri_get_flags(uri.get()), url.scheme_.c_str(), g_uri_get_user(uri.get()), g_uri_get_password(uri.get()),
            g_uri_get_auth_params(uri.get()), url.host_->c_str(), g_uri_get_port(uri.get()), url.path_.c_str(),
            g_uri_get_query(uri.get()), g_uri_get_fragment(uri.get())));
        std::unique_ptr<char, CharFree> again(normal ? g_uri_to_string(normal.get()) : nullptr);
        if (!again) return fail("invalid address");
        url.text_ = again.get();
    }
    return url;
}

}  // namespace fwh::url
