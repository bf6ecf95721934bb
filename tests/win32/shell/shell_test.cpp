// The Windows window shell in this process, with the recording stand-in
// engine: windows, the frameless frame, views, the loop, the page bridge and
// what each view's engine reports.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "window_shell/win32/backend.h"
#include "recording_engine.h"
#include "shell_support.h"

namespace {

using namespace fwh;
using fwh::test::pump_until;
using fwh::test::RecordedView;
using fwh::test::recording_engine;
using json = nlohmann::json;

// Opaque near-black colour, compared by value against what the window record and the views store.
constexpr shell::Rgba DARK{9, 9, 11, 255};

// Wine's display without a screen is 1024 x 768, and a window never grows
// past the screen: the sizes here fit in it.
constexpr int WIDTH = 900, HEIGHT = 640;

// Hidden, frameless and centred with an 800 by 560 minimum; the minimum-size test depends on those
// numbers.
shell::WindowDescription main_description() {
    return shell::WindowDescription{
        .label = "main",
        .title = "Fernwhistle",
        .inner_size = {WIDTH, HEIGHT},
        .min_inner_size = shell::LogicalSize{800, 560},
        .visible = false,
        .decorations = false,
        .centred = true,
    };
}

// Dereferences the record unchecked, so the label's window must still exist.
HWND hwnd_of(std::string_view label) { return shell::win32::find_window_record(label)->hwnd; }

// The client rectangle starts at 0, 0, so right and bottom are its width and height.
RECT client_of(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    return client;
}

// The main window as the program makes it: hidden, frameless, the title bar
// above the content view; the engine has made both views and loaded their
// first pages.
struct MainWindow {
    shell::Window window;
    std::shared_ptr<RecordedView> titlebar, content;
    std::vector<std::string> titles;
    // Every address handed to the content view's navigation handler, in the order asked.
    std::vector<std::string> asked;  // of the navigation handler

