// Reading the release manifest for a platform's keys.
#include <gtest/gtest.h>

#include "updater/updater.h"

namespace fwh::updater {
namespace {

// Built once at namespace scope; the case table keeps pointers to these vectors.
const std::vector<std::string> WINDOWS_KEYS = platform_keys_for("windows", "x86_64", "nsis");
const std::vector<std::string> LINUX_KEYS = platform_keys_for("linux", "x86_64", std::nullopt);

TEST(PlatformKeys, LongKeyFirstOnlyWithAPackageKind) {
    // With a package kind the long key comes first and the short key second; without one there is
    // only the short key.
    EXPECT_EQ(WINDOWS_KEYS, (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
    EXPECT_EQ(LINUX_KEYS, (std::vector<std::string>{"linux-x86_64"}));
#if defined(__linux__) && defined(__x86_64__)
    // Only a Linux x86_64 build has a running platform whose keys equal LINUX_KEYS.
    EXPECT_EQ(platform_keys(), LINUX_KEYS);
#endif
}

// One manifest body read against one key list; a null version means read_manifest must refuse the
// body.
struct ManifestCase {
    const char* name;
    const char* body;
    const std::vector<std::string>* keys;
    // Expected release, or null when the manifest must be refused.
    const char* version;
    const char* url;
};

TEST(Manifest, Variants) {
    // Accepted forms are a platforms object keyed by platform, or a top-level url and signature
    // when platforms is absent. A leading v is dropped and name stands in for version. When
    // platforms is present, the top-level pair is ignored even if this platform is missing.
    const ManifestCase cases[] = {
        {"leading v dropped",
         R"({"version":"v0.5.0","platforms":{"windows-x86_64":{"url":"https://s.example/a.exe","signature":"S"}}})",
         &WINDOWS_KEYS, "0.5.0", "https://s.example/a.exe"},
        {"name is another name for version", R"({"name":"0.5.0","url":"https://s.example/all.zip","signature":"S"})",
         &WINDOWS_KEYS, "0.5.0", "https://s.example/all.zip"},
        {"only the short key",
         R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://s.example/short.exe","signature":"S"}}})",
         &WINDOWS_KEYS, "1.0.0", "https://s.example/short.exe"},
        {"long key wins, whatever the member order",
         R"({"version":"1.0.0","platforms":{
              "windows-x86_64":{"url":"https://s.example/short.exe","signature":"S"},
              "windows-x86_64-nsis":{"url":"https://s.example/long.exe","signature":"S"}}})",
         &WINDOWS_KEYS, "1.0.0", "https://s.example/long.exe"},
        {"other platforms only",
         R"({"version":"1.0.0","platforms":{"darwin-aarch64":{"url":"https://s.example/m.tar.gz","signature":"S"}}})",
         &WINDOWS_KEYS, nullptr, nullptr},
        {"linux key found by a linux build",
         R"({"version":"1.0.0","platforms":{
              "windows-x86_64":{"url":"https://s.example/w.exe","signature":"S"},
              "linux-x86_64":{"url":"https://s.example/l.AppImage","signature":"S"}}})",
         &LINUX_KEYS, "1.0.0", "https://s.example/l.AppImage"},
        {"a linux build does not take the windows entries",
         R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://s.example/w.exe","signature":"S"}}})",
         &LINUX_KEYS, nullptr, nullptr},
        {"top-level pair ignored beside platforms",
         R"({"version":"1.0.0","url":"https://s.example/top.exe","signature":"T",
             "platforms":{"windows-x86_64":{"url":"https://s.example/p.exe","signature":"S"}}})",
         &WINDOWS_KEYS, "1.0.0", "https://s.example/p.exe"},
        {"top-level pair beside platforms without this platform",
         R"({"version":"1.0.0","url":"https://s.example/top.exe","signature":"T","platforms":{}})", &WINDOWS_KEYS,
         nullptr, nullptr},
        {"no platforms and no signature", R"({"version":"1.0.0","url":"https://s.example/a.exe"})", &WINDOWS_KEYS,
         nullptr, nullptr},
        {"no platforms and no url", R"({"version":"1.0.0","signature":"S"})", &WINDOWS_KEYS, nullptr, nullptr},
        {"entry without signature",
         R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://s.example/a.exe"}}})", &WINDOWS_KEYS,
         nullptr, nullptr},
        {"malformed entry of another platform",
         R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://s.example/a.exe","signature":"S"},
             "linux-x86_64":{"url":"https://s.example/l"}}})",
         &WINDOWS_KEYS, nullptr, nullptr},
        {"relative url", R"({"version":"1.0.0","url":"/desktop/a.exe","signature":"S"})", &WINDOWS_KEYS, nullptr,
         nullptr},
        {"platforms not an object", R"({"version":"1.0.0","platforms":[]})", &WINDOWS_KEYS, nullptr, nullptr},
        {"no version", R"({"url":"https://s.example/a.exe","signature":"S"})", &WINDOWS_KEYS, nullptr, nullptr},
        {"invalid version", R"({"version":"0.5","url":"https://s.example/a.exe","signature":"S"})", &WINDOWS_KEYS,
         nullptr, nullptr},
        {"version not a text", R"({"version":5,"url":"https://s.example/a.exe","signature":"S"})", &WINDOWS_KEYS,
         nullptr, nullptr},
        {"notes not a text", R"({"version":"1.0.0","notes":1,"url":"https://s.example/a.exe","signature":"S"})",
         &WINDOWS_KEYS, nullptr, nullptr},
        {"not an object", R"(["1.0.0"])", &WINDOWS_KEYS, nullptr, nullptr},
        {"not JSON", R"({"version":"1.0.0",)", &WINDOWS_KEYS, nullptr, nullptr},
        {"empty body", "", &WINDOWS_KEYS, nullptr, nullptr},
    };
    // Refusals show that every platform entry must be complete, not just the one chosen, that the
    // url must be absolute, that 0.5 is no valid version, and that notes, when present, must be
    // text.
    for (const ManifestCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The order of the key list decides which entry is taken: the long key wins over the short
        // one whatever the member order in the JSON.
        auto release = read_manifest(c.body, *c.keys);
        if (!c.version) {
            // The message, which reads release->version, is streamed only when the expectation
            // fails, that is, only when a release was accepted.
            EXPECT_FALSE(release) << "accepted version " << release->version.text();
            continue;
        }
        // error() is read only on failure, when release holds no value.
        ASSERT_TRUE(release) << release.error().message;
        EXPECT_EQ(release->version.text(), c.version);
        EXPECT_EQ(release->download_url, c.url);
    }
}

