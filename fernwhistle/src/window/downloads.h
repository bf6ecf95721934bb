#pragma once
// Where downloads go, under which names, and what the title bar is told.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "window_shell/window_shell.h"
#include "base/url.h"

namespace fwh {

inline constexpr std::string_view BACKUP_PATH_PREFIX = "/api/backups/";

bool on_download(const shell::View& view, shell::DownloadEvent& event);
void handle_download(const shell::View& view, shell::DownloadEvent& event);

// The last component of a path as text, or the empty text.
std::string file_name_of(const std::filesystem::path& path);

// The first name in folder, from file_name, that nothing answers for: the name
// itself, else "stem (n)ext" for n = 2, 3, ...
std::filesystem::path free_name(const std::filesystem::path& folder, const std::string& file_name,
                                const std::function<bool(const std::filesystem::path&)>& exists);

// The DownloadStatus payload, compact.
std::string download_status(std::string_view state, std::string_view name, const std::string* path);

}  // namespace fwh
