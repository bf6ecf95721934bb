#include "base/system.h"

#include <windows.h>

#include <cstdlib>

#include "base/win32/wide_text.h"

namespace fwh::system {

// _putenv_s sets the process's variable and the C library's copy of it.
bool set_environment_variable(const char* name, const char* value) { return _putenv_s(name, value) == 0; }

void name_thread(const std::string& name) {
    // Windows 10 1607 and later keep thread names; elsewhere nothing happens.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static auto set_description = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (set_description) set_description(GetCurrentThread(), win32::to_wide(name).c_str());
}

void fail_fast() {
    // What __fastfail compiles to (mingw-w64 has no intrinsic for it): the
    // fail-fast interrupt with FAST_FAIL_FATAL_APP_EXIT (7) in ECX.
    __asm__ __volatile__("int $0x29" : : "c"(7) : "memory");
    __builtin_unreachable();
}

}  // namespace fwh::system
