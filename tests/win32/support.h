#pragma once
// What the Windows tests share: their programs' folder, scratch folders,
// starting and waiting for processes, the recorder's notes, registry clean-up.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

namespace fwh::test {

// The folder that holds the test programs, the services program and the fixtures.
std::filesystem::path programs_folder();

// A new empty folder under the system's temporary folder; removed by its owner.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::wstring& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A started process; killed when still running at the end of its owner.
class Process {
public:
    // command_line as the system takes it; output, when given, receives the
    // program's standard output and error.
    Process(const std::wstring& command_line, const std::filesystem::path& folder = {},
            const std::filesystem::path& output = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return process_ != nullptr; }
    // The exit code, or nothing when it has not ended within the time.
    std::optional<DWORD> wait(std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
    HANDLE process_ = nullptr;
};

std::wstring quoted(const std::filesystem::path& path);

std::string read_file(const std::filesystem::path& path);
std::vector<std::string> read_lines(const std::filesystem::path& path);

// What the recorder program saw of its own start (see helpers/recorder.cpp).
struct Recording {
    std::string image;                   // its executable's full path
    std::string command_line;            // as the system gave it
    std::vector<std::string> arguments;  // the command line split, the program first
};

// Arms a recording: the recorder started after this writes into a file of
// this folder and sets an event that wait() waits for.
class Recorder {
public:
    explicit Recorder(const std::filesystem::path& folder);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    static std::filesystem::path program();
    std::optional<Recording> wait(std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
    std::filesystem::path file_;
    HANDLE done_ = nullptr;
};

// Tests that change machine-wide settings (HKLM, HKCR, the user's shell
// folders, the system folder's programs) run only in the scratch Wine prefix
// that scripts/test-windows.sh makes, which names itself in
// FWH_SCRATCH_WINE_PREFIX; anywhere else they are skipped.
bool in_scratch_wine_prefix();
#define FWH_ONLY_IN_SCRATCH_WINE_PREFIX()                                                  \
    if (!::fwh::test::in_scratch_wine_prefix())                                            \
    GTEST_SKIP() << "changes machine-wide settings: runs only in the scratch Wine prefix " \
                    "of scripts/test-windows.sh"

// While it lives, this program's calls of dll!function (through its import
// table) go to replacement; original() is the system's function.
class ImportHook {
public:
    ImportHook(const char* dll, const char* function, void* replacement);
    ~ImportHook();
    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;
    bool installed() const { return slot_ != nullptr; }
    void* original() const { return original_; }

private:
    void** slot_ = nullptr;
    void* original_ = nullptr;
};

// Deletes a registry key with everything below it; a missing key is fine.
void delete_key(HKEY root, const std::wstring& path);
void set_string(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& value,
                DWORD type = REG_SZ);

}  // namespace fwh::test
