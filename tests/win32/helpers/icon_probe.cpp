// Writes the default window icon of this executable into the file named by
// its one argument: width and height (32 bits each, little-endian), then the
// RGBA pixels. Ends with 3 when there is no default window icon.
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <fstream>

#include "os/icon.h"

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count != 2) return 2;
    auto icon = fwh::load_default_window_icon();
    if (!icon) return 3;
    std::ofstream out(arguments[1], std::ios::binary);
    std::uint32_t size[2] = {icon->width, icon->height};
    out.write(reinterpret_cast<const char*>(size), sizeof size);
    out.write(reinterpret_cast<const char*>(icon->rgba.data()), static_cast<std::streamsize>(icon->rgba.size()));
    return out ? 0 : 1;
}
