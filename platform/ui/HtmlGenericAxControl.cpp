/*
 * Hosts the web browser control in a window and links it to the program in both directions.
 * CreateBrowser makes the control, gives it a ClientSiteWrapper as site and subscribes
 * BrowserEvents to its events. Those events filter navigation, refresh the cached document and
 * report finished pages, while the script methods call functions in the page. Detach undoes the
 * links in a fixed order, and runs both at WM_DESTROY and in the destructor.
 */
#include "platform/ui/HtmlGenericAxControl.h"
#include "platform/core/ExceptionPresenter.h"
#include "platform/ui/HtmlClientSiteWrapper.h"
#include "platform/ui/HtmlNavigationFilter.h"
#include "platform/ui/WindowMessages.h"
#include <exdispid.h>
#include <mshtml.h>
#include <oleauto.h>

const wchar_t GenericAxControl::kHostClassName[] = L"AtlAxWin140";

namespace {

constexpr long kNavigateFlags = navNoHistory | navNoReadFromCache | navNoWriteToCache;

// The text of an event argument that may come by reference.
std::wstring VariantText(const VARIANT& value) {
    const VARIANT* v = &value;
    // Unwraps one level of reference, so the string tests below see the inner value.
    if (V_VT(v) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(v)) v = V_VARIANTREF(v);
    // The length comes from the BSTR itself, so characters after an embedded null are kept.
    if (V_VT(v) == VT_BSTR && V_BSTR(v)) return std::wstring(V_BSTR(v), SysStringLen(V_BSTR(v)));
    if (V_VT(v) == (VT_BYREF | VT_BSTR) && V_BSTRREF(v) && *V_BSTRREF(v)) return *V_BSTRREF(v);
    return std::wstring();
}

void SetCancel(DISPPARAMS* parameters, UINT index) {
    if (!parameters || index >= parameters->cArgs) return;
    VARIANT& cancel = parameters->rgvarg[index];
    // Only a boolean passed by reference can carry the answer back to the browser; an argument of
    // another type is left alone.
    if (V_VT(&cancel) == (VT_BYREF | VT_BOOL) && V_BOOLREF(&cancel)) *V_BOOLREF(&cancel) = VARIANT_TRUE;
}

}  // namespace

GenericAxControl::GenericAxControl() : events_(*this), documentEvents_(*this) {}

GenericAxControl::~GenericAxControl() { Detach(); }

HWND GenericAxControl::Create(HWND parent, const wchar_t* windowName, const RECT* rect, DWORD style,
                              DWORD exStyle) {
    const RECT defaultRect = {0, 0, 0, 0};
    HWND window = WindowBase::Create(kHostClassName, parent, rect ? *rect : defaultRect, windowName, style, exStyle,
                                     0, CS_DBLCLKS, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    if (!window) return nullptr;
    CreateBrowser();
    OnCreated(window);
    return window;
}

void GenericAxControl::CreateBrowser() {
    HWND window = GetHwnd();
    // On failure oleObject_ and browser_ stay null. The window still exists, and methods such as
    // Navigate and ResizeBrowser test these pointers before doing anything.
    if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&oleObject_))))
        return;
    // The wrapper starts with a count of 1, and that reference is the control's own until Detach
    // releases it.
    siteWrapper_ = new ClientSiteWrapper(window);
    ComPtr<IOleClientSite> previous;
    // Must be read before SetClientSite replaces it: the wrapper forwards to this site, and Detach
    // puts it back.
    if (SUCCEEDED(oleObject_->GetClientSite(&previous)) && previous) siteWrapper_->SetPrevious(previous.Get());
    siteWrapper_->SetExternal(GetExternalDispatch());
    oleObject_->SetClientSite(siteWrapper_);
    RECT client = {};
    GetClientRect(window, &client);
    // Needs the site set above, because activation asks it for the window and the rectangles.
    oleObject_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, siteWrapper_, 0, window, &client);
    if (FAILED(oleObject_.As(&browser_))) return;
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    if (SUCCEEDED(browser_.As(&container)) &&
        SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point)))
        point->Advise(&events_, &adviseCookie_);
    // The page takes no dropped files, and the browser shows no dialogs of its own, such as script
    // errors.
    browser_->put_RegisterAsDropTarget(VARIANT_FALSE);
    browser_->put_Silent(VARIANT_TRUE);
}

bool GenericAxControl::Navigate(const std::wstring& url) {
    if (!browser_) return false;
    VARIANT level;
    VariantInit(&level);
    V_VT(&level) = VT_INT;
    V_INT(&level) = REFRESH_COMPLETELY;
    browser_->Refresh2(&level);  // E_FAIL under Wine before the first page: nothing to reload
    VARIANT target, flags, empty;
    VariantInit(&target);
    VariantInit(&flags);
    // Stays VT_EMPTY and stands for the optional arguments: frame name, post data and headers.
    VariantInit(&empty);
    V_VT(&target) = VT_BSTR;
    V_BSTR(&target) = SysAllocStringLen(url.data(), static_cast<UINT>(url.size()));
    V_VT(&flags) = VT_I4;
    V_I4(&flags) = kNavigateFlags;
    const HRESULT hr = browser_->Navigate2(&target, &flags, &empty, &empty, &empty);
    // Frees the URL string allocated above, whether or not the navigation was accepted.
    VariantClear(&target);
    return SUCCEEDED(hr);
}

