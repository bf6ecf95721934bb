// The WebView2 engine behind the seam of engine.h, by the SDK's documented
// interfaces. Its loader is loaded at run time from beside the executable, so
// the program imports no library of Microsoft's build tools; the runtime
// itself is the one installed on the system.
#include <shlobj.h>
#include <shlwapi.h>
#include <webview2_sdk.h>

#include <deque>

#include "base/win32/wide_text.h"
#include "window_shell/win32/backend.h"

namespace fwh::shell::win32 {

namespace {

using fwh::win32::to_utf8;
using fwh::win32::to_wide;

// ---- COM plumbing ------------------------------------------------------------------

// Holds a COM reference and releases it.
template <class T>
class Ref {
public:
    Ref() = default;
    // Copying takes a further COM reference, so each Ref releases exactly one.
    Ref(const Ref& other) : pointer_(other.pointer_) {
        if (pointer_) pointer_->AddRef();
    }
    // Takes its argument by value and swaps, so the old pointer is released when the parameter is
    // destroyed, and assigning a Ref to itself keeps the count balanced.
    Ref& operator=(Ref other) {
        std::swap(pointer_, other.pointer_);
        return *this;
    }
    ~Ref() {
        if (pointer_) pointer_->Release();
    }
    T* get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    // Releases any held reference before handing out the slot, so a call that writes a fresh
    // reference there does not leak the old one; the Ref then owns the written reference without
    // adding another, as COM out-parameters already carry one.
    T** out() {
        *this = Ref();
        return &pointer_;
    }
    explicit operator bool() const { return pointer_ != nullptr; }
    // Another interface of the same object, or an empty reference.
    template <class U>
    Ref<U> query(REFIID id) const {
        Ref<U> other;
        // On failure the new Ref stays empty, which callers test through operator bool.
        if (pointer_) pointer_->QueryInterface(id, reinterpret_cast<void**>(other.out()));
        return other;
    }
    // Adds a reference to a pointer the Ref does not yet own, such as a callback argument, so that
    // the Ref's later Release is balanced.
    static Ref adopt_added(T* pointer) {
        Ref ref;
        ref.pointer_ = pointer;
        if (pointer) pointer->AddRef();
        return ref;
    }

private:
    T* pointer_ = nullptr;
};

// One handler object of the SDK's callback interfaces around a function.
template <class Interface, class... Args>
class Handler final : public Interface {
public:
    // id is the single callback interface, besides IUnknown, that this object answers to in
    // QueryInterface.
    Handler(REFIID id, std::function<HRESULT(Args...)> body) : id_(id), body_(std::move(body)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, id_)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
    // Deletes itself when the last reference goes, so a handler lives as long as the SDK holds it.
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --count_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return body_(args...); }

private:
    IID id_;
    std::function<HRESULT(Args...)> body_;
    // Starts at one for the creator's reference, which make_handler hands to a Ref through out()
    // without another AddRef.
    ULONG count_ = 1;
};

// Args are given explicitly because a lambda does not reveal them; the returned Ref holds the
// creator's reference, and the SDK adds its own if it keeps the handler, so the Ref may be dropped
// after the registering call.
template <class Interface, class... Args, class Body>
Ref<Interface> make_handler(REFIID id, Body body) {
    Ref<Interface> ref;
    *ref.out() = new Handler<Interface, Args...>(id, std::function<HRESULT(Args...)>(std::move(body)));
    return ref;
}

// Takes a text that the engine allocated.
std::string take_text(LPWSTR text) {
    // A null text gives an empty string; otherwise the engine's buffer is freed with CoTaskMemFree
    // once converted, so each text must pass through here only once.
    if (!text) return {};
    std::string utf8 = to_utf8(text);
    CoTaskMemFree(text);
    return utf8;
}

// The engine's colour is ordered alpha, red, green, blue, so the fields are reordered from Rgba.
COREWEBVIEW2_COLOR engine_colour(Rgba colour) { return {colour.a, colour.r, colour.g, colour.b}; }

// WindowTheme::None, and any value not listed, gives the automatic scheme, which follows the
// system's setting.
COREWEBVIEW2_PREFERRED_COLOR_SCHEME engine_scheme(WindowTheme theme) {
    switch (theme) {
        case WindowTheme::Light:
            return COREWEBVIEW2_PREFERRED_COLOR_SCHEME_LIGHT;
        case WindowTheme::Dark:
            return COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK;
        case WindowTheme::None:
            break;
    }
    return COREWEBVIEW2_PREFERRED_COLOR_SCHEME_AUTO;
}

// ---- one view ----------------------------------------------------------------------

class WebView2View final : public EngineView {
public:
    WebView2View(Ref<ICoreWebView2Environment> environment, Ref<ICoreWebView2Controller> controller,
                 EngineViewEvents events)
        : environment_(std::move(environment)), controller_(std::move(controller)), events_(std::move(events)) {
        // The controller owns the web view; webview_ gets its own reference through out().
        controller_->get_CoreWebView2(webview_.out());
    }
    // The destructor runs close, so dropping a view also closes its controller.
    ~WebView2View() override { close(); }

