// The installer's command line, and starting it.
#include <cstdlib>
#include <system_error>

#include "os/os.h"
#include "updater/updater.h"

namespace fwh::updater {

namespace {

struct ModeArguments {
    std::optional<std::string> msi;
    std::optional<std::string> executable;
    bool relaunch;  // "/R" for an executable installer
};

ModeArguments mode_arguments(std::string_view install_mode) {
    if (install_mode == "basicUi") return {"/qb+", std::nullopt, false};
    if (install_mode == "quiet") return {"/quiet", "/S", true};
    return {"/passive", "/P", true};
}

// Quotes one argument so that the Windows command-line parser gives it back
// unchanged: inside quotes, backslashes are doubled before a quote and at the
// end, and a quote is escaped with a backslash.
std::string quote_argument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(argument);
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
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
                                   std::span<const std::string> start_arguments,
                                   const std::optional<std::string>& systemroot) {
    ModeArguments mode = mode_arguments(settings.install_mode);
    std::vector<std::string> parameters;
    if (kind == PackageKind::Msi) {
        std::string launch_arguments;
        for (const std::string& argument : start_arguments) {
            if (!launch_arguments.empty()) launch_arguments += ' ';
            launch_arguments += quote_argument(argument);
        }
        parameters.push_back("/i");
        parameters.push_back("\"" + installer_path + "\"");
        if (mode.msi) parameters.push_back(*mode.msi);
        parameters.push_back("/promptrestart");
        parameters.insert(parameters.end(), settings.installer_arguments.begin(), settings.installer_arguments.end());
        parameters.push_back("AUTOLAUNCHAPP=True");
        parameters.push_back("LAUNCHAPPARGS=\"" + msi_property_text(launch_arguments) + "\"");
        std::string program = systemroot ? *systemroot + "\\System32\\msiexec.exe" : "msiexec.exe";
        return {std::move(program), join(parameters)};
    }
    if (mode.executable) parameters.push_back(*mode.executable);
    parameters.push_back("/UPDATE");
    if (mode.relaunch) parameters.push_back("/R");
    parameters.push_back("/ARGS");
    for (const std::string& argument : start_arguments) parameters.push_back(quote_argument(argument));
    parameters.insert(parameters.end(), settings.installer_arguments.begin(), settings.installer_arguments.end());
    return {installer_path, join(parameters)};
}

Result<> start_installer(const AvailableUpdate& update, std::span<const std::uint8_t> package) {
    auto kind = package_kind(package);
    if (!kind) return std::unexpected(kind.error());
    auto folder = make_install_folder();
    if (!folder) return std::unexpected(folder.error());
    auto discard_folder = [&] {
        std::error_code ignored;
        std::filesystem::remove_all(*folder, ignored);
    };
    auto installer = write_installer(package, *folder);
    if (!installer) {
        discard_folder();
        return std::unexpected(installer.error());
    }

    if (update.before_exit) update.before_exit();

    std::span<const std::string> arguments(update.start_arguments);
    if (!arguments.empty()) arguments = arguments.subspan(1);  // without the program's own path
    std::optional<std::string> systemroot;
    if (const char* value = std::getenv("SYSTEMROOT")) systemroot = value;
    InstallerCommand command =
        installer_command(installer->kind, installer->path.string(), update.settings, arguments, systemroot);

    auto started = os::start_installer(command.program, command.parameters);
    if (!started) {
        discard_folder();
        return std::unexpected(started.error());
    }
    // The installer replaces the program: end at once, saving nothing.
    std::_Exit(0);
}

}  // namespace fwh::updater
