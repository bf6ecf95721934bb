// The default window icon read from executables' resources, and the
// resources the build puts into the program.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <variant>

#include "base/win32/wide_text.h"
#include "support.h"

namespace {

using fwh::test::programs_folder;
using Pixels = std::vector<std::uint8_t>;

// Width, height and pixels of one icon image; rgba holds width*height*4 bytes, top row first, four
// bytes per pixel in R, G, B, A order, as icon_probe writes them after its two 32-bit sizes.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Pixels rgba;
};

// Reads four bytes at the given offset in this machine's byte order, which on Windows is the
// little-endian order of icon files, group resources and the probe's output; the caller must keep
// at+4 within the string, since nothing here checks its size.
std::uint32_t u32(const std::string& bytes, std::size_t at) {
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// The two-byte counterpart of u32, with the same byte order and the same need for the caller to
// stay within the string.
std::uint16_t u16(const std::string& bytes, std::size_t at) {
    std::uint16_t value;
    std::memcpy(&value, bytes.data() + at, 2);
    return value;
}

// The pixels of the 32-bit bitmap image of the given size in an .ico file,
// top row first, as RGBA; the alpha byte as stored, and whether the mask
// marks each pixel transparent.
struct IcoImage {
    Image image;
    // One flag per pixel in the same top-row-first order as image.rgba, true where the mask's bit
    // is 1.
    std::vector<bool> masked;
};

IcoImage read_ico(const std::filesystem::path& path, std::uint32_t size) {
    std::string file = fwh::test::read_file(path);
    IcoImage result;
    // The number of directory entries is the 16-bit value at offset 4, after two other 16-bit
    // header fields; the entries follow the 6-byte header at 16 bytes each.
    for (std::uint16_t i = 0; i < u16(file, 4); ++i) {
        std::size_t entry = 6 + 16 * i;
        // An entry's first byte is the image width; the first entry whose width equals size is
        // taken, so of two images with the same width the earlier one wins.
        if (static_cast<std::uint8_t>(file[entry]) != size) continue;
        // The entry's last four bytes, at offset 12, give where the image starts in the file; an
        // image starts with its bitmap header, whose first field is that header's own size.
        std::size_t at = u32(file, entry + 12);
        EXPECT_EQ(u32(file, at), 40u);       // a bitmap, not a PNG image
        EXPECT_EQ(u16(file, at + 14), 32u);  // 32 bits per pixel
        std::size_t pixels = at + 40;
        std::size_t mask = pixels + size * size * 4;
        // The 32-bit colour data follows the 40-byte header with no palette, and the one-bit mask
        // follows it; each mask row is padded to whole 32-bit words, so for size 32 a row is
        // (32+31)/32*4 = 4 bytes, and for size 48 it is 8.
        std::size_t mask_row = (size + 31) / 32 * 4;
        result.image = {size, size, Pixels(size * size * 4)};
        result.masked.resize(size * size);
        for (std::uint32_t y = 0; y < size; ++y)
            for (std::uint32_t x = 0; x < size; ++x) {
                // Stored rows run bottom-up, so output row y reads stored row size-1-y: for size
                // 32, y = 0 reads row 31, the last in the file. Stored pixels are B, G, R, A,
                // hence bytes 2 and 0 trade places below.
                std::size_t from = pixels + ((size - 1 - y) * size + x) * 4;  // bottom-up
                std::uint8_t* to = &result.image.rgba[(y * size + x) * 4];
                to[0] = static_cast<std::uint8_t>(file[from + 2]);
                to[1] = static_cast<std::uint8_t>(file[from + 1]);
                to[2] = static_cast<std::uint8_t>(file[from]);
                to[3] = static_cast<std::uint8_t>(file[from + 3]);
                // Mask bits run from each byte's most significant bit: x = 9 reads byte 1 of the
                // row and shifts it right by 7 - 1 = 6.
                auto bits = static_cast<std::uint8_t>(file[mask + (size - 1 - y) * mask_row + x / 8]);
                result.masked[y * size + x] = (bits >> (7 - x % 8)) & 1;
            }
        return result;
    }
    // Reached when no entry has the width; the test is marked failed but goes on with an empty
    // image, so the callers' size or pixel checks fail too.
    ADD_FAILURE() << "no " << size << "x" << size << " image in " << path.string();
    return result;
}

// Runs a probe executable; its default window icon, or its exit code.
std::variant<Image, DWORD> probe(const wchar_t* program) {
    fwh::test::ScratchFolder scratch(L"icon");
    auto out = scratch.path() / L"icon.bin";
    fwh::test::Process process(fwh::test::quoted(programs_folder() / program) + L" " + fwh::test::quoted(out));
    auto code = process.wait();
    // A wait that yields no exit code is reported as 0xFFFFFFFF, apart from icon_probe's own codes
    // 1 to 3.
    if (!code) return DWORD(~0u);
    if (*code != 0) return *code;
    std::string bytes = fwh::test::read_file(out);
    // The first eight bytes are width and height; the rest is taken as the RGBA pixels, whose
    // count the tests check against width*height*4 themselves.
    Image image{u32(bytes, 0), u32(bytes, 4), Pixels(bytes.begin() + 8, bytes.end())};
    return image;
}

TEST(DefaultWindowIcon, IsTheProgramIconAtTheLargeIconSize) {
    auto result = probe(L"icon_probe_program.exe");
    // When the probe ended with a non-zero code the variant holds that code, and the message shows
    // it; 3 means there was no default window icon.
    ASSERT_TRUE(std::holds_alternative<Image>(result)) << "exit code " << std::get<DWORD>(result);
    const Image& icon = std::get<Image>(result);
    ASSERT_EQ(icon.width, 32u);
    ASSERT_EQ(icon.height, 32u);
    ASSERT_EQ(icon.rgba.size(), 32u * 32 * 4);
    // The loaded 32x32 icon must equal this .ico's 32x32 image byte for byte, alpha included.
    IcoImage source = read_ico(programs_folder() / L"fixtures" / L"icon.ico", 32);
    EXPECT_TRUE(icon.rgba == source.image.rgba) << "the pixels differ from icon.ico's 32x32 image";
}

TEST(DefaultWindowIcon, WithoutAlphaTakesItsTransparencyFromTheMask) {
    auto result = probe(L"icon_probe_zero_alpha.exe");
    ASSERT_TRUE(std::holds_alternative<Image>(result)) << "exit code " << std::get<DWORD>(result);
    const Image& icon = std::get<Image>(result);
    IcoImage source = read_ico(programs_folder() / L"fixtures" / L"zero_alpha.ico", 32);
    ASSERT_EQ(icon.rgba.size(), source.image.rgba.size());
    int transparent = 0;
    for (std::size_t i = 0; i < source.masked.size(); ++i) {
        SCOPED_TRACE("pixel " + std::to_string(i % 32) + "," + std::to_string(i / 32));
        const std::uint8_t* got = &icon.rgba[i * 4];
        const std::uint8_t* want = &source.image.rgba[i * 4];
        ASSERT_EQ(got[0], want[0]);
        ASSERT_EQ(got[1], want[1]);
        ASSERT_EQ(got[2], want[2]);
        // The colour bytes must match the file, but alpha must come from the mask: 0 where its bit
        // is set, 255 elsewhere, whatever the stored alpha byte is.
        ASSERT_EQ(got[3], source.masked[i] ? 0 : 255);
        transparent += source.masked[i];
    }
    // 8*32 + 4*24 = 352 of the 1024 pixels are masked; the count confirms the loop really covered
    // transparent pixels and not only opaque ones.
    EXPECT_EQ(transparent, 8 * 32 + 4 * 24);
}

TEST(DefaultWindowIcon, IsNoneWithoutTheIconResource) {
    auto result = probe(L"icon_probe_none.exe");
    ASSERT_TRUE(std::holds_alternative<DWORD>(result));
    // 3 is icon_probe's exit code when load_default_window_icon returns nothing.
    EXPECT_EQ(std::get<DWORD>(result), 3u);
}

// ---- the program's resources -------------------------------------------------

std::filesystem::path services_program() { return programs_folder() / L"fernwhistle_services.exe"; }

// Looks up one string under language 0000 and code page 04b0, the pair the test below requires in
// the Translation value; a name that is not found reads as "<missing>", so the failure message
// shows it.
std::wstring version_string(const std::vector<BYTE>& info, const std::wstring& name) {
    wchar_t* value = nullptr;
    UINT length = 0;
    std::wstring query = L"\\StringFileInfo\\000004b0\\" + name;
    if (!VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) return L"<missing>";
    // The length VerQueryValueW gives for a string counts its terminating zero, so one is taken
    // off; a zero length yields an empty string rather than an underflow.
    return std::wstring(value, length ? length - 1 : 0);
}

TEST(ProgramResources, CarryTheVersionInformation) {
    auto path = services_program();
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    // Zero means there is no version resource or the file could not be read; the buffer must have
    // this size before GetFileVersionInfoW fills it.
    ASSERT_GT(size, 0u);
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Each part of the version takes 16 bits, the first two in the most significant word and the
    // last two in the least, so 0x00000004 here is 0 then 4.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00000004u);  // 0.4
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000000u);  // .0.0
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00000004u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000000u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));

    WORD* translation = nullptr;
    ASSERT_TRUE(
        VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    // The Translation value is one pair of 16-bit words, language then code page, so 4 bytes means
    // exactly one pair.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0000);
    EXPECT_EQ(translation[1], 0x04B0);

    for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"ProductName"})
        EXPECT_EQ(version_string(info, name), L"Fernwhistle") << fwh::win32::to_utf8(name);
    for (const wchar_t* name : {L"FileVersion", L"ProductVersion"})
        EXPECT_EQ(version_string(info, name), L"0.4.0") << fwh::win32::to_utf8(name);
}

