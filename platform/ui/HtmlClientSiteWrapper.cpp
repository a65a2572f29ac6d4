/*
 * Acts as the OLE site of an embedded browser and answers its questions about window, position and
 * user interface. SetPrevious may supply an earlier site. The client-site calls and the UI handler
 * calls are then forwarded to it, while the in-place calls are answered here from hostWindow_. The
 * nested UI handler has no lifetime of its own: its IUnknown methods lead back to the wrapper, so
 * one reference count covers all interfaces.
 */
#include "platform/ui/HtmlClientSiteWrapper.h"

ClientSiteWrapper::ClientSiteWrapper(HWND hostWindow) : uiHandler_(*this), hostWindow_(hostWindow) {}

ClientSiteWrapper::~ClientSiteWrapper() {
    if (previousHandler_) previousHandler_->Release();
    if (previousSite_) previousSite_->Release();
}

void ClientSiteWrapper::SetPrevious(IOleClientSite* site) {
    // The first non-null site stays for the wrapper's whole life, and later calls change nothing.
    if (previousSite_ || !site) return;
    previousSite_ = site;
    // This reference and the one QueryInterface returns for the handler are both given back in the
    // destructor.
    site->AddRef();
    void* handler = nullptr;
    if (SUCCEEDED(site->QueryInterface(IID_IDocHostUIHandler, &handler)))
        previousHandler_ = static_cast<IDocHostUIHandler*>(handler);
}

STDMETHODIMP ClientSiteWrapper::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Both base interfaces contain an IUnknown. It is always answered through IOleClientSite,
    // because COM compares objects by that pointer and it must be the same on every query.
    if (iid == IID_IUnknown || iid == IID_IOleClientSite)
        *object = static_cast<IOleClientSite*>(this);
    else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
        *object = static_cast<IOleInPlaceSite*>(this);
    else if (iid == IID_IDocHostUIHandler)
        *object = static_cast<IDocHostUIHandler*>(&uiHandler_);
    else
        return E_NOINTERFACE;
    // Counts for the UI handler's pointer as well, since its Release ends in the wrapper's
    // Release.
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) ClientSiteWrapper::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refCount_)); }

STDMETHODIMP_(ULONG) ClientSiteWrapper::Release() {
    // The count is kept in a local because refCount_ no longer exists once the object has deleted
    // itself.
    const LONG count = InterlockedDecrement(&refCount_);
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

STDMETHODIMP ClientSiteWrapper::SaveObject() { return previousSite_ ? previousSite_->SaveObject() : E_FAIL; }
STDMETHODIMP ClientSiteWrapper::GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) {
    if (previousSite_) return previousSite_->GetMoniker(assign, which, moniker);
    // Out pointers are set to null on failure, so a caller that looks at them regardless finds no
    // stray value.
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP ClientSiteWrapper::GetContainer(IOleContainer** container) {
    if (previousSite_) return previousSite_->GetContainer(container);
    if (container) *container = nullptr;
    return E_NOINTERFACE;
}
STDMETHODIMP ClientSiteWrapper::ShowObject() { return previousSite_ ? previousSite_->ShowObject() : S_OK; }
STDMETHODIMP ClientSiteWrapper::OnShowWindow(BOOL show) {
    return previousSite_ ? previousSite_->OnShowWindow(show) : S_OK;
}
STDMETHODIMP ClientSiteWrapper::RequestNewObjectLayout() {
    return previousSite_ ? previousSite_->RequestNewObjectLayout() : E_NOTIMPL;
}

STDMETHODIMP ClientSiteWrapper::GetWindow(HWND* window) {
    if (!window) return E_POINTER;
    *window = hostWindow_;
    // After ClearHostWindow the caller gets a null window and E_FAIL, although the wrapper itself
    // may still be referenced.
    return hostWindow_ ? S_OK : E_FAIL;
}
STDMETHODIMP ClientSiteWrapper::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }
// S_FALSE declines in-place activation once there is no window to activate in.
STDMETHODIMP ClientSiteWrapper::CanInPlaceActivate() { return hostWindow_ ? S_OK : S_FALSE; }
STDMETHODIMP ClientSiteWrapper::OnInPlaceActivate() { return S_OK; }
STDMETHODIMP ClientSiteWrapper::OnUIActivate() { return S_OK; }

STDMETHODIMP ClientSiteWrapper::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                                 RECT* position, RECT* clip, OLEINPLACEFRAMEINFO* frameInfo) {
    // No frame and no document window: the browser keeps its menus and
    // toolbars to itself, which it has none of as a control.
    if (frame) *frame = nullptr;
    if (document) *document = nullptr;
    // Stays an empty rectangle when there is no host window. Otherwise position and clip are both
    // the full client area, in client coordinates starting at 0, 0.
    RECT client = {};
    if (hostWindow_) GetClientRect(hostWindow_, &client);
    if (position) *position = client;
    if (clip) *clip = client;
    if (frameInfo) {
        frameInfo->fMDIApp = FALSE;
        // The frame is the top-level window above the host, not the host itself, which may be a
        // child several levels down.
        frameInfo->hwndFrame = hostWindow_ ? GetAncestor(hostWindow_, GA_ROOT) : nullptr;
        frameInfo->haccel = nullptr;
        frameInfo->cAccelEntries = 0;
    }
    return S_OK;
}
STDMETHODIMP ClientSiteWrapper::Scroll(SIZE) { return E_NOTIMPL; }
STDMETHODIMP ClientSiteWrapper::OnUIDeactivate(BOOL) { return S_OK; }
STDMETHODIMP ClientSiteWrapper::OnInPlaceDeactivate() { return S_OK; }
STDMETHODIMP ClientSiteWrapper::DiscardUndoState() { return E_NOTIMPL; }
STDMETHODIMP ClientSiteWrapper::DeactivateAndUndo() { return E_NOTIMPL; }
STDMETHODIMP ClientSiteWrapper::OnPosRectChange(const RECT*) { return S_OK; }

