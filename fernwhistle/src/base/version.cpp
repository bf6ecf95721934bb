/*
 * Parses and orders semantic versions. parse_version cuts off the build at the first "+", then the
 * pre-release at the first "-", checks both as dot-separated identifiers and reads the three core
 * numbers; compare_versions ranks major, minor and patch numerically, then pre-release, then
 * build.
 */
#include "base/version.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace fwh {

namespace {

bool is_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Every dot starts a new part and nothing is dropped: "a..b" gives "a", "", "b", and an empty text
// gives one empty part.
std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        std::size_t dot = text.find('.');
        parts.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        text.remove_prefix(dot + 1);
    }
}

Result<std::uint64_t> parse_number(std::string_view text, std::string_view what) {
    if (!is_digits(text)) return fail("invalid " + std::string(what) + " number in version");
    // A single "0" is accepted; "01" is refused.
    if (text.size() > 1 && text.front() == '0')
        return fail("leading zero in " + std::string(what) + " number of version");
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports the value out of range above 18446744073709551615, so
    // "18446744073709551616" is too large.
    if (error != std::errc() || end != text.data() + text.size())
        return fail(std::string(what) + " number of version is too large");
    return value;
}

Result<> check_identifiers(std::string_view text, bool pre_release) {
    for (std::string_view identifier : split_dots(text)) {
        // Because split_dots keeps empty parts, "1.0.0-" and "1.0.0+" fail here, as do "alpha..1"
        // and a trailing dot.
        if (identifier.empty()) return fail("empty identifier in version");
        if (!std::all_of(identifier.begin(), identifier.end(), is_identifier_char))
            return fail("invalid character in version identifier");
        // Only pre-release identifiers refuse leading zeros; a build identifier such as "001"
        // passes.
        if (pre_release && is_digits(identifier) && identifier.size() > 1 && identifier.front() == '0')
            return fail("leading zero in numeric pre-release identifier");
    }
    return {};
}

// Numeric identifiers compare by value; digits beyond what 64 bits hold are
// compared as text of equal length.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
    // With leading zeros stripped, the longer digit string is the larger number and equal lengths
    // compare as text: "9" is less than "10" by length, and "007" equals "7".
    auto strip = [](std::string_view s) {
        std::size_t first = s.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view() : s.substr(first);
    };
    std::string_view va = strip(a), vb = strip(b);
    if (va.size() != vb.size()) return va.size() <=> vb.size();
    return va.compare(vb) <=> 0;
}

std::strong_ordering compare_bytes(std::string_view a, std::string_view b) {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Compared as unsigned bytes so the order does not depend on whether char is signed.
        return static_cast<unsigned char>(x) <=> static_cast<unsigned char>(y);
    });
}

std::strong_ordering compare_pre_release(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) {
        // A version without pre-release ranks above the same version with one.
        if (a.empty() && b.empty()) return std::strong_ordering::equal;
        return a.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    auto left = split_dots(a), right = split_dots(b);
    for (std::size_t i = 0; i < std::min(left.size(), right.size()); ++i) {
        bool ln = is_digits(left[i]), rn = is_digits(right[i]);
        // A numeric identifier ranks below an alphanumeric one, and "alpha.1" is less than
        // "alpha.beta" at the second identifier.
        std::strong_ordering order = ln && rn ? compare_numeric(left[i], right[i])
                                     : ln     ? std::strong_ordering::less
                                     : rn     ? std::strong_ordering::greater
                                              : compare_bytes(left[i], right[i]);
        if (order != 0) return order;
    }
    // With all shared identifiers equal the longer list ranks higher: "alpha" is less than
    // "alpha.1".
    return left.size() <=> right.size();
}

std::strong_ordering compare_build(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) {
        // Without build metadata ranks below the same version with it.
        if (a.empty() && b.empty()) return std::strong_ordering::equal;
        return a.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    auto left = split_dots(a), right = split_dots(b);
    for (std::size_t i = 0; i < std::min(left.size(), right.size()); ++i) {
        bool ln = is_digits(left[i]), rn = is_digits(right[i]);
        std::strong_ordering order = std::strong_ordering::equal;
        // Two numeric identifiers of equal value fall back to their length, so "01" ranks above
        // "1".
        if (ln && rn) {
            order = compare_numeric(left[i], right[i]);
            // At equal value, more leading zeros rank higher.
            if (order == 0) order = left[i].size() <=> right[i].size();
        } else if (ln || rn) {
            // As in pre-release, a numeric identifier ranks below an alphanumeric one.
            order = ln ? std::strong_ordering::less : std::strong_ordering::greater;
        } else {
            order = compare_bytes(left[i], right[i]);
        }
        if (order != 0) return order;
    }
    return left.size() <=> right.size();
}

}  // namespace

std::string Version::text() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    // Each suffix and its separator appear only when non-empty, so 1.2.3 with build "7" prints as
    // "1.2.3+7".
    if (!pre_release.empty()) out += "-" + pre_release;
    if (!build.empty()) out += "+" + build;
    return out;
}

Result<Version> parse_version(std::string_view text) {
    Version version;
    std::string_view core = text;
    // The build is cut off first because it may contain "-", as in "1.0.0+a-b"; the pre-release
    // then starts at the first "-" of what remains, so "1.0.0-rc-1" has pre-release "rc-1".
    if (std::size_t plus = core.find('+'); plus != std::string_view::npos) {
        version.build = std::string(core.substr(plus + 1));
        if (auto checked = check_identifiers(version.build, false); !checked) return std::unexpected(checked.error());
        core = core.substr(0, plus);
    }
    if (std::size_t dash = core.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(core.substr(dash + 1));
        if (auto checked = check_identifiers(version.pre_release, true); !checked)
            return std::unexpected(checked.error());
        core = core.substr(0, dash);
    }
    auto numbers = split_dots(core);
    if (numbers.size() != 3) return fail("version must be major.minor.patch");
    auto major = parse_number(numbers[0], "major");
    if (!major) return std::unexpected(major.error());
    auto minor = parse_number(numbers[1], "minor");
    if (!minor) return std::unexpected(minor.error());
    auto patch = parse_number(numbers[2], "patch");
    if (!patch) return std::unexpected(patch.error());
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

Result<Version> parse_release_version(std::string_view text) {
    // Any run of leading "v"s is dropped, so "v1.2.3" parses as "1.2.3"; for a text of only "v"s
    // find_first_not_of answers npos, the minimum strips everything and parsing the empty rest
    // fails.
    text.remove_prefix(std::min(text.find_first_not_of('v'), text.size()));
    return parse_version(text);
}

// Each step decides only on a difference, so the build matters only between versions equal in
// everything else: "1.0.0" ranks below "1.0.0+1".
std::strong_ordering compare_versions(const Version& a, const Version& b) {
    if (auto order = a.major <=> b.major; order != 0) return order;
    if (auto order = a.minor <=> b.minor; order != 0) return order;
    if (auto order = a.patch <=> b.patch; order != 0) return order;
    if (auto order = compare_pre_release(a.pre_release, b.pre_release); order != 0) return order;
    return compare_build(a.build, b.build);
}

}  // namespace fwh
