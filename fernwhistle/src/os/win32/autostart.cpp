// The log-on entry in the registry: a Run value named after the product and,
// where the system keeps them, its StartupApproved mark.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "os/win32/logon_registry.h"
#include "base/win32/wide_text.h"
#include "base/command_line.h"

namespace fwh::autostart {

namespace win32 {

namespace {

// Explorer's mark for an entry that is switched on: 02 and eleven zero bytes.
constexpr std::array<BYTE, 12> ENABLED_MARK{0x02};

// Keeps the raw LSTATUS so that enable_in and disable_in can test for ERROR_ACCESS_DENIED before
// it becomes an Error; what names the step that failed.
struct RegistryError {
    LSTATUS code;
    std::string what;
};

// Gives the message "registry: <what>: <system text>". Access denied becomes
// ErrorKind::AccessDenied and every other status Failed.
Error to_error(const RegistryError& error) {
    return Error{"registry: " + error.what + ": " + fwh::win32::error_text(static_cast<unsigned long>(error.code)),
                 error.code == ERROR_ACCESS_DENIED ? ErrorKind::AccessDenied : ErrorKind::Failed};
}

// Any root other than roots.machine is described as the current user's; used only in messages.
std::string root_name(Roots roots, HKEY root) { return root == roots.machine ? "machine-wide" : "current user's"; }

// Reads a value's bytes; nothing when the key or the value is missing.
std::expected<std::optional<std::vector<BYTE>>, RegistryError> read_value(HKEY root, const wchar_t* key_path,
                                                                          const std::wstring& name,
                                                                          const std::string& what) {
    // A missing key answers the same as a missing value.
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(root, key_path, 0, KEY_READ, &key);
    if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (status != ERROR_SUCCESS) return std::unexpected(RegistryError{status, "opening " + what});
    std::vector<BYTE> data;
    // The first call passes a null buffer and only learns the size. A too-small buffer gets
    // ERROR_MORE_DATA, or success with a larger size, and is resized and queried again. For a
    // 12-byte mark: size 0 gives size 12, resize to 12, then success with 12 ends the loop.
    for (;;) {
        DWORD size = static_cast<DWORD>(data.size());
        status = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, data.empty() ? nullptr : data.data(), &size);
        if (status == ERROR_MORE_DATA || (status == ERROR_SUCCESS && data.size() < size)) {
            data.resize(size);
            continue;
        }
        // After success this trims to the bytes written. A present value of zero bytes gives an
        // empty vector, not nothing.
        data.resize(size);
        break;
    }
    RegCloseKey(key);
    if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (status != ERROR_SUCCESS) return std::unexpected(RegistryError{status, "reading " + what});
    return data;
}

// A mark that ends in eight bytes not all zero is the user's "off".
bool mark_says_off(const std::vector<BYTE>& mark) {
    // Fewer than 8 bytes count as on. ENABLED_MARK ends in eight zeros, so it reads as on; any
    // nonzero byte among a mark's last eight reads as off.
    if (mark.size() < 8) return false;
    for (auto it = mark.end() - 8; it != mark.end(); ++it)
        if (*it != 0) return true;
    return false;
}

// The executable's path always in quotes: unquoted, a path with a blank lets
// Windows try its first words as programs (C:\Program.exe for a program under
// C:\Program Files) at every log-on.
std::wstring entry_data(const Entry& entry) {
    // Only the executable gets plain quotes around it; each argument is quoted by
    // quote_command_line_argument and joined with one blank.
    std::string data = "\"" + entry.executable + "\"";
    for (const std::string& argument : entry.arguments) data += " " + quote_command_line_argument(argument);
    return fwh::win32::to_wide(data);
}

// Writes the Run value and then the mark. The Run key is created if missing, but the
// StartupApproved key is only opened.
std::expected<void, RegistryError> enable_under(HKEY root, const std::string& where, const Entry& entry) {
    std::wstring name = fwh::win32::to_wide(entry.name);
    HKEY run = nullptr;
    LSTATUS status = RegCreateKeyExW(root, RUN_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &run, nullptr);
    if (status != ERROR_SUCCESS) return std::unexpected(RegistryError{status, "opening the " + where + " Run key"});
    std::wstring data = entry_data(entry);
    // REG_SZ's size is in bytes and counts the closing null: 10 wide characters make 22 bytes.
    status = RegSetValueExW(run, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                            static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(run);
    if (status != ERROR_SUCCESS)
        return std::unexpected(RegistryError{status, "writing the " + where + " log-on entry"});

    // The mark exists only where the system keeps StartupApproved.
    HKEY approved = nullptr;
    status = RegOpenKeyExW(root, APPROVED_KEY, 0, KEY_SET_VALUE, &approved);
    // With no StartupApproved key the Run value alone is the entry.
    if (status == ERROR_FILE_NOT_FOUND) return {};
    if (status != ERROR_SUCCESS)
        return std::unexpected(RegistryError{status, "opening the " + where + " StartupApproved key"});
    // Overwriting the mark also replaces an "off" mark the user had set.
    status = RegSetValueExW(approved, name.c_str(), 0, REG_BINARY, ENABLED_MARK.data(),
                            static_cast<DWORD>(ENABLED_MARK.size()));
    RegCloseKey(approved);
    if (status != ERROR_SUCCESS)
        return std::unexpected(RegistryError{status, "writing the " + where + " enabled mark"});
    return {};
}

// A missing Run key or a missing value both count as success, so removing twice succeeds.
std::expected<void, RegistryError> delete_entry(HKEY root, const std::string& where, const std::wstring& name) {
    HKEY run = nullptr;
    LSTATUS status = RegOpenKeyExW(root, RUN_KEY, 0, KEY_SET_VALUE, &run);
    if (status == ERROR_SUCCESS) {
        status = RegDeleteValueW(run, name.c_str());
        RegCloseKey(run);
    }
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) return {};
    return std::unexpected(RegistryError{status, "removing the " + where + " log-on entry"});
}

}  // namespace

// Machine root is checked before the user's. Any read error ends the check.
Result<bool> is_enabled_in(Roots roots, const Entry& entry) {
    std::wstring name = fwh::win32::to_wide(entry.name);
    bool has_entry = false;
    for (HKEY root : {roots.machine, roots.user}) {
        auto value = read_value(root, RUN_KEY, name, "the " + root_name(roots, root) + " log-on entry");
        if (!value) return std::unexpected(to_error(value.error()));
        if (*value) {
            has_entry = true;
            break;
        }
    }
    // With no Run value in either root the marks are not read.
    if (!has_entry) return false;
    // The marks of both roots are read whichever root holds the entry; an "off" mark in either
    // makes the answer false.
    for (HKEY root : {roots.machine, roots.user}) {
        auto mark = read_value(root, APPROVED_KEY, name, "the " + root_name(roots, root) + " enabled mark");
        if (!mark) return std::unexpected(to_error(mark.error()));
        if (*mark && mark_says_off(**mark)) return false;
    }
    return true;
}

// Machine-wide first. Only ERROR_ACCESS_DENIED, at any step under the machine root including the
// mark, falls back to the user root; any other error is returned as is. A machine-wide success
// leaves the user root untouched.
Result<> enable_in(Roots roots, const Entry& entry) {
    auto machine = enable_under(roots.machine, root_name(roots, roots.machine), entry);
    if (machine) return {};
    if (machine.error().code != ERROR_ACCESS_DENIED) return std::unexpected(to_error(machine.error()));
    auto user = enable_under(roots.user, root_name(roots, roots.user), entry);
    if (!user) return std::unexpected(to_error(user.error()));
    return {};
}

// Both roots are cleared so no entry remains in either.
Result<> disable_in(Roots roots, const Entry& entry) {
    std::wstring name = fwh::win32::to_wide(entry.name);
    // The machine's entry may be out of reach; the user's is then the one to remove.
    auto machine = delete_entry(roots.machine, root_name(roots, roots.machine), name);
    // Access denied under the machine root is passed over; any other failure stops before the user
    // root.
    if (!machine && machine.error().code != ERROR_ACCESS_DENIED) return std::unexpected(to_error(machine.error()));
    auto user = delete_entry(roots.user, root_name(roots, roots.user), name);
    if (!user) return std::unexpected(to_error(user.error()));
    return {};
}

}  // namespace win32

// The public functions run the win32 ones on the roots from system_roots().
Result<bool> is_enabled(const Entry& entry) { return win32::is_enabled_in(win32::system_roots(), entry); }

Result<> enable(const Entry& entry) { return win32::enable_in(win32::system_roots(), entry); }

Result<> disable(const Entry& entry) { return win32::disable_in(win32::system_roots(), entry); }

}  // namespace fwh::autostart
