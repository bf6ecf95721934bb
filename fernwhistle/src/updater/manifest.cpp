// The release manifest the service serves, read for this platform's keys.
#include <string>

#include "base/url.h"
#include "updater/updater.h"

namespace fwh::updater {

namespace {

using json = nlohmann::json;

// Compares against ASCII '0' to '9', so the locale has no effect.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads count digits at position; false when they are not all digits.
bool read_digits(std::string_view text, std::size_t position, std::size_t count, int& value) {
    // A span that runs past the end fails before any character is read, so callers can read fixed
    // positions before checking the length.
    if (position + count > text.size()) return false;
    value = 0;
    for (std::size_t i = position; i < position + count; ++i) {
        if (!is_digit(text[i])) return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2024 and 2000 are leap years, 1900 is not. month must already be within 1 to
    // 12, because it indexes the table.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// An optional member that must be a text when present.
Result<std::optional<std::string>> optional_text(const json& object, const char* name) {
    auto found = object.find(name);
    // A null member counts as absent, the same as a missing one.
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) return fail(std::string("manifest member \"") + name + "\" must be a text");
    return found->get<std::string>();
}

Result<std::string> required_text(const json& object, const char* name, const std::string& where) {
    auto text = optional_text(object, name);
    if (!text) return std::unexpected(text.error());
    // A member that is present but not a text reports the type error from optional_text, not this
    // message.
    if (!*text) return fail("manifest" + where + " has no \"" + name + "\"");
    return std::move(**text);
}

struct Package {
    std::string url;
    std::string signature;
};

// The url must pass url::parse. The signature only has to be a text; its content is not checked
// here.
Result<Package> read_package(const json& object, const std::string& where) {
    if (!object.is_object()) return fail("manifest" + where + " must be an object");
    auto url = required_text(object, "url", where);
    if (!url) return std::unexpected(url.error());
    if (!url::parse(*url)) return fail("manifest" + where + " has an invalid \"url\": " + *url);
    auto signature = required_text(object, "signature", where);
    if (!signature) return std::unexpected(signature.error());
    return Package{std::move(*url), std::move(*signature)};
}

// keys are ordered by preference, best first. chosen_rank starts at keys.size(), so the first
// match of any key is taken. A later entry replaces it only if it matches a key earlier in the
// list.
Result<Package> package_for_keys(const json& manifest, std::span<const std::string> keys) {
    auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || platforms->is_null()) {
        // One package for every platform.
        return read_package(manifest, "");
    }
    if (!platforms->is_object()) return fail("manifest member \"platforms\" must be an object");
    // Every entry must be well formed, not only the one this platform uses.
    std::optional<Package> chosen;
    std::size_t chosen_rank = keys.size();
    for (const auto& [key, entry] : platforms->items()) {
        auto package = read_package(entry, " platform \"" + key + "\"");
        if (!package) return std::unexpected(package.error());
        // Only ranks better than the current choice are searched. With keys [linux-x86_64, linux],
        // a "linux" entry takes rank 1, and a later "linux-x86_64" entry then replaces it with
        // rank 0.
        for (std::size_t rank = 0; rank < chosen_rank; ++rank) {
            if (keys[rank] == key) {
                chosen = std::move(*package);
                chosen_rank = rank;
                break;
            }
        }
    }
    if (!chosen) {
        std::string names;
        // The names go into the message joined by ", ". An empty keys list gives "()".
        for (const std::string& key : keys) names += (names.empty() ? "" : ", ") + key;
        return fail("the manifest has no package for this platform (" + names + ")");
    }
    return std::move(*chosen);
}

}  // namespace

bool is_rfc3339_date_time(std::string_view text) {
    // full-date "T" partial-time time-offset, e.g. 2024-05-01T12:30:00.5+02:00
    int year, month, day, hour, minute, second;
    // The shortest accepted form is 20 characters, 19 for the date and time plus at least "Z",
    // e.g. 2024-05-01T12:30:00Z. That length check lets positions up to 19 be read directly.
    if (!read_digits(text, 0, 4, year) || text.size() < 20 || text[4] != '-' || !read_digits(text, 5, 2, month) ||
        text[7] != '-' || !read_digits(text, 8, 2, day))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
    if ((text[10] != 'T' && text[10] != 't') || !read_digits(text, 11, 2, hour) || text[13] != ':' ||
        !read_digits(text, 14, 2, minute) || text[16] != ':' || !read_digits(text, 17, 2, second))
        return false;
    // Second 60 is a leap second.
    if (hour > 23 || minute > 59 || second > 60) return false;
    // Position 19 is the first character after the seconds.
    std::size_t position = 19;
    // A fraction needs at least one digit after the dot, so "...:00.Z" is rejected.
    if (text[position] == '.') {
        std::size_t digits_start = ++position;
        while (position < text.size() && is_digit(text[position])) ++position;
        if (position == digits_start) return false;
    }
    // The offset cannot be left out, so "2024-05-01T12:30:00.5" alone fails.
    if (position >= text.size()) return false;
    std::string_view offset = text.substr(position);
    if (offset == "Z" || offset == "z") return true;
    int offset_hours, offset_minutes;
    // A numeric offset is exactly six characters such as +02:00, with hours up to 23 and minutes
    // up to 59.
    return offset.size() == 6 && (offset[0] == '+' || offset[0] == '-') && read_digits(offset, 1, 2, offset_hours) &&
           offset[3] == ':' && read_digits(offset, 4, 2, offset_minutes) && offset_hours <= 23 && offset_minutes <= 59;
}

Result<Release> read_manifest(std::string_view body, std::span<const std::string> keys) {
    // Passing false for allow_exceptions makes invalid JSON return a discarded value instead of
    // throwing.
    json manifest = json::parse(body, nullptr, false);
    if (manifest.is_discarded()) return fail("the manifest is not valid JSON");
    if (!manifest.is_object()) return fail("the manifest must be a JSON object");

    // "name" is another name for "version".
    auto version_text = optional_text(manifest, "version");
    if (!version_text) return std::unexpected(version_text.error());
    // "name" is used only when "version" is absent or null. A "version" that is not a text is an
    // error even if "name" is valid.
    if (!*version_text) {
        version_text = optional_text(manifest, "name");
        if (!version_text) return std::unexpected(version_text.error());
    }
    if (!*version_text) return fail("the manifest has no \"version\"");
    auto version = parse_release_version(**version_text);
    if (!version)
        return fail("the manifest's version \"" + **version_text + "\" is invalid: " + version.error().message);

    auto notes = optional_text(manifest, "notes");
    if (!notes) return std::unexpected(notes.error());
    auto pub_date = optional_text(manifest, "pub_date");
    if (!pub_date) return std::unexpected(pub_date.error());
    // pub_date is optional but must be a valid date-time when present.
    if (*pub_date && !is_rfc3339_date_time(**pub_date))
        return fail("the manifest's \"pub_date\" is not an RFC 3339 date-time: " + **pub_date);

    // The package is read last, so errors in the version or pub_date are reported first.
    auto package = package_for_keys(manifest, keys);
    if (!package) return std::unexpected(package.error());

    return Release{std::move(*version), std::move(package->url), std::move(package->signature), std::move(*pub_date),
                   std::move(*notes)};
}

}  // namespace fwh::updater
