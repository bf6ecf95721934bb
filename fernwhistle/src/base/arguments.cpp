/*
 * Builds the process's argument list as UTF-8 strings, the program's path first. On Windows the
 * system's own split of the wide command line is converted piece by piece; elsewhere the
 * NUL-separated /proc/self/cmdline is split.
 */
#include "base/arguments.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <fstream>
#include <iterator>
#endif

namespace fwh {

std::vector<std::string> process_arguments() {
    std::vector<std::string> arguments;
#ifdef _WIN32
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide && i < count; ++i) {
        // A first call with no buffer asks for the size in bytes, terminating NUL included, so the
        // string is made one byte shorter than that.
        int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(size > 0 ? size - 1 : 0, '\0');
        if (size > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
        arguments.push_back(std::move(text));
    }
    if (wide) LocalFree(wide);
#else
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (std::size_t start = 0; start < raw.size();) {
        std::size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        arguments.push_back(raw.substr(start, end - start));
        start = end + 1;
    }
#endif
    return arguments;
}

}  // namespace fwh
