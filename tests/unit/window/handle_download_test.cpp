/*
 * Drives on_download with requested and finished events against real folders under the recording
 * backend's known-folders root. A request picks the destination folder from the download's
 * address, creates that folder with its parents, and keeps only the last plain component of the
 * proposed name. If a folder cannot be made, the engine's proposal stands. A finished event
 * removes a failed file only when the download itself created it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "unit/window/recording_os.h"
#include "window/downloads.h"

namespace fwh {
namespace {

namespace fs = std::filesystem;

// Real folders and files under the recording backend's known folders.
class HandleDownload : public ::testing::Test {
protected:
    // The root is removed both before and after each test, so folders or the blocking file from
    // one test never shape the next.
    void SetUp() override { fs::remove_all(root); }
    void TearDown() override { fs::remove_all(root); }

    // on_download rewrites the event in place. The helper returns the destination it left there,
    // which is the proposal if nothing changed it.
    static fs::path requested(const std::string& address, const fs::path& proposed) {
        shell::DownloadEvent event = shell::DownloadRequested{*url::parse(address), proposed};
        EXPECT_TRUE(on_download(shell::View{"content"}, event));
        return std::get<shell::DownloadRequested>(event).destination;
    }

    // The address is fixed; these tests vary only the path and the two flags.
    static void finished(const fs::path& path, bool success, bool created) {
        shell::DownloadEvent event =
            shell::DownloadFinished{*url::parse("http://127.0.0.1/files/x"), path, success, created};
        EXPECT_TRUE(on_download(shell::View{"content"}, event));
    }

    const fs::path root = testing::known_folders_root();
};

// A name of "..", "." or an empty last component becomes "download". "../../evil.txt" still lands
// directly in Downloads as evil.txt.
TEST_F(HandleDownload, AProposedNameKeepsOnlyItsLastPlainComponent) {
    const std::pair<fs::path, fs::path> cases[] = {
        {"/proposed/report.pdf", "report.pdf"},
        {"/proposed/../../evil.txt", "evil.txt"},
        {"/proposed/a/b.txt", "b.txt"},
        {"/proposed/..", "download"},
        {"/proposed/.", "download"},
        {"/proposed/", "download"},
    };
    for (const auto& [proposed, expected] : cases)
        EXPECT_EQ(requested("http://127.0.0.1/files/x", proposed), root / "Downloads" / expected) << proposed;
}

// An address under /files goes to Downloads. An address under /api/backups goes to a nested folder
// under Documents, and the year segment of the address plays no part in the destination.
TEST_F(HandleDownload, MissingFoldersAreMadeWithTheirParents) {
    EXPECT_EQ(requested("http://127.0.0.1/files/notes", "/proposed/notes"), root / "Downloads" / "notes");
    EXPECT_TRUE(fs::is_directory(root / "Downloads"));
    EXPECT_EQ(requested("http://127.0.0.1/api/backups/2024/export.zip", "/proposed/export.zip"),
              root / "Documents" / "Fernwhistle" / "Sauvegardes" / "export.zip");
    EXPECT_TRUE(fs::is_directory(root / "Documents" / "Fernwhistle" / "Sauvegardes"));
}

// A plain file written at the root makes folder creation fail for both routes, so each request
// keeps its proposed destination unchanged.
TEST_F(HandleDownload, AFolderThatCannotBeMadeLeavesTheEnginesProposal) {
    std::ofstream(root) << "a file where the folders should be";
    EXPECT_EQ(requested("http://127.0.0.1/files/notes", "/proposed/notes"), "/proposed/notes");
    EXPECT_EQ(requested("http://127.0.0.1/api/backups/export.zip", "/proposed/export.zip"), "/proposed/export.zip");
}

// Only the failed download that created its file loses it. A file that was there before stays, and
// so does a successful download.
TEST_F(HandleDownload, AFailedDownloadRemovesOnlyTheFileItCreated) {
    struct Case {
        const char* name;
        bool success;
        bool created;
        bool left;
    };
    const Case cases[] = {
        {"failed.bin", false, true, false},
        {"there-before.bin", false, false, true},  // e.g. the engine refused to write over it
        {"done.bin", true, true, true},
    };
    fs::create_directories(root);
    for (const auto& c : cases) {
        std::ofstream(root / c.name) << "bytes";
        finished(root / c.name, c.success, c.created);
        EXPECT_EQ(fs::exists(root / c.name), c.left) << c.name;
    }
}

}  // namespace
}  // namespace fwh
