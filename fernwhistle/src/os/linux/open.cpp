// Opening with the system on a Linux desktop, through GIO: the default
// handlers of addresses and files, and the file manager.
#include "os/open.h"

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

}  // namespace fwh::os
