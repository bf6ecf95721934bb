/*
 * Fills a SHELLEXECUTEINFOW with the "open" verb, SEE_MASK_NOASYNC and any flags the caller adds,
 * then runs ShellExecuteExW and returns the whole struct, so callers can read hInstApp as well as
 * the success flag.
 */
#include "os/win32/shell_execute.h"

namespace fwh::os {

namespace {

// ShellExecute's HINSTANCE is really a status: above 32 is success.
bool started(HINSTANCE result) { return reinterpret_cast<INT_PTR>(result) > 32; }

}  // namespace

Launch shell_execute(const std::wstring& file, const std::wstring* parameters, ULONG extra_mask, int show) {
    Launch launch;
    launch.info.cbSize = sizeof launch.info;
    launch.info.fMask = SEE_MASK_NOASYNC | extra_mask;
    launch.info.lpVerb = L"open";
    launch.info.lpFile = file.c_str();
    launch.info.lpParameters = parameters ? parameters->c_str() : nullptr;
    launch.info.nShow = show;
    // Success needs both a true return and an hInstApp status above 32.
    launch.succeeded = ShellExecuteExW(&launch.info) && started(launch.info.hInstApp);
    return launch;
}

}  // namespace fwh::os
