#pragma once
// The folders that the system names for the user and for itself. One source
// per system.
#include <filesystem>

#include "base/result.h"

namespace fwh::os {

// The user's known folders as the system names them; they may not exist yet.
Result<std::filesystem::path> documents_folder();
Result<std::filesystem::path> downloads_folder();

// The folder of the system's own programs (Windows' System32), as the system
// names it; an error where there is none.
Result<std::filesystem::path> system_folder();

}  // namespace fwh::os
