// Package kinds, and putting the installer on disk.
#include <gtest/gtest.h>
#include <zip.h>

#include <utility>

#include "base/utf8_path.h"
#include "updater/updater.h"
#include "test_support.h"

namespace fwh::updater {
namespace {

using testing::read_bytes;
using testing::read_text;
using testing::ScratchFolder;

// Narrows each int to a byte, so the tables can list values such as 0xD0 without casts.
std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int value : values) out.push_back(static_cast<std::uint8_t>(value));
    return out;
}

TEST(PackageKind, ByFirstBytes) {
    // Leading bytes and the kind they must give, or none when no kind matches.
    struct Case {
        std::vector<std::uint8_t> start;
        std::optional<PackageKind> kind;
    };
    // PK followed by 03 04, 05 06 or 07 08 is a zip, and so is PK00 followed by a PK03 04 local
    // header; MZ is an executable, and all eight leading bytes of the MSI row are needed. PK00
    // followed by PK05 06, a truncated prefix, a lone M, empty input and plain text give no kind.
    const Case cases[] = {
        {bytes({0x50, 0x4B, 0x03, 0x04, 0}), PackageKind::Zip},
        {bytes({0x50, 0x4B, 0x05, 0x06}), PackageKind::Zip},
        {bytes({0x50, 0x4B, 0x07, 0x08}), PackageKind::Zip},
        {bytes({0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04}), PackageKind::Zip},
        {bytes({0x4D, 0x5A}), PackageKind::Executable},
        {bytes({0x4D, 0x5A, 0x90, 0x00}), PackageKind::Executable},
        {bytes({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0x00}), PackageKind::Msi},
        {bytes({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A}), std::nullopt},  // cut short
        {bytes({0x50, 0x4B, 0x03}), std::nullopt},
        {bytes({0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x05, 0x06}), std::nullopt},
        {bytes({0x4D}), std::nullopt},
        {bytes({}), std::nullopt},
        {bytes({'h', 'e', 'l', 'l', 'o'}), std::nullopt},
    };
    for (const Case& c : cases) {
        auto kind = package_kind(c.start);
        // Turns the result into an optional so it can be compared with the expected kind; on
        // failure the message prints the input bytes.
        EXPECT_EQ(kind ? std::optional(*kind) : std::nullopt, c.kind) << ::testing::PrintToString(c.start);
    }
}

