#pragma once
// The operating system's services that the program uses: opening addresses
// and files with their default handlers, showing a file in its folder, the
// known folders, and starting an installer. One backend per system.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// The user's known folders as the system names them; they may not exist yet.
Result<std::filesystem::path> documents_folder();
Result<std::filesystem::path> downloads_folder();

// The folder of the system's own programs (Windows' System32), as the system
// names it; an error where there is none.
Result<std::filesystem::path> system_folder();

// Starts program with parameters (already joined into one text, UTF-8) in a
// new process and does not wait for it; the start is complete when this
// returns, so the process may end right after it. Shows no error dialog: an
// error when it was not started.
Result<> start_installer(const std::string& program, const std::string& parameters);

}  // namespace fwh::os
