#pragma once
// The client site the HTML host gives its browser: IOleClientSite,
// IOleInPlaceSite (in-place activation inside the host window) and
// IDocHostUIHandler. Calls go to a previous site or handler when one was
// given; without one each method gives the no-host answer. GetHostInfo adds
// DOCHOSTUIFLAG_THEME; GetExternal answers the external object set last
// (null once cleared). Reference-counted; created with a count of 1.
#include <windows.h>
#include <docobj.h>
#include <mshtmhst.h>
#include <ole2.h>

class ClientSiteWrapper final : public IOleClientSite, public IOleInPlaceSite {
public:
    explicit ClientSiteWrapper(HWND hostWindow);
    ClientSiteWrapper(const ClientSiteWrapper&) = delete;
    ClientSiteWrapper& operator=(const ClientSiteWrapper&) = delete;

    // Keeps (AddRef) the site and its IDocHostUIHandler to forward to; once.
    void SetPrevious(IOleClientSite* site);
    IOleClientSite* GetPreviousSite() const { return previousSite_; }
    // Not owned; null clears it.
    void SetExternal(IDispatch* external) { external_ = external; }
    void ClearHostWindow() { hostWindow_ = nullptr; }
    IDocHostUIHandler* GetUiHandler() { return &uiHandler_; }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IOleClientSite
    STDMETHODIMP SaveObject() override;
    STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
    STDMETHODIMP GetContainer(IOleContainer** container) override;
    STDMETHODIMP ShowObject() override;
    STDMETHODIMP OnShowWindow(BOOL show) override;
    STDMETHODIMP RequestNewObjectLayout() override;
    // IOleWindow / IOleInPlaceSite
    STDMETHODIMP GetWindow(HWND* window) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL enterMode) override;
    STDMETHODIMP CanInPlaceActivate() override;
    STDMETHODIMP OnInPlaceActivate() override;
    STDMETHODIMP OnUIActivate() override;
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position,
                                  RECT* clip, OLEINPLACEFRAMEINFO* frameInfo) override;
    STDMETHODIMP Scroll(SIZE extent) override;
    STDMETHODIMP OnUIDeactivate(BOOL undoable) override;
    STDMETHODIMP OnInPlaceDeactivate() override;
    STDMETHODIMP DiscardUndoState() override;
    STDMETHODIMP DeactivateAndUndo() override;
    STDMETHODIMP OnPosRectChange(const RECT* position) override;

private:
    // The IDocHostUIHandler part; its IUnknown is the wrapper's.
    class UiHandler : public IDocHostUIHandler {
    public:
        explicit UiHandler(ClientSiteWrapper& owner) : owner_(owner) {}
        STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP ShowContextMenu(DWORD id, POINT* point, IUnknown* target, IDispatch* reserved) override;
        STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override;
        STDMETHODIMP ShowUI(DWORD id, IOleInPlaceActiveObject* active, IOleCommandTarget* target,
                            IOleInPlaceFrame* frame, IOleInPlaceUIWindow* document) override;
        STDMETHODIMP HideUI() override;
        STDMETHODIMP UpdateUI() override;
        STDMETHODIMP EnableModeless(BOOL enable) override;
        STDMETHODIMP OnDocWindowActivate(BOOL activate) override;
        STDMETHODIMP OnFrameWindowActivate(BOOL activate) override;
        STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) override;
        STDMETHODIMP TranslateAccelerator(LPMSG message, const GUID* group, DWORD id) override;
        STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD reserved) override;
        STDMETHODIMP GetDropTarget(IDropTarget* target, IDropTarget** result) override;
        STDMETHODIMP GetExternal(IDispatch** external) override;
        STDMETHODIMP TranslateUrl(DWORD translate, LPWSTR url, LPWSTR* translated) override;
        STDMETHODIMP FilterDataObject(IDataObject* data, IDataObject** result) override;

    private:
        IDocHostUIHandler* Previous() const { return owner_.previousHandler_; }
        ClientSiteWrapper& owner_;
    };

    ~ClientSiteWrapper();

    LONG refCount_ = 1;
    IOleClientSite* previousSite_ = nullptr;
    IDocHostUIHandler* previousHandler_ = nullptr;
    UiHandler uiHandler_;
    HWND hostWindow_;
    IDispatch* external_ = nullptr;
};
