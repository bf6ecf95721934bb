// The default window icon from the executable's icon resource 32512, read
// back as RGBA pixels at the system's large-icon size.
#include "os/icon.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace fwh {

namespace {

constexpr WORD DEFAULT_ICON_RESOURCE = 32512;

// Releases every handle of one icon load, whichever path the load takes.
struct IconHandles {
    HICON icon = nullptr;
    ICONINFO info{};
    HDC memory = nullptr;

    ~IconHandles() {
        if (memory) DeleteDC(memory);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
        if (icon) DestroyIcon(icon);
    }
};

int metric_or_32(int index) {
    int value = GetSystemMetrics(index);
    return value < 1 ? 32 : value;
}

// All rows of a bitmap as 32-bit pixels from the top row down; nothing when
// fewer rows were copied.
std::optional<std::vector<std::uint8_t>> read_pixels(HDC memory, HBITMAP bitmap, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    int rows = GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    if (rows < height) return std::nullopt;
    return pixels;
}

}  // namespace

std::optional<Icon> load_default_window_icon() {
    HMODULE module = GetModuleHandleW(nullptr);
    if (!module) return std::nullopt;
    int width = metric_or_32(SM_CXICON);
    int height = metric_or_32(SM_CYICON);

    IconHandles handles;
    HANDLE image = LoadImageW(module, MAKEINTRESOURCEW(DEFAULT_ICON_RESOURCE), IMAGE_ICON, width, height, 0);
    if (!image || image == INVALID_HANDLE_VALUE) return std::nullopt;
    handles.icon = static_cast<HICON>(image);
    if (!GetIconInfo(handles.icon, &handles.info)) return std::nullopt;
    if (!handles.info.hbmColor) return std::nullopt;  // a monochrome icon

    handles.memory = CreateCompatibleDC(nullptr);
    if (!handles.memory) return std::nullopt;
    auto pixels = read_pixels(handles.memory, handles.info.hbmColor, width, height);
    if (!pixels) return std::nullopt;

    // Without any alpha the icon's transparency is in its mask: opaque where
    // the mask is black.
    bool no_alpha = true;
    for (std::size_t i = 3; i < pixels->size(); i += 4)
        if ((*pixels)[i] != 0) {
            no_alpha = false;
            break;
        }
    if (no_alpha) {
        auto mask = read_pixels(handles.memory, handles.info.hbmMask, width, height);
        if (!mask) return std::nullopt;
        std::size_t count = std::min(pixels->size(), mask->size()) / 4;
        for (std::size_t i = 0; i < count; ++i) (*pixels)[i * 4 + 3] = (*mask)[i * 4] == 0 ? 255 : 0;
    }

    for (std::size_t i = 0; i + 3 < pixels->size(); i += 4) std::swap((*pixels)[i], (*pixels)[i + 2]);
    return Icon{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), std::move(*pixels)};
}

}  // namespace fwh
