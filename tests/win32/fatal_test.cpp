// A fatal failure in a Windows program: the report on standard error, then
// the system's fail-fast end.
#include <windows.h>

#include <gtest/gtest.h>

#include "support.h"

namespace {

TEST(FatalFailure, ReportsAndEndsTheProcessAtOnce) {
    fwh::test::ScratchFolder scratch(L"fatal");
    auto output = scratch.path() / L"output.txt";
    fwh::test::Process probe(fwh::test::quoted(fwh::test::programs_folder() / L"fatal_probe.exe"), {}, output);
    auto code = probe.wait();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, static_cast<DWORD>(STATUS_STACK_BUFFER_OVERRUN));  // how fail-fast ends
    std::string report = fwh::test::read_file(output);
    EXPECT_NE(report.find("thread 'probe thread' failed at "), std::string::npos) << report;
    EXPECT_NE(report.find("fatal_probe.cpp:6:"), std::string::npos) << report;
    EXPECT_NE(report.find("\nunable to create thread with 8MiB stack: probe"), std::string::npos) << report;
}

}  // namespace
