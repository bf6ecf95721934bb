// The OS services on a Linux desktop, through GIO: the default handlers of
// addresses and files, the file manager, and the XDG user folders.
#include "os/os.h"

#include <gio/gio.h>

#include <memory>

#include "base/environment.h"

namespace fwh::os {

namespace {

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// A path or file:// address becomes a GFile URI; anything with another
// scheme is an address already.
std::string as_uri(std::string_view target) {
    std::string text(target);
    if (!text.empty() && text.front() == '/') {
        std::unique_ptr<GFile, Unref> file(g_file_new_for_path(text.c_str()));
        char* uri = g_file_get_uri(file.get());
        std::string result = uri;
        g_free(uri);
        return result;
    }
    return text;
}

bool launch(const std::string& uri) {
    // The program opened gets the user's environment, not this process's own settings.
    std::unique_ptr<GAppLaunchContext, Unref> context(g_app_launch_context_new());
    for (const auto& name : own_environment_names()) g_app_launch_context_unsetenv(context.get(), name.c_str());
    GError* error = nullptr;
    bool launched = g_app_info_launch_default_for_uri(uri.c_str(), context.get(), &error);
    if (error) g_error_free(error);
    return launched;
}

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

bool shell_open(std::string_view target) { return launch(as_uri(target)); }

bool whatsapp_installed() {
    std::unique_ptr<GAppInfo, Unref> handler(g_app_info_get_default_for_uri_scheme("whatsapp"));
    return handler != nullptr;
}

Result<> reveal_file(std::string_view path) {
    std::string uri = as_uri(path);
    GError* error = nullptr;
    std::unique_ptr<GDBusConnection, Unref> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (bus) {
        const char* items[] = {uri.c_str(), nullptr};
        GVariant* reply = g_dbus_connection_call_sync(
            bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (reply) {
            g_variant_unref(reply);
            return {};
        }
    }
    if (error) g_error_free(error);
    // No file manager service: open the folder that holds the file.
    std::unique_ptr<GFile, Unref> file(g_file_new_for_uri(uri.c_str()));
    std::unique_ptr<GFile, Unref> parent(g_file_get_parent(file.get()));
    if (!parent) return fail("the file has no folder");
    char* folder = g_file_get_uri(parent.get());
    bool opened = launch(folder);
    g_free(folder);
    return opened ? Result<>{} : fail("no application opens the folder");
}

Result<std::filesystem::path> documents_folder() { return special_folder(G_USER_DIRECTORY_DOCUMENTS, "Documents"); }

Result<std::filesystem::path> downloads_folder() { return special_folder(G_USER_DIRECTORY_DOWNLOAD, "Downloads"); }

Result<std::filesystem::path> system_folder() { return fail("this system keeps no folder of Windows programs"); }

Result<> start_installer(const std::string&, const std::string&) {
    return fail("installers cannot be started on Linux: there is no package kind for this system");
}

}  // namespace fwh::os