bool GenericAxControl::FetchDocument() {
    // The document is fetched once and then reused until OnNavigateComplete drops it.
    if (document_) return true;
    if (!browser_) return false;
    IDispatch* document = nullptr;
    // Wine answers S_FALSE with no document: the pointer decides.
    browser_->get_Document(&document);
    if (!document) return false;
    // get_Document already added a reference for the caller, so Attach takes it over without
    // adding another.
    document_.Attach(document);
    return true;
}

void GenericAxControl::OnNavigateComplete() {
    // Until the new page reports completion, DISPID_DOWNLOADCOMPLETE does not trigger
    // OnDocumentComplete.
    pageComplete_ = false;
    // Without this, FetchDocument would return the document of the page just left.
    document_.Reset();
    if (!FetchDocument()) return;
    VARIANT handler;
    VariantInit(&handler);
    V_VT(&handler) = VT_DISPATCH;
    // A borrowed pointer with no reference added, which is why the variant is not cleared at the
    // end. One handler object serves both events.
    V_DISPATCH(&handler) = &documentEvents_;
    ComPtr<IHTMLDocument2> document2;
    if (SUCCEEDED(document_.As(&document2))) document2->put_onselectstart(handler);
    ComPtr<IHTMLDocument3> document3;
    if (SUCCEEDED(document_.As(&document3))) document3->put_oncontextmenu(handler);
}

ComPtr<IDispatch> GenericAxControl::GetDocumentScript() {
    ComPtr<IDispatch> script;
    ComPtr<IHTMLDocument2> document2;
    if (!FetchDocument() || FAILED(document_.As(&document2))) return script;
    document2->get_Script(&script);
    return script;
}

HRESULT GenericAxControl::CallScriptFunction(const wchar_t* name, DISPPARAMS* parameters, VARIANT* result) {
    // A script source that has been set replaces the page's own script object altogether.
    ComPtr<IDispatch> script = scriptSource_ ? scriptSource_() : GetDocumentScript();
    if (!script) return E_FAIL;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    // The name is looked up on each call, since another page may be loaded. A page without such a
    // function fails here, before anything is invoked.
    HRESULT hr = script->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    return script->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, parameters, result, nullptr,
                          nullptr);
}

LRESULT GenericAxControl::CallPageFunction(const wchar_t* name, const VARIANT* argument) {
    try {
        VARIANT copy;
        VariantInit(&copy);
        DISPPARAMS parameters = {nullptr, nullptr, 0, 0};
        if (argument) {
            // DISPPARAMS wants a writable argument array, so the caller's constant value is copied
            // and the copy cleared after the call.
            VariantCopy(&copy, const_cast<VARIANT*>(argument));
            parameters.rgvarg = &copy;
            parameters.cArgs = 1;
        }
        VARIANT result;
        VariantInit(&result);
        CallScriptFunction(name, &parameters, &result);
        VariantClear(&result);
        VariantClear(&copy);
    }
    TW_CATCH_AND_PRESENT(GetActiveWindow())
    return 0;
}

bool GenericAxControl::IsTextElementActive(bool editableOnly) {
    ComPtr<IHTMLDocument2> document2;
    if (!FetchDocument() || FAILED(document_.As(&document2))) return false;
    ComPtr<IHTMLElement> element;
    if (FAILED(document2->get_activeElement(&element)) || !element) return false;
    // Changes only when editableOnly is set. A focused read-only input thus gives true for
    // IsTextElementActive(false) and false for IsTextElementActive(true).
    VARIANT_BOOL readOnly = VARIANT_FALSE;
    ComPtr<IHTMLInputTextElement> input;
    ComPtr<IHTMLTextAreaElement> area;
    if (SUCCEEDED(element.As(&input))) {
        if (editableOnly) input->get_readOnly(&readOnly);
    } else if (SUCCEEDED(element.As(&area))) {
        if (editableOnly) area->get_readOnly(&readOnly);
    } else {
        return false;
    }
    return readOnly == VARIANT_FALSE;
}

bool GenericAxControl::FilterInputMessage(const MSG& message) {
    try {
        // The qualifier picks the free function; without it the member of the same name would hide
        // it. The lambda lets the filter ask about the focused element only when it needs to know.
        return ::FilterInputMessage(message, GetHtmlKeyState(), [this] { return IsTextElementActive(true); });
    }
    TW_CATCH_AND_PRESENT(GetActiveWindow())
    return false;
}

void GenericAxControl::ResizeBrowser() {
    ComPtr<IOleInPlaceObject> inPlace;
    if (!oleObject_ || FAILED(oleObject_.As(&inPlace))) return;
    RECT client = {};
    GetClientRect(GetHwnd(), &client);
    // Position and clip are the same rectangle, so the browser fills the client area and nothing
    // is cut off.
    inPlace->SetObjectRects(&client, &client);
}

