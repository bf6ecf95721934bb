/*
 * Reads this process's command line and executable path from /proc/self.
 */
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/arguments.h"

namespace fwh {

std::vector<std::string> process_arguments() {
    std::vector<std::string> arguments;
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The file ends each argument with a NUL: for a, an empty argument and b the loop yields three
    // pieces, and the last NUL leaves start at the end rather than adding a fourth.
    for (std::size_t start = 0; start < raw.size();) {
        std::size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        arguments.push_back(raw.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

Result<std::filesystem::path> executable_path() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return fail("the executable's path cannot be read: " + error.message());
    return path;
}

}  // namespace fwh
