// The single-instance guard between real processes of the services program,
// and the launch message it sends.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/build_config.h"
#include "os/win32/launch_message.h"
#include "base/win32/wide_text.h"
#include "support.h"

namespace {

using fwh::instance::Launch;
using fwh::test::Process;
using fwh::test::quoted;

// The application identifier as UTF-16; the mutex, the ready event and the signalling window are
// named by appending a suffix to it.
std::wstring identifier() { return fwh::win32::to_wide(fwh::build::APP_IDENTIFIER); }
std::filesystem::path services() { return fwh::test::programs_folder() / L"fernwhistle_services.exe"; }

// The first instance of the services program, its output in a file.
class RunningInstance {
public:
    // The event is made before the process starts: while the test holds a handle the named event
    // survives, so a set made by the instance before the wait below is still seen. It is
    // manual-reset and starts unset.
    explicit RunningInstance(const std::filesystem::path& folder) : output_(folder / L"running.txt") {
        // It sets this event once its signalling window exists.
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, (identifier() + L".ready").c_str());
        process_ = std::make_unique<Process>(quoted(services()), folder, output_);
        // ready_ stays false if the event could not be made or was not set within 20 seconds; each
        // test asserts on it first.
        ready_ = ready && WaitForSingleObject(ready, 20000) == WAIT_OBJECT_0;
        if (ready) CloseHandle(ready);
    }

    bool ready() const { return ready_; }

    // Stops it with a later launch of "--stop"; its output lines.
    std::vector<std::string> stop() {
        // A second launch with --stop passes its arguments to the running instance and ends; the
        // running instance must then end with 0 too. Its output is read only after it has ended,
        // so every line is in the file.
        Process stopper(quoted(services()) + L" --stop");
        EXPECT_EQ(stopper.wait(), 0u);
        EXPECT_EQ(process_->wait(), 0u);
        return fwh::test::read_lines(output_);
    }

private:
    std::filesystem::path output_;
    std::unique_ptr<Process> process_;
    bool ready_ = false;
};

// Parsing without exceptions turns a line that is not JSON into a discarded value, so the
// comparisons below fail instead of throwing out of the test.
nlohmann::json launch_line(const std::string& line) { return nlohmann::json::parse(line, nullptr, false); }

TEST(SingleInstance, ALaterLaunchReachesTheRunningOneAndEnds) {
    fwh::test::ScratchFolder scratch(L"instance");
    // A working directory with a space and non-ASCII letters checks that it reaches the running
    // instance as intact UTF-8.
    auto elsewhere = scratch.path() / L"dossier \u00e9t\u00e9";
    std::filesystem::create_directories(elsewhere);
    RunningInstance running(scratch.path());
    ASSERT_TRUE(running.ready());

    Process later(quoted(services()) + L" open \"two words\" \u00fcber C:\\a\\b.txt", elsewhere);
    EXPECT_EQ(later.wait(), 0u);

    auto lines = running.stop();
    // Three lines: the instance's icon report, then one JSON line for the later launch and one for
    // the --stop launch.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "default window icon 32x32");
    auto launch = launch_line(lines[1]);
    EXPECT_EQ(launch["working_directory"], fwh::win32::to_utf8(elsewhere.wstring()));
    // The literal is split after \xbc because a hex escape takes every hex digit that follows, and
    // the b and e of "ber" would join it.
    EXPECT_EQ(launch["arguments"], nlohmann::json({fwh::win32::to_utf8(services().wstring()), "open", "two words",
                                                   "\xc3\xbc"
                                                   "ber",
                                                   "C:\\a\\b.txt"}));
    EXPECT_EQ(launch_line(lines[2])["arguments"][1], "--stop");
}

TEST(SingleInstance, IgnoresLaunchMessagesFromOtherPrograms) {
    fwh::test::ScratchFolder scratch(L"forged");
    RunningInstance running(scratch.path());
    ASSERT_TRUE(running.ready());

    // The forger's message would stop the running instance if it were taken.
    Process forger(quoted(fwh::test::programs_folder() / L"forge_launch.exe") + L" " + identifier());
    // The forger's exit code counts the messages of its three that the instance accepted, so 0
    // means every one was refused.
    EXPECT_EQ(forger.wait(), 0u) << "messages accepted (100: window not found)";

    auto lines = running.stop();
    // Only the icon line and the --stop launch: no line came from the forged messages, and the one
    // launch line names this program.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(launch_line(lines[1])["arguments"][0], fwh::win32::to_utf8(services().wstring()));
}

