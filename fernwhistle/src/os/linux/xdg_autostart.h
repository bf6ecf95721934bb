#pragma once
// The log-on entry's two places on Linux, for tests that hand in their own.
#include <string>

#include "os/autostart.h"

namespace fwh::autostart {

// The two places of the entry's file; the functions of os/autostart.h use the
// XDG ones.
struct Locations {
    std::string machine;  // the machine-wide autostart folder
    std::string user;     // the user's autostart folder
};
Locations xdg_locations();
Result<bool> is_enabled(const Entry& entry, const Locations& where);
Result<> enable(const Entry& entry, const Locations& where);

}  // namespace fwh::autostart