    // Registers the document scripts before any navigation, so every document the view loads gets
    // them, then sets the view's options and its event handlers. A refused script stops the attach
    // and its error is returned; the scripts' completion results are ignored. All registrations
    // share one token, which is overwritten each time, so the handlers are removed only with the
    // controller.
    Result<> attach(const std::vector<std::string>& scripts) {
        for (const auto& script : scripts) {
            auto added =
                make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>(
                    IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                    [](HRESULT, LPCWSTR) { return S_OK; });
            if (FAILED(webview_->AddScriptToExecuteOnDocumentCreated(to_wide(script).c_str(), added.get())))
                return fail("the engine refused a document script");
        }
        Ref<ICoreWebView2Settings> settings;
        // Missing settings are tolerated; the view then keeps the engine's defaults.
        if (SUCCEEDED(webview_->get_Settings(settings.out()))) {
            settings->put_AreDevToolsEnabled(FALSE);
            settings->put_IsStatusBarEnabled(FALSE);
            settings->put_AreDefaultContextMenusEnabled(FALSE);
        }
        // The local pages, and the main frame's documents, which the
        // navigation policy may have refused.
        const std::wstring local = to_wide(std::string(PAGE_ORIGIN) + "/*");
        webview_->AddWebResourceRequestedFilter(local.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        webview_->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
        EventRegistrationToken token;
        webview_->add_WebResourceRequested(
            make_handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                         ICoreWebView2WebResourceRequestedEventArgs*>(
                IID_ICoreWebView2WebResourceRequestedEventHandler,
                [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                    return resource_requested(args);
                })
                .get(),
            &token);
        // With no navigation_starting callback every navigation goes ahead; with one, a false
        // answer cancels it.
        webview_->add_NavigationStarting(
            make_handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                         ICoreWebView2NavigationStartingEventArgs*>(
                IID_ICoreWebView2NavigationStartingEventHandler,
                [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                    LPWSTR uri = nullptr;
                    args->get_Uri(&uri);
                    if (events_.navigation_starting && !events_.navigation_starting(take_text(uri)))
                        args->put_Cancel(TRUE);
                    return S_OK;
                })
                .get(),
            &token);
        webview_->add_NavigationCompleted(make_handler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                                       ICoreWebView2NavigationCompletedEventArgs*>(
                                              IID_ICoreWebView2NavigationCompletedEventHandler,
                                              [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
                                                  if (events_.navigation_completed) events_.navigation_completed();
                                                  return S_OK;
                                              })
                                              .get(),
                                          &token);
        webview_->add_NewWindowRequested(make_handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                                      ICoreWebView2NewWindowRequestedEventArgs*>(
                                             IID_ICoreWebView2NewWindowRequestedEventHandler,
                                             [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                                                 // The program decides; the engine opens no window of its own.
                                                 args->put_Handled(TRUE);
                                                 LPWSTR uri = nullptr;
                                                 args->get_Uri(&uri);
                                                 if (events_.new_window_requested)
                                                     events_.new_window_requested(take_text(uri));
                                                 return S_OK;
                                             })
                                             .get(),
                                         &token);
        // Raised for the top-level document only; frames have events of their own,
        // which nothing here listens to.
        webview_->add_WebMessageReceived(make_handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                                      ICoreWebView2WebMessageReceivedEventArgs*>(
                                             IID_ICoreWebView2WebMessageReceivedEventHandler,
                                             [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                                                 // The source is read and freed first, so it is freed
                                                 // even when the message is not a string.
                                                 LPWSTR source = nullptr, text = nullptr;
                                                 args->get_Source(&source);
                                                 std::string origin = take_text(source);
                                                 // Messages that are not strings, such as posted
                                                 // objects, fail this call and are dropped.
                                                 if (FAILED(args->TryGetWebMessageAsString(&text)))
                                                     return S_OK;  // not a string
                                                 if (events_.message_received)
                                                     events_.message_received(take_text(text), origin);
                                                 return S_OK;
                                             })
                                             .get(),
                                         &token);
        webview_->add_DocumentTitleChanged(
            make_handler<ICoreWebView2DocumentTitleChangedEventHandler, ICoreWebView2*, IUnknown*>(
                IID_ICoreWebView2DocumentTitleChangedEventHandler,
                [this](ICoreWebView2* sender, IUnknown*) {
                    LPWSTR title = nullptr;
                    sender->get_DocumentTitle(&title);
                    if (events_.title_changed) events_.title_changed(take_text(title));
                    return S_OK;
                })
                .get(),
            &token);
        // Only runtimes offering ICoreWebView2_4 raise download events; on others no handler is
        // added and downloads follow the engine's default.
        if (auto downloads = webview_.query<ICoreWebView2_4>(IID_ICoreWebView2_4)) {
            downloads->add_DownloadStarting(make_handler<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
                                                         ICoreWebView2DownloadStartingEventArgs*>(
                                                IID_ICoreWebView2DownloadStartingEventHandler,
                                                [this](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
                                                    return download_starting(args);
                                                })
                                                .get(),
                                            &token);
        }
        return {};
    }

    // Each of these operations does nothing once close has emptied the references.
    void navigate(const std::string& address) override {
        if (webview_) webview_->Navigate(to_wide(address).c_str());
    }

    // Empty after close or when the engine cannot report its address.
    std::string address() const override {
        LPWSTR source = nullptr;
        if (!webview_ || FAILED(webview_->get_Source(&source))) return {};
        return take_text(source);
    }

    void post_message(const std::string& json) override {
        if (webview_) webview_->PostWebMessageAsJson(to_wide(json).c_str());
    }

    // PixelRect holds a width and height while RECT holds right and bottom, so x 10 with width 200
    // gives left 10 and right 210.
    void set_bounds(PixelRect bounds) override {
        if (controller_)
            controller_->put_Bounds(RECT{bounds.x, bounds.y, bounds.x + bounds.width, bounds.y + bounds.height});
    }

    void set_visible(bool visible) override {
        if (controller_) controller_->put_IsVisible(visible);
    }

    // Needs ICoreWebView2Controller2; on runtimes without it the colour is not applied.
    void set_background(Rgba colour) override {
        if (auto controller = controller_.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2))
            controller->put_DefaultBackgroundColor(engine_colour(colour));
    }

