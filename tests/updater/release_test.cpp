// Finding releases and downloading packages from real loopback servers.
#include <gtest/gtest.h>

#include <chrono>

#include "loopback.h"
#include "updater/updater.h"
#include "test_support.h"

namespace fwh::updater {
namespace {

using json = nlohmann::json;
using testing::LoopbackServer;
using testing::ScratchFolder;
using testing::write_text;

// PlatformKeysInOrder shows how these lists are used: with both "windows-x86_64-nsis" and
// "windows-x86_64" in a manifest, WINDOWS_KEYS picks the nsis entry, but the short key alone still
// matches; LINUX_KEYS, built with no installer kind, matches "linux-x86_64".
const std::vector<std::string> WINDOWS_KEYS = platform_keys_for("windows", "x86_64", "nsis");
const std::vector<std::string> LINUX_KEYS = platform_keys_for("linux", "x86_64", std::nullopt);

// The servers and folders are built once and shared by every test in the suite. Both servers serve
// the same root folder, so a file written by one test can be fetched over http or https. Tests
// overwrite files by name, as OnlyAGreaterVersionCounts does with order.json.
class Releases : public ::testing::Test {
protected:
    // The certificates must exist before the secure server is built, because it takes *tls; the
    // plain server needs only the root folder.
    static void SetUpTestSuite() {
        root = new ScratchFolder();
        certificates = new ScratchFolder();
        auto tls = testing::make_test_certificates(certificates->path());
        ASSERT_TRUE(tls) << "openssl could not make the test certificates";
        plain = new LoopbackServer(root->path());
        secure = new LoopbackServer(root->path(), *tls);
        ASSERT_TRUE(plain->running() && secure->running());
    }
    // The servers are deleted before the folders they serve and log into.
    static void TearDownTestSuite() {
        delete plain;
        delete secure;
        delete certificates;
        delete root;
    }

    // Clients trust this CA file so the secure server's test certificate verifies;
    // HttpsWithCertificateAndHostNameChecks resets it to show that the system store alone refuses
    // it.
    static std::string ca_file() { return (certificates->path() / "ca.pem").string(); }

    // An updater of the running version 0.4.0 asking endpoint, over plain
    // http (allowed) unless the endpoint is https.
    static Updater updater_for(std::string endpoint, std::vector<std::string> keys = WINDOWS_KEYS) {
        Updater updater;
        updater.settings.endpoints = {std::move(endpoint)};
        // With this switch set, plain http endpoints are usable. PlainHttpNeedsTheInsecureSwitch
        // clears it to show that they are refused otherwise.
        updater.settings.dangerous_insecure_transport = true;
        // The pubkey is only carried along here: the found update must hold it in its own
        // settings, as NewerReleaseWithLeadingVOnTheShortKey checks.
        updater.settings.pubkey = "KEY";
        // 0.4.0 is the baseline that OnlyAGreaterVersionCounts compares each manifest version
        // against.
        updater.current = *parse_version("0.4.0");
        updater.product_name = "Fernwhistle";
        updater.start_arguments = {"/opt/fernwhistle/fernwhistle"};
        updater.platform_keys = std::move(keys);
        // The CA file is set even for plain http endpoints, so the same updater can be pointed at
        // the secure server by changing only its endpoints.
        updater.client.ca_file = ca_file();
        return updater;
    }

    // Serves body as /files/name and answers the updater's view of it.
    static Result<std::optional<AvailableUpdate>> check(const std::string& name, const std::string& body,
                                                        std::vector<std::string> keys = WINDOWS_KEYS) {
        // Files in the root folder are served under the "/files/" prefix, so writing root/name
        // makes "/files/name" answer with body.
        write_text(root->path() / name, body);
        return find_release(updater_for(plain->url("/files/" + name), std::move(keys)));
    }

    // Both servers log into the one root folder.
    static json last_request() {
        // Because both servers log into the same folder, this log also holds requests made to the
        // secure server; DownloadsThePackage relies on this. Each line is one JSON object with the
        // request's path and headers, and only the newest is read.
        auto lines = plain->requests();
        return lines.empty() ? json() : json::parse(lines.back());
    }

