// The program's update check and installation on the real updater: a loopback
// service, packages signed with minisign, and the PendingUpdate slot between
// them. Installer starts go to the recording OS backend.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <zip.h>

#include <fstream>
#include <memory>
#include <optional>

#include "fake_os.h"
#include "loopback.h"
#include "updater/plugin.h"
#include "test_support.h"
#include "tools.h"
#include "window/install.h"
#include "window/state.h"
#include "window/updates.h"

namespace fwh {
namespace {

using json = nlohmann::json;
using updater::testing::fake_installer_start;
using updater::testing::read_bytes;
using updater::testing::ScratchFolder;
using updater::testing::write_bytes;
using updater::testing::write_text;

// Reads the slot while holding its lock: the waiting release's version, or nothing when the slot
// is empty.
std::optional<std::string> pending_version() {
    auto pending = lock_pending_update();
    return *pending ? std::optional((*pending)->version) : std::nullopt;
}

// What install_pending_update answered, if anything.
struct Answer {
    // Shared through a shared_ptr by the responder and the test; the value stays empty until the
    // responder runs, so an empty value means no answer came.
    std::optional<Result<json>> value;
};

class UpdateSlot : public ::testing::Test {
protected:
    // The trusted pubkey must exist before the updater is initialised with it, and the slot and
    // fake start are reset so each test starts with nothing waiting and its own log file.
    void SetUp() override {
        // The member initialiser started the server; with no port, the whole test stops here.
        ASSERT_TRUE(server.running());
        pubkey = updater::testing::make_minisign_key(keys.path(), "release");
        // A second key the updater is not given, used to sign packages that must be refused.
        updater::testing::make_minisign_key(keys.path(), "stranger");
        lock_pending_update()->reset();
        fake_installer_start() = {run / "started.log", false};

        // The program's own settings, but plain http to the loopback service.
        shell::AppContext context;
        context.package_info.name = "Fernwhistle";
        context.package_info.version = *parse_version("0.4.0");
        json section = {{"endpoints", {server.url("/files/latest.json")}},
                        {"pubkey", pubkey},
                        {"windows", {{"installMode", "passive"}}},
                        {"dangerousInsecureTransportProtocol", true}};
        auto initialised =
            updater::updater_plugin()->initialise(shell::PluginInit{shell::App{}, context, &section, nullptr});
        ASSERT_TRUE(initialised) << initialised.error().message;

        // Installers are written under the system's temporary folder: watch one of our own.
        if (const char* old = std::getenv("TMPDIR")) saved_tmpdir = old;
        // Set after initialise and restored in TearDown; installer folders are expected under this
        // scratch folder, which temporary_folder_is_empty inspects.
        setenv("TMPDIR", temporary.path().c_str(), 1);
    }
    void TearDown() override {
        if (saved_tmpdir)
            setenv("TMPDIR", saved_tmpdir->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    // Serves package as name, signed by signer with the trusted comment (no
    // package: nothing is served there), and a manifest of release 0.5.0 for
    // this platform that points at it.
    void publish(const std::string& name, const std::vector<std::uint8_t>& package, const std::string& signer,
                 const std::string& trusted_comment = "version:0.5.0") {
        // With no package nothing is written under served, so the url has nothing to serve and
        // this placeholder signature is never checked against a file.
        std::string signature = "unused";
        if (!package.empty()) {
            write_bytes(served / name, package);
            signature = updater::testing::minisign_signature(keys.path(), signer, served / name, trusted_comment);
        }
        // The manifest's v0.5.0 is read as 0.5.0, which the checks take as a release over the
        // 0.4.0 set in SetUp.
        write_text(
            served / "latest.json",
            json({{"version", "v0.5.0"},
                  {"platforms", {{"linux-x86_64", {{"url", server.url("/files/" + name)}, {"signature", signature}}}}}})
                .dump());
    }

    // Counts logged requests whose JSON path equals path; each call reads the whole log again.
    std::size_t requests_for(const std::string& path) const {
        std::size_t count = 0;
        for (const std::string& line : server.requests())
            if (json::parse(line)["path"] == path) ++count;
        return count;
    }

    // install_pending_update may answer later or never, and the returned Answer shows whether it
    // answered and with what.
    std::shared_ptr<Answer> install() {
        auto answer = std::make_shared<Answer>();
        install_pending_update(shell::App{}, shell::Responder([answer](Result<json> value) { answer->value = value; }));
        return answer;
    }

    std::vector<std::string> started() const {
        std::vector<std::string> lines;
        std::ifstream log(run / "started.log");
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        return lines;
    }

    // True only when every installer folder made under TMPDIR has been removed again.
    bool temporary_folder_is_empty() const { return std::filesystem::is_empty(temporary.path()); }

    // Members are built in declaration order, so served exists before server is built to serve its
    // path.
    ScratchFolder keys, served, run, temporary;
    updater::testing::LoopbackServer server{served.path()};
    std::string pubkey;
    std::optional<std::string> saved_tmpdir;
};

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Removes made.zip first because ZIP_EXCL refuses an existing file; the returned bytes are a copy,
// so the next call may replace the file.
std::vector<std::uint8_t> zip_of(const ScratchFolder& folder, const std::string& entry, const std::string& content) {
    std::filesystem::path path = folder / "made.zip";
    std::filesystem::remove(path);
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    EXPECT_NE(archive, nullptr);
    zip_file_add(archive, entry.c_str(), zip_source_buffer(archive, content.data(), content.size(), 0), 0);
    EXPECT_EQ(zip_close(archive), 0);
    return read_bytes(path);
}

TEST_F(UpdateSlot, AWaitingReleaseMakesLaterChecksAskNothing) {
    // An empty package publishes only the manifest, so the check finds 0.5.0 while its download
    // will fail.
    publish("missing.exe", {}, "release");
    check_for_update(shell::App{});
    EXPECT_EQ(pending_version(), "0.5.0");
    EXPECT_EQ(requests_for("/files/latest.json"), 1u);

    // While the release waits, a check ends before any request.
    check_for_update(shell::App{});
    check_for_update(shell::App{});
    EXPECT_EQ(requests_for("/files/latest.json"), 1u);
    EXPECT_EQ(pending_version(), "0.5.0");

    // The installation takes it out whatever follows (here a package answered 404) ...
    auto answer = install();
    // The installation answers a successful null even though the download failed.
    ASSERT_TRUE(answer->value && *answer->value);
    EXPECT_EQ(**answer->value, nullptr);
    // One download attempt is made, and afterwards the slot is empty.
    EXPECT_EQ(requests_for("/files/missing.exe"), 1u);
    EXPECT_EQ(pending_version(), std::nullopt);

    // ... so the next check asks again and finds the same release.
    check_for_update(shell::App{});
    EXPECT_EQ(requests_for("/files/latest.json"), 2u);
    EXPECT_EQ(pending_version(), "0.5.0");
}

TEST_F(UpdateSlot, NothingWaitingAnswersNullWithoutARequest) {
    auto answer = install();
    ASSERT_TRUE(answer->value && *answer->value);
    EXPECT_EQ(**answer->value, nullptr);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateSlot, EveryFailedInstallationAnswersNullAndLeavesNoFile) {
    // The system refuses every start here, so a start that should not have
    // happened shows in the log instead of ending the test.
    fake_installer_start().fails = true;
    // Starts with the same leading bytes that the package test maps to an MSI, so the zip entry
    // setup.msi is taken as an MSI installer.
    const std::string msi_text = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 the msi";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> package;
        const char* signer;
        const char* trusted_comment;
        bool reaches_start;
    };
    // Only the last case passes the signature and kind checks, and its empty trusted comment does
    // not stop it from reaching the start.
    const Case cases[] = {
        {"signed with another key", bytes("MZ the installer"), "stranger", "version:0.5.0", false},
        {"signed for another version", bytes("MZ the installer"), "release", "version:0.6.0", false},
        {"a package of no kind", bytes("just some text"), "release", "version:0.5.0", false},
        {"a zip without an installer", zip_of(run, "readme.txt", "read me"), "release", "version:0.5.0", false},
        {"an installer the system does not start", zip_of(run, "setup.msi", msi_text), "release", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fake start appends to the log, so the log is removed before each case to count only
        // that case's starts.
        std::filesystem::remove(run / "started.log");
        publish("package.bin", c.package, c.signer, c.trusted_comment);
        check_for_update(shell::App{});
        ASSERT_EQ(pending_version(), "0.5.0");

        auto answer = install();
        ASSERT_TRUE(answer->value && *answer->value);
        EXPECT_EQ(**answer->value, nullptr);
        EXPECT_EQ(pending_version(), std::nullopt);
        // A start writes two lines, the program and its parameters, even when it then fails.
        EXPECT_EQ(started().size(), c.reaches_start ? 2u : 0u);
        // Even a failed installation leaves no installer folder behind under TMPDIR.
        EXPECT_TRUE(temporary_folder_is_empty());
    }
}

TEST_F(UpdateSlot, AStartedInstallerEndsTheProcessWithZeroAndNoAnswer) {
    const std::vector<std::uint8_t> package = bytes("MZ the signed installer");
    // A trusted comment with a tab-separated timestamp before the version field is accepted.
    publish("setup.exe", package, "release", "timestamp:1714564800\tversion:0.5.0");
    check_for_update(shell::App{});
    ASSERT_EQ(pending_version(), "0.5.0");

    const std::filesystem::path answered = run / "answered";
    // EXPECT_EXIT runs the call in a child process that must exit with code 0; the responder would
    // write a file, so that file's absence shows no answer was given before the exit.
    EXPECT_EXIT(install_pending_update(shell::App{}, shell::Responder([answered](Result<json>) {
                                           std::ofstream(answered) << "answered";
                                       })),
                ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists(answered));
    auto lines = started();
    ASSERT_EQ(lines.size(), 2u);
    std::filesystem::path installer = lines[0];
    // The installer sits in a folder of its own directly under the temporary folder.
    EXPECT_EQ(installer.parent_path().parent_path(), temporary.path());
    EXPECT_EQ(read_bytes(installer), package);
    // The passive mode from SetUp, with no start arguments, gives the executable's plain parameter
    // string.
    EXPECT_EQ(lines[1], "/P /UPDATE /R /ARGS");
}

}  // namespace
}  // namespace fwh