    // The scheme is set on the view's profile, reached through ICoreWebView2_13; if the runtime
    // lacks it or has no profile, nothing changes.
    void set_colour_scheme(WindowTheme theme) override {
        auto webview = webview_.query<ICoreWebView2_13>(IID_ICoreWebView2_13);
        Ref<ICoreWebView2Profile> profile;
        if (webview && SUCCEEDED(webview->get_Profile(profile.out())) && profile)
            profile->put_PreferredColorScheme(engine_scheme(theme));
    }

    // The events are cleared first, so handlers that still fire during or after Close call
    // nothing; emptying the references makes later calls, including the destructor's, do nothing.
    void close() override {
        events_ = {};
        if (controller_) controller_->Close();
        controller_ = {};
        webview_ = {};
    }

private:
    // Local addresses are answered by local_request when it is set; otherwise a document request
    // that document_request refuses gets a 403. Any other request gets no response here, so the
    // engine goes on to fetch it; a local address with no local_request callback also falls
    // through to the document check.
    HRESULT resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
        Ref<ICoreWebView2WebResourceRequest> request;
        LPWSTR uri = nullptr;
        if (FAILED(args->get_Request(request.out())) || FAILED(request->get_Uri(&uri))) return S_OK;
        std::string address = take_text(uri);
        if (is_local_address(address) && events_.local_request) {
            respond(args, events_.local_request(address));
            return S_OK;
        }
        COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
        if (SUCCEEDED(args->get_ResourceContext(&context)) && context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT &&
            events_.document_request && !events_.document_request(address)) {
            // A refused address: answered here, so no request reaches its host.
            respond(args, LocalResponse{403, "text/plain", {}, {}});
        }
        return S_OK;
    }

