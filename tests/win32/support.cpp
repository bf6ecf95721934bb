/*
 * Test helpers for the Windows tests: finding the test programs beside the running executable,
 * per-process scratch folders, child processes with optional redirected output, reading result
 * files, and a handshake with the recorder program. Recorder passes a file path and a named event
 * to children through this process's environment, so it must be built before the recorder child
 * starts and must still exist when that child is waited for. ImportHook rewrites one import-table
 * slot of the running executable and puts the old pointer back when destroyed. The registry
 * helpers wrap single Win32 registry calls.
 */
#include "support.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "base/win32/wide_text.h"

namespace fwh::test {

namespace {

// The 32768-wide-character buffer covers the longest extended-length path, and resizing to the
// returned count drops the unused tail. A null module names the running executable.
std::filesystem::path module_path(HMODULE module) {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

}  // namespace

std::filesystem::path programs_folder() { return module_path(nullptr).parent_path(); }

ScratchFolder::ScratchFolder(const std::wstring& name) {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    // The process id in the name keeps concurrent runs apart. For example, name "utf8-path" in
    // process 4120 gives fwh-utf8-path-4120 under the temporary folder.
    path_ = std::filesystem::path(temp) / (L"fwh-" + name + L"-" + std::to_wstring(GetCurrentProcessId()));
    // Anything left by an earlier process with the same id is removed first, so the folder starts
    // empty. These overloads throw on failure.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

Process::Process(const std::wstring& command_line, const std::filesystem::path& folder,
                 const std::filesystem::path& output) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    HANDLE out = nullptr;
    if (!output.empty()) {
        // The handle is inheritable so the child can use it as its standard handles. CREATE_ALWAYS
        // truncates an existing file, and the share flags let the test read it while the child
        // writes.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        out = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = out;
        startup.hStdError = out;
    }
    // CreateProcessW may write into the command-line buffer, so it gets a writable copy.
    std::wstring line = command_line;
    PROCESS_INFORMATION info{};
    // Handles are inherited only when output is redirected. If the call fails, process_ stays
    // null, which started() reports and which wait() and the destructor treat as nothing to do.
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, out != nullptr, 0, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
        CloseHandle(info.hThread);
        process_ = info.hProcess;
    }
    // The child holds its own inherited copy, so this process's handle can be closed at once.
    if (out) CloseHandle(out);
}

Process::~Process() {
    if (!process_) return;
    // A zero timeout only polls. A child that is still running is terminated with exit code 99 and
    // given up to five seconds to end before the handle is closed.
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_, 99);
        WaitForSingleObject(process_, 5000);
    }
    CloseHandle(process_);
}

std::optional<DWORD> Process::wait(std::chrono::milliseconds limit) {
    // A process that never started, a timeout and a failed wait all give nullopt.
    if (!process_ || WaitForSingleObject(process_, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
}

std::wstring quoted(const std::filesystem::path& path) { return L"\"" + path.wstring() + L"\""; }

// Binary mode keeps carriage returns as they are. A file that cannot be opened yields an empty
// string.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> read_lines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);) {
        // Only the carriage return of a CRLF ending is stripped. A last line without a newline is
        // still kept, and an empty file gives no lines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

Recorder::Recorder(const std::filesystem::path& folder) : file_(folder / L"recording.txt") {
    // The event name carries this process's id, pairing it with this test process. Manual reset
    // keeps the event signalled once it is set.
    std::wstring event = L"fwh-recorder-" + std::to_wstring(GetCurrentProcessId());
    done_ = CreateEventW(nullptr, TRUE, FALSE, event.c_str());
    // These are set in this process's environment so that children started later inherit them. The
    // destructor clears them.
    SetEnvironmentVariableW(L"FWH_RECORD_FILE", file_.c_str());
    SetEnvironmentVariableW(L"FWH_RECORD_EVENT", event.c_str());
}

Recorder::~Recorder() {
    SetEnvironmentVariableW(L"FWH_RECORD_FILE", nullptr);
    SetEnvironmentVariableW(L"FWH_RECORD_EVENT", nullptr);
    if (done_) CloseHandle(done_);
}

std::filesystem::path Recorder::program() { return programs_folder() / L"recorder.exe"; }

std::optional<Recording> Recorder::wait(std::chrono::milliseconds limit) {
    if (!done_ || WaitForSingleObject(done_, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return std::nullopt;
    auto lines = read_lines(file_);
    // The file is read as the recorder's process id, its image path, its command line, then one
    // argument per line. Fewer than three lines counts as no recording.
    if (lines.size() < 3) return std::nullopt;
    // The recorder signals just before it ends; a test that then removes or
    // replaces its executable needs it gone.
    if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(lines[0])))) {
        WaitForSingleObject(process, static_cast<DWORD>(limit.count()));
        CloseHandle(process);
    }
    // Arguments start at the fourth line, so a file of exactly three lines gives an empty argument
    // list.
    Recording recording{lines[1], lines[2], {lines.begin() + 3, lines.end()}};
    return recording;
}

bool in_scratch_wine_prefix() {
    // Wine is detected by ntdll exporting wine_get_version.
    bool under_wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    auto variable = [](const wchar_t* name) {
        std::wstring value(32768, L'\0');
        value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
        return value;
    };
    std::wstring scratch = variable(L"FWH_SCRATCH_WINE_PREFIX");
    // Both variables must be set and equal, so an empty FWH_SCRATCH_WINE_PREFIX never matches.
    return under_wine && !scratch.empty() && scratch == variable(L"WINEPREFIX");
}

namespace {

// Walks the running executable's PE headers to its import directory and returns the address of the
// bound pointer for dll!function. It returns null when there is no import directory, when dll is
// not imported, or when function is imported only by ordinal. DLL names compare
// case-insensitively, function names exactly.
void** import_slot(const char* dll, const char* function) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return nullptr;
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name;
         ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
        // OriginalFirstThunk lists the import names and FirstThunk the loader-filled addresses.
        // The two arrays run in parallel and end at a zero entry.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* named = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(named->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

void write_slot(void** slot, void* value) {
    DWORD protection = 0;
    // The slot's page may not be writable, so it is made read-write for the store and its previous
    // protection is put back afterwards.
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
}

}  // namespace

// When the import is not found, slot_ stays null and installed() is false. Nothing is written, and
// the destructor restores nothing.
ImportHook::ImportHook(const char* dll, const char* function, void* replacement) : slot_(import_slot(dll, function)) {
    if (!slot_) return;
    original_ = *slot_;
    write_slot(slot_, replacement);
}

ImportHook::~ImportHook() {
    if (slot_) write_slot(slot_, original_);
}

void delete_key(HKEY root, const std::wstring& path) {
    // RegDeleteTreeW removes the subkeys and values, then RegDeleteKeyW removes the key itself.
    // Failures, such as a missing key, are ignored.
    RegDeleteTreeW(root, path.c_str());
    RegDeleteKeyW(root, path.c_str());
}

void set_string(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& value, DWORD type) {
    // The size is in bytes and includes the terminating null. An empty name sets the key's default
    // value.
    RegSetKeyValueW(root, key.c_str(), name.empty() ? nullptr : name.c_str(), type, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

}  // namespace fwh::test