    // Raw pointers let the suite control the order of construction and destruction in
    // SetUpTestSuite and TearDownTestSuite.
    static inline ScratchFolder* root = nullptr;
    static inline ScratchFolder* certificates = nullptr;
    static inline LoopbackServer* plain = nullptr;
    static inline LoopbackServer* secure = nullptr;
};

// Pieces are joined as raw text with no escaping, so version and platforms must already be valid
// JSON fragments. For example, manifest("0.5.0", entry("linux-x86_64", u)) yields an object with
// version "0.5.0", notes "n", a pub_date and one platform entry.
std::string manifest(const std::string& version, const std::string& platforms) {
    return R"({"version":")" + version + R"(","notes":"n","pub_date":"2024-05-01T12:00:00Z","platforms":{)" +
           platforms + "}}";
}
// Each signature names its own key, so entry("linux-x86_64", u) gets the signature
// "SIG-linux-x86_64". A test can then tell from update.signature which platform entry was chosen.
std::string entry(const std::string& key, const std::string& url) {
    return "\"" + key + R"(":{"url":")" + url + R"(","signature":"SIG-)" + key + "\"}";
}

TEST_F(Releases, NoContentIsNoUpdate) {
    // The /status/204 route answers with no content. find_release treats that as success with an
    // empty optional, not as an error.
    auto found = find_release(updater_for(plain->url("/status/204")));
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_FALSE(*found);
    json request = last_request();
    EXPECT_EQ(request["path"], "/status/204");
    EXPECT_EQ(request["headers"]["Accept"], "application/json");
    EXPECT_EQ(request["headers"]["User-Agent"], "fernwhistle-updater/1.0");
}

TEST_F(Releases, StatusOutside2xxIsAnError) {
    // 304 counts as an error like 404 and 500, so only 2xx is accepted. missing.json is never
    // written, so the file route cannot find it.
    for (const char* path : {"/status/404", "/status/500", "/status/304", "/files/missing.json"}) {
        auto found = find_release(updater_for(plain->url(path)));
        EXPECT_FALSE(found) << path;
    }
}

TEST_F(Releases, NewerReleaseWithLeadingVOnTheShortKey) {
    // The manifest says "v0.5.0" and the update reports "0.5.0", so a leading v is dropped. Only
    // the short Windows key is present, and it still matches.
    auto found = check("v050.json", manifest("v0.5.0", entry("windows-x86_64", "https://s.example/short.exe")));
    ASSERT_TRUE(found) << found.error().message;
    ASSERT_TRUE(*found);
    const AvailableUpdate& update = **found;
    EXPECT_EQ(update.version, "0.5.0");
    EXPECT_EQ(update.download_url, "https://s.example/short.exe");
    EXPECT_EQ(update.signature, "SIG-windows-x86_64");
    EXPECT_EQ(update.notes, "n");
    EXPECT_EQ(update.pub_date, "2024-05-01T12:00:00Z");
    EXPECT_EQ(update.settings.pubkey, "KEY");
    EXPECT_EQ(update.start_arguments, (std::vector<std::string>{"/opt/fernwhistle/fernwhistle"}));
    EXPECT_EQ(update.client.ca_file, ca_file());
}

TEST_F(Releases, PlatformKeysInOrder) {
    std::string both = manifest("0.5.0", entry("windows-x86_64", "https://s.example/short.exe") + "," +
                                             entry("windows-x86_64-nsis", "https://s.example/long.exe") + "," +
                                             entry("linux-x86_64", "https://s.example/linux.AppImage"));
    auto windows = check("both.json", both, WINDOWS_KEYS);
    ASSERT_TRUE(windows && *windows);
    EXPECT_EQ((*windows)->download_url, "https://s.example/long.exe");
    // The same both.json is read again, this time with the Linux keys, and it picks a different
    // entry.
    auto linux = check("both.json", both, LINUX_KEYS);
    ASSERT_TRUE(linux && *linux);
    EXPECT_EQ((*linux)->download_url, "https://s.example/linux.AppImage");

    std::string others = manifest("0.5.0", entry("darwin-aarch64", "https://s.example/mac.tar.gz"));
    // A newer manifest with no entry for any of our keys is an error, not "no update".
    EXPECT_FALSE(check("others.json", others, WINDOWS_KEYS));
    EXPECT_FALSE(check("others.json", others, LINUX_KEYS));
    std::string windows_only = manifest("0.5.0", entry("windows-x86_64", "https://s.example/short.exe"));
    EXPECT_FALSE(check("windows-only.json", windows_only, LINUX_KEYS));
}

TEST_F(Releases, OnlyAGreaterVersionCounts) {
    struct Case {
        const char* version;
        bool found;
    };
    // Compared with the running 0.4.0, a prerelease of 0.4.0 is lower, while "0.4.0+1" counts as
    // greater. Any 1.0.0 prerelease is greater.
    const Case cases[] = {{"0.4.0", false},  {"0.3.9", false}, {"0.4.0-rc.1", false},
                          {"0.4.0+1", true}, {"0.4.1", true},  {"1.0.0-alpha", true}};
    for (const Case& c : cases) {
        auto found = check("order.json", manifest(c.version, entry("windows-x86_64", "https://s.example/a.exe")));
        ASSERT_TRUE(found) << c.version << ": " << found.error().message;
        EXPECT_EQ(found->has_value(), c.found) << c.version;
    }
    Updater downgrades = updater_for(plain->url("/files/order.json"));
    // With allow_downgrades set, the older 0.3.0 is accepted in place of being ignored.
    downgrades.settings.allow_downgrades = true;
    write_text(root->path() / "order.json", manifest("0.3.0", entry("windows-x86_64", "https://s.example/a.exe")));
    auto found = find_release(downgrades);
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->version, "0.3.0");
}

TEST_F(Releases, InvalidManifestsAreErrors) {
    EXPECT_FALSE(check("bad1.json", "not json"));
    // bad2 has a version but no signature and no platforms. bad3 has top-level url and signature
    // fields and a pub_date that is not a timestamp. Each fails as an error, not as "no update".
    EXPECT_FALSE(check("bad2.json", R"({"version":"0.5.0","url":"https://s.example/a.exe"})"));
    EXPECT_FALSE(check("bad3.json", R"({"version":"0.5.0","pub_date":"yesterday","url":"https://s.example/a.exe",
                                      "signature":"S"})"));
}

TEST_F(Releases, AHugeOrEndlessManifestIsAnError) {
    // The body of /huge and of /endless both exceed the client's size limit. The error must say so
    // in both cases, whether the body is large or never ends.
    for (const char* path : {"/huge", "/endless"}) {
        auto found = find_release(updater_for(plain->url(path)));
        ASSERT_FALSE(found) << path;
        EXPECT_NE(found.error().message.find("larger than"), std::string::npos) << found.error().message;
    }
}

TEST_F(Releases, AServerThatStallsAfterTheHeadersHangsNeitherCheckNorDownload) {
    Updater updater = updater_for(plain->url("/stall"));
    // The 2 s stall limit must end both calls. The 30 s bound only has to sit well above it.
    updater.client.stall_limit = std::chrono::seconds(2);
    auto start = std::chrono::steady_clock::now();
    auto found = find_release(updater);
    EXPECT_FALSE(found);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

    AvailableUpdate update;
    update.download_url = plain->url("/stall");
    // The download's plain http URL also needs the insecure switch, or it would fail for that
    // reason and not because of the stall.
    update.settings.dangerous_insecure_transport = true;
    update.client.stall_limit = std::chrono::seconds(2);
    start = std::chrono::steady_clock::now();
    auto downloaded = download_package(update);
    EXPECT_FALSE(downloaded);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST_F(Releases, ConnectionFailuresAndMissingEndpointsAreErrors) {
    LoopbackServer* closed = new LoopbackServer(root->path());
    // The URL is taken while the server runs; once the server is deleted, the URL no longer
    // reaches it.
    std::string gone = closed->url("/status/204");
    delete closed;
    EXPECT_FALSE(find_release(updater_for(gone)));

    Updater none = updater_for(plain->url("/status/204"));
    // An empty endpoint list is an error, not an empty result.
    none.settings.endpoints.clear();
    EXPECT_FALSE(find_release(none));
}

TEST_F(Releases, TheFirstEndpointThatAnswersDecides) {
    write_text(root->path() / "second.json", manifest("0.5.0", entry("windows-x86_64", "https://s.example/a.exe")));
    // The first endpoint answers 404, yet the second one's manifest is used, so a non-2xx answer
    // falls through to the next endpoint.
    Updater updater = updater_for(plain->url("/status/404"));
    updater.settings.endpoints.push_back(plain->url("/files/second.json"));
    auto found = find_release(updater);
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->version, "0.5.0");
}

TEST_F(Releases, PlainHttpNeedsTheInsecureSwitch) {
    Updater updater = updater_for(plain->url("/status/204"));
    // The same 204 endpoint succeeds in NoContentIsNoUpdate, so this refusal comes only from the
    // http scheme.
    updater.settings.dangerous_insecure_transport = false;
    EXPECT_FALSE(find_release(updater));
}

TEST_F(Releases, HttpsWithCertificateAndHostNameChecks) {
    write_text(root->path() / "tls.json", manifest("0.5.0", entry("windows-x86_64", "https://s.example/a.exe")));
    Updater updater = updater_for(secure->url("/files/tls.json"));
    // Cleared so that the success below rests on a verified https connection.
    updater.settings.dangerous_insecure_transport = false;
    auto found = find_release(updater);
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_TRUE(*found);

    // The system's trust store does not know the test CA.
    Updater system_store = updater;
    system_store.client.ca_file.reset();
    EXPECT_FALSE(find_release(system_store));

    // The certificate names 127.0.0.1, not localhost.
    Updater other_name = updater;
    other_name.settings.endpoints = {"https://localhost:" + std::to_string(secure->port()) + "/files/tls.json"};
    EXPECT_FALSE(find_release(other_name));
    other_name.settings.dangerous_accept_invalid_hostnames = true;
    EXPECT_TRUE(find_release(other_name));

    // A redirect may not leave https.
    Updater downgraded = updater;
    // The /redirect/<url> route sends the client to the given URL. The client refuses an
    // https-to-http hop but follows https-to-https.
    downgraded.settings.endpoints = {secure->url("/redirect/" + plain->url("/files/tls.json"))};
    EXPECT_FALSE(find_release(downgraded));
    downgraded.settings.endpoints = {secure->url("/redirect/" + secure->url("/files/tls.json"))};
    EXPECT_TRUE(find_release(downgraded));
}

TEST_F(Releases, DownloadsThePackage) {
    // The bytes include 0x00, 0x0A and 0x0D, so the equality check shows the body comes back byte
    // for byte, with no text or line-ending conversion.
    std::vector<std::uint8_t> package = {0x4D, 0x5A, 0x00, 0xFF, 0x10, 0x0A, 0x0D};
    testing::write_bytes(root->path() / "package.exe", package);
    AvailableUpdate update;
    update.version = "0.5.0";
    update.download_url = secure->url("/files/package.exe");
    update.client.ca_file = ca_file();
    auto downloaded = download_package(update);
    ASSERT_TRUE(downloaded) << downloaded.error().message;
    EXPECT_EQ(*downloaded, package);
    // This request went to the secure server, yet plain's log holds it because both servers log
    // into the same folder.
    json request = last_request();
    EXPECT_EQ(request["path"], "/files/package.exe");
    EXPECT_EQ(request["headers"]["Accept"], "application/octet-stream");
    EXPECT_EQ(request["headers"]["User-Agent"], "fernwhistle-updater/1.0");

    update.download_url = secure->url("/files/no-such-package.exe");
    EXPECT_FALSE(download_package(update));
    // Plain http only with the insecure switch.
    update.download_url = plain->url("/files/package.exe");
    // update.settings starts with the switch off, so the http URL is refused until it is set.
    EXPECT_FALSE(download_package(update));
    update.settings.dangerous_insecure_transport = true;
    EXPECT_TRUE(download_package(update));
}

}  // namespace
}  // namespace fwh::updater
