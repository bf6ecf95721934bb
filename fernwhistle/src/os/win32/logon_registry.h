#pragma once
// The log-on entry's registry places. The service uses the machine's and the
// current user's roots; tests hand in roots of their own.
#include <windows.h>

#include "os/autostart.h"

namespace fwh::autostart::win32 {

inline constexpr const wchar_t* RUN_KEY = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const wchar_t* APPROVED_KEY =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

struct Roots {
    HKEY machine;  // written first
    HKEY user;     // written when the machine's root refuses access
};

inline Roots system_roots() { return {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}; }

Result<bool> is_enabled_in(Roots roots, const Entry& entry);
Result<> enable_in(Roots roots, const Entry& entry);
Result<> disable_in(Roots roots, const Entry& entry);

}  // namespace fwh::autostart::win32
