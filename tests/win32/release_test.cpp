// The update check and the package download over loopback HTTP, through the
// curl built for Windows and the system's sockets.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "updater/updater.h"

namespace {

// Answers each connection with the body of the path it asks for, then closes
// it; records the requests' heads.
class LoopbackServer {
public:
    explicit LoopbackServer(std::vector<std::pair<std::string, std::string>> bodies) : bodies_(std::move(bodies)) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 4);
        int length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        // Closing the listener makes the blocked accept return INVALID_SOCKET, so serve returns
        // and the join below can finish; joining first would wait forever.
        closesocket(listener_);  // ends the accept
        thread_.join();
        WSACleanup();
    }

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Returns a copy under the lock, because the serve thread appends to requests_ while a test
    // reads.
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    // Handles one connection at a time until accept fails: it reads the request head, records it,
    // answers, and closes.
    void serve() {
        for (;;) {
            SOCKET client = accept(listener_, nullptr, nullptr);
            if (client == INVALID_SOCKET) return;
            std::string head;
            char buffer[4096];
            // Reads until the blank line that ends the head; a request body is never read, and a
            // closed or failed connection leaves a partial head.
            while (head.find("\r\n\r\n") == std::string::npos) {
                int read = recv(client, buffer, sizeof buffer, 0);
                if (read <= 0) break;
                head.append(buffer, static_cast<std::size_t>(read));
            }
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(head);
            }
            // The path is the text after the four characters of "GET " up to the next space, e.g.
            // "GET /download/setup.exe HTTP/1.1" gives "/download/setup.exe".
            std::string path = head.substr(4, head.find(' ', 4) - 4);
            // The answer is 404 unless a path matches; the loop does not stop at a match, so the
            // last pair with that path wins.
            std::string response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            for (const auto& [served, body] : bodies_)
                if (served == path)
                    response = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\nConnection: close\r\n\r\n" + body;
            // One send, then shutting the sending side marks the end of the response;
            // Content-Length and Connection: close tell the client the same.
            send(client, response.data(), static_cast<int>(response.size()), 0);
            shutdown(client, SD_SEND);
            closesocket(client);
        }
    }

    // Path and body pairs, fixed at construction and read only by the serve thread.
    std::vector<std::pair<std::string, std::string>> bodies_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    // Each request head in arrival order, guarded by mutex_.
    std::vector<std::string> requests_;
};

TEST(Releases, ANewerReleaseIsFoundAndItsPackageDownloaded) {
    // Bytes above 0x7F make any text conversion on the download path show up in the byte-for-byte
    // comparison below.
    const std::string package = "MZ\x90 the installer \xc3\xa9t\xc3\xa9";
    // The package server starts first because the manifest below must carry its origin.
    LoopbackServer server({{"/download/setup.exe", package}});
    // The manifest names the server's own address, which is known only now.
    LoopbackServer service(
        {{"/desktop/latest.json", R"({"version":"0.5.0","platforms":{"windows-x86_64-nsis":{"url":")" +
                                      server.origin() + R"(/download/setup.exe","signature":"S"}}})"}});

    fwh::updater::Updater updater;
    updater.settings.endpoints = {service.origin() + "/desktop/latest.json"};
    // Both servers speak plain http.
    updater.settings.dangerous_insecure_transport = true;
    // 0.4.0 is older than the manifest's 0.5.0, so a release is expected.
    updater.current = *fwh::parse_version("0.4.0");
    updater.platform_keys = fwh::updater::platform_keys();
    auto found = fwh::updater::find_release(updater);
    // The outer check is that the lookup succeeded; the inner one is that a newer release was
    // found.
    ASSERT_TRUE(found) << found.error().message;
    ASSERT_TRUE(*found);
    EXPECT_EQ((*found)->version, "0.5.0");
    EXPECT_EQ((*found)->download_url, server.origin() + "/download/setup.exe");

    auto downloaded = fwh::updater::download_package(**found);
    ASSERT_TRUE(downloaded) << downloaded.error().message;
    EXPECT_EQ(std::string(downloaded->begin(), downloaded->end()), package);

    // Exactly one request to each server: one endpoint, fetched once, and one download.
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_TRUE(service.requests()[0].starts_with("GET /desktop/latest.json HTTP/1.1\r\n"));
    EXPECT_NE(service.requests()[0].find("\r\nAccept: application/json\r\n"), std::string::npos);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_NE(server.requests()[0].find("\r\nAccept: application/octet-stream\r\n"), std::string::npos);
    EXPECT_NE(server.requests()[0].find("\r\nUser-Agent: fernwhistle-updater/1.0\r\n"), std::string::npos);
}

}  // namespace
