// The Windows shell as a process: how it ends and what a later launch does.
#include <windows.h>

#include <gtest/gtest.h>

#include "support.h"

namespace {

using fwh::test::Process;
using fwh::test::quoted;

// Both programs are taken from the test programs folder.
std::filesystem::path probe() { return fwh::test::programs_folder() / L"shell_probe.exe"; }
std::filesystem::path program() { return fwh::test::programs_folder() / L"fernwhistle.exe"; }

// The probe closes main first; exit code 0 with "page open" after "main closed" shows the process
// kept running until the page window, the last one, was closed.
TEST(Win32ShellProcess, ClosingTheLastWindowEndsWithExitCodeZeroAndNotBefore) {
    fwh::test::ScratchFolder scratch(L"shell-close");
    auto output = scratch.path() / L"out.txt";
    Process shell(quoted(probe()) + L" close-order", scratch.path(), output);
    EXPECT_EQ(shell.wait(), 0u);
    EXPECT_EQ(fwh::test::read_lines(output), (std::vector<std::string>{"main closed", "page open"}));
}

TEST(Win32ShellProcess, ALaterLaunchBringsTheRunningWindowForwardAndEnds) {
    fwh::test::ScratchFolder scratch(L"shell-instance");
    auto output = scratch.path() / L"running.txt";
    // A manual-reset event, unsignalled, made before the first probe so the probe's OpenEventW
    // finds it and can signal that its window is up.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"fwh-shell-probe-ready");
    Process running(quoted(probe()) + L" instance", scratch.path(), output);
    // The later launch must wait for this, or it could become the running instance itself.
    ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
    CloseHandle(ready);

    auto later_output = scratch.path() / L"later.txt";
    // The second launch finds the running instance, which brings its window forward and then
    // closes it, so both processes end with 0.
    Process later(quoted(probe()) + L" instance", scratch.path(), later_output);
    EXPECT_EQ(later.wait(), 0u);
    EXPECT_EQ(running.wait(), 0u);
    EXPECT_EQ(fwh::test::read_lines(output),
              (std::vector<std::string>{"running, minimised: yes", "brought forward: yes"}));
    // The later launch made no window and never ran its setup.
    EXPECT_TRUE(fwh::test::read_lines(later_output).empty());
}

// Wine has no WebView2 Runtime: the real loader beside the program finds
// none, and the program itself ends with a message that says so.
TEST(Win32ShellProcess, WithoutTheWebView2RuntimeTheProgramEndsSayingSo) {
    // Run as is, beside its loader, under Wine.
    fwh::test::ScratchFolder scratch(L"shell-webview2");
    auto output = scratch.path() / L"out.txt";
    Process shell(quoted(program()), scratch.path(), output);
    auto code = shell.wait();
    // Checks that an exit code was obtained before reading it.
    ASSERT_TRUE(code);
    EXPECT_NE(*code, 0u);
    std::string text = fwh::test::read_file(output);
    EXPECT_NE(text.find("Fernwhistle failed to start: the Microsoft Edge WebView2 Runtime is missing"),
              std::string::npos)
        << text;
}

TEST(Win32ShellProcess, WithoutTheLoaderBesideItTheProgramEndsSayingSo) {
    fwh::test::ScratchFolder scratch(L"shell-no-loader");
    // Only the program is copied, so WebView2Loader.dll is absent beside the copy.
    auto alone = scratch.path() / L"fernwhistle.exe";
    std::filesystem::copy_file(program(), alone);
    auto output = scratch.path() / L"out.txt";
    Process shell(quoted(alone), scratch.path(), output);
    auto code = shell.wait();
    ASSERT_TRUE(code);
    EXPECT_NE(*code, 0u);
    std::string text = fwh::test::read_file(output);
    EXPECT_NE(text.find("WebView2Loader.dll is missing beside the program"), std::string::npos) << text;
}

}  // namespace
