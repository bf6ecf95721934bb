// The default window icon on Linux, decoded from the bundled PNG.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "os/icon.h"
#include "os/linux/icon_png.h"

namespace fwh {
// The bundled icon as the build embeds it.
extern const std::span<const std::uint8_t> ICON_PNG;
}  // namespace fwh

namespace {

using Bytes = std::vector<std::uint8_t>;

// A PNG made by gdk-pixbuf from known pixels: red = x, green = y, blue 7,
// alpha (x + y) when there is alpha.
Bytes make_png(int width, int height, bool alpha) {
    // An RGB pixbuf with 8 bits per channel; alpha adds a fourth channel, so each pixel takes 3 or
    // 4 bytes.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
    const int channels = alpha ? 4 : 3;
    // The rowstride can be larger than width * channels, so each row starts at y * stride and any
    // padding bytes at a row's end are left unset.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guint8* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            guint8* p = pixels + y * stride + x * channels;
            // The casts wrap at 256, but the tests use sizes of at most 32, so x, y and x + y (at
            // most 31 + 31 = 62) stay exact.
            p[0] = static_cast<guint8>(x);
            p[1] = static_cast<guint8>(y);
            p[2] = 7;
            if (alpha) p[3] = static_cast<guint8>(x + y);
        }
    gchar* buffer = nullptr;
    gsize size = 0;
    // With no options this saves PNG bytes into a buffer allocated by GLib, which is copied into
    // png and then freed with g_free.
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr));
    Bytes png(buffer, buffer + size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return png;
}

void expect_pattern(const fwh::Icon& icon, bool alpha) {
    // Decoded icons are tightly packed RGBA with no row padding: a 30x30 icon has 30 * 30 * 4 =
    // 3600 bytes.
    ASSERT_EQ(icon.rgba.size(), std::size_t{icon.width} * icon.height * 4);
    for (std::uint32_t y = 0; y < icon.height; ++y)
        for (std::uint32_t x = 0; x < icon.width; ++x) {
            const std::uint8_t* p = &icon.rgba[(y * icon.width + x) * 4];
            ASSERT_EQ(p[0], x) << x << ',' << y;
            ASSERT_EQ(p[1], y) << x << ',' << y;
            ASSERT_EQ(p[2], 7) << x << ',' << y;
            // A source without alpha must decode with every pixel fully opaque.
            ASSERT_EQ(p[3], alpha ? x + y : 255u) << x << ',' << y;
        }
}

TEST(WindowIcon, DecodesRowsTopToBottomAsRgba) {
    auto icon = fwh::decode_png_icon(make_png(32, 32, true));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 32u);
    EXPECT_EQ(icon->height, 32u);
    expect_pattern(*icon, true);
}

TEST(WindowIcon, OpaqueImagesGetFullAlphaAndLoseTheirRowPadding) {
    // 30 RGB pixels are 90 bytes, padded to a row stride of 92.
    auto icon = fwh::decode_png_icon(make_png(30, 30, false), 30);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 30u);
    expect_pattern(*icon, false);
}

TEST(WindowIcon, OtherSizesAreScaledToTheIconSize) {
    // A 16x16 source still comes out as 32x32, so this test checks only the size and buffer
    // length, not the scaled pixels.
    auto icon = fwh::decode_png_icon(make_png(16, 16, true));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 32u);
    EXPECT_EQ(icon->height, 32u);
    EXPECT_EQ(icon->rgba.size(), 32u * 32u * 4u);
}

TEST(WindowIcon, BytesThatAreNoPngGiveNoIcon) {
    Bytes png = make_png(32, 32, true);
    // A damaged header: the chunk's checksum no longer holds.
    Bytes damaged = png;
    // After the 8-byte signature, the first chunk's 4-byte length and 4-byte type, its data starts
    // at byte 16, so byte 18 is inside that data and the chunk's CRC no longer matches.
    damaged[18] ^= 0x55;
    // Only the signature and no chunks, which must be refused as well.
    Bytes signature_only(png.begin(), png.begin() + 8);
    Bytes not_png = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
    EXPECT_FALSE(fwh::decode_png_icon(damaged));
    EXPECT_FALSE(fwh::decode_png_icon(signature_only));
    EXPECT_FALSE(fwh::decode_png_icon(not_png));
    EXPECT_FALSE(fwh::decode_png_icon({}));
}

TEST(WindowIcon, TheDefaultIconIsTheBundledPng) {
    // Ties the bytes embedded in the program to the icon file in the source tree named from
    // FWH_SOURCE_DIR.
    std::ifstream in(std::filesystem::path(FWH_SOURCE_DIR) / "fernwhistle/icons/32x32.png", std::ios::binary);
    ASSERT_TRUE(in);
    Bytes bundled{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(Bytes(fwh::ICON_PNG.begin(), fwh::ICON_PNG.end()), bundled);
    auto expected = fwh::decode_png_icon(bundled);
    ASSERT_TRUE(expected);

    auto icon = fwh::load_default_window_icon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 32u);
    EXPECT_EQ(icon->height, 32u);
    EXPECT_EQ(icon->rgba, expected->rgba);
    // Not an empty image: some pixel is visible.
    bool visible = false;
    // Alpha is every fourth byte, starting at index 3; any nonzero alpha counts as visible.
    for (std::size_t i = 3; i < icon->rgba.size(); i += 4) visible = visible || icon->rgba[i] != 0;
    EXPECT_TRUE(visible);
}

}  // namespace
