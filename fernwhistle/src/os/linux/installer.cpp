// There is no Linux package kind, so no installer to start.
#include "os/installer.h"

namespace fwh::os {

Result<> start_installer(const std::string&, const std::string&) {
    return fail("installers cannot be started on Linux: there is no package kind for this system");
}

}  // namespace fwh::os
