/*
 * Runs command-line tools through posix_spawn and wraps the minisign program named by FWH_MINISIGN
 * to make key pairs and signatures for the updater tests. run_tool points standard input and both
 * outputs at /dev/null and waits for the child, so a tool never blocks on a terminal or fills the
 * test output. The two minisign helpers build argument lists for run_tool, throw when it does not
 * answer 0, and turn the files minisign wrote into the base64 forms the updater reads.
 */
#include "tools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>

#include "test_support.h"

extern char** environ;

namespace fwh::updater::testing {

int run_tool(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // posix_spawn takes non-const pointers; the strings in arguments stay alive until it returns,
    // and the trailing null ends argv.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    // posix_spawn does not search PATH, so arguments[0] must be a path to the program.
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn answers an error number, not -1 with errno, so any nonzero value means no child
    // started.
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string make_minisign_key(const std::filesystem::path& folder, const std::string& name) {
    std::filesystem::path pub = folder / (name + ".pub"), key = folder / (name + ".key");
    if (run_tool({FWH_MINISIGN, "-G", "-W", "-p", pub.string(), "-s", key.string()}) != 0)
        throw std::runtime_error("minisign could not make a key pair");
    std::string setting = base64(read_text(pub));
    while (!setting.empty() && setting.back() == '=') setting.pop_back();
    return setting;
}

std::string minisign_signature(const std::filesystem::path& folder, const std::string& key_name,
                               const std::filesystem::path& file, const std::string& trusted_comment, bool legacy) {
    std::filesystem::path signature_file = file.string() + ".minisig";
    // Removing an earlier signature means the file read below is the one this call wrote.
    std::filesystem::remove(signature_file);
    std::vector<std::string> command = {FWH_MINISIGN, "-S",          "-s", (folder / (key_name + ".key")).string(),
                                        "-m",         file.string(), "-x", signature_file.string()};
    if (legacy) command.push_back("-l");
    // Without -t minisign chooses the trusted comment itself.
    if (!trusted_comment.empty()) {
        command.push_back("-t");
        command.push_back(trusted_comment);
    }
    if (run_tool(command) != 0) throw std::runtime_error("minisign could not sign " + file.string());
    return base64(read_text(signature_file));
}

}  // namespace fwh::updater::testing
