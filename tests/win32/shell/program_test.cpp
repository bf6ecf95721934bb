// The program's own window logic on the Win32 window shell, with the real
// configuration and local pages and the recording stand-in engine in place of
// WebView2: what the engine reports reaches the program, and what the program
// does reaches the windows, the views and the title bar.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "base/win32/wide_text.h"
#include "config/app_context.h"
#include "config/build_config.h"
#include "config/local_page_table.h"
#include "recording_engine.h"
#include "shell_support.h"
#include "support.h"
#include "window/commands.h"
#include "window/navigation.h"
#include "window/setup.h"
#include "window_shell/win32/backend.h"

namespace {

using namespace fwh;
using fwh::test::pump_until;
using fwh::test::RecordedView;
using json = nlohmann::json;

// The service origin compiled into the program, used to build addresses the program treats as its
// own.
const std::string SERVICE(build::SERVICE_ORIGIN);
const std::string TITLEBAR_PAGE = "https://app.localhost/titlebar.html";

// Builds the message the program posts to a view; posted compares its dumped text, so names and
// payload must match exactly.
json event(const std::string& name, const json& payload) {
    return {{"kind", "event"}, {"name", name}, {"payload", payload}};
}

bool posted(const std::shared_ptr<RecordedView>& view, const json& message) {
    return std::find(view->posted.begin(), view->posted.end(), message.dump()) != view->posted.end();
}

// Gives an empty path when the folder cannot be looked up.
std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    SHGetKnownFolderPath(id, 0, nullptr, &path);
    std::filesystem::path folder = path ? path : L"";
    CoTaskMemFree(path);
    return folder;
}

// The program's setup step has made the main window and the engine has
// loaded both views' first pages.
class Program : public ::testing::Test {
protected:
    void SetUp() override {
        // The setup step turns start at log-on on (the machine-wide Run key).
        FWH_ONLY_IN_SCRATCH_WINE_PREFIX();
        ASSERT_TRUE(setup_shell(shell::App{}));
        ASSERT_TRUE(pump_until([this] {
            titlebar = test::view_loading("/titlebar.html");
            content = test::view_loading("/index.html");
            return titlebar && content && !titlebar->address.empty() && !content->address.empty();
        }));
        // The main window's handle, for the Win32 checks in the tests.
        main = shell::win32::find_window_record("main")->hwnd;
    }

    std::shared_ptr<RecordedView> titlebar, content;
    HWND main = nullptr;
};

TEST_F(Program, TheMainWindowIsFramelessAndHiddenWithTheTitleBarAboveTheContent) {
    EXPECT_FALSE(IsWindowVisible(main));
    RECT client;
    GetClientRect(main, &client);
    // The title bar takes the top 36 pixels and the content the rest: for a client height h the
    // content is 36 to h - 36 tall.
    EXPECT_EQ(titlebar->bounds, (shell::win32::PixelRect{0, 0, client.right, 36}));
    EXPECT_EQ(content->bounds, (shell::win32::PixelRect{0, 36, client.right, client.bottom - 36}));
    // The desktop flag is set only in the top frame, and the title bar gets a single script.
    EXPECT_EQ(content->setup.document_scripts.back(),
              "if (window === window.top) {\nwindow.__FWH_DESKTOP__ = true;\n}");
    EXPECT_EQ(titlebar->setup.document_scripts.size(), 1u);

    // The real local pages, from the program's table.
    auto page = content->setup.events.local_request("https://app.localhost/index.html");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.content_type, "text/html");
    EXPECT_NE(std::string(page.body.begin(), page.body.end()).find("<html"), std::string::npos);

    // The program lays the views out again when the window changes size
    // (Wine's screen is 1024 pixels wide, the window's minimum width).
    SetWindowPos(main, nullptr, 0, 0, 1024, 710, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    ASSERT_NE(client.bottom, 710);
    EXPECT_EQ(titlebar->bounds, (shell::win32::PixelRect{0, 0, 1024, 36}));
    EXPECT_EQ(content->bounds, (shell::win32::PixelRect{0, 36, 1024, 674}));
}

TEST_F(Program, NavigationStaysWithTheServiceAndOtherSchemesAreDropped) {
    auto& events = content->setup.events;
    // True lets the navigation and its document request go on inside the view.
    EXPECT_TRUE(events.navigation_starting(SERVICE + "/dashboard"));
    EXPECT_TRUE(events.document_request(SERVICE + "/dashboard"));
    // Neither inside nor handed to the system: stopped, and its document
    // request is answered here.
    EXPECT_FALSE(events.navigation_starting("ftp://files.example/report.pdf"));
    EXPECT_FALSE(events.document_request("ftp://files.example/report.pdf"));
}

TEST_F(Program, ALinkForANewWindowIntoTheServiceOpensAPageWindow) {
    // The first page window takes the label "page-0"; both the window record and the view's load
    // come later on the loop.
    content->setup.events.new_window_requested(SERVICE + "/invoices/12");
    ASSERT_TRUE(
        pump_until([] { return test::view_loading("/invoices/12") && shell::win32::find_window_record("page-0"); }));
    auto page = test::view_loading("/invoices/12");
    HWND window = shell::win32::find_window_record("page-0")->hwnd;
    EXPECT_TRUE(IsWindowVisible(window));
    // Unlike the frameless main window.
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION);  // a framed window
    wchar_t title[64];
    GetWindowTextW(window, title, 64);
    // The page window's title is the product name until its page reports one, then the page title
    // is used as given.
    EXPECT_STREQ(title, L"Fernwhistle");
    EXPECT_EQ(page->navigations.front(), SERVICE + "/invoices/12");
    // Its own pages' titles name it.
    page->setup.events.title_changed("Facture 12");
    GetWindowTextW(window, title, 64);
    EXPECT_STREQ(title, L"Facture 12");
}

