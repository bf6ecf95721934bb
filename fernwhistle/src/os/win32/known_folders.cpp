// The known folders and the system folder, as Windows names them.
#include "os/known_folders.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <string_view>

#include "base/win32/wide_text.h"

namespace fwh::os {

namespace {

// SHGetKnownFolderPath may hand back memory even when it fails, so the path is freed on both
// branches; the HRESULT is turned into the message's error text.
Result<std::filesystem::path> known_folder(REFKNOWNFOLDERID id, std::string_view name) {
    PWSTR path = nullptr;
    HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
    if (FAILED(result)) {
        CoTaskMemFree(path);
        return fail("the " + std::string(name) +
                    " folder is unknown: " + win32::error_text(static_cast<unsigned long>(result)));
    }
    std::filesystem::path folder(path);
    CoTaskMemFree(path);
    return folder;
}

}  // namespace

Result<std::filesystem::path> documents_folder() { return known_folder(FOLDERID_Documents, "Documents"); }

Result<std::filesystem::path> downloads_folder() { return known_folder(FOLDERID_Downloads, "Downloads"); }

Result<std::filesystem::path> system_folder() {
    wchar_t folder[MAX_PATH];
    UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // A length of 0 is a failure; a length of MAX_PATH or more is the size the folder would need,
    // so the buffer did not hold it.
    if (length == 0 || length >= MAX_PATH)
        return fail("the system folder is unknown: " + win32::error_text(GetLastError()));
    // The length excludes the closing null, so the path is built from exactly length characters.
    return std::filesystem::path(std::wstring(folder, length));
}

}  // namespace fwh::os
