#include <gtest/gtest.h>

#include "window/downloads.h"

namespace fwh {
namespace {

namespace fs = std::filesystem;

// The recording OS backend answers /recorded/Downloads for the Downloads folder.
TEST(HandleDownload, AProposedNameKeepsOnlyItsLastPlainComponent) {
    const std::pair<fs::path, fs::path> cases[] = {
        {"/proposed/report.pdf", "/recorded/Downloads/report.pdf"},
        {"/proposed/../../evil.txt", "/recorded/Downloads/evil.txt"},
        {"/proposed/a/b.txt", "/recorded/Downloads/b.txt"},
        {"/proposed/..", "/recorded/Downloads/download"},
        {"/proposed/.", "/recorded/Downloads/download"},
        {"/proposed/", "/recorded/Downloads/download"},
    };
    for (const auto& [proposed, expected] : cases) {
        shell::DownloadEvent event =
            shell::DownloadRequested{*url::parse("http://127.0.0.1/files/x"), proposed};
        EXPECT_TRUE(on_download(shell::View{"content"}, event));
        EXPECT_EQ(std::get<shell::DownloadRequested>(event).destination, expected) << proposed;
    }
}

}  // namespace
}  // namespace fwh
