/*
 * Sets variables that the user has not set, and records under a lock each name it did set.
 */
#include "base/environment.h"

#include <cstdlib>

#include "base/system.h"
#include <mutex>

namespace fwh {

namespace {

std::mutex names_lock;
std::vector<std::string> names;

}  // namespace

void set_own_environment(const char* name, const char* value) {
    // A name the user already set is left as it is and is not recorded.
    if (std::getenv(name)) return;
    if (!system::set_environment_variable(name, value)) return;
    std::lock_guard lock(names_lock);
    names.emplace_back(name);
}

std::vector<std::string> own_environment_names() {
    std::lock_guard lock(names_lock);
    return names;
}

}  // namespace fwh