void GenericAxControl::Detach() {
    try {
        // A cookie of 0 means no subscription, so a second Detach skips this part. Unsubscribing
        // comes first so that closing the browser cannot send events to a control that is being
        // taken apart.
        if (browser_ && adviseCookie_) {
            ComPtr<IConnectionPointContainer> container;
            ComPtr<IConnectionPoint> point;
            if (SUCCEEDED(browser_.As(&container)) &&
                SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point)))
                point->Unadvise(adviseCookie_);
        }
        adviseCookie_ = 0;
        // The wrapper holds this pointer without a reference and may outlive the control, so page
        // script must no longer reach it.
        if (siteWrapper_) siteWrapper_->SetExternal(nullptr);
        if (oleObject_) {
            oleObject_->Close(OLECLOSE_NOSAVE);
            oleObject_->SetClientSite(siteWrapper_ ? siteWrapper_->GetPreviousSite() : nullptr);
        }
        document_.Reset();
        browser_.Reset();
        oleObject_.Reset();
        if (siteWrapper_) {
            // The browser may still hold references to the wrapper. Clearing the window first
            // makes such a survivor answer that it has none, instead of handing out a destroyed
            // handle.
            siteWrapper_->ClearHostWindow();
            siteWrapper_->Release();
            siteWrapper_ = nullptr;
        }
    } catch (...) {
        // Runs during destruction: nothing to show.
    }
}

bool GenericAxControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            LRESULT& result) {
    switch (message) {
    case WM_SIZE:
        ResizeBrowser();
        // Returning false leaves the message open for further handling after the browser has been
        // resized.
        return false;
    case WM_FORWARDMSG: {
        // The browser's accelerators (Tab inside the page, copy and paste).
        ComPtr<IOleInPlaceActiveObject> active;
        MSG* forwarded = reinterpret_cast<MSG*>(lParam);
        // The result is 1 only when the browser used the keystroke. A 0 tells the sender to
        // process the message itself.
        result = forwarded && browser_ && SUCCEEDED(browser_.As(&active)) &&
                 active->TranslateAccelerator(forwarded) == S_OK;
        return true;
    }
    case WM_DESTROY:
        // The browser is closed while its host window still exists. The destructor's later call
        // then finds nothing left to release.
        Detach();
        return false;
    default:
        return false;
    }
}

STDMETHODIMP GenericAxControl::BrowserEvents::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    // No reference is added: the sink is part of the control and lives exactly as long, so Detach
    // must end the subscription before the control goes.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2) {
        *object = static_cast<IDispatch*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP GenericAxControl::BrowserEvents::GetTypeInfoCount(UINT* count) {
    if (count) *count = 0;
    return E_NOTIMPL;
}

STDMETHODIMP GenericAxControl::BrowserEvents::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters,
                                                     VARIANT*, EXCEPINFO*, UINT*) {
    try {
        switch (id) {
        // Arguments are stored in reverse, so with seven of them the browser is at index 6, the
        // URL at 5 and the cancel flag at 0.
        case DISPID_BEFORENAVIGATE2:
            // (browser, URL, flags, frame, post data, headers, cancel), last first.
            if (parameters && parameters->cArgs >= 7 && !IsNavigationAllowed(VariantText(parameters->rgvarg[5])))
                SetCancel(parameters, 0);
            break;
        case DISPID_NAVIGATECOMPLETE2:
            owner_.OnNavigateComplete();
            break;
        case DISPID_DOCUMENTCOMPLETE:
            // Set before the call, so downloads that finish later on the same page are recognised.
            owner_.pageComplete_ = true;
            owner_.OnDocumentComplete();
            break;
        case DISPID_DOWNLOADCOMPLETE:
            // Something loaded after the page was complete, so the hook runs again.
            // OnDocumentComplete must therefore cope with several calls for one page.
            if (owner_.pageComplete_) owner_.OnDocumentComplete();
            break;
        case DISPID_FILEDOWNLOAD:
        // Cancel is the last parameter of both events and so has index 0. Setting it refuses the
        // download, or keeps the browser's error page from appearing.
        case DISPID_NAVIGATEERROR:
            SetCancel(parameters, 0);
            break;
        default:
            break;
        }
    }
    TW_CATCH_AND_PRESENT(GetActiveWindow())
    return S_OK;
}

STDMETHODIMP GenericAxControl::DocumentEventHandler::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
        *object = static_cast<IDispatch*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP GenericAxControl::DocumentEventHandler::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*,
                                                            VARIANT* result, EXCEPINFO*, UINT*) {
    try {
        // Selection and the context menu stay for text fields only.
        if (result && !owner_.IsTextElementActive(false)) {
            // Releases whatever the variant held before its type is overwritten.
            VariantClear(result);
            V_VT(result) = VT_BOOL;
            V_BOOL(result) = VARIANT_FALSE;
        }
    }
    TW_CATCH_AND_PRESENT(GetActiveWindow())
    return S_OK;
}
