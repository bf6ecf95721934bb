// The installer's command line.
#include "base/command_line.h"
#include "updater/updater.h"

namespace fwh::updater {

namespace {

// Switches for each install mode. msi goes to msiexec and executable goes to an .exe installer; an
// empty optional adds nothing.
struct ModeArguments {
    std::optional<std::string> msi;
    std::optional<std::string> executable;
    bool relaunch;  // "/R" for an executable installer
};

// Any mode other than basicUi or quiet, including an empty or unknown one, gets the passive
// switches.
ModeArguments mode_arguments(std::string_view install_mode) {
    // basicUi passes no switch to an executable installer and does not ask it to relaunch.
    if (install_mode == "basicUi") return {"/qb+", std::nullopt, false};
    if (install_mode == "quiet") return {"/quiet", "/S", true};
    return {"/passive", "/P", true};
}

// Inside a quoted MSI property value a double quote is written twice.
std::string msi_property_text(std::string_view value) {
    std::string escaped;
    for (char c : value) {
        escaped += c;
        if (c == '"') escaped += '"';
    }
    return escaped;
}

std::string join(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts) {
        if (!joined.empty()) joined += ' ';
        joined += part;
    }
    return joined;
}

}  // namespace

InstallerCommand installer_command(PackageKind kind, const std::string& installer_path, const Settings& settings,
                                   std::span<const std::string> start_arguments, const std::string& system_folder) {
    ModeArguments mode = mode_arguments(settings.install_mode);
    std::vector<std::string> parameters;
    if (kind == PackageKind::Msi) {
        std::string launch_arguments;
        // Each argument is quoted on its own and the arguments are joined with spaces. The whole
        // text is then escaped once for the quoted LAUNCHAPPARGS value, so a quote inside the
        // arguments doubles there.
        for (const std::string& argument : start_arguments) {
            if (!launch_arguments.empty()) launch_arguments += ' ';
            launch_arguments += quote_command_line_argument(argument);
        }
        parameters.push_back("/i");
        // The installer path is wrapped in quotes but not escaped.
        parameters.push_back("\"" + installer_path + "\"");
        if (mode.msi) parameters.push_back(*mode.msi);
        parameters.push_back("/promptrestart");
        // Extra arguments from the settings go in exactly as written, without quoting, after the
        // mode switches.
        parameters.insert(parameters.end(), settings.installer_arguments.begin(), settings.installer_arguments.end());
        parameters.push_back("AUTOLAUNCHAPP=True");
        parameters.push_back("LAUNCHAPPARGS=\"" + msi_property_text(launch_arguments) + "\"");
        // system_folder is expected to be the folder that installer.cpp looks up for an MSI
        // package.
        return {system_folder + "\\msiexec.exe", join(parameters)};
    }
    if (mode.executable) parameters.push_back(*mode.executable);
    parameters.push_back("/UPDATE");
    if (mode.relaunch) parameters.push_back("/R");
    parameters.push_back("/ARGS");
    // Everything after /ARGS is a start argument, each quoted separately, followed by the extra
    // arguments from the settings.
    for (const std::string& argument : start_arguments) parameters.push_back(quote_command_line_argument(argument));
    parameters.insert(parameters.end(), settings.installer_arguments.begin(), settings.installer_arguments.end());
    return {installer_path, join(parameters)};
}

}  // namespace fwh::updater
