/*
 * Exercises handle_command with CommandRequest values whose responder stores the answer in a
 * shared Call, while the recording OS backend logs the open and reveal calls. Those calls arrive
 * asynchronously, so tests wait for them or sleep before checking their absence. open_download
 * acts only on paths listed among this run's finished downloads: it compares paths as paths but
 * passes the caller's text on unchanged, and it answers null whether it acts or not. Wrongly typed
 * arguments get an error that names the command and the argument. The handler claims only exact
 * command names, and it answers page_title and pending_update from shared slots.
 */
#include <gtest/gtest.h>

#include <thread>

#include "window/commands.h"
#include "unit/window/recording_os.h"
#include "window/state.h"

namespace fwh {
namespace {

using namespace std::chrono_literals;

// An empty answer means the responder has not been called yet.
struct Call {
    std::optional<Result<nlohmann::json>> answer;
};

// The responder captures the shared_ptr, so it writes into the same Call that the test reads even
// after the request is gone. handle_command returns true when it claims the command name.
std::shared_ptr<Call> open_download(nlohmann::json arguments) {
    auto call = std::make_shared<Call>();
    shell::CommandRequest request{"open_download", std::move(arguments), shell::View{"titlebar"}, shell::App{},
                                  shell::Responder([call](Result<nlohmann::json> answer) { call->answer = answer; })};
    EXPECT_TRUE(handle_command(request));
    return call;
}

class OpenDownload : public ::testing::Test {
protected:
    // Each test starts with no recorded calls and with this one path among the finished downloads.
    void SetUp() override {
        testing::clear_calls();
        lock_finished_downloads()->push_back("/home/u/Downloads/report (4).pdf");
    }
};

TEST_F(OpenDownload, OpensOrRevealsOnlyWhatFinishedInThisRun) {
    auto opened = open_download({{"path", "/home/u/Downloads/report (4).pdf"}, {"reveal", false}});
    // The null success answer is already present before the system call is observed.
    ASSERT_TRUE(opened->answer && *opened->answer);
    EXPECT_EQ(**opened->answer, nullptr);
    // The call is recorded later, so the test waits up to five seconds for it.
    ASSERT_TRUE(testing::wait_for_calls(1, 5s));

    // Written another way, it is still the same path; it reaches the system as written.
    auto revealed = open_download({{"path", "/home/u//Downloads/./report (4).pdf"}, {"reveal", true}});
    ASSERT_TRUE(testing::wait_for_calls(2, 5s));
    EXPECT_EQ(testing::recorded_calls(), (std::vector<std::string>{"open /home/u/Downloads/report (4).pdf",
                                                                   "reveal /home/u//Downloads/./report (4).pdf"}));

    // /etc/passwd is not among the finished downloads. It gets the same null answer, but after 300
    // ms still only the two earlier calls exist.
    auto other = open_download({{"path", "/etc/passwd"}, {"reveal", false}});
    ASSERT_TRUE(other->answer && *other->answer);
    EXPECT_EQ(**other->answer, nullptr);  // the same answer as a success
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(testing::recorded_calls().size(), 2u);
}

// A path stored from a u8 literal matches the same characters sent as UTF-8 bytes in the JSON, and
// the system receives the caller's text.
TEST_F(OpenDownload, AFileNamedOutsideAsciiIsFound) {
    lock_finished_downloads()->push_back(
        std::filesystem::path(u8"/home/u/T\u00e9l\u00e9chargements/r\u00e9sum\u00e9.pdf"));
    const std::string path =
        "/home/u/T\xc3\xa9l\xc3\xa9"
        "chargements/r\xc3\xa9sum\xc3\xa9.pdf";
    open_download({{"path", path}, {"reveal", false}});
    ASSERT_TRUE(testing::wait_for_calls(1, 5s));
    EXPECT_EQ(testing::recorded_calls(), (std::vector<std::string>{"open " + path}));
}

// The cases are: the string "true", the integer 1, a missing reveal, a missing path and a numeric
// path. Each must be answered with an error naming open_download and the backquoted argument, and
// none may reach the system.
TEST_F(OpenDownload, IllTypedArgumentsAreTheShellsArgumentError) {
    const nlohmann::json cases[] = {
        {{"path", "/home/u/Downloads/report (4).pdf"}, {"reveal", "true"}},
        {{"path", "/home/u/Downloads/report (4).pdf"}, {"reveal", 1}},
        {{"path", "/home/u/Downloads/report (4).pdf"}},
        {{"reveal", false}},
        {{"path", 7}, {"reveal", false}},
    };
    for (const auto& arguments : cases) {
        auto call = open_download(arguments);
        ASSERT_TRUE(call->answer) << arguments;
        ASSERT_FALSE(*call->answer) << arguments;
        const std::string& message = call->answer->error().message;
        EXPECT_NE(message.find("open_download"), std::string::npos) << message;
        EXPECT_TRUE(message.find("`path`") != std::string::npos || message.find("`reveal`") != std::string::npos)
            << message;
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(testing::recorded_calls().empty());
}

// Names that differ by case, a trailing space, a hyphen or a missing underscore, the empty name
// and an unknown name all return false.
TEST(HandleCommand, RecognisesOnlyTheSixNamesExactly) {
    for (const char* name : {"Page_title", "page_title ", "page-title", "pagetitle", "", "install_updates"}) {
        shell::CommandRequest request{name, nlohmann::json::object(), shell::View{"titlebar"}, shell::App{},
                                      shell::Responder([](Result<nlohmann::json>) {})};
        EXPECT_FALSE(handle_command(request)) << name;
    }
}

TEST(HandleCommand, PageTitleAndPendingUpdateAnswerFromTheSlots) {
    // answer lives on this stack frame, so these two commands must call the responder before
    // handle_command returns. An error answer becomes the string "error", which then fails the
    // comparison.
    auto ask = [](const char* name) {
        std::optional<Result<nlohmann::json>> answer;
        shell::CommandRequest request{name, nlohmann::json::object(), shell::View{"titlebar"}, shell::App{},
                                      shell::Responder([&answer](Result<nlohmann::json> a) { answer = a; })};
        EXPECT_TRUE(handle_command(request));
        return answer.value_or(fail("no answer")).value_or(nlohmann::json("error"));
    };
    // With nothing stored, page_title answers an empty string and pending_update answers null.
    EXPECT_EQ(ask("page_title"), "");
    EXPECT_EQ(ask("pending_update"), nullptr);
    *lock_mutex(PageTitle) = "Factures";
    // After both slots are filled, page_title returns the stored title and pending_update returns
    // only the update's version string.
    lock_pending_update()->emplace(updater::AvailableUpdate{.version = "0.5.0"});
    EXPECT_EQ(ask("page_title"), "Factures");
    EXPECT_EQ(ask("pending_update"), "0.5.0");
}

}  // namespace
}  // namespace fwh
