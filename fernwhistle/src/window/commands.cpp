/*
 * Serves the commands a page sends to the shell. handle_command selects a command by name and
 * either answers at once or starts a runtime task that answers later through the request's
 * responder. The direct answers read shared state under its lock: the page title, the list of
 * finished downloads and the pending update. same_path compares paths component by component, so a
 * path from the page can match a recorded download even when its separators, "." parts or
 * drive-letter case differ.
 */
#include "window/commands.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "os/open.h"
#include "base/runtime.h"
#include "base/utf8_path.h"
#include "base/thread.h"
#include "window/install.h"
#include "window/links.h"
#include "window/state.h"
#include "window/theme.h"

namespace fwh {

namespace {

using json = nlohmann::json;

// Splits at both "/" and "\\" and drops empty and "." parts, so "a//./b\\c" gives {"a", "b", "c"};
// ".." is kept as a part.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// Matches a part such as "C:": exactly two characters, a letter followed by a colon.
bool is_drive(std::string_view part) {
    return part.size() == 2 && part[1] == ':' && std::isalpha(static_cast<unsigned char>(part[0]));
}

// Only a leading drive part compares without regard to case; all other parts compare exactly, so
// "C:/x" matches "c:\\x" but "C:/X" does not match "c:/x".
bool same_component(std::string_view a, std::string_view b, bool first) {
    if (first && is_drive(a) && is_drive(b))
        return std::tolower(static_cast<unsigned char>(a[0])) == std::tolower(static_cast<unsigned char>(b[0]));
    return a == b;
}

void answer(shell::CommandRequest& request, json value) { shell::answer_command(request, std::move(value)); }

void page_title(shell::CommandRequest& request) {
    std::string title = *lock_mutex(PageTitle);
    answer(request, title);
}

void show_window(shell::CommandRequest& request) {
    if (auto window = shell::window_of_view(request.view)) (void)shell::window_show_when_loaded(*window);
    answer(request, nullptr);
}

void open_download(shell::CommandRequest& request) {
    auto path = shell::command_argument_string(request, "path");
    // A missing or mistyped argument is answered with that argument's error.
    if (!path) return shell::answer_command(request, std::unexpected(path.error()));
    auto reveal = shell::command_argument_bool(request, "reveal");
    if (!reveal) return shell::answer_command(request, std::unexpected(reveal.error()));

    bool finished = false;
    {
        // The lock covers only the search and is released before anything is spawned.
        auto downloads = lock_finished_downloads();
        finished = std::any_of(downloads->begin(), downloads->end(), [&](const std::filesystem::path& entry) {
            return same_path(text::utf8_of(entry), *path);
        });
    }
    // Only a file that finished downloading in this run is opened or shown.
    if (finished) {
        // Opening or revealing runs on a detached thread, so the handler does not wait for it; the
        // answer is null in every case.
        if (*reveal) {
            spawn_detached([path = *path] { (void)os::reveal_file(path); });
        } else {
            spawn_detached([path = *path] { shell_open_path(path); });
        }
    }
    answer(request, nullptr);
}

// Copies only the version text while the lock is held, then answers with that text or null.
void pending_update(shell::CommandRequest& request) {
    std::optional<std::string> version;
    {
        auto pending = lock_pending_update();
        if (*pending) version = (*pending)->version;
    }
    answer(request, version ? json(*version) : json(nullptr));
}

}  // namespace

bool same_path(std::string_view a, std::string_view b) {
    if (a == b) return true;
    auto left = components(a), right = components(b);
    // components drops a leading separator, so rootedness is compared separately: "/a" and "a" are
    // different paths.
    bool left_root = !a.empty() && (a.front() == '/' || a.front() == '\\');
    bool right_root = !b.empty() && (b.front() == '/' || b.front() == '\\');
    if (left_root != right_root || left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i)
        if (!same_component(left[i], right[i], i == 0)) return false;
    return true;
}

bool handle_command(shell::CommandRequest& request) {
    const std::string& name = request.command;
    // Dispatches on the name's length first, then on the full name, so a new command has to be
    // added under the case for its length, such as "open_download" under 13.
    switch (name.size()) {
        case 10:
            if (name == "page_title") return page_title(request), true;
            return false;
        case 11:
            if (name == "saved_theme") {
                // Runs as a task that holds copies of the app, view and responder and answers
                // later; returning true marks the command as handled before its answer is sent.
                runtime::spawn_task([app = request.app, view = request.view, answer = request.responder] {
                    apply_saved_theme(app, view, answer);
                });
                return true;
            }
            if (name == "show_window") return show_window(request), true;
            return false;
        case 13:
            if (name == "open_download") return open_download(request), true;
            return false;
        case 14:
            if (name == "pending_update") return pending_update(request), true;
            if (name == "install_update") {
                // Like saved_theme, this runs as a task and answers later through the copied
                // responder.
                runtime::spawn_task(
                    [app = request.app, answer = request.responder] { install_pending_update(app, answer); });
                return true;
            }
            return false;
        default:
            return false;
    }
}

}  // namespace fwh
