/*
 * Converts between UTF-8 and UTF-16 with the two-call Win32 pattern: one call measures the output,
 * then a buffer of that size is filled. It also formats Win32 error codes, passing the system's
 * wide text through to_utf8.
 */
#include "base/win32/wide_text.h"

#include <windows.h>

namespace fwh::win32 {

std::wstring to_wide(std::string_view text) {
    // An empty input returns here because a zero length makes the measuring call fail.
    if (text.empty()) return {};
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string to_utf8(std::wstring_view text) {
    if (text.empty()) return {};
    int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
}

std::string error_text(unsigned long code) {
    wchar_t* buffer = nullptr;
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes FormatMessageW allocate the buffer, hence the
    // LocalFree. A length of 0 means the system has no text for the code.
    std::wstring message = length ? std::wstring(buffer, length) : L"unknown error";
    if (buffer) LocalFree(buffer);
    // System texts end in ".\r\n"; trimming them makes "X.\r\n" end as "X (os error N)".
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    return to_utf8(message) + " (os error " + std::to_string(code) + ")";
}

}  // namespace fwh::win32