TEST_F(Program, ABackupGoesToItsFolderAndTheTitleBarFollowsTheDownload) {
    const auto documents = known_folder(FOLDERID_Documents), downloads = known_folder(FOLDERID_Downloads);
    shell::win32::DownloadStart start{SERVICE + "/api/backups/2024/sauvegarde-\xc3\xa9t\xc3\xa9.zip",
                                      downloads / L"sauvegarde-\u00e9t\u00e9.zip"};
    content->setup.events.download_starting(start);
    EXPECT_FALSE(start.cancel);
    // The destination keeps the file name but moves into Documents\Fernwhistle\Sauvegardes, which
    // the program also creates.
    EXPECT_EQ(start.destination, documents / L"Fernwhistle" / L"Sauvegardes" / L"sauvegarde-\u00e9t\u00e9.zip");
    EXPECT_TRUE(std::filesystem::is_directory(documents / L"Fernwhistle" / L"Sauvegardes"));
    // The start event has a null path; the done event below carries the destination as UTF-8 text.
    ASSERT_TRUE(pump_until([&] {
        return posted(
            titlebar,
            event("download", {{"state", "started"}, {"name", "sauvegarde-\xc3\xa9t\xc3\xa9.zip"}, {"path", nullptr}}));
    }));

    // The finished report with success set, for the same address and destination.
    content->setup.events.download_finished({start.address, start.destination, true});
    const std::string path = fwh::win32::to_utf8(start.destination.wstring());
    EXPECT_TRUE(pump_until([&] {
        return posted(
            titlebar,
            event("download", {{"state", "done"}, {"name", "sauvegarde-\xc3\xa9t\xc3\xa9.zip"}, {"path", path}}));
    }));
}

TEST_F(Program, TheContentsTitleReachesTheWindowAndTheTitleBar) {
    // The window takes the full title, while the title bar is sent only the part before " |
    // Fernwhistle".
    content->setup.events.title_changed("Factures | Fernwhistle");
    wchar_t title[64];
    GetWindowTextW(main, title, 64);
    EXPECT_STREQ(title, L"Factures | Fernwhistle");
    EXPECT_TRUE(pump_until([&] { return posted(titlebar, event("title", "Factures")); }));
}

TEST_F(Program, TheThemeSavedOnTheServiceReachesEveryWindowAndView) {
    // Cookies are answered for any address starting with the service origin.
    test::recording_engine().cookies[SERVICE] = {{"theme", "dark"}};
    const std::string key = shell::win32::state().invoke_key;
    // A command from the title bar page carrying the program's invoke key.
    titlebar->setup.events.message_received(json{{"id", 41}, {"key", key}, {"cmd", "saved_theme"}}.dump(),
                                            TITLEBAR_PAGE);
    // Answered from a worker of the run time, which waits on the loop for the cookies.
    ASSERT_TRUE(pump_until([&] {
        // The reply carries the request's id 41 and the theme cookie's value.
        return posted(titlebar, {{"kind", "reply"}, {"id", 41}, {"ok", true}, {"value", "dark"}});
    }));
    // The dark theme sets the background 9, 9, 11 and the dark colour scheme on the main window
    // and both views.
    ASSERT_TRUE(pump_until([&] { return content->background == shell::Rgba{9, 9, 11, 255}; }));
    EXPECT_EQ(shell::win32::find_window_record("main")->background, (shell::Rgba{9, 9, 11, 255}));
    EXPECT_EQ(shell::win32::find_window_record("main")->theme, shell::WindowTheme::Dark);
    EXPECT_EQ(content->colour_scheme, shell::WindowTheme::Dark);
    EXPECT_EQ(titlebar->colour_scheme, shell::WindowTheme::Dark);
    EXPECT_FALSE(test::recording_engine().cookie_requests.empty());
}

TEST_F(Program, AServicePageCannotCallTheProgramsCommands) {
    const std::string key = shell::win32::state().invoke_key;
    // Cleared so that any reply would show in posted.
    content->posted.clear();
    // The same key and command, sent from a service page instead of a local one.
    content->setup.events.message_received(json{{"id", 1}, {"key", key}, {"cmd", "page_title"}}.dump(),
                                           SERVICE + "/dashboard");
    // Nothing was posted back to the service page.
    EXPECT_TRUE(content->posted.empty());
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    fwh::test::install_recording_engine();
    auto builder = fwh::shell::new_shell_builder();
    fwh::shell::set_command_handler(builder, fwh::handle_command);
    fwh::shell::set_internal_web_hosts(builder, fwh::internal_web_hosts());
    auto pages = std::make_unique<fwh::config::LocalPageTable>(fwh::config::make_local_page_table());
    auto built = fwh::shell::build_shell(std::move(builder), fwh::config::build_app_context(std::move(pages)));
    if (!built) {
        std::fprintf(stderr, "the shell could not be built: %s\n", built.error().message.c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
