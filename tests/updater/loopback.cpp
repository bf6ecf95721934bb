#include "loopback.h"

#include "test_support.h"
#include "tools.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace fwh::updater::testing {

std::optional<TlsFiles> make_test_certificates(const std::filesystem::path& folder) {
    auto file = [&](const char* name) { return (folder / name).string(); };
    write_text(folder / "server.ext",
               "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    const std::vector<std::vector<std::string>> steps = {
        {FWH_OPENSSL, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         file("ca.key"), "-out", file("ca.pem"), "-days", "2", "-subj", "/CN=Fernwhistle Test CA"},
        {FWH_OPENSSL, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         file("server.key"), "-out", file("server.csr"), "-subj", "/CN=127.0.0.1"},
        {FWH_OPENSSL, "x509", "-req", "-in", file("server.csr"), "-CA", file("ca.pem"), "-CAkey", file("ca.key"),
         "-CAcreateserial", "-out", file("server.pem"), "-days", "2", "-extfile", file("server.ext")},
    };
    // The steps run in order and stop at the first nonzero exit, since each one needs the files
    // the previous one wrote.
    for (const auto& step : steps)
        if (run_tool(step) != 0) return std::nullopt;
    return TlsFiles{folder / "server.pem", folder / "server.key"};
}

LoopbackServer::LoopbackServer(const std::filesystem::path& root, std::optional<TlsFiles> tls)
    : root_(root), scheme_(tls ? "https" : "http") {
    std::vector<std::string> arguments = {FWH_PYTHON, FWH_LOOPBACK_SERVER, "--root", root.string()};
    if (tls) {
        arguments.insert(arguments.end(), {"--cert", tls->certificate.string(), "--key", tls->key.string()});
    }
    int pipe_ends[2];
    // If the pipe or the fork fails, port_ stays 0, so running() reports false.
    if (pipe(pipe_ends) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        // Ends with the test process, also when a test ends it early.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The child's stdout becomes the pipe's write end, which is where the server prints its
        // port.
        dup2(pipe_ends[1], 1);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails; _exit leaves without running the process's exit handlers
        // in the child.
        _exit(127);
    }
    // The parent closes its write end so that fscanf sees end of file if the child dies before
    // printing.
    close(pipe_ends[1]);
    if (pid_ < 0) {
        close(pipe_ends[0]);
        return;
    }
    // The server prints its port once it listens.
    FILE* output = fdopen(pipe_ends[0], "r");
    // Blocks until the port is printed or the pipe closes; if no number can be read, port_ is left
    // at 0.
    if (!output || std::fscanf(output, "%d", &port_) != 1) port_ = 0;
    if (output) std::fclose(output);
}

LoopbackServer::~LoopbackServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Waits for the child to end so that no zombie process is left behind.
        waitpid(pid_, nullptr, 0);
    }
}

std::string LoopbackServer::url(const std::string& path) const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackServer::requests() const {
    std::vector<std::string> lines;
    std::ifstream log(root_ / "requests.log");
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

}  // namespace fwh::updater::testing
