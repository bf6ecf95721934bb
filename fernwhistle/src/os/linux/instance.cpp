// One running instance per identifier and user log-on: an abstract Unix
// socket whose name carries the identifier, the user id and the log-on's
// runtime folder. The kernel frees an abstract
// name when its owner dies, so a crashed instance leaves nothing stale, and
// bind() lets exactly one of two simultaneous launches own it.
#include "os/linux/instance_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/thread.h"

namespace fwh::instance {

namespace {

// A launch message is small; anything larger is not one of ours.
constexpr std::size_t MAX_MESSAGE = 64 * 1024;

// FNV-1a, to keep a long folder path out of the 107 bytes of a socket name.
std::string short_hash(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

socklen_t make_address(const std::string& identifier, sockaddr_un& address) {
    std::string name = socket_name(identifier, getuid());
    address = {};
    address.sun_family = AF_UNIX;
    // Abstract namespace: the name starts with a NUL byte.
    std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

std::optional<uid_t> peer_uid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
    return credentials.uid;
}

// Working directory, then the arguments, each ended by a NUL byte.
std::string encode(const Launch& launch) {
    std::string message = launch.working_directory;
    message.push_back('\0');
    for (const auto& argument : launch.arguments) {
        message += argument;
        message.push_back('\0');
    }
    return message;
}

std::optional<Launch> decode(const std::string& message) {
    if (message.empty() || message.back() != '\0') return std::nullopt;
    Launch launch;
    std::size_t start = 0;
    bool first = true;
    while (start < message.size()) {
        std::size_t end = message.find('\0', start);
        std::string part = message.substr(start, end - start);
        if (first)
            launch.working_directory = std::move(part);
        else
            launch.arguments.push_back(std::move(part));
        first = false;
        start = end + 1;
    }
    return launch;
}

bool write_all(int fd, const std::string& data) {
    for (std::size_t sent = 0; sent < data.size();) {
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads one launch from a connection of a later launch of this user.
std::optional<Launch> receive(int fd) {
    auto uid = peer_uid(fd);
    if (!uid || *uid != getuid()) return std::nullopt;  // another user's process
    timeval timeout{2, 0};                              // a silent peer cannot hold the listener
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string message;
    char chunk[4096];
    for (;;) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        message.append(chunk, static_cast<std::size_t>(n));
        if (message.size() > MAX_MESSAGE) return std::nullopt;
    }
    return decode(message);
}

void listen_for_launches(int listener, PostToLoop post, std::function<void(Launch)> on_launch) {
    spawn_detached([listener, post = std::move(post), on_launch = std::move(on_launch)] {
        for (;;) {
            int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));  // fd exhaustion: back off
                continue;
            }
            auto launch = receive(client);
            ::close(client);
            if (launch) post([on_launch, launch = std::move(*launch)] { on_launch(launch); });
        }
    });
}

enum class Signal { Sent, Unreachable, SquattedByOtherUser };

// Hands this launch to the running instance. The owner may have bound its
// name but not be listening yet; it is given a moment.
Signal signal_running(const sockaddr_un& address, socklen_t length, const Launch& launch) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return Signal::Unreachable;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
            auto uid = peer_uid(fd);
            if (!uid || *uid != getuid()) {
                ::close(fd);
                return Signal::SquattedByOtherUser;
            }
            bool sent = write_all(fd, encode(launch));
            ::close(fd);
            return sent ? Signal::Sent : Signal::Unreachable;
        }
        int error = errno;
        ::close(fd);
        if (error != ECONNREFUSED && error != EAGAIN) return Signal::Unreachable;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Signal::Unreachable;
}

}  // namespace

std::string socket_name(const std::string& identifier, unsigned uid) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return "fernwhistle-instance/" + identifier + "/" + std::to_string(uid) + "/" + short_hash(runtime ? runtime : "");
}

Result<Role> acquire(const std::string& identifier, const Launch& this_launch, PostToLoop post,
                     std::function<void(Launch)> on_launch) {
    sockaddr_un address;
    socklen_t length = make_address(identifier, address);
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return fail(std::string("cannot create the instance socket: ") + std::strerror(errno));
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0) {
        if (::listen(listener, 16) != 0) {
            int error = errno;
            ::close(listener);
            return fail(std::string("cannot listen on the instance socket: ") + std::strerror(error));
        }
        listen_for_launches(listener, std::move(post), std::move(on_launch));
        return Role::Running;
    }
    int error = errno;
    ::close(listener);
    if (error != EADDRINUSE) return fail(std::string("cannot bind the instance socket: ") + std::strerror(error));
    // Another launch owns the name: hand it this launch, whether or not that
    // works. A name held by another user's process is no instance of ours:
    // run, without the guard, rather than let it keep the program from starting.
    if (signal_running(address, length, this_launch) == Signal::SquattedByOtherUser) return Role::Running;
    return Role::Later;
}

}  // namespace fwh::instance
