// The log-on entry as an XDG autostart desktop entry, named after the
// product: machine-wide in the first XDG configuration folder where the
// program may write, else the user's. The desktop's own way of switching an
// entry off (Hidden=true, or X-GNOME-Autostart-enabled=false) in either
// place counts as off.
#include "os/linux/xdg_autostart.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace fwh::autostart {

namespace fs = std::filesystem;

namespace {

// The product name is used as is: a name "Demo" gives "Demo.desktop" in both folders.
fs::path file_name(const Entry& entry) { return entry.name + ".desktop"; }

fs::path machine_entry(const Entry& entry, const Locations& where) {
    return fs::path(where.machine) / file_name(entry);
}

fs::path user_entry(const Entry& entry, const Locations& where) { return fs::path(where.user) / file_name(entry); }

// Quotes one argument of the Exec key as desktop entries require.
std::string quote_exec_argument(const std::string& argument) {
    // An empty argument is never plain, so it is written as "". An argument without any of these
    // characters goes out unchanged.
    bool plain = !argument.empty() && argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`=%") == std::string::npos;
    if (plain) return argument;
    std::string quoted = "\"";
    for (char c : argument) {
        // Inside quotes ", `, $ and \ take a backslash; the key file's own
        // string escaping then doubles every backslash.
        if (c == '\\') {
            // One backslash in the argument becomes four characters: the Exec quoting makes it
            // two, and the key file's escaping doubles each.
            quoted += "\\\\\\\\";
            continue;
        }
        // The escaping backslash itself is doubled by the key file, so for example a " is written
        // as two backslashes and then the quote.
        if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
        // A percent sign would start a field code, so it is doubled and gets no backslash. For
        // example, "50%" becomes "50%%" inside quotes.
        if (c == '%') {
            quoted += "%%";
            continue;
        }
        quoted += c;
    }
    return quoted + "\"";
}

std::string entry_text(const Entry& entry) {
    std::string exec = quote_exec_argument(entry.executable);
    for (const auto& argument : entry.arguments) exec += " " + quote_exec_argument(argument);
    // The name goes in unescaped. The enabled key is written as true so that read_state sees this
    // file as on.
    return "[Desktop Entry]\nType=Application\nName=" + entry.name + "\nExec=" + exec +
           "\nX-GNOME-Autostart-enabled=true\n";
}

enum class State { Missing, On, SwitchedOff };

// A missing file is a state, not an error; any other load failure is returned as an error naming
// the path.
Result<State> read_state(const fs::path& path) {
    GKeyFile* file = g_key_file_new();
    GError* error = nullptr;
    if (!g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, &error)) {
        bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
        std::string message = error->message;
        g_error_free(error);
        g_key_file_free(file);
        if (missing) return State::Missing;
        return fail("cannot read " + path.string() + ": " + message);
    }
    // A key that is absent or not a boolean sets the GLib error, and the fallback is used instead.
    auto flag = [&](const char* key, bool fallback) {
        GError* missing = nullptr;
        gboolean value = g_key_file_get_boolean(file, G_KEY_FILE_DESKTOP_GROUP, key, &missing);
        if (missing) {
            g_error_free(missing);
            return fallback;
        }
        return static_cast<bool>(value);
    };
    // Either Hidden=true or an explicit X-GNOME-Autostart-enabled=false marks the entry as
    // switched off. A file with neither key counts as on.
    bool off = flag("Hidden", false) || !flag("X-GNOME-Autostart-enabled", true);
    g_key_file_free(file);
    return off ? State::SwitchedOff : State::On;
}

// Writes the entry whole or not at all.
Result<> write_entry(const fs::path& path, const std::string& text) {
    if (g_mkdir_with_parents(path.parent_path().c_str(), 0755) != 0)
        return fail(std::string("cannot create ") + path.parent_path().string() + ": " + std::strerror(errno));
    GError* error = nullptr;
    if (!g_file_set_contents(path.c_str(), text.c_str(), static_cast<gssize>(text.size()), &error)) {
        std::string message = error->message;
        // Permission, read-only and access failures map to AccessDenied, which enable treats as
        // the cue to fall back to the user's folder.
        bool denied = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_ACCES) ||
                      g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_PERM) ||
                      g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_ROFS);
        g_error_free(error);
        return fail(denied ? ErrorKind::AccessDenied : ErrorKind::Failed, message);
    }
    return {};
}

bool directory_writable(const fs::path& folder) {
    // The nearest existing ancestor decides whether the folder can be made.
    fs::path existing = folder;
    std::error_code ignored;
    while (!existing.empty() && !fs::exists(existing, ignored)) existing = existing.parent_path();
    return !existing.empty() && g_access(existing.c_str(), W_OK) == 0;
}

}  // namespace

Locations xdg_locations() {
    const char* const* dirs = g_get_system_config_dirs();
    // Falls back to "/etc/xdg" when GLib lists no system configuration folder.
    fs::path first = dirs && dirs[0] ? dirs[0] : "/etc/xdg";
    return Locations{(first / "autostart").string(), (fs::path(g_get_user_config_dir()) / "autostart").string()};
}

Result<bool> is_enabled(const Entry& entry) { return is_enabled(entry, xdg_locations()); }
Result<> enable(const Entry& entry) { return enable(entry, xdg_locations()); }

// Both files are read first, and a read error in either aborts. Machine Missing with user On gives
// true, On with SwitchedOff gives false, and both Missing gives false.
Result<bool> is_enabled(const Entry& entry, const Locations& where) {
    auto machine = read_state(machine_entry(entry, where));
    if (!machine) return std::unexpected(machine.error());
    auto user = read_state(user_entry(entry, where));
    if (!user) return std::unexpected(user.error());
    if (*machine == State::SwitchedOff || *user == State::SwitchedOff) return false;
    return *machine == State::On || *user == State::On;
}

Result<> enable(const Entry& entry, const Locations& where) {
    std::string text = entry_text(entry);
    fs::path machine = machine_entry(entry, where);
    // The machine-wide file is tried only when its folder looks writable. Success, or any failure
    // other than access denied, is returned there; access denied falls through to the user's file.
    if (directory_writable(machine.parent_path())) {
        auto written = write_entry(machine, text);
        if (written || written.error().kind != ErrorKind::AccessDenied) return written;
    }
    return write_entry(user_entry(entry, where), text);
}

Result<> disable(const Entry& entry) {
    Locations where = xdg_locations();
    // Unlike the other calls, there is no Locations overload: both XDG places are always removed.
    for (const fs::path& path : {machine_entry(entry, where), user_entry(entry, where)}) {
        std::error_code error;
        // A file that does not exist gives no error here, so disabling an entry that is already
        // off succeeds.
        fs::remove(path, error);
        // A permission failure is passed over, so a machine-wide file this process cannot remove
        // stays and the call still succeeds.
        if (error && error != std::errc::permission_denied)
            return fail("cannot remove " + path.string() + ": " + error.message());
    }
    return {};
}

}  // namespace fwh::autostart
