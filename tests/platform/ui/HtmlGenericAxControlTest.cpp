// The HTML host window on Wine's browser: what it holds, the browser events
// it answers and the page calls through a stand-in script object.
#include "platform/ui/HtmlGenericAxControl.h"

#include "tests/platform/ui/UiTestSupport.h"
#include "tests/platform/ui/WindowShot.h"
#include "tests/support/ScratchRegistryKey.h"

#include <gtest/gtest.h>

#include <exdispid.h>
#include <string>
#include <vector>

namespace {

// Drives the HTML host at two levels. Some tests hand made-up events straight to the host's event
// sink, or page calls to a script object, and need no browser window. The others create the host
// inside a popup, navigate Wine's browser and pump messages so that its events can arrive.
// TestHost notes what the host reports through its virtual methods, and EventRecorder listens
// beside the host on the same browser. The COM objects here live on the stack or as members, so
// they must outlast whoever holds a pointer to them.
std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// Records the page functions called on it; knows only the names given.
class StandInScript : public IDispatch {
public:
    // The place in the list becomes the DISPID, counted from 1, since 0 is COM's id for the
    // default member.
    explicit StandInScript(std::vector<std::wstring> known) : known_(std::move(known)) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (iid != IID_IUnknown && iid != IID_IDispatch) return E_NOINTERFACE;
        *object = this;
        return S_OK;
    }
    // The counts are fixed and nothing is deleted on Release, because the object belongs to the
    // scope that declared it. The numbers returned say nothing about how many references are out.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Looks up just the first name, with exact case. With {LoadPage, MsiPropertyChanged} known,
    // the second gets id 2; a name not in the list ends the call here, before Invoke.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
        for (size_t i = 0; i < known_.size(); ++i)
            if (known_[i] == names[0]) {
                ids[0] = static_cast<DISPID>(i + 1);
                return S_OK;
            }
        return DISP_E_UNKNOWNNAME;
    }
    // The id must be one given out by GetIDsOfNames, as it is used as an index without a check: id
    // 2 reads known_[1].
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        std::wstring call = known_[id - 1] + L"(";
        // Arguments are appended in array order, which in COM is last argument first, with no
        // separator. Each is converted into a VARIANT of our own, so the caller's value keeps its
        // type and the text made here can be freed.
        for (UINT i = 0; i < parameters->cArgs; ++i) {
            VARIANT text;
            VariantInit(&text);
            VariantChangeType(&text, &parameters->rgvarg[i], 0, VT_BSTR);
            call += V_BSTR(&text);
            VariantClear(&text);
        }
        // A question mark is added when the flags are anything but plain DISPATCH_METHOD, so
        // comparing the recorded text also checks how the function was called.
        calls.push_back(call + L")" + (flags == DISPATCH_METHOD ? L"" : L"?"));
        return S_OK;
    }
    std::vector<std::wstring> calls;

private:
    std::vector<std::wstring> known_;
};

class TestHost : public GenericAxControl {
public:
    HWND created = nullptr;
    int documentCompletes = 0;
    std::vector<std::wstring> errorPages;
    // Built with an empty list, so every name asked of it is unknown.
    StandInScript external{{}};

protected:
    void OnCreated(HWND window) override { created = window; }
    void ShowErrorPage(const std::wstring& resource) override { errorPages.push_back(resource); }
    // Counted rather than flagged, since one page may complete more than once and the tests check
    // the number.
    void OnDocumentComplete() override { ++documentCompletes; }
    IDispatch* GetExternalDispatch() override { return &external; }
};


// A second sink on the browser: the events in the order they came.
class EventRecorder : public IDispatch {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        // The connection point asks a new sink for the event interface itself, so that id has to
        // be answered too or Advise would fail.
        if (iid != IID_IUnknown && iid != IID_IDispatch && iid != DIID_DWebBrowserEvents2) return E_NOINTERFACE;
        *object = this;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        // Only the steps of a navigation are kept. Progress, status or title events in between
        // would spoil the check that the first entry is the start of a navigation.
        if (id == DISPID_BEFORENAVIGATE2 || id == DISPID_NAVIGATECOMPLETE2 || id == DISPID_DOCUMENTCOMPLETE ||
            id == DISPID_NAVIGATEERROR)
            seen.push_back(id);
        return S_OK;
    }
    std::vector<DISPID> seen;
};

// Class #32770 is the system's dialog class. Hidden windows do not count, and TRUE keeps the
// enumeration going to the next window.
BOOL CALLBACK NoteDialog(HWND window, LPARAM found) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (IsWindowVisible(window) && wcscmp(name, L"#32770") == 0) *reinterpret_cast<bool*>(found) = true;
    return TRUE;
}

