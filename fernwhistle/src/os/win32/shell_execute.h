#pragma once
// ShellExecuteExW for the Windows backends of the OS services.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace fwh::os {

// The callers are short-lived threads without a message loop, or a process
// about to end: SEE_MASK_NOASYNC makes the shell finish the launch before it
// returns, where it might otherwise still be under way when the thread or
// the process is gone.
struct Launch {
    SHELLEXECUTEINFOW info{};
    bool succeeded = false;
};

// Opens file (with parameters, or none) by the shell's "open" verb.
Launch shell_execute(const std::wstring& file, const std::wstring* parameters, ULONG extra_mask, int show);

}  // namespace fwh::os
