// Fuzzes the release manifest reader with the Windows and Linux key sets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "updater/updater.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::string> windows_keys = {"windows-x86_64-nsis", "windows-x86_64"};
    static const std::vector<std::string> linux_keys = {"linux-x86_64"};
    std::string_view body(reinterpret_cast<const char*>(data), size);
    for (const auto* keys : {&windows_keys, &linux_keys}) {
        auto release = fwh::updater::read_manifest(body, *keys);
        if (!release) continue;
        // A release always carries its package and a canonical version.
        if (release->download_url.empty()) std::abort();
        if (!fwh::parse_version(release->version.text())) std::abort();
        if (release->pub_date && !fwh::updater::is_rfc3339_date_time(*release->pub_date)) std::abort();
    }
    (void)fwh::updater::is_rfc3339_date_time(body);
    return 0;
}
