/*
 * Tests three download helpers. free_name picks a path in a folder that the given exists predicate
 * reports as unused, putting a counter before the last extension. file_name_of turns a path's last
 * component into UTF-8 text. download_status renders a download's state as a compact JSON object.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>

#include "window/downloads.h"

namespace fwh {
namespace {

namespace fs = std::filesystem;

// Runs free_name against a set of taken names instead of the disk; the fixed folder is only the
// parent that filename() strips off again.
std::string next_name(const std::set<std::string>& taken, const std::string& proposed) {
    auto exists = [&](const fs::path& path) { return taken.contains(path.filename().string()); };
    return free_name("/folder", proposed, exists).filename().string();
}

// With report.pdf, report (2).pdf and report (3).pdf taken, counting starts at 2 and stops at the
// first free number, 4. The counter goes before the last dot only, so archive.tar.gz gives
// archive.tar (2).gz. A leading-dot name like .profile counts as having no extension, and a
// trailing dot stays after the counter.
TEST(Downloads, FreeNameNumbersFromTwoKeepingTheExtension) {
    EXPECT_EQ(next_name({}, "report.pdf"), "report.pdf");
    EXPECT_EQ(next_name({"report.pdf", "report (2).pdf", "report (3).pdf"}, "report.pdf"), "report (4).pdf");
    EXPECT_EQ(next_name({"notes"}, "notes"), "notes (2)");
    EXPECT_EQ(next_name({".profile"}, ".profile"), ".profile (2)");
    EXPECT_EQ(next_name({"memo."}, "memo."), "memo (2).");
    EXPECT_EQ(next_name({"archive.tar.gz"}, "archive.tar.gz"), "archive.tar (2).gz");
    EXPECT_EQ(next_name({"a.b", "a (2).b"}, "a.b"), "a (3).b");
}

TEST(Downloads, FreeNameAsksTheRealFileSystem) {
    fs::path folder = fs::temp_directory_path() / ("fwh-free-name-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder / "export (2).zip");  // a folder of that name counts too
    std::ofstream(folder / "export.zip") << "x";
    auto exists = [](const fs::path& path) { return fs::exists(path); };
    // export.zip is a file and export (2).zip a directory; both count as taken, so the first free
    // number is 3.
    EXPECT_EQ(free_name(folder, "export.zip", exists), folder / "export (3).zip");
    fs::remove_all(folder);
}

TEST(Downloads, NamesOutsideAsciiSurviveOnDisk) {
    fs::path folder = fs::temp_directory_path() / ("fwh-free-name-utf8-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    // The file is created through a u8 path but looked up through a narrow UTF-8 string, so the
    // test passes only if both forms name the same file on disk.
    std::ofstream(folder / fs::path(u8"r\u00e9sum\u00e9 \u62a5\u544a.pdf")) << "x";
    auto exists = [](const fs::path& path) { return fs::exists(path); };
    fs::path chosen = free_name(folder, "r\xc3\xa9sum\xc3\xa9 \xe6\x8a\xa5\xe5\x91\x8a.pdf", exists);
    EXPECT_EQ(chosen, folder / fs::path(u8"r\u00e9sum\u00e9 \u62a5\u544a (2).pdf"));
    EXPECT_EQ(file_name_of(chosen), "r\xc3\xa9sum\xc3\xa9 \xe6\x8a\xa5\xe5\x91\x8a (2).pdf");
    fs::remove_all(folder);
}

TEST(Downloads, FileNameOfTakesTheLastNormalComponent) {
    EXPECT_EQ(file_name_of("/home/u/Downloads/report (4).pdf"), "report (4).pdf");
    // A path ending in .. and the bare root have no normal last component, so both give the empty
    // string.
    EXPECT_EQ(file_name_of("/home/u/.."), "");
    EXPECT_EQ(file_name_of("/"), "");
    // What is no valid Unicode in the system's own form of a name: a byte
    // outside UTF-8 where names are bytes, an unpaired surrogate where they
    // are UTF-16.
    fs::path::string_type bad = fs::path("bad").native();
    // The width of the path character type picks which ill-formed unit is used, so the same check
    // runs on either platform, and either unit must come out as one U+FFFD.
    bad += sizeof(fs::path::value_type) == 1 ? static_cast<fs::path::value_type>(0xFF)
                                             : static_cast<fs::path::value_type>(0xD800);
    bad += fs::path(".txt").native();
    EXPECT_EQ(file_name_of(fs::path(bad)), "bad\uFFFD.txt");
}

TEST(Downloads, StatusPayloadIsCompactWithItsKeysInOrder) {
    std::string path = "C:\\Users\\u\\Downloads\\r\u00e9sum\u00e9.pdf";
    // Keys come in the fixed order state, name, path, with no spaces. A null path pointer is
    // written as JSON null, and backslashes in a given path are escaped while non-ASCII characters
    // are left as they are.
    EXPECT_EQ(download_status("started", "report.pdf", nullptr),
              R"({"state":"started","name":"report.pdf","path":null})");
    EXPECT_EQ(download_status("done", "r\u00e9sum\u00e9.pdf", &path),
              "{\"state\":\"done\",\"name\":\"r\u00e9sum\u00e9.pdf\",\"path\":\"C:"
              "\\\\Users\\\\u\\\\Downloads\\\\r\u00e9sum\u00e9.pdf\"}");
    EXPECT_EQ(download_status("failed", "", nullptr), R"({"state":"failed","name":"","path":null})");
}

}  // namespace
}  // namespace fwh