// Sees the top-level windows of the calling thread alone, so it must be called on the thread that
// runs the browser.
bool HasDialogOfThisThread() {
    bool found = false;
    EnumThreadWindows(GetCurrentThreadId(), &NoteDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

class HtmlHostWindowTest : public ::testing::Test {
protected:
    void SetUp() override { DrainQueue(); }

    // The order matters: the scratch key must exist before the redirection takes its handle, and
    // on the way out the redirection ends before the key goes. COM is set up first and left last.
    ScopedComInit com_;
    ScratchRegistryKey scratch_;
    PredefinedKeyOverride redirect_{HKEY_CURRENT_USER, scratch_.Get()};
};

// Sends one browser event with its arguments (last argument first, as the
// browser does) and answers whether it cancelled.
bool SendEvent(GenericAxControl& host, DISPID id, const std::wstring& url, UINT argumentCount) {
    // Slots not filled below stay VT_EMPTY from VariantInit.
    std::vector<VARIANT> arguments(argumentCount);
    for (auto& a : arguments) VariantInit(&a);
    VARIANT_BOOL cancel = VARIANT_FALSE;
    BSTR text = SysAllocString(url.c_str());
    VARIANT urlValue;
    V_VT(&urlValue) = VT_BSTR;
    V_BSTR(&urlValue) = text;
    // Slot 0 holds the last argument, which is the cancel flag in the events that have one. It
    // goes by reference, so the sink's answer lands in the local variable.
    V_VT(&arguments[0]) = VT_BYREF | VT_BOOL;
    V_BOOLREF(&arguments[0]) = &cancel;
    // Seven arguments mean DISPID_BEFORENAVIGATE2. Its URL is the second parameter, hence slot 7 -
    // 2 = 5. With other counts the url given is not sent.
    if (argumentCount == 7) {
        V_VT(&arguments[5]) = VT_BYREF | VT_VARIANT;
        V_VARIANTREF(&arguments[5]) = &urlValue;
    }
    DISPPARAMS parameters = {arguments.data(), nullptr, argumentCount, 0};
    EXPECT_EQ(S_OK, host.GetBrowserEvents()->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &parameters, nullptr,
                                                    nullptr, nullptr));
    // The VARIANT only borrows the string, so it is freed once, here, and the VARIANT is not
    // cleared.
    SysFreeString(text);
    return cancel == VARIANT_TRUE;
}

TEST_F(HtmlHostWindowTest, EventsCancelRefusedUrlsDownloadsAndErrorPages) {
    // Never created as a window: the sink must answer without a browser behind it.
    TestHost host;
    // The argument counts are those of the real events, which puts the cancel flag in slot 0 for
    // the first seven rows. The title event has no such flag, and the slot must come back
    // unchanged.
    const struct {
        const char* what;
        DISPID id;
        std::wstring url;
        UINT arguments;
        bool cancelled;
    } cases[] = {
        {"web page", DISPID_BEFORENAVIGATE2, L"http://example.test/", 7, false},
        {"blank", DISPID_BEFORENAVIGATE2, L"about:blank", 7, false},
        {"anchor only", DISPID_BEFORENAVIGATE2, L"http://example.test/#", 7, true},
        {"missing file", DISPID_BEFORENAVIGATE2, L"file:///C:/missing & <x>.html", 7, true},
        {"empty", DISPID_BEFORENAVIGATE2, L"", 7, true},
        {"download", DISPID_FILEDOWNLOAD, L"", 2, true},
        {"navigation error", DISPID_NAVIGATEERROR, L"", 5, true},
        {"other event", DISPID_TITLECHANGE, L"", 1, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.cancelled, SendEvent(host, c.id, c.url, c.arguments)) << c.what;
}

TEST_F(HtmlHostWindowTest, DocumentCompleteRepeatsOnDownloadsUntilTheNextNavigation) {
    TestHost host;
    const DISPID none = 0;
    // One host goes through all the steps, so each count builds on the last. A finished download
    // counts as another completion only after DISPID_DOCUMENTCOMPLETE (1, then 2);
    // DISPID_NAVIGATECOMPLETE2 ends that, and the next download leaves the count at 2.
    const struct {
        DISPID event;
        int completes;
    } steps[] = {
        {DISPID_DOWNLOADCOMPLETE, 0},  // not complete yet
        {DISPID_DOCUMENTCOMPLETE, 1},
        {DISPID_DOWNLOADCOMPLETE, 2},
        {DISPID_NAVIGATECOMPLETE2, 2},
        {DISPID_DOWNLOADCOMPLETE, 2},
        {none, 2},
    };
    for (const auto& step : steps) {
        SendEvent(host, step.event, L"", 1);
        EXPECT_EQ(step.completes, host.documentCompletes) << "after event " << step.event;
    }
}

TEST_F(HtmlHostWindowTest, PageCallsReachTheScriptObject) {
    TestHost host;
    StandInScript script({L"LoadPage", L"MsiPropertyChanged"});
    // The host asks this function for the script. The ComPtr's AddRef and Release do nothing to
    // the local object, which is declared after the host but used only within this test.
    host.SetScriptSource([&] { return ComPtr<IDispatch>(&script); });
    VARIANT name;
    V_VT(&name) = VT_BSTR;
    V_BSTR(&name) = SysAllocString(L"P");
    EXPECT_EQ(0, host.CallPageFunction(L"LoadPage", nullptr));
    host.CallPageFunction(L"MsiPropertyChanged", &name);
    // The lookup fails, so no call is recorded: the list at the end has two entries, not three.
    host.CallPageFunction(L"SavePage", nullptr);  // not on the page
    // The lookup's error code comes back to the caller unchanged.
    EXPECT_EQ(DISP_E_UNKNOWNNAME, host.CallScriptFunction(L"ResetPage", nullptr, nullptr));
    VariantClear(&name);
    EXPECT_EQ((std::vector<std::wstring>{L"LoadPage()", L"MsiPropertyChanged(P)"}), script.calls);
}

TEST_F(HtmlHostWindowTest, HostsWinesBrowserInOurOwnContainer) {
    HWND popup = CreateWindowExW(0, L"STATIC", L"HTML host", WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN, 60, 60, 420,
                                 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, popup);
    ShowWindow(popup, SW_SHOWNOACTIVATE);
    TestHost host;
    RECT rect = {10, 10, 400, 250};
    HWND window = host.Create(popup, L"", &rect, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_CLIPCHILDREN, 0);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(window, host.created);
    EXPECT_EQ(L"AtlAxWin140", ClassOf(window));
    ASSERT_TRUE(host.IsBrowserReady());

    HWND embedding = FindWindowExW(window, nullptr, L"Shell Embedding", nullptr);
    ASSERT_NE(nullptr, embedding);
    RECT inner = {};
    GetWindowRect(embedding, &inner);
    RECT client = {};
    GetClientRect(window, &client);
    // Widths are compared because one rectangle is in screen and the other in client coordinates.
    // The border makes the client area narrower than the 390 pixels asked for, so the window's own
    // size would be the wrong measure.
    EXPECT_EQ(client.right, inner.right - inner.left) << "the browser fills the host";

    EXPECT_TRUE(host.Navigate(L"about:blank"));
    // Navigate answers true even for an address ending in #, which the event handler cancels. The
    // empty errorPages below shows that this refusal brings up no error page.
    EXPECT_TRUE(host.Navigate(L"about:blank#"));
    MSG message;
    // Stops at an empty queue, or after 50 messages, so a browser that keeps posting cannot hold
    // the test.
    for (int i = 0; i < 50 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageW(&message);
    UpdateWindow(popup);
    // The document view appears with the first navigation.
    HWND view = FindWindowExW(embedding, nullptr, nullptr, nullptr);
    EXPECT_EQ(L"Shell DocObject View", ClassOf(view));
    EXPECT_TRUE(SaveWindowShot(popup, ScreenshotPath(L"html-host-window")));
    EXPECT_TRUE(host.errorPages.empty());

    // Destroys the host window along with its parent, while the host object lives on and must have
    // let go of the browser.
    DestroyWindow(popup);
    EXPECT_FALSE(host.IsBrowserReady()) << "destroying the window detaches the browser";
}

TEST_F(HtmlHostWindowTest, RefusedNavigationsEndQuietlyOnWinesBrowser) {
    HWND popup = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 60, 60, 300, 200, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, popup);
    TestHost host;
    RECT rect = {0, 0, 300, 200};
    ASSERT_NE(nullptr, host.Create(popup, L"", &rect, WS_CHILD | WS_VISIBLE, 0));
    ASSERT_TRUE(host.IsBrowserReady());
    EventRecorder recorder;
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    ASSERT_HRESULT_SUCCEEDED(host.GetBrowser()->QueryInterface(IID_PPV_ARGS(&container)));
    ASSERT_HRESULT_SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point));
    ASSERT_HRESULT_SUCCEEDED(point->Advise(&recorder, &cookie));
    // Three ways to fail: an address refused for its #, a file that does not exist, and a web
    // address where no server is expected to answer.
    for (const wchar_t* url : {L"about:blank#", L"file:///C:/missing.html", L"http://127.0.0.1:1/"}) {
        recorder.seen.clear();
        EXPECT_TRUE(host.Navigate(url));
        MSG message;
        const DWORD start = GetTickCount();
        // Pumps for half a second, since the events may come late. The unsigned difference stays
        // right when the tick count wraps.
        while (GetTickCount() - start < 500) {
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            // Comes after the queue is emptied, because it wakes for new input only. The 50 ms
            // limit brings the loop back to its time check when nothing arrives.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
        EXPECT_FALSE(HasDialogOfThisThread()) << "no browser dialog";
        ASSERT_FALSE(recorder.seen.empty());
        EXPECT_EQ(DISPID_BEFORENAVIGATE2, recorder.seen.front());
        for (DISPID id : recorder.seen)
            // Wine's browser without an engine never completes a page: no 252 or 259.
            EXPECT_TRUE(id == DISPID_BEFORENAVIGATE2 || id == DISPID_NAVIGATEERROR) << id;
    }
    // The browser holds a plain pointer to the local recorder, so the connection must end before
    // the recorder goes out of scope.
    point->Unadvise(cookie);
    DestroyWindow(popup);
}

}  // namespace
