/*
 * Checks the helpers that build the application context on a dedicated thread. run_on_own_thread,
 * given configuration_thread_options, must run the callable on a new thread with an 8 MiB stack
 * and the name build-app-context, and hand the callable's return value back to the caller.
 * build_context_on_own_thread must give equal contexts on two separate calls.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "main/app.h"
#include "base/fatal.h"

namespace fwh {
namespace {

// What the callable observed on the thread it ran on, returned out of run_on_own_thread so the
// test thread can check it.
struct Seen {
    std::size_t stack_size = 0;
    pid_t thread = 0;
    std::string name;
};

TEST(ConfigurationThread, RunsOffTheFirstThreadWithAnEightMebibyteStack) {
    Seen seen = run_on_own_thread(configuration_thread_options(), "unable to create thread with 8MiB stack", [] {
        pthread_attr_t attributes;
        // pthread_getattr_np describes the calling thread, so the stack size read next is the one
        // the new thread actually got; the attributes it fills must be destroyed afterwards.
        pthread_getattr_np(pthread_self(), &attributes);
        Seen inside;
        pthread_attr_getstacksize(&attributes, &inside.stack_size);
        pthread_attr_destroy(&attributes);
        inside.thread = static_cast<pid_t>(syscall(SYS_gettid));
        inside.name = std::string(thread_name());
        return inside;
    });
    EXPECT_EQ(seen.stack_size, 8u * 1024 * 1024);
    // The thread id differs from the process id, so this is not the first thread, and from the
    // test thread's own id, so it is not the caller's thread either.
    EXPECT_NE(seen.thread, ::getpid());
    EXPECT_NE(seen.thread, static_cast<pid_t>(syscall(SYS_gettid)));
    EXPECT_EQ(seen.name, "build-app-context");
}

// The contexts are compared part by part: the pages through one lookup and the icon through its
// pixel bytes.
TEST(ConfigurationThread, TwoBuildsOfTheContextAreEqual) {
    shell::AppContext first = build_context_on_own_thread();
    shell::AppContext second = build_context_on_own_thread();
    EXPECT_EQ(first.configuration.plugins, second.configuration.plugins);
    EXPECT_EQ(first.configuration.identifier, second.configuration.identifier);
    EXPECT_EQ(first.package_info.version, second.package_info.version);
    EXPECT_EQ(first.permissions.allowed.size(), second.permissions.allowed.size());
    EXPECT_EQ(first.global_api_scripts, second.global_api_scripts);
    ASSERT_TRUE(first.pages && second.pages);
    EXPECT_EQ(first.pages->find_page("/index.html"), second.pages->find_page("/index.html"));
    ASSERT_TRUE(first.default_window_icon);
    EXPECT_EQ(first.default_window_icon->rgba, second.default_window_icon->rgba);
}

}  // namespace
}  // namespace fwh
