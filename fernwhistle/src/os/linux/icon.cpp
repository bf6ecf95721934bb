// The default window icon on Linux: the program's bundled 32x32 PNG.
#include "os/icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>

#include "os/linux/icon_png.h"

namespace fwh {

// The bundled icon, embedded by the build.
extern const std::span<const std::uint8_t> ICON_PNG;

namespace {

// A deleter that drops one GObject reference, shared by the loader and pixbuf pointers.
struct ObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
using LoaderPtr = std::unique_ptr<GdkPixbufLoader, ObjectUnref>;
using PixbufPtr = std::unique_ptr<GdkPixbuf, ObjectUnref>;

// The whole PNG goes to the loader in one write, and the loader is then closed so it finishes
// decoding.
PixbufPtr decode(std::span<const std::uint8_t> png) {
    LoaderPtr loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) return nullptr;
    bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr);
    // Closing is needed in every case, or the loader complains when it is freed.
    bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    if (!written || !closed) return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixbuf) return nullptr;
    // The loader owns the pixbuf it returns; the extra reference keeps the image alive after the
    // loader is released.
    return PixbufPtr(GDK_PIXBUF(g_object_ref(pixbuf)));
}

}  // namespace

std::optional<Icon> decode_png_icon(std::span<const std::uint8_t> png, int size) {
    // An empty buffer or a size below 1 yields nothing, before any decoding.
    if (png.empty() || size < 1) return std::nullopt;
    PixbufPtr pixbuf = decode(png);
    if (!pixbuf) return std::nullopt;
    // For example, a 48x48 PNG is scaled bilinearly to 32x32; an image already at the size is kept
    // unscaled.
    if (gdk_pixbuf_get_width(pixbuf.get()) != size || gdk_pixbuf_get_height(pixbuf.get()) != size) {
        pixbuf.reset(gdk_pixbuf_scale_simple(pixbuf.get(), size, size, GDK_INTERP_BILINEAR));
        if (!pixbuf) return std::nullopt;
    }
    if (!gdk_pixbuf_get_has_alpha(pixbuf.get())) {
        // An image without alpha gets an opaque alpha channel, with no colour made transparent.
        pixbuf.reset(gdk_pixbuf_add_alpha(pixbuf.get(), FALSE, 0, 0, 0));
        if (!pixbuf) return std::nullopt;
    }
    // Only 8-bit RGB with four channels is accepted, because the copy below takes exactly four
    // bytes per pixel.
    if (gdk_pixbuf_get_colorspace(pixbuf.get()) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 || gdk_pixbuf_get_n_channels(pixbuf.get()) != 4)
        return std::nullopt;

    const auto width = static_cast<std::size_t>(gdk_pixbuf_get_width(pixbuf.get()));
    const auto height = static_cast<std::size_t>(gdk_pixbuf_get_height(pixbuf.get()));
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get()));
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());

    Icon icon;
    icon.width = static_cast<std::uint32_t>(width);
    icon.height = static_cast<std::uint32_t>(height);
    // At 32x32 this reserves 4096 bytes.
    icon.rgba.reserve(width * height * 4);
    // Rows may be padded to the row stride; copy only the pixels.
    for (std::size_t row = 0; row < height; ++row) {
        // Each row starts at its stride offset, but only width * 4 bytes of it are copied, which
        // skips any padding.
        const guint8* start = pixels + row * stride;
        icon.rgba.insert(icon.rgba.end(), start, start + width * 4);
    }
    return icon;
}

// Made at WINDOW_ICON_SIZE through the default argument; a PNG that fails to decode leaves the
// window without a default icon.
std::optional<Icon> load_default_window_icon() { return decode_png_icon(ICON_PNG); }

}  // namespace fwh