TEST(Manifest, CarriesNotesDateAndSignature) {
    // The build suffix +7 stays in the version text, an unknown member is ignored, and a pub_date
    // with a leap-year day, a leap second, a fraction and a half-hour offset is kept as written.
    auto release = read_manifest(
        R"({"version":"1.0.0+7","notes":"Fixes","pub_date":"2024-02-29T23:59:60.25+01:30","unknown":[1],
            "platforms":{"linux-x86_64":{"url":"https://s.example/l","signature":"SIG"}}})",
        LINUX_KEYS);
    ASSERT_TRUE(release) << release.error().message;
    EXPECT_EQ(release->version.text(), "1.0.0+7");
    EXPECT_EQ(release->signature, "SIG");
    EXPECT_EQ(release->notes, "Fixes");
    EXPECT_EQ(release->pub_date, "2024-02-29T23:59:60.25+01:30");

    // Without notes and pub_date, both come back unset rather than as empty text.
    auto bare = read_manifest(R"({"version":"1.0.0","url":"https://s.example/a","signature":"S"})", LINUX_KEYS);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->notes);
    EXPECT_FALSE(bare->pub_date);
}

TEST(Manifest, PubDateMustBeRfc3339WithOffset) {
    // Valid forms include Z or z, a lower-case t, up to nine fraction digits, and February 29 in a
    // century year divisible by 400.
    const char* valid[] = {"2024-05-01T12:30:00Z", "2024-05-01t12:30:00z", "2024-05-01T12:30:00.123456789-07:00",
                           "2000-02-29T00:00:00+00:00"};
    // Invalid forms include a missing offset, a space instead of T, a date with no time, February
    // 29 in a non-leap year including a century not divisible by 400, an out-of-range month, day,
    // hour or minute, an empty fraction, an offset without a colon or of 24 hours, and trailing
    // text.
    const char* invalid[] = {"2024-05-01T12:30:00",
                             "2024-05-01 12:30:00Z",
                             "2024-05-01",
                             "2023-02-29T00:00:00Z",
                             "1900-02-29T00:00:00Z",
                             "2024-13-01T00:00:00Z",
                             "2024-04-31T00:00:00Z",
                             "2024-05-01T24:00:00Z",
                             "2024-05-01T12:60:00Z",
                             "2024-05-01T12:30:00.Z",
                             "2024-05-01T12:30:00+0200",
                             "2024-05-01T12:30:00+24:00",
                             "2024-05-01T12:30:00Z junk",
                             "May 1, 2024",
                             ""};
    for (const char* text : valid) EXPECT_TRUE(is_rfc3339_date_time(text)) << text;
    for (const char* text : invalid) {
        EXPECT_FALSE(is_rfc3339_date_time(text)) << text;
        // Each invalid date must also make the whole manifest be refused, not just drop the date.
        std::string body =
            std::string(R"({"version":"1.0.0","url":"https://s.example/a","signature":"S","pub_date":")") + text +
            R"("})";
        EXPECT_FALSE(read_manifest(body, LINUX_KEYS)) << text;
    }
}

}  // namespace
}  // namespace fwh::updater
