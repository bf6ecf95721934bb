// Fuzzes version parsing and the release order. Input: two texts split at the
// first line feed. Checks the order's laws and the canonical text's round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/version.h"

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

void check_round_trip(const fwh::Version& version) {
    auto again = fwh::parse_version(version.text());
    require(again.has_value());
    require(again->text() == version.text());
    require((*again <=> version) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t split = input.find('\n');
    std::string_view first = input.substr(0, split);
    std::string_view second = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    auto a = fwh::parse_release_version(first);
    auto b = fwh::parse_release_version(second);
    (void)fwh::parse_version(input);
    if (a) check_round_trip(*a);
    if (b) check_round_trip(*b);
    if (a && b) {
        auto forward = *a <=> *b;
        auto backward = *b <=> *a;
        require((forward < 0) == (backward > 0));
        require((forward == 0) == (backward == 0));
        // Equal versions are equal in every part, build metadata included.
        if (forward == 0) require(a->text() == b->text());
    }
    return 0;
}
