#pragma once
// Semantic versions (2.0.0) with the release order the updater uses: after
// major, minor, patch and pre-release, build metadata breaks ties.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace fwh {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;  // without the "-"; empty when there is none
    std::string build;        // without the "+"; empty when there is none

    // major.minor.patch[-pre][+build]
    std::string text() const;
};

// Strict Semantic Versioning 2.0.0 syntax; no leading "v".
Result<Version> parse_version(std::string_view text);

// Drops any number of leading "v" characters, then parses.
Result<Version> parse_release_version(std::string_view text);

// The release order: see the comment at the top.
std::strong_ordering compare_versions(const Version& a, const Version& b);

inline bool operator==(const Version& a, const Version& b) {
    return compare_versions(a, b) == std::strong_ordering::equal;
}
inline std::strong_ordering operator<=>(const Version& a, const Version& b) { return compare_versions(a, b); }

}  // namespace fwh
