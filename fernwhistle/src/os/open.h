#pragma once
// Opening with the system: addresses and files in their default handlers, and
// a file shown in its folder. One source per system.
#include <string_view>

#include "base/result.h"

namespace fwh::os {

// Opens a path or address (UTF-8) with the system's default handler; true
// when the system reports that it did. The launch is complete when this
// returns, so a thread may end right after it. May wait on the system: never
// call it on the event loop.
bool shell_open(std::string_view target);

// Whether an application handles "whatsapp:" links.
bool whatsapp_installed();

// Shows the file selected in the system's file manager. The path is passed
// exactly as given.
Result<> reveal_file(std::string_view path);

}  // namespace fwh::os