// Copies one resource out of a loaded module, or returns an empty string when the type and name
// are not found; FindResourceW takes the name before the type, the reverse of this function's
// order.
std::string resource(HMODULE module, LPCWSTR type, LPCWSTR name) {
    HRSRC found = FindResourceW(module, name, type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module, found);
    return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
}

TEST(ProgramResources, CarryTheIconGroupAndTheManifest) {
    HMODULE module =
        LoadLibraryExW(services_program().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(module);

    // Icon group 32512: six images, 16 to 256 pixels square, each at 32 bits.
    std::string group = resource(module, RT_GROUP_ICON, MAKEINTRESOURCEW(32512));
    // Six bytes are the group header, whose count at offset 4 is read next; each entry after it is
    // 14 bytes, not the 16 of an .ico file, because a group names its images by resource id
    // instead of by file offset.
    ASSERT_GE(group.size(), 6u);
    ASSERT_EQ(u16(group, 4), 6u);
    std::vector<int> sizes;
    for (int i = 0; i < 6; ++i) {
        std::size_t entry = 6 + 14 * i;
        int width = static_cast<std::uint8_t>(group[entry]);
        // A width byte of 0 stands for 256, the one size a byte cannot hold.
        sizes.push_back(width == 0 ? 256 : width);
        // Bytes 6 and 7 of an entry give its bits per pixel.
        EXPECT_EQ(u16(group, entry + 6), 32u) << "image " << i;
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 256}));

    // The manifest asks for common controls 6 and declares nothing else.
    std::string manifest = resource(module, RT_MANIFEST, MAKEINTRESOURCEW(1));
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos)
        << manifest;
    // Each of these strings must be absent anywhere in the manifest text, not just as an element.
    for (const char* other : {"trustInfo", "requestedExecutionLevel", "dpiAware", "application", "compatibility"})
        EXPECT_EQ(manifest.find(other), std::string::npos) << other;
    FreeLibrary(module);
}

}  // namespace
