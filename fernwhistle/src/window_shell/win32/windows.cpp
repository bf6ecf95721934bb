// Windows: creation, the frameless frame, operations, events, theme and
// background.
#include <dwmapi.h>
#include <windowsx.h>

#include <cmath>

#include "base/win32/wide_text.h"
#include "window_shell/win32/backend.h"

namespace fwh::shell {

using namespace win32;

namespace win32 {

namespace {

// Class name registered by register_classes for every shell window; window_procedure handles its
// messages.
constexpr wchar_t WINDOW_CLASS[] = L"FernwhistleWindow";
// Class name of the resize strips laid over a frameless window's border; edge_procedure handles
// their messages.
constexpr wchar_t EDGE_CLASS[] = L"FernwhistleEdge";
// Identifier of the timer that reveal_when_loaded starts and reveal_window kills; a WM_TIMER with
// this identifier shows the window.
constexpr UINT_PTR REVEAL_TIMER = 1;
// How long a first showing waits for the window's views to load their first
// pages at most.
constexpr UINT FIRST_PAGES_WAIT_MS = 1000;
// The icon group of the executable's resources.
constexpr WORD ICON_RESOURCE = 32512;
// Older SDK headers lack the attribute that asks for dark title colours.
constexpr DWORD USE_IMMERSIVE_DARK_MODE = 20;
// Logical pixels along each side of a frameless window that resize it.
constexpr int RESIZE_BORDER = 5;

// Module handle of the executable itself, used for class registration, the icon load and window
// creation.
HINSTANCE instance() { return GetModuleHandleW(nullptr); }

// Falls back to the default of 96 both when no window is given and when the system reports 0 for
// the handle.
UINT dpi_of(HWND hwnd) {
    UINT dpi = hwnd ? GetDpiForWindow(hwnd) : 0;
    return dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
}

// Rounds rather than truncates, halves away from zero: 5 logical pixels at scale 1.25 give 6.25,
// so 6; at scale 1.5 they give 7.5, so 8.
int to_pixels(double logical, double scale) { return static_cast<int>(std::lround(logical * scale)); }

// A frameless window's edges are strips of small windows of the program's
// own above the views, which belong to the engine's processes and would take
// every press near the border.
struct Edge {
    // Hit-test code the strip stands for; its index in EDGES is also its index in the areas of
    // place_edges.
    LRESULT code;
};

// Eight strips: four corners and four sides, in the same order as the rectangles built in
// place_edges.
const Edge EDGES[] = {{HTTOPLEFT}, {HTTOP},        {HTTOPRIGHT}, {HTLEFT},
                      {HTRIGHT},   {HTBOTTOMLEFT}, {HTBOTTOM},   {HTBOTTOMRIGHT}};

// Picks the system sizing cursor for a hit-test code; any other code, HTCLIENT included, gets the
// arrow.
LPCWSTR cursor_for(LRESULT code) {
    switch (code) {
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
            return IDC_SIZENWSE;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
            return IDC_SIZENESW;
        case HTLEFT:
        case HTRIGHT:
            return IDC_SIZEWE;
        case HTTOP:
        case HTBOTTOM:
            return IDC_SIZENS;
    }
    return IDC_ARROW;
}

// The strip does not rely on which strip it is: it asks the parent's frameless_hit_test with
// screen coordinates, so cursor and drag always agree with WM_NCHITTEST.
LRESULT CALLBACK edge_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    HWND parent = GetParent(hwnd);
    switch (message) {
        case WM_SETCURSOR: {
            POINT point;
            GetCursorPos(&point);
            SetCursor(LoadCursorW(nullptr, cursor_for(frameless_hit_test(parent, point))));
            return TRUE;
        }
        case WM_LBUTTONDOWN: {
            // The press arrives in the strip's client coordinates and is turned into screen
            // coordinates, which frameless_hit_test and WM_NCLBUTTONDOWN both expect.
            POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            ClientToScreen(hwnd, &point);
            LRESULT code = frameless_hit_test(parent, point);
            // A maximised parent hit-tests as HTCLIENT everywhere, so such a press gets the
            // default handling instead of starting a resize.
            if (code == HTCLIENT) break;
            // The system's own sizing loop, as if the press were on a frame.
            ReleaseCapture();
            SendMessageW(parent, WM_NCLBUTTONDOWN, static_cast<WPARAM>(code), MAKELPARAM(point.x, point.y));
            return 0;
        }
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// One list of strips per window handle, kept in a function-static map; operator[] gives an empty
// list for a handle without strips, which is how framed windows are told apart.
std::vector<HWND>& edges_of(HWND hwnd) {
    static std::map<HWND, std::vector<HWND>> edges;
    return edges[hwnd];
}

// Recomputes the strips from the client size and scale. At scale 1.5 a side is 8 pixels and a
// corner 16, so in an 800×600 client the top strip spans x 16–784 with height 8, and the top-left
// corner is 16×16.
void place_edges(WindowRecord& window) {
    auto& edges = edges_of(window.hwnd);
    if (edges.empty()) return;
    RECT client;
    GetClientRect(window.hwnd, &client);
    const int width = client.right, height = client.bottom;
    const int side = to_pixels(RESIZE_BORDER, scale_of(window));
    const int corner = side * 2;
    const bool shown = !IsZoomed(window.hwnd);  // a maximised window has no edges to drag
    // Same order as EDGES: top-left, top, top-right, left, right, bottom-left, bottom,
    // bottom-right.
    const RECT areas[] = {
        {0, 0, corner, corner},
        {corner, 0, width - corner, side},
        {width - corner, 0, width, corner},
        {0, corner, side, height - corner},
        {width - side, corner, width, height - corner},
        {0, height - corner, corner, height},
        {corner, height - side, width - corner, height},
        {width - corner, height - corner, width, height},
    };
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const RECT& area = areas[i];
        // Sizes are clamped at zero for clients narrower than two corners: at width 20 with corner
        // 16, the top strip would run from 16 to 4. HWND_TOP keeps each strip above the view
        // windows on every placement.
        SetWindowPos(edges[i], HWND_TOP, area.left, area.top, std::max(0L, area.right - area.left),
                     std::max(0L, area.bottom - area.top), SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    }
}

// Creates the strips at zero size as children of the window, then lets place_edges give them their
// rectangles.
void add_edges(WindowRecord& window) {
    for (std::size_t i = 0; i < std::size(EDGES); ++i) {
        HWND edge = CreateWindowExW(0, EDGE_CLASS, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                                    window.hwnd, nullptr, instance(), nullptr);
        if (edge) edges_of(window.hwnd).push_back(edge);
    }
    place_edges(window);
}

// The theme that the system shows applications: Personalize's
// AppsUseLightTheme, 0 for dark.
Theme read_system_theme() {
    DWORD light = 1, size = sizeof light;
    LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    return status == ERROR_SUCCESS && light == 0 ? Theme::Dark : Theme::Light;
}

// Alpha is dropped; GDI brushes take only red, green and blue.
COLORREF colour_ref(Rgba colour) { return RGB(colour.r, colour.g, colour.b); }

// The previous brush is deleted before the new one replaces it, so each record holds at most one
// brush.
void set_brush(WindowRecord& window, Rgba colour) {
    window.background = colour;
    if (window.brush) DeleteObject(window.brush);
    window.brush = CreateSolidBrush(colour_ref(colour));
}

// Tears down a record after WM_DESTROY. Its views are destroyed, its strip list cleared, its brush
// freed and Destroyed dispatched, and the message loop is told to quit once no window remains.
void destroyed(HWND hwnd) {
    auto& shell = state();
    WindowRecord* found = window_of_hwnd(hwnd);
    if (!found) return;
    // Moving the owning pointer out before erasing keeps the record alive to the end of this
    // function, while handlers still receive it, though window_of_hwnd no longer finds it.
    auto owned = std::move(shell.windows.find(found->label)->second);
    shell.windows.erase(owned->label);
    for (const auto& view_label : owned->views)
        if (auto* view = find_view_record(view_label)) destroy_view(*view);
    edges_of(hwnd).clear();
    if (owned->brush) DeleteObject(owned->brush);
    dispatch_window_event(*owned, Destroyed{});
    if (shell.windows.empty()) PostQuitMessage(0);
}

// A minimised window counts as size zero. Resized is dispatched only on a change, and views are
// laid out only for a non-zero size. Minimising gives Resized{0,0} with no layout; restoring gives
// the real size and a layout.
void resized(WindowRecord& window) {
    RECT client;
    GetClientRect(window.hwnd, &client);
    PhysicalSize size{static_cast<std::uint32_t>(client.right), static_cast<std::uint32_t>(client.bottom)};
    if (IsIconic(window.hwnd)) size = {};
    // Strips are placed before the change check because maximise and restore can alter IsZoomed
    // without a change that matters here.
    place_edges(window);
    if (size.width == window.last_size.width && size.height == window.last_size.height) return;
    window.last_size = size;
    if (size.width && size.height) layout_views(window);
    dispatch_window_event(window, Resized{size});
    // The title bar follows maximise and restore through this event.
    for (const auto& view_label : window.views)
        if (auto* view = find_view_record(view_label)) deliver_event(*view, "shell:resized", "null");
}

// Messages for a handle no record claims go straight to the default procedure; cases that break
// rather than return also fall through to it.
LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        // The record knows its window from the first message on.
        auto* created = static_cast<WindowRecord*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        if (created) created->hwnd = hwnd;
    }
    WindowRecord* window = window_of_hwnd(hwnd);
    if (!window) return DefWindowProcW(hwnd, message, wparam, lparam);
    switch (message) {
        case WM_NCCALCSIZE:
            // With wparam set, returning 0 while leaving rgrc[0] as the proposed window rectangle
            // makes the client area fill the whole window; a call without wparam gets the default
            // handling.
            if (window->frameless && wparam) {
                // No frame: the client area is the whole window, except that a
                // maximised window hangs over the monitor by its frame's width.
                if (IsZoomed(hwnd)) {
                    // The proposed rectangle is shrunk by the frame's size on each side, so the
                    // part of a maximised window that hangs past the monitor is not client area.
                    auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
                    const UINT dpi = dpi_of(hwnd);
                    const int frame_x =
                        GetSystemMetricsForDpi(SM_CXFRAME, dpi) + GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
                    const int frame_y =
                        GetSystemMetricsForDpi(SM_CYFRAME, dpi) + GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
                    params->rgrc[0].left += frame_x;
                    params->rgrc[0].right -= frame_x;
                    params->rgrc[0].top += frame_y;
                    params->rgrc[0].bottom -= frame_y;
                }
                return 0;
            }
            break;
        case WM_NCHITTEST:
            // For a frameless window the lparam carries the point in screen coordinates, the same
            // form the strips pass.
            if (window->frameless) return frameless_hit_test(hwnd, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
            break;
        case WM_GETMINMAXINFO:
            // The minimum is given in logical pixels for the client area. At scale 1.5 a minimum
            // of 400×300 becomes 600×450 pixels, which a framed window then grows by its frame,
            // since the system limits the outer size.
            if (window->min_inner_size) {
                auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
                const double scale = scale_of(*window);
                RECT frame{0, 0, to_pixels(window->min_inner_size->width, scale),
                           to_pixels(window->min_inner_size->height, scale)};
                if (!window->frameless)
                    AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                                             static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)), dpi_of(hwnd));
                info->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
                return 0;
            }
            break;
        // Paints with the record's brush and returns 1 so the system treats the background as
        // erased, avoiding the class's default erase.
        case WM_ERASEBKGND: {
            RECT client;
            GetClientRect(hwnd, &client);
            FillRect(reinterpret_cast<HDC>(wparam), &client, window->brush);
            return 1;
        }
        case WM_SIZE:
            resized(*window);
            return 0;
        case WM_MOVE:
            dispatch_window_event(*window, Moved{});
            return 0;
        case WM_ACTIVATE:
            // WA_ACTIVE and WA_CLICKACTIVE both count as focused; the break still lets the default
            // procedure handle activation.
            dispatch_window_event(*window, Focused{LOWORD(wparam) != WA_INACTIVE});
            break;
        case WM_DPICHANGED: {
            // The system passes its suggested rectangle for the new DPI in lparam.
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            // The record is looked up again because the resize sends messages that run event
            // handlers, after which the record may no longer exist.
            if ((window = window_of_hwnd(hwnd))) dispatch_window_event(*window, ScaleFactorChanged{scale_of(*window)});
            return 0;
        }
        case WM_SETTINGCHANGE:
            // Only the colour-setting broadcast re-applies the theme; other setting changes are
            // left to the default procedure.
            if (lparam && std::wstring_view(reinterpret_cast<const wchar_t*>(lparam)) == L"ImmersiveColorSet") {
                apply_theme(*window);
                if ((window = window_of_hwnd(hwnd))) dispatch_window_event(*window, ThemeChanged{shown_theme(*window)});
            }
            break;
        case WM_TIMER:
            // Only the reveal timer is handled here; reveal_window also kills it, so it fires at
            // most once.
            if (wparam == REVEAL_TIMER) {
                reveal_window(*window);
                return 0;
            }
            break;
        case WM_CLOSE:
            // A close request is never prevented.
            dispatch_window_event(*window, CloseRequested{});
            DestroyWindow(hwnd);
            return 0;
        // Cleanup runs on WM_DESTROY, which follows DestroyWindow from WM_CLOSE or any other
        // destruction.
        case WM_DESTROY:
            destroyed(hwnd);
            return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Registers both classes once per process. The flag is set before registering, so a failed
// registration is not retried.
void register_classes() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    // Redraw on horizontal or vertical size changes repaints the whole background with the
    // window's brush.
    type.style = CS_HREDRAW | CS_VREDRAW;
    type.lpfnWndProc = window_procedure;
    type.hInstance = instance();
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.hIcon = static_cast<HICON>(LoadImageW(instance(), MAKEINTRESOURCEW(ICON_RESOURCE), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    type.hIconSm = static_cast<HICON>(LoadImageW(instance(), MAKEINTRESOURCEW(ICON_RESOURCE), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    type.lpszClassName = WINDOW_CLASS;
    RegisterClassExW(&type);

    // The strip class sets no cursor, so the cursor comes from edge_procedure's WM_SETCURSOR
    // handling.
    WNDCLASSEXW edge{};
    edge.cbSize = sizeof edge;
    edge.lpfnWndProc = edge_procedure;
    edge.hInstance = instance();
    edge.lpszClassName = EDGE_CLASS;
    RegisterClassExW(&edge);
}

}  // namespace

// Maps a screen point to a hit-test code from the window rectangle. A corner extends along each
// edge for twice the border. At scale 1 the border is 5 and the corner 10, so with the window's
// left and top at 100, the point (108,102) is HTTOPLEFT and (112,102) is HTTOP.
LRESULT frameless_hit_test(HWND hwnd, POINT screen_point) {
    RECT frame;
    GetWindowRect(hwnd, &frame);
    // A maximised window cannot be resized, so every point counts as client area.
    if (IsZoomed(hwnd)) return HTCLIENT;
    const int border = to_pixels(RESIZE_BORDER, dpi_of(hwnd) / 96.0);
    const int corner = border * 2;
    const bool left = screen_point.x < frame.left + border, right = screen_point.x >= frame.right - border;
    const bool top = screen_point.y < frame.top + border, bottom = screen_point.y >= frame.bottom - border;
    const bool near_left = screen_point.x < frame.left + corner, near_right = screen_point.x >= frame.right - corner;
    const bool near_top = screen_point.y < frame.top + corner, near_bottom = screen_point.y >= frame.bottom - corner;
    // Corner tests run before the side tests, so a point in both a corner zone and a side strip is
    // a corner.
    if ((top && near_left) || (left && near_top)) return HTTOPLEFT;
    if ((top && near_right) || (right && near_top)) return HTTOPRIGHT;
    if ((bottom && near_left) || (left && near_bottom)) return HTBOTTOMLEFT;
    if ((bottom && near_right) || (right && near_bottom)) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
    return HTCLIENT;
}

// 96 DPI gives scale 1.0, and 144 gives 1.5.
double scale_of(const WindowRecord& window) { return dpi_of(window.hwnd) / 96.0; }

void dispatch_window_event(WindowRecord& window, const WindowEvent& event) {
    // Handlers may close windows; work on a copy of the list.
    auto handlers = window.event_handlers;
    // Because the list is a copy, a handler added during dispatch is first called for the next
    // event.
    for (auto& handler : handlers) handler(event);
}

Theme system_theme() { return read_system_theme(); }

// WindowTheme::None follows the system's application theme and is read again on each call.
Theme shown_theme(const WindowRecord& window) {
    switch (window.theme) {
        case WindowTheme::Light:
            return Theme::Light;
        case WindowTheme::Dark:
            return Theme::Dark;
        case WindowTheme::None:
            break;
    }
    return system_theme();
}

// Dark or light title colours where the window has a system frame and the
// system offers them, and the views' preferred colour scheme.
void apply_theme(WindowRecord& window) {
    // The attribute's result is ignored; it only affects windows with a system title bar.
    BOOL dark = shown_theme(window) == Theme::Dark;
    (void)DwmSetWindowAttribute(window.hwnd, USE_IMMERSIVE_DARK_MODE, &dark, sizeof dark);
    // Views receive the window's own setting, not the shown theme, so None reaches the engine as
    // None.
    for (const auto& view_label : window.views)
        if (auto* view = find_view_record(view_label); view && view->engine)
            view->engine->set_colour_scheme(window.theme);
}

// Cancels any pending wait first, then shows only a hidden window, so calling it again has no
// further effect.
void reveal_window(WindowRecord& window) {
    if (window.reveal_waiting) {
        KillTimer(window.hwnd, REVEAL_TIMER);
        window.reveal_waiting = false;
    }
    if (!IsWindowVisible(window.hwnd)) ShowWindow(window.hwnd, SW_SHOW);
}

namespace {

// Views whose record cannot be found do not hold the window back; a window without views counts as
// loaded.
bool first_pages_loaded(const WindowRecord& window) {
    for (const auto& label : window.views) {
        const ViewRecord* view = find_view_record(label);
        if (view && !view->first_page_loaded) return false;
    }
    return true;
}

}  // namespace

// A window's first showing waits until each of its views has loaded its first
// page, so no part of it appears blank, but never longer than
// FIRST_PAGES_WAIT_MS. A plain show never waits.
void reveal_when_loaded(WindowRecord& window) {
    // A window that is already visible, or whose pages are all loaded, is shown at once.
    if (IsWindowVisible(window.hwnd) || first_pages_loaded(window)) {
        reveal_window(window);
        return;
    }
    // A second request while waiting keeps the first timer, so the wait is counted from the first
    // request.
    if (window.reveal_waiting) return;
    window.reveal_waiting = SetTimer(window.hwnd, REVEAL_TIMER, FIRST_PAGES_WAIT_MS, nullptr) != 0;
    // If the timer cannot be set, the window is shown at once rather than staying hidden.
    if (!window.reveal_waiting) reveal_window(window);
}

// Acts only on a view's first load. It reveals early only a window that is waiting, so a window
// kept hidden on purpose stays hidden.
void view_first_page_loaded(ViewRecord& view) {
    if (view.first_page_loaded) return;
    view.first_page_loaded = true;
    auto* window = find_window_record(view.window_label);
    if (window && window->reveal_waiting && first_pages_loaded(*window)) reveal_window(*window);
}

// Posted rather than sent: the close and its CloseRequested event happen on a later pass of the
// loop, after the caller returns.
void close_window(WindowRecord& window) { PostMessageW(window.hwnd, WM_CLOSE, 0, 0); }

Result<WindowRecord*> create_window(const WindowDescription& description) {
    auto& shell = state();
    // Labels are unique across windows and views together, since both share one namespace of
    // labels.
    if (description.label.empty()) return fail("a window needs a label");
    if (shell.windows.contains(description.label) || shell.views.contains(description.label))
        return fail("a window or view with the label `" + description.label + "` already exists");
    register_classes();

    auto record = std::make_unique<WindowRecord>();
    record->label = description.label;
    record->frameless = !description.decorations;
    record->min_inner_size = description.min_inner_size;
    record->theme = description.theme;
    // Without a requested colour the record's default background is kept and turned into a brush.
    set_brush(*record, description.background.value_or(record->background));

    // Sized for the primary monitor's scale; a move to another monitor
    // rescales it (WM_DPICHANGED).
    POINT origin{0, 0};
    // The work area of the primary monitor is used only for centring.
    HMONITOR monitor = MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    const UINT dpi = GetDpiForSystem();
    const double scale = dpi / 96.0;
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT frame{0, 0, to_pixels(description.inner_size.width, scale), to_pixels(description.inner_size.height, scale)};
    if (!record->frameless) AdjustWindowRectExForDpi(&frame, style, FALSE, 0, dpi);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    if (description.centred) {
        const RECT& work = info.rcWork;
        // Example: a work area of 1920×1040 at the origin and a 1000×700 window give x = 460 and y
        // = 170.
        x = work.left + ((work.right - work.left) - width) / 2;
        y = work.top + ((work.bottom - work.top) - height) / 2;
    }

    auto* raw = record.get();
    // The record enters the map before CreateWindowExW, so window_procedure can find it during
    // creation. The raw pointer stays valid because the map owns it through unique_ptr.
    shell.windows.emplace(record->label, std::move(record));
    std::wstring title = fwh::win32::to_wide(description.title);
    raw->hwnd =
        CreateWindowExW(0, WINDOW_CLASS, title.c_str(), style, x, y, width, height, nullptr, nullptr, instance(), raw);
    if (!raw->hwnd) {
        shell.windows.erase(description.label);
        return fail("cannot create the window `" + description.label + "`: " + fwh::win32::error_text(GetLastError()));
    }
    if (raw->frameless) {
        // Recalculates the client area without the frame.
        SetWindowPos(raw->hwnd, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        add_edges(*raw);
    }
    apply_theme(*raw);
    RECT client;
    GetClientRect(raw->hwnd, &client);
    // Sets the baseline for the change check in resized.
    raw->last_size = {static_cast<std::uint32_t>(client.right), static_cast<std::uint32_t>(client.bottom)};
    // An invisible window stays hidden until a show call or reveal_when_loaded.
    if (description.visible) reveal_window(*raw);
    return raw;
}

void layout_views(WindowRecord& window) {
    RECT client;
    GetClientRect(window.hwnd, &client);
    const double scale = scale_of(window);
    for (const auto& label : window.views) {
        auto* view = find_view_record(label);
        if (!view || !view->engine) continue;
        // A filling view takes the whole client area. Otherwise the logical position and size are
        // scaled: position (10,20) and size 300×200 at scale 1.5 give (15,30) and 450×300.
        PixelRect bounds = view->fills_window
                               ? PixelRect{0, 0, client.right, client.bottom}
                               : PixelRect{to_pixels(view->position.x, scale), to_pixels(view->position.y, scale),
                                           to_pixels(view->size.width, scale), to_pixels(view->size.height, scale)};
        view->engine->set_bounds(bounds);
    }
    // Moving the views can cover the strips, so they are placed on top again.
    place_edges(window);
}

}  // namespace win32

Result<Window> build_window(App, WindowDescription description) {
    // Creation runs on the loop thread through ask_loop, and the caller waits for its result; the
    // returned Window carries only the label.
    return ask_loop<Result<Window>>([description = std::move(description)]() -> Result<Window> {
        auto created = create_window(description);
        if (!created) return std::unexpected(created.error());
        return Window{(*created)->label};
    });
}

std::optional<Window> find_window(App, std::string_view label) {
    // The check happens once. The label is looked up again by each later operation, which fails
    // with "not found" if the window has gone meanwhile.
    return ask_loop<std::optional<Window>>([label = std::string(label)]() -> std::optional<Window> {
        if (!find_window_record(label)) return std::nullopt;
        return Window{label};
    });
}

std::vector<Window> all_windows(App) {
    // A snapshot of the labels at the time of the call.
    return ask_loop<std::vector<Window>>([] {
        std::vector<Window> windows;
        for (auto& [label, record] : state().windows) windows.push_back(Window{label});
        return windows;
    });
}

namespace {

// Runs a setter on the loop. On the loop thread its result is the answer;
// from other threads it is posted and taken to succeed.
Result<> window_operation(const Window& window, std::function<Result<>(WindowRecord&)> operation) {
    // The label is copied and looked up when the task runs, so a window closed before then yields
    // the not-found error. From other threads that error is dropped.
    auto run = [label = window.label, operation = std::move(operation)]() -> Result<> {
        auto* record = find_window_record(label);
        if (!record) return fail("window `" + label + "` not found");
        return operation(*record);
    };
    if (on_loop_thread()) return run();
    run_on_loop([run = std::move(run)] { (void)run(); });
    return {};
}

template <class T>
Result<T> window_query(const Window& window, std::function<T(WindowRecord&)> query) {
    // Always waits for the loop's answer, so a missing window is reported from any thread.
    return ask_loop<Result<T>>([label = window.label, query = std::move(query)]() -> Result<T> {
        auto* record = find_window_record(label);
        if (!record) return fail("window `" + label + "` not found");
        return query(*record);
    });
}

}  // namespace

// Shows at once, cancelling any wait for first pages.
Result<> window_show(const Window& window) {
    return window_operation(window, [](WindowRecord& record) -> Result<> {
        reveal_window(record);
        return {};
    });
}

Result<> window_show_when_loaded(const Window& window) {
    return window_operation(window, [](WindowRecord& record) -> Result<> {
        reveal_when_loaded(record);
        return {};
    });
}

// Hides without changing the record's reveal state.
Result<> window_hide(const Window& window) {
    return window_operation(window, [](WindowRecord& record) -> Result<> {
        ShowWindow(record.hwnd, SW_HIDE);
        return {};
    });
}

Result<> window_close(const Window& window) {
    return window_operation(window, [](WindowRecord& record) -> Result<> {
        // Even on the loop thread the close only posts WM_CLOSE, so the record still exists when
        // this returns.
        close_window(record);
        return {};
    });
}

Result<> window_unminimize(const Window& window) {
    return window_operation(window, [](WindowRecord& record) -> Result<> {
        // Only a minimised window is restored; a maximised or normal one is left as it is.
        if (IsIconic(record.hwnd)) ShowWindow(record.hwnd, SW_RESTORE);
        return {};
    });
}

Result<> window_set_focus(const Window& window) {
    return window_operation(window, [](WindowRecord& record) -> Result<> {
        // Showing first also ends any wait for first pages before the window is brought to the
        // foreground.
        reveal_window(record);
        SetForegroundWindow(record.hwnd);
        return {};
    });
}

Result<> window_set_title(const Window& window, std::string title) {
    return window_operation(window, [title = std::move(title)](WindowRecord& record) -> Result<> {
        SetWindowTextW(record.hwnd, fwh::win32::to_wide(title).c_str());
        return {};
    });
}

Result<> window_set_theme(const Window& window, WindowTheme theme) {
    return window_operation(window, [theme](WindowRecord& record) -> Result<> {
        // Setting None goes back to following the system theme.
        record.theme = theme;
        apply_theme(record);
        return {};
    });
}

Result<Theme> window_theme(const Window& window) {
    return window_query<Theme>(window, [](WindowRecord& record) { return shown_theme(record); });
}

Result<> window_set_background(const Window& window, Rgba colour) {
    return window_operation(window, [colour](WindowRecord& record) -> Result<> {
        set_brush(record, colour);
        // Erasing the whole client area makes WM_ERASEBKGND repaint with the new brush.
        InvalidateRect(record.hwnd, nullptr, TRUE);
        return {};
    });
}

Result<PhysicalSize> window_inner_size(const Window& window) {
    // The size is in physical pixels, unlike the logical sizes of WindowDescription.
    return window_query<PhysicalSize>(window, [](WindowRecord& record) {
        RECT client;
        GetClientRect(record.hwnd, &client);
        return PhysicalSize{static_cast<std::uint32_t>(client.right), static_cast<std::uint32_t>(client.bottom)};
    });
}

Result<double> window_scale_factor(const Window& window) {
    return window_query<double>(window, [](WindowRecord& record) { return scale_of(record); });
}

// From another thread the handler is added only once the loop runs the posted task, so events
// before then do not reach it.
Result<> add_window_event_handler(const Window& window, WindowEventHandler handler) {
    return window_operation(window, [handler = std::move(handler)](WindowRecord& record) -> Result<> {
        record.event_handlers.push_back(handler);
        return {};
    });
}

}  // namespace fwh::shell