    // Builds the headers with Content-Type first, then each extra header on its own CRLF-separated
    // line. The reason is "OK" for 200 and "Error" for anything else, so a 404 reads "404 Error".
    // If the response cannot be made, none is set and the request proceeds as usual.
    void respond(ICoreWebView2WebResourceRequestedEventArgs* args, const LocalResponse& response) {
        Ref<IStream> body;
        *body.out() = SHCreateMemStream(response.body.data(), static_cast<UINT>(response.body.size()));
        std::string headers = "Content-Type: " + response.content_type;
        for (const auto& [name, value] : response.headers) headers += "\r\n" + name + ": " + value;
        Ref<ICoreWebView2WebResourceResponse> answer;
        const wchar_t* reason = response.status == 200 ? L"OK" : L"Error";
        if (SUCCEEDED(environment_->CreateWebResourceResponse(body.get(), response.status, reason,
                                                              to_wide(headers).c_str(), answer.out())))
            args->put_Response(answer.get());
    }

    // The engine proposes a path; download_starting may change start.destination or set
    // start.cancel. The state handler captures copies of the finished callback and the address,
    // not this, so it still works after the view is closed.
    HRESULT download_starting(ICoreWebView2DownloadStartingEventArgs* args) {
        Ref<ICoreWebView2DownloadOperation> operation;
        if (FAILED(args->get_DownloadOperation(operation.out()))) return S_OK;
        LPWSTR uri = nullptr, proposed = nullptr;
        operation->get_Uri(&uri);
        args->get_ResultFilePath(&proposed);
        DownloadStart start{take_text(uri), std::filesystem::path(take_text_wide(proposed)), false};
        if (events_.download_starting) events_.download_starting(start);
        if (start.cancel) {
            args->put_Cancel(TRUE);
            return S_OK;
        }
        args->put_ResultFilePath(start.destination.wstring().c_str());
        // The program's title bar shows the download; the engine's own list stays closed.
        args->put_Handled(TRUE);
        auto finished = events_.download_finished;
        std::string address = start.address;
        EventRegistrationToken token;
        operation->add_StateChanged(
            make_handler<ICoreWebView2StateChangedEventHandler, ICoreWebView2DownloadOperation*, IUnknown*>(
                IID_ICoreWebView2StateChangedEventHandler,
                [finished, address](ICoreWebView2DownloadOperation* sender, IUnknown*) {
                    COREWEBVIEW2_DOWNLOAD_STATE state;
                    // Called on every state change; only the end states report. A completed
                    // download gives success true, an interrupted one false, with the final path
                    // when the engine gives one.
                    if (FAILED(sender->get_State(&state)) || state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS)
                        return S_OK;
                    DownloadEnd end{address, std::nullopt, state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED};
                    LPWSTR path = nullptr;
                    if (SUCCEEDED(sender->get_ResultFilePath(&path)) && path)
                        end.path = std::filesystem::path(take_text_wide(path));
                    if (finished) finished(end);
                    return S_OK;
                })
                .get(),
            &token);
        return S_OK;
    }

    // Keeps the engine's path as wide text, so file names reach std::filesystem without a UTF-8
    // round trip; the buffer is freed as in take_text.
    static std::wstring take_text_wide(LPWSTR text) {
        if (!text) return {};
        std::wstring wide = text;
        CoTaskMemFree(text);
        return wide;
    }

    // The environment is kept because each local response is created through it.
    Ref<ICoreWebView2Environment> environment_;
    Ref<ICoreWebView2Controller> controller_;
    Ref<ICoreWebView2> webview_;
    EngineViewEvents events_;
};

// ---- the engine ----------------------------------------------------------------------

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using AvailableVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

