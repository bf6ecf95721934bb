#include "base/environment.h"

#include <cstdlib>
#include <mutex>

namespace fwh {

namespace {

std::mutex names_lock;
std::vector<std::string> names;

}  // namespace

void set_own_environment(const char* name, const char* value) {
    if (std::getenv(name)) return;
#ifdef _WIN32
    if (_putenv_s(name, value) != 0) return;
#else
    if (setenv(name, value, 0) != 0) return;
#endif
    std::lock_guard lock(names_lock);
    names.emplace_back(name);
}

std::vector<std::string> own_environment_names() {
    std::lock_guard lock(names_lock);
    return names;
}

}  // namespace fwh
