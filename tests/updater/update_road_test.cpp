// The whole road of an update over HTTPS: manifest, download, signature,
// installer start, with a package signed by minisign.
#include <gtest/gtest.h>

#include <fstream>

#include "fake_os.h"
#include "loopback.h"
#include "updater/updater.h"
#include "test_support.h"
#include "tools.h"

namespace fwh::updater {
namespace {

using testing::read_bytes;
using testing::ScratchFolder;
using testing::write_text;

// Serves a scratch folder over TLS on loopback, signs one package with two minisign keys, and
// drives find, download, verify and start against it.
TEST(UpdateRoad, SignedPackageOverHttpsIsInstalled) {
    ScratchFolder keys, served, certificates, run;
    // make_test_certificates writes its files into the folder; the ca.pem among them is the
    // client's only trust below.
    auto tls = testing::make_test_certificates(certificates.path());
    ASSERT_TRUE(tls);
    testing::LoopbackServer server(served.path(), *tls);
    ASSERT_TRUE(server.running());

    std::string pubkey = testing::make_minisign_key(keys.path(), "release");
    // The second pair exists only to sign the package with a key the updater does not trust.
    testing::make_minisign_key(keys.path(), "stranger");
    const std::vector<std::uint8_t> package = {0x4D, 0x5A, 0x90, 0x00, 'F', 'e', 'r', 'n'};
    testing::write_bytes(served / "Fernwhistle_0.5.0_x64-setup.exe", package);
    // The manifest is rewritten for each case; its version carries a leading v that the release
    // parser drops, and its one platform entry is windows-x86_64, matching the platform keys set
    // below.
    auto manifest_with = [&](const std::string& signature) {
        write_text(served / "latest.json",
                   R"({"version":"v0.5.0","pub_date":"2024-05-01T12:00:00Z","platforms":{"windows-x86_64":{"url":")" +
                       server.url("/files/Fernwhistle_0.5.0_x64-setup.exe") + R"(","signature":")" + signature +
                       "\"}}}");
    };

    Updater updater;
    updater.settings.endpoints = {server.url("/files/latest.json")};
    updater.settings.pubkey = pubkey;
    // 0.4.0 is below 0.5.0, so the served release counts as newer.
    updater.current = *parse_version("0.4.0");
    updater.start_arguments = {"/opt/fernwhistle/fernwhistle"};
    updater.platform_keys = platform_keys_for("windows", "x86_64", "nsis");
    updater.client.ca_file = (certificates.path() / "ca.pem").string();
    std::filesystem::path hook_log = run / "hook.log";
    updater.before_exit = [hook_log] { std::ofstream(hook_log) << "cleaned up"; };

    // Signed by a key other than the configured one: found and downloaded, refused.
    manifest_with(testing::minisign_signature(keys.path(), "stranger", served / "Fernwhistle_0.5.0_x64-setup.exe",
                                              "version:0.5.0"));
    auto found = find_release(updater);
    // The outer check says the request succeeded, the inner one that a release was found; both
    // must hold before **found.
    ASSERT_TRUE(found && *found);
    auto downloaded = download_package(**found);
    ASSERT_TRUE(downloaded) << downloaded.error().message;
    // Downloading does not check the signature; verify_package_signature does it as a separate
    // step and refuses the stranger's key.
    EXPECT_FALSE(verify_package_signature(**found, *downloaded));

    // Signed by the release key for this version: verified and started.
    manifest_with(testing::minisign_signature(keys.path(), "release", served / "Fernwhistle_0.5.0_x64-setup.exe",
                                              "timestamp:1714564800\tversion:0.5.0\tfile:setup.exe"));
    // Searched again because the manifest now carries a different signature.
    found = find_release(updater);
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->version, "0.5.0");
    downloaded = download_package(**found);
    ASSERT_TRUE(downloaded) << downloaded.error().message;
    EXPECT_EQ(*downloaded, package);
    auto verified = verify_package_signature(**found, *downloaded);
    ASSERT_TRUE(verified) << verified.error().message;

    testing::fake_installer_start() = {run / "started.log", false};
    // The start ends the process, so it runs in a child; started.log and hook.log are what that
    // child left behind.
    EXPECT_EXIT(start_installer(**found, *downloaded), ::testing::ExitedWithCode(0), "");
    std::ifstream started(run / "started.log");
    std::string program, parameters;
    std::getline(started, program);
    std::getline(started, parameters);
    EXPECT_EQ(read_bytes(program), package);
    EXPECT_EQ(parameters, "/P /UPDATE /R /ARGS");
    EXPECT_EQ(testing::read_text(hook_log), "cleaned up");
    // No fixture cleans up here, so the folder the installer was written to is removed by hand.
    std::filesystem::remove_all(std::filesystem::path(program).parent_path());
}

}  // namespace
}  // namespace fwh::updater
