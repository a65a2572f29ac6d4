#pragma once
// The window.external object of the HTML host: eleven methods (DISPIDs
// 100000-100010 in registration order) that read and set properties,
// evaluate conditions, format texts, reach Binary files, publish a control's
// rows, show a message box and format sizes and errors. Only a local document
// (a file on a drive or about:blank) reaches them: for any other page every
// method answers VT_BOOL false, since web pages load in the control too.
// Wrong argument counts or types answer VT_BOOL false; unknown names and
// DISPIDs E_NOTIMPL. Lives inside its control: AddRef and Release answer 1.
#include <windows.h>
#include <oaidl.h>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class EventDispatcher;
class MsiDbSupport;
class NativeControl;

class ExternalDispatch : public IDispatch {
public:
    // The URL of the page now shown.
    using LocationSource = std::function<std::wstring()>;
    static constexpr DISPID kFirstDispId = 100000;

    // All borrowed; control gives the dialog name, the message-box owner and
    // the dialog's dots per inch.
    ExternalDispatch(NativeControl* control, MsiDbSupport* db, EventDispatcher* dispatcher,
                     LocationSource location);
    virtual ~ExternalDispatch() = default;
    ExternalDispatch(const ExternalDispatch&) = delete;
    ExternalDispatch& operator=(const ExternalDispatch&) = delete;

    // A location whose page may use the methods: about:blank or a file: URL
    // naming a drive path ("file:///C:/x", "file://Z:\x", "C:\x").
    static bool IsLocalDocument(const std::wstring& url);

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT* result, EXCEPINFO*,
                        UINT*) override;

private:
    using Handler = void (ExternalDispatch::*)(DISPPARAMS*, VARIANT*);
    struct Entry {
        DISPID id;
        Handler handler;
    };
    void Register(const wchar_t* name, Handler handler);

    void RunMsiSetProperty(DISPPARAMS* parameters, VARIANT* result);
    void RunMsiGetProperty(DISPPARAMS* parameters, VARIANT* result);
    void RunMsiEvaluateCondition(DISPPARAMS* parameters, VARIANT* result);
    void RunMsiResolveFormatted(DISPPARAMS* parameters, VARIANT* result);
    void RunMsiGetBinaryPath(DISPPARAMS* parameters, VARIANT* result);
    void RunMsiGetBinaryPathIndirect(DISPPARAMS* parameters, VARIANT* result);
    void RunMsiPublishEvents(DISPPARAMS* parameters, VARIANT* result);
    void RunMessageBox(DISPPARAMS* parameters, VARIANT* result);
    void RunMsiGetBytesCountText(DISPPARAMS* parameters, VARIANT* result);
    void RunMsiGetFormattedError(DISPPARAMS* parameters, VARIANT* result);
    void RunGetFontHeight(DISPPARAMS* parameters, VARIANT* result);

    std::unordered_map<std::wstring, Entry> methods_;
    std::vector<Handler> byId_;
    NativeControl* control_;
    MsiDbSupport* db_;
    EventDispatcher* dispatcher_;
    LocationSource location_;
};