    MainWindow() {
        window = *shell::build_window(shell::App{}, main_description());
        shell::ViewDescription content_view{
            .label = "content",
            .page = shell::LocalPage{"index.html"},
            .startup_script = "window.__FWH_DESKTOP__ = true;",
            .on_navigation =
                [this](const url::Url& address) {
                    // Recorded before deciding, so the engine tests can check which addresses
                    // reached the handler.
                    asked.push_back(address.text());
                    // Only about: addresses pass; about:blank is allowed and ftp refused.
                    return address.scheme() == "about";
                },
            .on_document_title = [this](const shell::View&, std::string title) { titles.push_back(title); },
        };
        // The content sits under a 36-pixel title bar strip: origin 0, 36 and height 640 - 36 =
        // 604.
        auto added_content = shell::add_child_view(window, std::move(content_view), {0, 36}, {WIDTH, HEIGHT - 36});
        // EXPECT rather than ASSERT because fatal assertions cannot be used in a constructor; the
        // error text is streamed only when adding failed.
        EXPECT_TRUE(added_content) << (added_content ? "" : added_content.error().message);
        EXPECT_TRUE(shell::add_child_view(window, {.label = "titlebar", .page = shell::LocalPage{"titlebar.html"}},
                                          {0, 0}, {WIDTH, 36}));
        // The views are looked up again on every pass because the engine may make them later; done
        // only once both have an address and both records say the first page loaded.
        EXPECT_TRUE(pump_until([this] {
            titlebar = test::view_loading("/titlebar.html");
            content = test::view_loading("/index.html");
            return titlebar && content && !titlebar->address.empty() && !content->address.empty() &&
                   shell::win32::find_view_record("titlebar")->first_page_loaded &&
                   shell::win32::find_view_record("content")->first_page_loaded;
        }));
    }
    HWND hwnd() const { return hwnd_of("main"); }
};

// A message as the bridge script sends it from a view's page.
void send(const std::shared_ptr<RecordedView>& view, const json& message, const std::string& source) {
    // Calls the view's message callback directly with the JSON text and the page's source address,
    // as the engine would.
    view->setup.events.message_received(message.dump(), source);
}

json last_posted(const std::shared_ptr<RecordedView>& view) {
    // Null JSON when nothing was posted, so comparisons fail instead of reading past an empty
    // vector.
    return view->posted.empty() ? json() : json::parse(view->posted.back());
}

// The per-run key that the bridge script embeds and messages must carry.
std::string invoke_key() { return shell::win32::state().invoke_key; }

// ---- windows ---------------------------------------------------------------------------

TEST(Win32Window, TheMainWindowIsCreatedHiddenFramelessAndCentredThenShown) {
    MainWindow main;
    EXPECT_FALSE(IsWindowVisible(main.hwnd()));
    RECT client = client_of(main.hwnd()), frame;
    GetWindowRect(main.hwnd(), &frame);
    EXPECT_EQ(client.right, WIDTH);
    EXPECT_EQ(client.bottom, HEIGHT);
    // No system frame: the window is its client area.
    EXPECT_EQ(frame.right - frame.left, WIDTH);
    EXPECT_EQ(frame.bottom - frame.top, HEIGHT);
    MONITORINFO monitor{.cbSize = sizeof(MONITORINFO)};
    GetMonitorInfoW(MonitorFromWindow(main.hwnd(), MONITOR_DEFAULTTOPRIMARY), &monitor);
    // Centred on the primary monitor's work area, allowing one pixel for the integer halving.
    EXPECT_NEAR((frame.left + frame.right) / 2, (monitor.rcWork.left + monitor.rcWork.right) / 2, 1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, (monitor.rcWork.top + monitor.rcWork.bottom) / 2, 1);

    // The icon group of the executable's resources.
    EXPECT_NE(GetClassLongPtrW(main.hwnd(), GCLP_HICON), 0);
    EXPECT_NE(GetClassLongPtrW(main.hwnd(), GCLP_HICONSM), 0);

    // Shown from another thread, as the delayed show does.
    std::thread([window = main.window] { (void)shell::window_show(window); }).join();
    // The show is handed to the loop, so the window becomes visible only once messages are pumped.
    EXPECT_TRUE(pump_until([&] { return IsWindowVisible(main.hwnd()) != FALSE; }));
}

TEST(Win32Window, TheViewsLieAtTheirPlacesAndFollowTheWindow) {
    MainWindow main;
    EXPECT_EQ(main.titlebar->bounds, (shell::win32::PixelRect{0, 0, WIDTH, 36}));
    EXPECT_EQ(main.content->bounds, (shell::win32::PixelRect{0, 36, WIDTH, HEIGHT - 36}));
    EXPECT_EQ(main.titlebar->setup.parent, main.hwnd());

    // Size and position are set separately; the rectangle checked after both holds the new origin
    // 0, 40 and the new size 700 by 500.
    ASSERT_TRUE(shell::view_set_size(*shell::find_view(shell::App{}, "content"), {700, 500}));
    ASSERT_TRUE(shell::view_set_position(*shell::find_view(shell::App{}, "content"), {0, 40}));
    EXPECT_EQ(main.content->bounds, (shell::win32::PixelRect{0, 40, 700, 500}));
}

TEST(Win32Window, EdgesOfAFramelessWindowResizeItAndTheRestIsItsOwn) {
    MainWindow main;
    // At 100, 100 and 800 by 600 the window's screen edges run from x 100 to 899 and from y 100 to
    // 699.
    SetWindowPos(main.hwnd(), nullptr, 100, 100, 800, 600, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(pump_until([&] { return client_of(main.hwnd()).right == 800; }));
    struct Case {
        int x, y;
        LRESULT code;
    };
    // Hit points are screen coordinates. The side bands end within a few pixels of the border: 102
    // on the left is an edge but 106 is client, and 105 below the top is client. The corners reach
    // further, so 108 below the top at the left edge is still top-left.
    const Case cases[] = {
        {100, 100, HTTOPLEFT},    {102, 400, HTLEFT},   {100, 108, HTTOPLEFT},     {500, 100, HTTOP},
        {899, 100, HTTOPRIGHT},   {899, 400, HTRIGHT},  {896, 695, HTBOTTOMRIGHT}, {500, 699, HTBOTTOM},
        {101, 699, HTBOTTOMLEFT}, {500, 105, HTCLIENT}, {500, 120, HTCLIENT},      {106, 400, HTCLIENT},
    };
    // The coordinates are streamed so a failure names its case.
    for (const auto& c : cases)
        EXPECT_EQ(SendMessageW(main.hwnd(), WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), c.code) << c.x << "," << c.y;

    // The engine's windows cover the client area; the strips along the
    // border lie above them and take the presses there.
    HWND at_edge = ChildWindowFromPointEx(main.hwnd(), POINT{2, 400}, CWP_SKIPINVISIBLE);
    HWND inside = ChildWindowFromPointEx(main.hwnd(), POINT{600, 400}, CWP_SKIPINVISIBLE);
    EXPECT_EQ(inside, main.content->stand_in);
    EXPECT_NE(at_edge, main.content->stand_in);
    // The strip is a child window of its own, neither the content view nor the frame window.
    EXPECT_NE(at_edge, main.hwnd());

    // A maximised window has no edges.
    ShowWindow(main.hwnd(), SW_MAXIMIZE);
    ASSERT_TRUE(pump_until([&] { return IsZoomed(main.hwnd()) != FALSE; }));
    // For a normal window, 0, 0 could only be a corner; maximised, it reports client.
    EXPECT_EQ(SendMessageW(main.hwnd(), WM_NCHITTEST, 0, MAKELPARAM(0, 0)), HTCLIENT);
}

TEST(Win32Window, AWindowKeepsItsMinimumSize) {
    MainWindow main;
    // 500 by 300 is raised to the 800 by 560 minimum, and without a frame the client is the whole
    // window.
    SetWindowPos(main.hwnd(), nullptr, 0, 0, 500, 300, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    RECT client = client_of(main.hwnd());
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 560);

    // A framed page window keeps its minimum inner size, frame added.
    auto page = shell::build_window(shell::App{}, {.label = "page-0",
                                                   .title = "Fernwhistle",
                                                   .inner_size = {1000, 800},
                                                   .min_inner_size = shell::LogicalSize{480, 400}});
    ASSERT_TRUE(page);
    // Asked for 100 by 100 outer, the client still measures 480 by 400, so the frame is added on
    // top of the inner minimum.
    SetWindowPos(hwnd_of("page-0"), nullptr, 0, 0, 100, 100, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    client = client_of(hwnd_of("page-0"));
    EXPECT_EQ(client.right, 480);
    EXPECT_EQ(client.bottom, 400);
}

TEST(Win32Window, ResizingTellsTheHandlersAndThePagesAndMinimisingSaysZero) {
    MainWindow main;
    std::vector<shell::PhysicalSize> sizes;
    // Keeps every Resized size, in order, so the last one is the most recent.
    ASSERT_TRUE(shell::add_window_event_handler(main.window, [&](const shell::WindowEvent& event) {
        if (auto* resized = std::get_if<shell::Resized>(&event)) sizes.push_back(resized->size);
    }));
    ShowWindow(main.hwnd(), SW_SHOW);
    // SetWindowPos sends the size messages synchronously on this thread, so the handler has
    // already run without pumping.
    SetWindowPos(main.hwnd(), nullptr, 0, 0, 850, 620, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().width, 850u);
    EXPECT_EQ(sizes.back().height, 620u);
    // The title bar's last post is the shell:resized event with a null payload.
    EXPECT_EQ(last_posted(main.titlebar), (json{{"kind", "event"}, {"name", "shell:resized"}, {"payload", nullptr}}));

    ShowWindow(main.hwnd(), SW_MINIMIZE);
    // Minimising reports a size of 0 by 0; the restore through the shell reports the 850 width
    // again.
    ASSERT_TRUE(pump_until([&] { return IsIconic(main.hwnd()) != FALSE; }));
    EXPECT_EQ(sizes.back().width, 0u);
    EXPECT_EQ(sizes.back().height, 0u);
    // Called on the loop thread, the restore is done before the call returns, so no pumping is
    // needed.
    ASSERT_TRUE(shell::window_unminimize(main.window));
    EXPECT_FALSE(IsIconic(main.hwnd()));
    EXPECT_EQ(sizes.back().width, 850u);
}

TEST(Win32Window, ThemeAndBackgroundReachTheWindowAndItsViews) {
    MainWindow main;
    ASSERT_TRUE(shell::window_set_theme(main.window, shell::WindowTheme::Dark));
    EXPECT_EQ(shell::window_theme(main.window), shell::Theme::Dark);
    // The window's theme is passed on to both of its views as their colour scheme.
    EXPECT_EQ(main.titlebar->colour_scheme, shell::WindowTheme::Dark);
    EXPECT_EQ(main.content->colour_scheme, shell::WindowTheme::Dark);
    ASSERT_TRUE(shell::window_set_background(main.window, DARK));
    EXPECT_EQ(shell::win32::find_window_record("main")->background, DARK);
    ASSERT_TRUE(shell::view_set_background(*shell::find_view(shell::App{}, "content"), DARK));
    EXPECT_EQ(main.content->background, DARK);

    // A page window made with a theme and a background has them from the start.
    auto page = shell::build_window_with_view(
        shell::App{}, {.window = {.label = "page-3",
                                  .inner_size = {1000, 800},
                                  .theme = shell::WindowTheme::Dark,
                                  .background = DARK},
                       .view = {.page = *url::parse("https://app.fernwhistle.example/invoices"), .background = DARK}});
    ASSERT_TRUE(page);
    // View creation is asynchronous, so the test waits until the engine is loading the page.
    ASSERT_TRUE(pump_until([] { return test::view_loading("/invoices") != nullptr; }));
    auto view = test::view_loading("/invoices");
    EXPECT_EQ(view->colour_scheme, shell::WindowTheme::Dark);
    EXPECT_EQ(view->background, DARK);
    EXPECT_EQ(shell::window_theme(*page), shell::Theme::Dark);
}

TEST(Win32Window, AShowWaitsForTheWindowsFirstPagesAtMostBriefly) {
    auto window = *shell::build_window(shell::App{}, main_description());
    ASSERT_TRUE(shell::add_child_view(window, {.label = "titlebar", .page = shell::LocalPage{"titlebar.html"}}, {0, 0},
                                      {WIDTH, 36}));
    // Asks for the show only after the titlebar view exists, so there is a first page to wait for.
    ASSERT_TRUE(shell::window_show_when_loaded(window));
    // Its view has not loaded yet: the show waits for it.
    EXPECT_FALSE(IsWindowVisible(hwnd_of("main")));
    EXPECT_TRUE(pump_until([] { return IsWindowVisible(hwnd_of("main")) != FALSE; }));
    EXPECT_TRUE(shell::win32::find_view_record("titlebar")->first_page_loaded);
}

// ---- the loop ----------------------------------------------------------------------------

TEST(Win32Loop, WorkFromOtherThreadsRunsOnTheLoopInTheOrderPosted) {
    MainWindow main;
    // The loop's thread, against which every posted closure is checked.
    const DWORD loop = GetCurrentThreadId();
    std::vector<int> order;
    std::atomic<bool> wrong_thread{false};
    std::optional<Result<shell::PhysicalSize>> size;
    // Plain bool: it is written and read only on this thread, by the posted closure and by
    // pump_until.
    bool worker_done = false;
    std::thread worker([&] {
        // Fifty closures posted in a row; each records its index, so order shows whether the loop
        // kept their sequence.
        for (int i = 0; i < 50; ++i)
            shell::win32::run_on_loop([&, i] {
                if (GetCurrentThreadId() != loop) wrong_thread = true;
                order.push_back(i);
            });
        // A setter from here is posted; a query waits for the loop's answer.
        (void)shell::window_set_title(main.window, "Factures");
        // This blocks the worker until the loop answers; pump_until below is what serves it.
        auto asked = shell::window_inner_size(main.window);
        // The answer is copied into the closure and stored on the loop thread, so the test reads
        // it without a lock.
        shell::win32::run_on_loop([&, asked] {
            size = asked;
            worker_done = true;
        });
    });
    ASSERT_TRUE(pump_until([&] { return worker_done; }));
    worker.join();
    EXPECT_FALSE(wrong_thread);
    ASSERT_TRUE(size && *size);
    EXPECT_EQ((*size)->width, static_cast<std::uint32_t>(WIDTH));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    wchar_t title[32];
    // The title was posted before the final closure, so it is applied by the time worker_done is
    // seen.
    GetWindowTextW(main.hwnd(), title, 32);
    EXPECT_STREQ(title, L"Factures");
}

TEST(Win32Loop, CookiesAreAskedOfTheEngineForAThreadThatWaits) {
    MainWindow main;
    // The engine's cookie table is keyed by address; these two are what the query should return,
    // in this order.
    recording_engine().cookies["https://app.fernwhistle.example/"] = {{"lang", "fr"}, {"theme", "dark"}};
    std::optional<Result<std::vector<shell::Cookie>>> answer;
    // The answers are handed back through the loop, which then wakes.
    std::thread worker([&] {
        auto cookies =
            shell::view_cookies_for_url(shell::View{"titlebar"}, *url::parse("https://app.fernwhistle.example/"));
        shell::win32::run_on_loop([&, cookies] { answer = cookies; });
    });
    ASSERT_TRUE(pump_until([&] { return answer.has_value(); }));
    worker.join();
    ASSERT_TRUE(*answer);
    ASSERT_EQ((*answer)->size(), 2u);
    // The second cookie comes back second, so the engine's order is kept.
    EXPECT_EQ((**answer)[1].name, "theme");
    EXPECT_EQ((**answer)[1].value, "dark");

    std::optional<Result<std::vector<shell::Cookie>>> gone;
    std::thread other([&] {
        // No view has this label, so the query comes back as an error instead of a list.
        auto cookies = shell::view_cookies_for_url(shell::View{"nothing"}, *url::parse("https://x.example/"));
        shell::win32::run_on_loop([&, cookies] { gone = cookies; });
    });
    ASSERT_TRUE(pump_until([&] { return gone.has_value(); }));
    other.join();
    EXPECT_FALSE(*gone);
}

// ---- the page bridge --------------------------------------------------------------------

TEST(Win32Bridge, TheBridgeActsOnlyInLocalTopDocumentsAndTheStartUpScriptOnlyInTheMainFrame) {
    MainWindow main;
    const auto& scripts = main.content->setup.document_scripts;
    // Content has the bridge and its start-up script; the title bar was given no start-up script
    // and has only the bridge.
    ASSERT_EQ(scripts.size(), 2u);
    // The bridge runs only in the top window of the local origin where the engine's message
    // channel exists, and carries the invoke key as a literal.
    EXPECT_TRUE(scripts[0].starts_with(
        "if (window === window.top && location.origin === \"https://app.localhost\" && window.chrome && "
        "window.chrome.webview) {\nconst INVOKE_KEY = \"" +
        invoke_key() + "\";\n"))
        << scripts[0].substr(0, 200);
    EXPECT_NE(scripts[0].find("channel.postMessage(event.detail)"), std::string::npos);
    EXPECT_NE(scripts[0].find("installDesktopShell(pageTransport(INVOKE_KEY));"), std::string::npos);
    EXPECT_NE(scripts[0].find("plugin:updater|check"), std::string::npos);
    // The start-up script is wrapped in the top-window test alone, with no origin check.
    EXPECT_EQ(scripts[1], "if (window === window.top) {\nwindow.__FWH_DESKTOP__ = true;\n}");
    EXPECT_EQ(main.titlebar->setup.document_scripts, std::vector<std::string>{scripts[0]});
    EXPECT_EQ(invoke_key().size(), 20u);
}

TEST(Win32Bridge, ALocalPageWithTheKeyReachesTheProgramAndIsAnswered) {
    MainWindow main;
    // The reply must come back carrying id 7, which is how the page matches it to its call.
    send(main.titlebar, {{"id", 7}, {"key", invoke_key()}, {"cmd", "echo"}, {"args", {{"path", "C:\\a.pdf"}}}},
         "https://app.localhost/titlebar.html");
    // Recorded with the label of the view that sent it.
    ASSERT_EQ(test::received_commands().size(), 1u);
    EXPECT_EQ(test::received_commands()[0].view, "titlebar");
    // Echo returns its arguments unchanged as the reply's value.
    EXPECT_EQ(last_posted(main.titlebar),
              (json{{"kind", "reply"}, {"id", 7}, {"ok", true}, {"value", {{"path", "C:\\a.pdf"}}}}));

    // A command the program does not take is the shell's error.
    send(main.titlebar, {{"id", 8}, {"key", invoke_key()}, {"cmd", "nothing"}}, "https://app.localhost/titlebar.html");
    EXPECT_EQ(last_posted(main.titlebar)["ok"], false);
    EXPECT_EQ(last_posted(main.titlebar)["error"], "command nothing not found");
}

TEST(Win32Bridge, MessagesWithoutTheKeyOrFromOtherPagesGoNowhere) {
    MainWindow main;
    struct Case {
        json message;
        std::string source;
        bool answered;
    };
    // On the local origin, a wrong or missing key is answered with an error. A correct key from
    // another host, from a host that only begins with the local name, or over plain http is not
    // answered at all. No case reaches the program.
    const Case cases[] = {
        {{{"id", 1}, {"key", "AAAAAAAAAAAAAAAAAAAA"}, {"cmd", "echo"}}, "https://app.localhost/index.html", true},
        {{{"id", 2}, {"cmd", "echo"}}, "https://app.localhost/index.html", true},
        {{{"id", 3}, {"key", invoke_key()}, {"cmd", "echo"}}, "https://app.fernwhistle.example/dashboard", false},
        {{{"id", 4}, {"key", invoke_key()}, {"cmd", "echo"}}, "https://app.localhost.evil.example/", false},
        {{{"id", 5}, {"key", invoke_key()}, {"cmd", "echo"}}, "http://app.localhost/index.html", false},
    };
    for (const auto& c : cases) {
        // Cleared per case so emptiness reflects only this message.
        main.content->posted.clear();
        send(main.content, c.message, c.source);
        EXPECT_EQ(main.content->posted.empty(), !c.answered) << c.message.dump();
        if (c.answered) {
            EXPECT_EQ(last_posted(main.content)["ok"], false);
        }
    }
    EXPECT_TRUE(test::received_commands().empty());
}

TEST(Win32Bridge, WindowOperationsAreForLocalPagesOfTheMainWindow) {
    MainWindow main;
    ShowWindow(main.hwnd(), SW_SHOW);
    // Allowed by the permission table for local pages in main; the maximise happens on the loop.
    send(main.titlebar, {{"id", 1}, {"key", invoke_key()}, {"cmd", "plugin:window|toggle_maximize"}},
         "https://app.localhost/titlebar.html");
    ASSERT_TRUE(pump_until([&] { return IsZoomed(main.hwnd()) != FALSE; }));
    send(main.titlebar, {{"id", 2}, {"key", invoke_key()}, {"cmd", "plugin:window|is_maximized"}},
         "https://app.localhost/titlebar.html");
    // is_maximized is answered synchronously with true.
    EXPECT_EQ(last_posted(main.titlebar), (json{{"kind", "reply"}, {"id", 2}, {"ok", true}, {"value", true}}));
    // The title bar hears of it, to show the restore button.
    const json resized{{"kind", "event"}, {"name", "shell:resized"}, {"payload", nullptr}};
    // Searched among all posts, not just the last, because other messages may follow the event.
    EXPECT_NE(std::find(main.titlebar->posted.begin(), main.titlebar->posted.end(), resized.dump()),
              main.titlebar->posted.end());

    send(main.titlebar, {{"id", 3}, {"key", invoke_key()}, {"cmd", "plugin:window|toggle_maximize"}},
         "https://app.localhost/titlebar.html");
    ASSERT_TRUE(pump_until([&] { return IsZoomed(main.hwnd()) == FALSE; }));
    // After the second toggle, the restore brings back the original 900-pixel client width.
    EXPECT_EQ(client_of(main.hwnd()).right, WIDTH);

    // set_title is not in the permission table, so it is refused even with the right key.
    send(main.titlebar, {{"id", 4}, {"key", invoke_key()}, {"cmd", "plugin:window|set_title"}},
         "https://app.localhost/titlebar.html");
    EXPECT_EQ(last_posted(main.titlebar)["ok"], false);

    send(main.titlebar, {{"id", 5}, {"key", invoke_key()}, {"cmd", "plugin:window|minimize"}},
         "https://app.localhost/titlebar.html");
    EXPECT_TRUE(pump_until([&] { return IsIconic(main.hwnd()) != FALSE; }));
}

TEST(Win32Bridge, EventsReachOnlyLocalPagesAsData) {
    MainWindow main;
    main.titlebar->posted.clear();
    // The payload is passed as JSON text, including a closing script tag in a string.
    ASSERT_TRUE(shell::emit_to_label(shell::App{}, "titlebar", "download",
                                     R"({"state":"started","name":"</script>.pdf","path":null})"));
    ASSERT_EQ(main.titlebar->posted.size(), 1u);
    // The page receives it as parsed data, so the string arrives unchanged.
    EXPECT_EQ(last_posted(main.titlebar)["payload"]["name"], "</script>.pdf");
    EXPECT_EQ(last_posted(main.titlebar)["name"], "download");

    // Changing the recorded address makes the content view a non-local page; the same kind of emit
    // then posts nothing.
    main.content->address = "https://app.fernwhistle.example/dashboard";
    main.content->posted.clear();
    ASSERT_TRUE(shell::emit_to_label(shell::App{}, "content", "title", R"("Factures")"));
    EXPECT_TRUE(main.content->posted.empty());
}

// ---- what the engine reports --------------------------------------------------------------

TEST(Win32Engine, MainFrameNavigationsToOtherHostsStopAndTheirRequestsAreAnsweredHere) {
    MainWindow main;
    auto& events = main.content->setup.events;
    // Internal hosts go on without the handler.
    EXPECT_TRUE(events.navigation_starting("https://app.fernwhistle.example/dashboard"));
    EXPECT_TRUE(events.document_request("https://app.fernwhistle.example/dashboard"));
    EXPECT_TRUE(events.navigation_starting("https://app.localhost/index.html"));
    EXPECT_TRUE(main.asked.empty());

    // Another host stops whatever the handler says, and the handler hears of it.
    EXPECT_FALSE(events.navigation_starting("https://pay.example/checkout"));
    // A host that only begins with an internal name, in any case, counts as another host.
    EXPECT_FALSE(events.navigation_starting("https://APP.fernwhistle.example.evil.example/"));
    EXPECT_FALSE(events.document_request("https://pay.example/checkout"));
    // A frame's document on another host is not the navigation policy's.
    EXPECT_TRUE(events.document_request("https://maps.example/embed"));
    // Other schemes are the handler's to decide.
    EXPECT_TRUE(events.navigation_starting("about:blank"));
    EXPECT_FALSE(events.navigation_starting("ftp://files.example/a"));
    // The refused document request is not in this list: only the four navigation_starting
    // addresses reached the handler.
    EXPECT_EQ(main.asked,
              (std::vector<std::string>{"https://pay.example/checkout", "https://app.fernwhistle.example.evil.example/",
                                        "about:blank", "ftp://files.example/a"}));
    // An address the parser refuses never loads.
    EXPECT_FALSE(events.navigation_starting("https://exa mple.com:99999/"));
}

TEST(Win32Engine, LocalPagesAreServedFromTheTable) {
    MainWindow main;
    // The query string is ignored and the page is found by its path.
    auto page = main.content->setup.events.local_request("https://app.localhost/titlebar.html?x=1");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.content_type, "text/html");
    EXPECT_EQ(std::string(page.body.begin(), page.body.end()), "<!doctype html><title>title bar</title>");
    // Unknown paths fall back to the first screen.
    auto fallback = main.content->setup.events.local_request("https://app.localhost/settings");
    EXPECT_EQ(std::string(fallback.body.begin(), fallback.body.end()), "<!doctype html><title>first screen</title>");
}

TEST(Win32Engine, TitlesNewWindowsAndDownloadsReachTheViewsHandlers) {
    std::vector<std::string> titles, new_windows;
    std::vector<std::string> downloads;
    auto window = *shell::build_window_with_view(
        shell::App{},
        {.window = {.label = "page-0", .inner_size = {1000, 800}},
         .view = {.page = *url::parse("https://app.fernwhistle.example/export"),
                  .on_new_window =
                      [&](const url::Url& address, const shell::WindowFeatures&) {
                          new_windows.push_back(address.text());
                          // Recorded before denying, so the test sees the address even though no
                          // window opens.
                          return shell::NewWindowResponse::Deny;
                      },
                  .on_download =
                      [&](const shell::View& view, shell::DownloadEvent& event) {
                          if (auto* requested = std::get_if<shell::DownloadRequested>(&event)) {
                              downloads.push_back(view.label + " started " + requested->url.path());
                              // The destination keeps its folder and only the file name changes.
                              requested->destination =
                                  requested->destination.parent_path() / L"r\u00e9sum\u00e9 (2).pdf";
                          } else {
                              auto& finished = std::get<shell::DownloadFinished>(event);
                              downloads.push_back(view.label + (finished.success ? " done" : " failed") +
                                                  (finished.path ? " with its path" : ""));
                          }
                          // Returning true here, the test then finds the start uncancelled.
                          return true;
                      },
                  .on_document_title = [&](const shell::View& view,
                                           std::string title) { titles.push_back(view.label + ": " + title); }}});
    // The view is made asynchronously, so the test waits until it is loading.
    ASSERT_TRUE(pump_until([] { return test::view_loading("/export") != nullptr; }));
    auto view = test::view_loading("/export");
    auto& events = view->setup.events;

    // The handler gets the title prefixed by the view's label, non-ASCII characters included.
    events.title_changed("Export \u00e9t\u00e9");
    EXPECT_EQ(titles, (std::vector<std::string>{"page-0: Export \u00e9t\u00e9"}));
    events.new_window_requested("https://app.fernwhistle.example/invoices/12");
    EXPECT_EQ(new_windows, (std::vector<std::string>{"https://app.fernwhistle.example/invoices/12"}));

    shell::win32::DownloadStart start{"https://app.fernwhistle.example/api/backups/x.zip",
                                      L"C:\\users\\me\\Downloads\\x.zip"};
    events.download_starting(start);
    // The rewritten destination from the handler is written back into start.
    EXPECT_FALSE(start.cancel);
    EXPECT_EQ(start.destination, std::filesystem::path(L"C:\\users\\me\\Downloads\\r\u00e9sum\u00e9 (2).pdf"));

    // The end is still reported once the view's window has gone.
    auto finished = events.download_finished;
    // The callback was copied out above so it can still be called after the window and its records
    // are gone.
    ASSERT_TRUE(shell::window_close(window));
    ASSERT_TRUE(pump_until([] { return !shell::win32::find_window_record("page-0"); }));
    EXPECT_TRUE(view->closed);
    // A path is given, so the handler reports the success "with its path".
    finished({start.address, start.destination, true});
    EXPECT_EQ(downloads, (std::vector<std::string>{"page-0 started /api/backups/x.zip", "page-0 done with its path"}));
}

}  // namespace

// Installs the engine before building the shell, sets the command handler and the internal hosts
// on the builder, then builds with the test context whose permission table the bridge tests depend
// on. A failed build ends the process with 1 before any test runs.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    fwh::test::install_recording_engine();
    auto builder = fwh::shell::new_shell_builder();
    fwh::shell::set_command_handler(builder, fwh::test::recording_command_handler);
    fwh::shell::set_internal_web_hosts(builder, {"app.fernwhistle.example", "app.localhost"});
    auto built = fwh::shell::build_shell(std::move(builder), fwh::test::shell_test_context());
    if (!built) {
        std::fprintf(stderr, "the shell could not be built: %s\n", built.error().message.c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
