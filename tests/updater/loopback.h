#pragma once
// A loopback HTTP or HTTPS server (loopback_server.py) in a child process,
// ended when the object goes.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fwh::updater::testing {

struct TlsFiles {
    std::filesystem::path certificate;
    std::filesystem::path key;
};

// A test CA (folder/ca.pem) and a server certificate for 127.0.0.1 only,
// made with openssl; nothing when openssl fails.
std::optional<TlsFiles> make_test_certificates(const std::filesystem::path& folder);

class LoopbackServer {
public:
    // Serves the files of root; with tls, over https.
    LoopbackServer(const std::filesystem::path& root, std::optional<TlsFiles> tls = std::nullopt);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool running() const { return port_ != 0; }
    int port() const { return port_; }
    // scheme://127.0.0.1:port followed by path.
    std::string url(const std::string& path) const;
    // The requests served so far, one JSON text per request.
    std::vector<std::string> requests() const;

private:
    std::filesystem::path root_;
    std::string scheme_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace fwh::updater::testing
