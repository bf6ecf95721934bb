#include <stdlib.h>

#include "test_support.h"

namespace fwh::updater::testing {

// An empty value removes the variable.
void set_environment(const std::string& name, const std::optional<std::string>& value) {
    _putenv_s(name.c_str(), value ? value->c_str() : "");
}

}  // namespace fwh::updater::testing
