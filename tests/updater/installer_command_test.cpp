// The installer's command line for each package kind and install mode.
#include <gtest/gtest.h>

#include "updater/updater.h"

namespace fwh::updater {
namespace {

// Settings that differ only in install mode and extra installer arguments; every other field keeps
// its default.
Settings with_mode(std::string mode, std::vector<std::string> installer_arguments = {}) {
    Settings settings;
    settings.install_mode = std::move(mode);
    settings.installer_arguments = std::move(installer_arguments);
    return settings;
}

// One table row: package kind, settings and the program's start arguments go in, and the expected
// program and parameter string come out.
struct Case {
    const char* name;
    PackageKind kind;
    Settings settings;
    std::vector<std::string> start_arguments;
    const char* program;
    const char* parameters;
};

TEST(InstallerCommand, Table) {
    const std::string exe = "C:\\Temp\\fernwhistle-update-1\\setup.exe";
    // The MSI name has a space in it, so the rows check how the /i argument is quoted.
    const std::string msi = "C:\\Temp\\fernwhistle-update-1\\Fern Setup.msi";
    // Executable rows: passive maps to /P and quiet to /S, each with /R, while basicUi drops both.
    // Start arguments follow /ARGS and are quoted when they hold a space or a quote or are empty,
    // with inner quotes escaped. Installer arguments come last.
    const Case cases[] = {
        {"executable, passive, no arguments",
         PackageKind::Executable,
         with_mode("passive"),
         {},
         "C:\\Temp\\fernwhistle-update-1\\setup.exe",
         "/P /UPDATE /R /ARGS"},
        {"executable, quiet",
         PackageKind::Executable,
         with_mode("quiet"),
         {},
         "C:\\Temp\\fernwhistle-update-1\\setup.exe",
         "/S /UPDATE /R /ARGS"},
        {"executable, basicUi has no mode argument and no relaunch",
         PackageKind::Executable,
         with_mode("basicUi"),
         {},
         "C:\\Temp\\fernwhistle-update-1\\setup.exe",
         "/UPDATE /ARGS"},
        {"executable, start and installer arguments",
         PackageKind::Executable,
         with_mode("passive", {"/NCRC"}),
         {"--flag", "two words", "say \"hi\"", "C:\\dir\\", ""},
         "C:\\Temp\\fernwhistle-update-1\\setup.exe",
         R"(/P /UPDATE /R /ARGS --flag "two words" "say \"hi\"" C:\dir\ "" /NCRC)"},
        {"msi, passive: msiexec from the system folder",
         PackageKind::Msi,
         with_mode("passive"),
         {},
         "D:\\Win dows\\System32\\msiexec.exe",
         R"(/i "C:\Temp\fernwhistle-update-1\Fern Setup.msi" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
        {"msi, quiet",
         PackageKind::Msi,
         with_mode("quiet"),
         {},
         "D:\\Win dows\\System32\\msiexec.exe",
         R"(/i "C:\Temp\fernwhistle-update-1\Fern Setup.msi" /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
        {"msi, basicUi",
         PackageKind::Msi,
         with_mode("basicUi"),
         {},
         "D:\\Win dows\\System32\\msiexec.exe",
         R"(/i "C:\Temp\fernwhistle-update-1\Fern Setup.msi" /qb+ /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
        {"msi, start and installer arguments",
         PackageKind::Msi,
         with_mode("passive", {"INSTALLDIR=C:\\Fern"}),
         {"--flag", "two words"},
         "D:\\Win dows\\System32\\msiexec.exe",
         R"(/i "C:\Temp\fernwhistle-update-1\Fern Setup.msi" /passive /promptrestart INSTALLDIR=C:\Fern AUTOLAUNCHAPP=True LAUNCHAPPARGS="--flag ""two words""")"},
    };
    // MSI rows put installer arguments before AUTOLAUNCHAPP and put start arguments into
    // LAUNCHAPPARGS with inner quotes doubled.
    for (const Case& c : cases) {
        // Names the failing row in every expectation message inside this iteration.
        SCOPED_TRACE(c.name);
        // The system folder has a space and a drive other than C:, so matching msiexec paths show
        // that the program path is built from this argument.
        InstallerCommand command = installer_command(c.kind, c.kind == PackageKind::Msi ? msi : exe, c.settings,
                                                     c.start_arguments, "D:\\Win dows\\System32");
        EXPECT_EQ(command.program, c.program);
        EXPECT_EQ(command.parameters, c.parameters);
    }
}

}  // namespace
}  // namespace fwh::updater
