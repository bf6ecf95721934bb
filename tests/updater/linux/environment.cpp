/*
 * Sets a variable, overwriting any old value, or removes it when no value is given.
 */
#include <stdlib.h>

#include "test_support.h"

namespace fwh::updater::testing {

void set_environment(const std::string& name, const std::optional<std::string>& value) {
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
}

}  // namespace fwh::updater::testing
