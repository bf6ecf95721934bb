#include "window/downloads.h"

#include <algorithm>
#include <memory>

#include "os/known_folders.h"
#include "base/text.h"
#include "base/utf8_path.h"
#include "window/state.h"

namespace fwh {

namespace fs = std::filesystem;

namespace {

bool exists(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// A name the server proposed may carry folder parts or "..": only its last
// plain component is kept, so the file never leaves the chosen folder.
std::string safe_file_name(const fs::path& proposed) {
    std::string name = text::valid_utf8(text::utf8_of(proposed.filename()));
    if (name.empty() || name == "." || name == "..") return "download";
    return name;
}

// Both folders are made with their parents when missing: on a fresh account
// nothing may have made Downloads yet, and the engine cannot write into a
// folder that does not exist.
std::optional<fs::path> folder_for(const url::Url& address) {
    bool backup = address.path().starts_with(BACKUP_PATH_PREFIX);
    auto known = backup ? os::documents_folder() : os::downloads_folder();
    if (!known) return std::nullopt;
    fs::path folder = backup ? *known / "Fernwhistle" / "Sauvegardes" : *known;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return std::nullopt;
    return folder;
}

// What a failed download wrote must not pass for a finished file, nor take
// its name from the next try. A file that was there before is not the
// download's to remove.
void remove_what_it_wrote(const shell::DownloadFinished& finished) {
    if (!finished.path || !finished.created) return;
    std::error_code error;
    fs::remove(*finished.path, error);
}

std::string last_segment(const url::Url& address) {
    const std::string& path = address.path();
    if (path.empty() || path.front() != '/') return {};
    return path.substr(path.rfind('/') + 1);
}

void send(std::string_view state, std::string_view name, const std::string* path) {
    (void)shell::emit_to_label(shell::App{}, "titlebar", "download", download_status(state, name, path));
}

bool is_transient(const shell::View& view) {
    if (!view.label.starts_with("page-")) return false;
    auto titled = lock_titled_page_windows();
    return std::find(titled->begin(), titled->end(), view.label) == titled->end();
}

}  // namespace

std::string download_status(std::string_view state, std::string_view name, const std::string* path) {
    nlohmann::ordered_json status;
    status["state"] = state;
    status["name"] = name;
    status["path"] = path ? nlohmann::ordered_json(*path) : nlohmann::ordered_json(nullptr);
    return status.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string file_name_of(const fs::path& path) {
    fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") return {};
    return text::valid_utf8(text::utf8_of(name));
}

fs::path free_name(const fs::path& folder, const std::string& file_name,
                   const std::function<bool(const fs::path&)>& exists_at) {
    fs::path first = folder / text::path_from_utf8(file_name);
    if (!exists_at(first)) return first;
    std::size_t dot = file_name.rfind('.');
    bool has_extension = dot != std::string::npos && dot != 0;
    std::string stem = has_extension ? file_name.substr(0, dot) : file_name;
    std::string extension = has_extension ? file_name.substr(dot) : std::string();
    for (std::uint64_t n = 2;; ++n) {
        fs::path candidate = folder / text::path_from_utf8(stem + " (" + std::to_string(n) + ")" + extension);
        if (!exists_at(candidate)) return candidate;
    }
}

void handle_download(const shell::View& view, shell::DownloadEvent& event) {
    bool transient = is_transient(view);
    if (auto* requested = std::get_if<shell::DownloadRequested>(&event)) {
        if (auto folder = folder_for(requested->url))
            requested->destination = free_name(*folder, safe_file_name(requested->destination), exists);
        if (transient)
            if (auto window = shell::window_of_view(view)) (void)shell::window_hide(*window);
        send("started", file_name_of(requested->destination), nullptr);
        return;
    }
    auto& finished = std::get<shell::DownloadFinished>(event);
    if (transient)
        if (auto window = shell::window_of_view(view)) (void)shell::window_close(*window);
    if (finished.path && finished.success) {
        lock_finished_downloads()->push_back(*finished.path);
        std::string path = text::valid_utf8(text::utf8_of(*finished.path));
        send("done", file_name_of(*finished.path), &path);
    } else {
        remove_what_it_wrote(finished);
        send("failed", last_segment(finished.url), nullptr);
    }
}

bool on_download(const shell::View& view, shell::DownloadEvent& event) {
    handle_download(view, event);
    return true;
}

}  // namespace fwh