STDMETHODIMP ClientSiteWrapper::UiHandler::QueryInterface(REFIID iid, void** object) {
    // Asking the handler for IOleClientSite therefore works, and so does asking the site for the
    // handler, as COM requires of two interfaces of one object.
    return owner_.QueryInterface(iid, object);
}
STDMETHODIMP_(ULONG) ClientSiteWrapper::UiHandler::AddRef() { return owner_.AddRef(); }
STDMETHODIMP_(ULONG) ClientSiteWrapper::UiHandler::Release() { return owner_.Release(); }

STDMETHODIMP ClientSiteWrapper::UiHandler::ShowContextMenu(DWORD id, POINT* point, IUnknown* target,
                                                           IDispatch* reserved) {
    // S_FALSE means that the host showed no menu, so the browser goes on to show its own.
    return Previous() ? Previous()->ShowContextMenu(id, point, target, reserved) : S_FALSE;
}
STDMETHODIMP ClientSiteWrapper::UiHandler::GetHostInfo(DOCHOSTUIINFO* info) {
    if (!info) return E_POINTER;
    HRESULT hr = S_OK;
    if (Previous()) {
        hr = Previous()->GetHostInfo(info);
        if (FAILED(hr)) return hr;
    }
    // The flag is added with OR after the previous handler has filled the structure, so the flags
    // chosen there are kept. If that handler fails, its error is returned and nothing is added.
    info->dwFlags |= DOCHOSTUIFLAG_THEME;
    return hr;
}
STDMETHODIMP ClientSiteWrapper::UiHandler::ShowUI(DWORD id, IOleInPlaceActiveObject* active,
                                                  IOleCommandTarget* target, IOleInPlaceFrame* frame,
                                                  IOleInPlaceUIWindow* document) {
    // S_FALSE tells the browser that the host put up no interface of its own.
    return Previous() ? Previous()->ShowUI(id, active, target, frame, document) : S_FALSE;
}
STDMETHODIMP ClientSiteWrapper::UiHandler::HideUI() { return Previous() ? Previous()->HideUI() : E_NOTIMPL; }
STDMETHODIMP ClientSiteWrapper::UiHandler::UpdateUI() { return Previous() ? Previous()->UpdateUI() : E_NOTIMPL; }
STDMETHODIMP ClientSiteWrapper::UiHandler::EnableModeless(BOOL enable) {
    return Previous() ? Previous()->EnableModeless(enable) : E_NOTIMPL;
}
STDMETHODIMP ClientSiteWrapper::UiHandler::OnDocWindowActivate(BOOL activate) {
    return Previous() ? Previous()->OnDocWindowActivate(activate) : E_NOTIMPL;
}
STDMETHODIMP ClientSiteWrapper::UiHandler::OnFrameWindowActivate(BOOL activate) {
    return Previous() ? Previous()->OnFrameWindowActivate(activate) : E_NOTIMPL;
}
STDMETHODIMP ClientSiteWrapper::UiHandler::ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window,
                                                        BOOL frameWindow) {
    return Previous() ? Previous()->ResizeBorder(border, window, frameWindow) : E_NOTIMPL;
}
STDMETHODIMP ClientSiteWrapper::UiHandler::TranslateAccelerator(LPMSG message, const GUID* group, DWORD id) {
    return Previous() ? Previous()->TranslateAccelerator(message, group, id) : E_NOTIMPL;
}
STDMETHODIMP ClientSiteWrapper::UiHandler::GetOptionKeyPath(LPOLESTR* key, DWORD reserved) {
    if (Previous()) return Previous()->GetOptionKeyPath(key, reserved);
    if (key) *key = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP ClientSiteWrapper::UiHandler::GetDropTarget(IDropTarget* target, IDropTarget** result) {
    if (Previous()) return Previous()->GetDropTarget(target, result);
    if (result) *result = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP ClientSiteWrapper::UiHandler::GetExternal(IDispatch** external) {
    if (!external) return E_POINTER;
    *external = owner_.external_;
    // The object from SetExternal comes first, and the previous handler is asked only when there
    // is none. The wrapper does not own external_, so the reference the caller will release is
    // added just before returning.
    if (!*external) return Previous() ? Previous()->GetExternal(external) : E_NOTIMPL;
    (*external)->AddRef();
    return S_OK;
}
STDMETHODIMP ClientSiteWrapper::UiHandler::TranslateUrl(DWORD translate, LPWSTR url, LPWSTR* translated) {
    if (Previous()) return Previous()->TranslateUrl(translate, url, translated);
    if (translated) *translated = nullptr;
    // S_FALSE means that the URL was not translated and is used as it is.
    return S_FALSE;
}
STDMETHODIMP ClientSiteWrapper::UiHandler::FilterDataObject(IDataObject* data, IDataObject** result) {
    if (Previous()) return Previous()->FilterDataObject(data, result);
    if (result) *result = nullptr;
    // S_FALSE leaves the browser's own data object in use.
    return S_FALSE;
}
