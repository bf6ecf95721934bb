// The yardstick: one WebKitGTK view in a plain window, loading one address.
//
//     fwh_bare_view [--cheap] ADDRESS
//
// Without options the view keeps every engine default. --cheap asks the
// engine for its cheapest settings: no hardware acceleration, the document
// viewer cache model, and no page cache, media, WebGL, WebAudio or WebRTC.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

namespace {

WebKitWebView* default_view() { return WEBKIT_WEB_VIEW(webkit_web_view_new()); }

WebKitWebView* cheap_view() {
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    webkit_settings_set_enable_media(settings, FALSE);
    webkit_settings_set_enable_mediasource(settings, FALSE);
    webkit_settings_set_enable_encrypted_media(settings, FALSE);
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);
    webkit_settings_set_enable_webrtc(settings, FALSE);
    webkit_settings_set_enable_smooth_scrolling(settings, FALSE);
    webkit_settings_set_enable_site_specific_quirks(settings, FALSE);
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_settings(settings));
    g_object_unref(settings);
    return view;
}

}  // namespace

int main(int argc, char** argv) {
    bool cheap = argc == 3 && std::strcmp(argv[1], "--cheap") == 0;
    if (argc != (cheap ? 3 : 2)) {
        std::fprintf(stderr, "usage: %s [--cheap] ADDRESS\n", argv[0]);
        return 2;
    }
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    WebKitWebView* view = cheap ? cheap_view() : default_view();
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    webkit_web_view_load_uri(view, argv[argc - 1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