// Makes the WebView2 environment asynchronously and queues view requests until it is ready. Once
// environment_ready has run, either environment_ is set and views are created at once, or failure_
// is set and every request, queued or later, fails with that message. The first view made also
// gives the cookie manager used by cookies_for.
class WebView2Engine final : public Engine {
public:
    // Starts making the environment; views asked for meanwhile wait for it.
    Result<> start(CreateEnvironment create, const std::wstring& user_data) {
        // The completion handler captures this, so the engine must outlive the environment's
        // creation.
        auto done =
            make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                         ICoreWebView2Environment*>(IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                                    [this](HRESULT result, ICoreWebView2Environment* environment) {
                                                        environment_ready(result, environment);
                                                        return S_OK;
                                                    });
        // The null first argument selects the installed runtime rather than a fixed browser
        // folder; the user data folder keeps this program's profile apart from others.
        HRESULT result = create(nullptr, user_data.c_str(), nullptr, done.get());
        if (FAILED(result))
            return fail("the WebView2 environment cannot be created: " +
                        fwh::win32::error_text(static_cast<unsigned long>(result)));
        return {};
    }

    // Three states: still waiting, so the request is queued; failed, so it fails at once; ready,
    // so a controller is requested.
    void create_view(EngineViewSetup setup, ViewCreated created) override {
        if (!environment_ && !failure_) {
            waiting_.push_back({std::move(setup), std::move(created)});
            return;
        }
        if (failure_) {
            created(fail(*failure_));
            return;
        }
        // The setup sits in a shared pointer so the copyable callback carries one setup, whose
        // events are moved into the view once.
        auto shared_setup = std::make_shared<EngineViewSetup>(std::move(setup));
        auto environment = environment_;
        auto done =
            make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
                IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                [this, shared_setup, created, environment](HRESULT result, ICoreWebView2Controller* controller) {
                    if (FAILED(result) || !controller) {
                        created(fail("the engine could not make a view: " +
                                     fwh::win32::error_text(static_cast<unsigned long>(result))));
                        return S_OK;
                    }
                    // The controller is a callback argument, so a reference is added for the view
                    // to own.
                    auto view = std::make_unique<WebView2View>(environment,
                                                               Ref<ICoreWebView2Controller>::adopt_added(controller),
                                                               std::move(shared_setup->events));
                    view->set_background(shared_setup->background);
                    view->set_bounds(shared_setup->bounds);
                    view->set_colour_scheme(shared_setup->colour_scheme);
                    // On a failed attach the view is dropped, and its destructor closes the
                    // controller.
                    if (auto attached = view->attach(shared_setup->document_scripts); !attached) {
                        created(std::unexpected(attached.error()));
                        return S_OK;
                    }
                    // The first view that attaches becomes the source of the cookie store; before
                    // any view exists, cookie requests fail.
                    if (!cookie_view_) {
                        Ref<ICoreWebView2> webview;
                        controller->get_CoreWebView2(webview.out());
                        cookie_view_ = webview.query<ICoreWebView2_2>(IID_ICoreWebView2_2);
                    }
                    created(std::move(view));
                    return S_OK;
                });
        HRESULT result = environment_->CreateCoreWebView2Controller(shared_setup->parent, done.get());
        if (FAILED(result))
            created(fail("the engine could not make a view: " +
                         fwh::win32::error_text(static_cast<unsigned long>(result))));
    }

    // Only each cookie's name and value are copied out; cookies that cannot be read are skipped,
    // and a list whose count cannot be read gives an empty result.
    void cookies_for(const std::string& address, CookiesDone done) override {
        Ref<ICoreWebView2CookieManager> manager;
        if (!cookie_view_ || FAILED(cookie_view_->get_CookieManager(manager.out())) || !manager) {
            done(fail("the engine has no cookie store yet"));
            return;
        }
        auto handler = make_handler<ICoreWebView2GetCookiesCompletedHandler, HRESULT, ICoreWebView2CookieList*>(
            IID_ICoreWebView2GetCookiesCompletedHandler, [done](HRESULT result, ICoreWebView2CookieList* list) {
                if (FAILED(result) || !list) {
                    done(fail("the engine could not read its cookies"));
                    return S_OK;
                }
                std::vector<Cookie> cookies;
                UINT count = 0;
                list->get_Count(&count);
                for (UINT i = 0; i < count; ++i) {
                    Ref<ICoreWebView2Cookie> cookie;
                    if (FAILED(list->GetValueAtIndex(i, cookie.out())) || !cookie) continue;
                    LPWSTR name = nullptr, value = nullptr;
                    cookie->get_Name(&name);
                    cookie->get_Value(&value);
                    cookies.push_back(Cookie{take_text(name), take_text(value)});
                }
                done(std::move(cookies));
                return S_OK;
            });
        if (FAILED(manager->GetCookies(to_wide(address).c_str(), handler.get())))
            done(fail("the engine could not read its cookies"));
    }

