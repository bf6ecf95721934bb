#pragma once
// Absolute addresses as the updater takes them from its settings and manifests.
#include <string>
#include <string_view>

#include "platform/result.h"

namespace fwh::updater {

// The scheme, in lower case, of an absolute address; an error for anything
// that is not one.
Result<std::string> address_scheme(std::string_view address);

}  // namespace fwh::updater
