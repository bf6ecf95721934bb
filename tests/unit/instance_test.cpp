/*
 * Exercises the single-instance guard, which listens on an abstract-namespace Unix socket. acquire
 * gives Role::Running to the first caller for an identifier and Role::Later to later ones, and a
 * later launch's arguments and working directory reach the running instance's callback through the
 * posting function. Separate processes come from fork. Each child reports its role through its
 * exit status and ends with _exit, so its copy of the test runner is never torn down twice.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <thread>

#include "os/linux/instance_socket.h"

namespace fwh::instance {
namespace {

// Unique per process and per test, so a socket left by another test or another run cannot answer
// for this one.
std::string unique_identifier() {
    return "test.fernwhistle." + std::to_string(::getpid()) + "." +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Runs posted work at once: the guard's own thread stands in for the loop.
void run_now(std::function<void()> fn) { fn(); }

TEST(Instance, ALaterLaunchHandsItsArgumentsToTheRunningOne) {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<Launch> launches;
    std::string identifier = unique_identifier();
    // Because run_now runs the callback at once on the guard's thread, the callback takes the lock
    // and signals the condition variable the test thread waits on.
    auto role = acquire(identifier, {}, run_now, [&](Launch launch) {
        std::lock_guard guard(lock);
        launches.push_back(std::move(launch));
        arrived.notify_all();
    });
    ASSERT_TRUE(role);
    EXPECT_EQ(*role, Role::Running);

    pid_t child = ::fork();
    if (child == 0) {
        // The child sends an argument with a space, an empty argument and a working directory; it
        // exits 0 only if it was told it is the later launch.
        auto later = acquire(identifier, Launch{{"--flag", "a file.txt", ""}, "/some/where"}, run_now, [](Launch) {});
        ::_exit(later && *later == Role::Later ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::unique_lock guard(lock);
    // The launch arrives on another thread, so the test waits up to 5 seconds for the callback
    // instead of checking at once.
    ASSERT_TRUE(arrived.wait_for(guard, std::chrono::seconds(5), [&] { return !launches.empty(); }));
    EXPECT_EQ(launches[0].working_directory, "/some/where");
    EXPECT_EQ(launches[0].arguments, (std::vector<std::string>{"--flag", "a file.txt", ""}));
}

TEST(Instance, TheNameIsFreeAgainWhenItsOwnerDies) {
    std::string identifier = unique_identifier();
    pid_t owner = ::fork();
    if (owner == 0) {
        auto role = acquire(identifier, {}, run_now, [](Launch) {});
        ::_exit(role && *role == Role::Running ? 0 : 1);  // dies holding the name, unclean
    }
    int status = 0;
    ::waitpid(owner, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The kernel closed the dead owner's socket, so this acquire gets Running rather than finding
    // the name still held.
    auto role = acquire(identifier, {}, run_now, [](Launch) {});
    ASSERT_TRUE(role);
    EXPECT_EQ(*role, Role::Running);
}

TEST(Instance, OfManySimultaneousLaunchesExactlyOneRuns) {
    std::string identifier = unique_identifier();
    // A pipe used as a starting gate: every child blocks in read until the parent closes the write
    // end, and then read returns 0 in all of them together.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i) {
        pid_t child = ::fork();
        if (child == 0) {
            char go;
            ::close(ready[1]);
            if (::read(ready[0], &go, 1) < 0) ::_exit(9);  // all start together
            auto role = acquire(identifier, {}, run_now, [](Launch) {});
            if (!role) ::_exit(2);
            // The winner sleeps 2 seconds so it still holds the name while the other seven try and
            // must see Later; exit 2 means acquire failed outright.
            if (*role == Role::Running) {
                ::sleep(2);  // stay the running instance while the others try
                ::_exit(0);
            }
            ::_exit(1);
        }
        children.push_back(child);
    }
    ::close(ready[0]);
    ::close(ready[1]);  // releases every child at once
    int running = 0, later = 0;
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 0)
            ++running;
        else if (WEXITSTATUS(status) == 1)
            ++later;
    }
    // Exactly one of the 8 children may run. An exit code other than 0 or 1, such as a gate or
    // acquire failure, counts toward neither total, so one of these checks fails.
    EXPECT_EQ(running, 1);
    EXPECT_EQ(later, 7);
}

TEST(Instance, ALaunchMessageFromAnotherUserIsRefused) {
    // Switching to another user id needs root, so without it the test is skipped.
    if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    std::mutex lock;
    std::vector<Launch> launches;
    std::string identifier = unique_identifier();
    auto role = acquire(identifier, {}, run_now, [&](Launch launch) {
        std::lock_guard guard(lock);
        launches.push_back(std::move(launch));
    });
    ASSERT_EQ(role.value_or(Role::Later), Role::Running);

    // Rebuilds the socket name the guard listens on, so the child can connect directly without
    // going through acquire.
    std::string name = socket_name(identifier, ::getuid());
    pid_t child = ::fork();
    if (child == 0) {
        // The group id is dropped before the user id, because after setuid the process would no
        // longer be allowed to change its group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path's first byte stays zero from value-initialisation, which selects the abstract
        // namespace. The address length counts that byte plus the name, with no terminator.
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) ::_exit(4);
        // The guard may hang up before the message is written: that is the refusal.
        const char message[] = "/tmp\0--evil\0";
        (void)::send(fd, message, sizeof message - 1, MSG_NOSIGNAL);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user's process reached the socket";
    // Gives the guard half a second to handle or refuse the connection before checking that no
    // launch was delivered.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::lock_guard guard(lock);
    EXPECT_TRUE(launches.empty());
}

}  // namespace
}  // namespace fwh::instance
