#pragma once
// The HTML host window: a window of the class "AtlAxWin140" in which our own
// OLE container activates the WebBrowser control in place. The host decides
// what the browser may open (IsNavigationAllowed on every BeforeNavigate2),
// cancels downloads and the browser's error pages, keeps text selection and
// the context menu to text fields, filters the input the dialog forwards,
// silences the navigation click while it exists and calls page script
// functions. UI thread only: the browser lives in the creating thread's
// apartment (COM must be initialised there).
#include "platform/ui/GdiScopes.h"
#include "platform/ui/HtmlIEClickSoundRemover.h"
#include "platform/ui/WindowBase.h"
#include <windows.h>
#include <exdisp.h>
#include <functional>
#include <string>

class ClientSiteWrapper;

class GenericAxControl : public WindowBase {
public:
    static const wchar_t kHostClassName[];  // "AtlAxWin140"

    GenericAxControl();
    ~GenericAxControl() override;

    // Creates the host window with the browser in it on parent (no control
    // id), then runs OnCreated. Null when the window cannot be made; a host
    // whose browser cannot be made stays empty (IsBrowserReady false).
    HWND Create(HWND parent, const wchar_t* windowName, const RECT* rect, DWORD style, DWORD exStyle);
    bool IsBrowserReady() const { return browser_ != nullptr; }
    IWebBrowser2* GetBrowser() const { return browser_.Get(); }

    // Reloads, then opens url without history or cache; true when Navigate2
    // accepted it.
    bool Navigate(const std::wstring& url);

    // Calls the page script function name with parameters (result may be
    // null). The error of the missing document, script or function, else the
    // HRESULT of the call.
    HRESULT CallScriptFunction(const wchar_t* name, DISPPARAMS* parameters, VARIANT* result);
    // CallScriptFunction with one copied argument or none, result discarded;
    // failures are presented with the active window as owner. Answers 0.
    LRESULT CallPageFunction(const wchar_t* name, const VARIANT* argument);

    // The filter of a message forwarded by the dialog: true when blocked.
    bool FilterInputMessage(const MSG& message);

    // Where CallScriptFunction finds the script object; by default the
    // current document's script (null while there is no document).
    using ScriptSource = std::function<ComPtr<IDispatch>()>;
    void SetScriptSource(ScriptSource source) { scriptSource_ = std::move(source); }

    // Ends the link to the browser: unadvise, clear the external object,
    // close the browser, take back the client site, release. Never throws;
    // runs at the latest when the host window is destroyed.
    void Detach();

    // The DWebBrowserEvents2 sink the browser is advised to.
    IDispatch* GetBrowserEvents() { return &events_; }
    bool IsPageComplete() const { return pageComplete_; }

    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

protected:
    virtual void OnCreated(HWND window) = 0;
    // Shows a page for a start resource that cannot be opened.
    virtual void ShowErrorPage(const std::wstring& resource) = 0;
    virtual void OnDocumentComplete() {}
    // The window.external object; not owned.
    virtual IDispatch* GetExternalDispatch() = 0;
    virtual void OnNavigateComplete();

private:
    // IDispatch parts of this object; AddRef and Release answer 1.
    class BrowserEvents : public IDispatch {
    public:
        explicit BrowserEvents(GenericAxControl& owner) : owner_(owner) {}
        STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
        STDMETHODIMP_(ULONG) AddRef() override { return 1; }
        STDMETHODIMP_(ULONG) Release() override { return 1; }
        STDMETHODIMP GetTypeInfoCount(UINT* count) override;
        STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
        STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
        STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*,
                            UINT*) override;

    private:
        GenericAxControl& owner_;
    };
    class DocumentEventHandler : public IDispatch {
    public:
        explicit DocumentEventHandler(GenericAxControl& owner) : owner_(owner) {}
        STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
        STDMETHODIMP_(ULONG) AddRef() override { return 1; }
        STDMETHODIMP_(ULONG) Release() override { return 1; }
        STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
        STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
        STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
        STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT* result, EXCEPINFO*,
                            UINT*) override;

    private:
        GenericAxControl& owner_;
    };

    void CreateBrowser();
    bool FetchDocument();
    ComPtr<IDispatch> GetDocumentScript();
    // The document's active element is a text field (editable only: not
    // read-only).
    bool IsTextElementActive(bool editableOnly);
    void ResizeBrowser();

    BrowserEvents events_;
    ComPtr<IWebBrowser2> browser_;
    DWORD adviseCookie_ = 0;
    ComPtr<IOleObject> oleObject_;
    ComPtr<IDispatch> document_;
    ClientSiteWrapper* siteWrapper_ = nullptr;
    DocumentEventHandler documentEvents_;
    IEClickSoundRemover soundRemover_;
    bool pageComplete_ = false;
    ScriptSource scriptSource_;
};