// Makes a zip archive with the given entries (name, content), in that order.
std::vector<std::uint8_t> make_zip(const ScratchFolder& scratch,
                                   const std::vector<std::pair<std::string, std::string>>& entries) {
    // The old file is removed first because ZIP_EXCL makes zip_open fail on an existing file, so
    // repeated calls in one scratch folder each start fresh.
    std::filesystem::path path = scratch / "package.zip";
    std::filesystem::remove(path);
    int error = 0;
    zip_t* archive = zip_open(text::utf8_of(path).c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    EXPECT_NE(archive, nullptr);
    for (const auto& [name, content] : entries) {
        // With freep 0 the archive only refers to the content buffer until zip_close writes it,
        // and entries outlives that call.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        EXPECT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    EXPECT_EQ(zip_close(archive), 0);
    return read_bytes(path);
}

TEST(Zip, ExtractsTheFirstInstallerIntoTheFolder) {
    ScratchFolder scratch;
    // setup.MSI comes before setup.msi but is not taken, so the extension match is case-sensitive;
    // other.exe comes later and loses to the first installer found.
    auto archive = make_zip(scratch, {{"readme.txt", "read me"},
                                      {"setup.MSI", "not this: the extension differs in case"},
                                      {"setup.msi", "the msi"},
                                      {"other.exe", "a later exe"}});
    auto folder = make_install_folder();
    ASSERT_TRUE(folder) << folder.error().message;
    auto installer = write_installer(archive, *folder);
    ASSERT_TRUE(installer) << installer.error().message;
    EXPECT_EQ(installer->kind, PackageKind::Msi);
    EXPECT_EQ(installer->path, *folder / "setup.msi");
    EXPECT_EQ(read_text(installer->path), "the msi");
    // Nothing but the installer is written.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(*folder), {}), 1);
    std::filesystem::remove_all(*folder);
}

TEST(Zip, WithoutAnInstallerIsAnError) {
    ScratchFolder scratch;
    // Names that only contain .exe, have no extension, or are folders ending in .exe/ do not count
    // as installers.
    auto archive = make_zip(scratch, {{"readme.txt", "x"}, {"setup.exe.txt", "x"}, {"exe", "x"}, {"dir.exe/", ""}});
    auto installer = extract_installer(archive, scratch.path() / "out");
    ASSERT_FALSE(installer);
    EXPECT_NE(installer.error().message.find("no installer"), std::string::npos) << installer.error().message;
}

TEST(Zip, EntriesWithFoldersStayInsideTheFolder) {
    // Whatever folder parts or .. parts an entry name has, with either slash, the installer lands
    // directly in out under its last name part, and nothing appears one or two levels above.
    for (const char* name :
         {"../evil.exe", "sub/dir/setup.exe", "../../x/../evil.exe", "sub\\..\\..\\evil.exe", "/tmp/evil.exe"}) {
        SCOPED_TRACE(name);
        ScratchFolder scratch;
        std::filesystem::create_directory(scratch / "inner");
        std::filesystem::create_directory(scratch / "inner" / "out");
        auto archive = make_zip(scratch, {{name, "payload"}});
        auto installer = extract_installer(archive, scratch / "inner" / "out");
        ASSERT_TRUE(installer) << installer.error().message;
        EXPECT_EQ(installer->kind, PackageKind::Executable);
        EXPECT_EQ(installer->path.parent_path(), scratch / "inner" / "out");
        EXPECT_EQ(read_text(installer->path), "payload");
        EXPECT_FALSE(std::filesystem::exists(scratch / "inner" / "evil.exe"));
        EXPECT_FALSE(std::filesystem::exists(scratch / "evil.exe"));
    }
}

TEST(Zip, AnInstallerNameThatIsNoPlainFileNameIsRefused) {
    ScratchFolder scratch;
    // A name with a drive prefix is refused outright, unlike names with folders, which are cut
    // down to their last part.
    auto archive = make_zip(scratch, {{"C:evil.exe", "payload"}});
    EXPECT_FALSE(extract_installer(archive, scratch.path()));
}

TEST(Zip, ADamagedArchiveIsAnError) {
    // The zip signature makes these bytes count as a zip, but the rest is no archive, so writing
    // the installer fails.
    auto damaged = bytes({0x50, 0x4B, 0x03, 0x04, 1, 2, 3, 4, 5, 6, 7, 8});
    ScratchFolder scratch;
    EXPECT_FALSE(write_installer(damaged, scratch.path()));
}

TEST(Installer, ExecutableAndMsiPackagesAreWrittenAsTheyAre) {
    ScratchFolder scratch;
    auto exe = bytes({0x4D, 0x5A, 1, 2, 3});
    auto written = write_installer(exe, scratch.path());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->kind, PackageKind::Executable);
    EXPECT_EQ(written->path.extension(), ".exe");
    EXPECT_EQ(read_bytes(written->path), exe);

    auto msi = bytes({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 9});
    written = write_installer(msi, scratch.path());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->kind, PackageKind::Msi);
    EXPECT_EQ(written->path.extension(), ".msi");
    EXPECT_EQ(read_bytes(written->path), msi);

    // Bytes of no package kind are not written.
    EXPECT_FALSE(write_installer(bytes({'t', 'e', 'x', 't'}), scratch.path()));
}

TEST(Installer, EachInstallationGetsANewFolder) {
    // Two calls in a row must give two distinct folders that both exist; the test removes both
    // itself.
    auto first = make_install_folder();
    auto second = make_install_folder();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(std::filesystem::is_directory(*first));
    EXPECT_TRUE(std::filesystem::is_directory(*second));
    std::filesystem::remove_all(*first);
    std::filesystem::remove_all(*second);
}

}  // namespace
}  // namespace fwh::updater