TEST(SingleInstance, ALaterLaunchEndsWithZeroWhenTheRunningOneCannotBeReached) {
    // This test holds the instance's mutex and says it is ready, but has no window.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, (identifier() + L".instance").c_str());
    ASSERT_TRUE(mutex);
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    HANDLE ready = CreateEventW(nullptr, TRUE, TRUE, (identifier() + L".ready").c_str());
    Process later(quoted(services()) + L" hello");
    EXPECT_EQ(later.wait(), 0u);
    CloseHandle(ready);
    CloseHandle(mutex);
}

// A running instance of another account in this session, or an elevated one,
// holds a mutex that this launch may not open.
TEST(SingleInstance, AMutexThatMayNotBeOpenedMakesALaterLaunchThatEndsWithZero) {
    PSECURITY_DESCRIPTOR nobody = nullptr;
    // "D:P" is a protected DACL with no entries, so no one is granted access to the mutex by name;
    // the creator's own handle keeps full access because it came from the creating call.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P", SDDL_REVISION_1, &nobody, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nobody, FALSE};
    const std::wstring name = identifier() + L".instance";
    HANDLE mutex = CreateMutexW(&attributes, FALSE, name.c_str());
    // The descriptor has been applied to the mutex once CreateMutexW returns, so it can be freed
    // here.
    LocalFree(nobody);
    ASSERT_TRUE(mutex);
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // What the later launch meets.
    HANDLE opened = CreateMutexW(nullptr, FALSE, name.c_str());
    ASSERT_EQ(opened, nullptr) << "the mutex was not locked";
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    fwh::test::ScratchFolder scratch(L"denied");
    HANDLE ready = CreateEventW(nullptr, TRUE, TRUE, (identifier() + L".ready").c_str());
    // The later launch's output is kept so that a failure shows what it printed.
    Process later(quoted(services()) + L" hello", {}, scratch.path() / L"later.txt");
    auto code = later.wait();
    CloseHandle(ready);
    CloseHandle(mutex);
    EXPECT_EQ(code, 0u) << fwh::test::read_file(scratch.path() / L"later.txt");
}

TEST(LaunchMessage, CarriesTheWorkingDirectoryAndEveryArgument) {
    for (const Launch& launch : {
             // The cases cover no arguments, an empty working directory, and an empty argument
             // among two-byte and four-byte UTF-8 sequences.
             Launch{{}, "C:\\"},
             Launch{{"C:\\Fernwhistle\\fernwhistle.exe"}, ""},
             Launch{{"a", "", "two words", "\xc3\xa9t\xc3\xa9", "\xf0\x9f\x90\xa6"}, "D:\\dossier \xc3\xa9"},
         }) {
        auto decoded = fwh::instance::win32::decode_launch(fwh::instance::win32::encode_launch(launch));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->working_directory, launch.working_directory);
        EXPECT_EQ(decoded->arguments, launch.arguments);
    }
}

TEST(LaunchMessage, MalformedMessagesAreRefused) {
    using Bytes = std::vector<std::uint8_t>;
    // One byte over the limit and ending in a zero byte, so that its size is the only thing wrong
    // with it.
    Bytes oversized(fwh::instance::win32::LAUNCH_MESSAGE_LIMIT + 1, 'a');
    oversized.back() = 0;
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"last text without its zero byte", {'C', ':', 0, 'a'}},
        {"invalid UTF-8", {'C', ':', 0, 0xC3, 0x28, 0}},
        {"a lone continuation byte", {0x80, 0}},
        {"over the size limit", oversized},
    };
    // decode_launch must yield an empty result for each case; the case's name is shown when it
    // does not.
    for (const auto& [name, bytes] : cases) EXPECT_FALSE(fwh::instance::win32::decode_launch(bytes)) << name;
}

}  // namespace