private:
    struct Waiting {
        EngineViewSetup setup;
        ViewCreated created;
    };

    // The outcome is recorded before the queue is replayed, so no replayed request is queued
    // again; the queue is moved out first so the replay never iterates the list it could change.
    void environment_ready(HRESULT result, ICoreWebView2Environment* environment) {
        if (FAILED(result) || !environment)
            failure_ = "the WebView2 environment cannot be created: " +
                       fwh::win32::error_text(static_cast<unsigned long>(result));
        else
            environment_ = Ref<ICoreWebView2Environment>::adopt_added(environment);
        auto waiting = std::move(waiting_);
        for (auto& view : waiting) create_view(std::move(view.setup), std::move(view.created));
    }

    Ref<ICoreWebView2Environment> environment_;
    Ref<ICoreWebView2_2> cookie_view_;
    // Once set it is never cleared, so a failed environment stays failed for the engine's
    // lifetime.
    std::optional<std::string> failure_;
    std::deque<Waiting> waiting_;
};

// 32768 wide characters is the longest path Windows allows, so the buffer is trimmed to the length
// the call reports.
std::filesystem::path beside_executable(const wchar_t* name) {
    std::wstring image(32768, L'\0');
    image.resize(GetModuleFileNameW(nullptr, image.data(), static_cast<DWORD>(image.size())));
    return std::filesystem::path(image).parent_path() / name;
}

// The folder text is freed on failure as well, as SHGetKnownFolderPath requires.
Result<std::wstring> local_app_data() {
    PWSTR folder = nullptr;
    HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
    if (FAILED(result)) {
        CoTaskMemFree(folder);
        return fail("the local application data folder is unknown");
    }
    std::wstring path = folder;
    CoTaskMemFree(folder);
    return path;
}

}  // namespace

// Checks in order that the loader sits beside the program, that it exports both WebView2 entry
// points and that a runtime is installed, and fails with a readable message at the first missing
// one. The user data goes under the local application data folder, named by identifier, so "notes"
// gives LocalAppData\notes.
Result<std::unique_ptr<Engine>> load_webview2_engine(const std::string& identifier) {
    const auto loader_path = beside_executable(L"WebView2Loader.dll");
    // The altered search path makes the loader's own dependencies resolve from its folder first.
    HMODULE loader = LoadLibraryExW(loader_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!loader)
        return fail("WebView2Loader.dll is missing beside the program (" + fwh::win32::error_text(GetLastError()) +
                    ")");
    auto available = reinterpret_cast<AvailableVersion>(
        reinterpret_cast<void*>(GetProcAddress(loader, "GetAvailableCoreWebView2BrowserVersionString")));
    auto create = reinterpret_cast<CreateEnvironment>(
        reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
    if (!available || !create) return fail("WebView2Loader.dll beside the program is not the WebView2 loader");

    LPWSTR version = nullptr;
    HRESULT found = available(nullptr, &version);
    // A runtime counts as installed only when the call succeeds and reports a non-empty version
    // string.
    const bool installed = SUCCEEDED(found) && version && *version;
    CoTaskMemFree(version);
    if (!installed)
        return fail(
            "the Microsoft Edge WebView2 Runtime is missing: install it from Microsoft and start the program again");

    // The engine's windows and callbacks need a single-threaded apartment on the loop thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    auto folder = local_app_data();
    if (!folder) return std::unexpected(folder.error());
    auto engine = std::make_unique<WebView2Engine>();
    // If the environment cannot start, the engine is dropped and only the error is returned.
    if (auto started = engine->start(create, *folder + L"\\" + to_wide(identifier)); !started)
        return std::unexpected(started.error());
    return engine;
}

}  // namespace fwh::shell::win32
