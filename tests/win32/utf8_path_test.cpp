// Paths made from the program's UTF-8 texts name the files a user sees, and
// come back as the same text.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "base/utf8_path.h"
#include "support.h"

namespace {

using fwh::text::path_from_utf8;
using fwh::text::utf8_of;

// Each pair gives a file name as UTF-8 bytes and as the UTF-16 name Windows should list. The file
// is created through path_from_utf8 inside a folder also named from UTF-8 text.
TEST(Utf8Path, NamesTheFileThatWindowsShows) {
    fwh::test::ScratchFolder scratch(L"utf8-path");
    const std::pair<const char*, const wchar_t*> names[] = {
        {"r\xc3\xa9sum\xc3\xa9.pdf", L"r\u00e9sum\u00e9.pdf"},
        {"\xd0\xbe\xd1\x82\xd1\x87\xd1\x91\xd1\x82 2024.xlsx", L"\u043e\u0442\u0447\u0451\u0442 2024.xlsx"},
        {"\xe6\x8a\xa5\xe5\x91\x8a.zip", L"\u62a5\u544a.zip"},
        {"\xf0\x9f\x90\xa6 bird.txt", L"\U0001F426 bird.txt"},
    };
    for (const auto& [utf8, wide] : names) {
        SCOPED_TRACE(utf8);
        auto folder_text = utf8_of(scratch.path()) + "\\Sauvegardes \xc3\xa9t\xc3\xa9";
        std::filesystem::path folder = path_from_utf8(folder_text);
        std::filesystem::create_directories(folder);
        std::ofstream(folder / path_from_utf8(utf8)) << "x";

        // The name as the system lists it, in UTF-16.
        WIN32_FIND_DATAW found{};
        // Finding the file by the exact wide path shows that the UTF-8 conversion produced those
        // UTF-16 characters. The returned cFileName is compared as well.
        HANDLE search = FindFirstFileW((scratch.path() / L"Sauvegardes \u00e9t\u00e9" / wide).c_str(), &found);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        FindClose(search);
        EXPECT_EQ(std::wstring(found.cFileName), wide);

        // Converting the wide-built path back must give the UTF-8 folder text, a backslash and the
        // UTF-8 name, so the conversion round-trips.
        EXPECT_EQ(utf8_of(folder / wide), folder_text + "\\" + utf8);
    }
}

TEST(Utf8Path, AnUnpairedSurrogateComesBackAsAReplacementCharacter) {
    // An unpaired high surrogate between two letters must come back as the three-byte replacement
    // sequence, and an empty path as empty text.
    EXPECT_EQ(utf8_of(std::filesystem::path(std::wstring{L'a', wchar_t(0xD800), L'b'})),
              "a\xef\xbf\xbd"
              "b");
    EXPECT_EQ(utf8_of(std::filesystem::path()), "");
}

}  // namespace
