// The XDG user folders, through GLib.
#include "os/known_folders.h"

#include <glib.h>

#include <string_view>

namespace fwh::os {

namespace {

Result<std::filesystem::path> special_folder(GUserDirectory which, const char* usual_name) {
    const char* folder = g_get_user_special_dir(which);
    const char* home = g_get_home_dir();
    // Without an entry in user-dirs.dirs GLib answers nothing. An entry of
    // the home folder itself is what xdg-user-dirs-update writes for a folder
    // the user removed. Either way the folder's usual name in the home folder
    // is taken; it need not exist yet.
    if (folder && std::string_view(folder) != home) return std::filesystem::path(folder);
    if (!home || !*home) return fail(std::string("no ") + usual_name + " folder: the home folder is unknown");
    return std::filesystem::path(home) / usual_name;
}

}  // namespace

Result<std::filesystem::path> documents_folder() { return special_folder(G_USER_DIRECTORY_DOCUMENTS, "Documents"); }

Result<std::filesystem::path> downloads_folder() { return special_folder(G_USER_DIRECTORY_DOWNLOAD, "Downloads"); }

Result<std::filesystem::path> system_folder() { return fail("this system keeps no folder of Windows programs"); }

}  // namespace fwh::os
