/*
 * Lets script in a hosted page call installer functions by name. The constructor fills a name
 * table and a handler table in step; GetIDsOfNames turns a name into a DISPID, and Invoke turns
 * that DISPID back into a handler. Invoke checks the page's location before it runs a handler and
 * turns an exception into a false answer. Handlers that take arguments answer false when these do
 * not fit, else hand the work to the database, the dispatcher or the control and store the answer
 * through SetBool, SetText or SetInt.
 */
#include "stubs/setup/controls/ExternalDispatch.h"
#include "platform/core/FormatSize.h"
#include "platform/core/Holders.h"
#include "platform/core/PathUtil.h"
#include "stubs/setup/eventsystem/Event.h"
#include "stubs/setup/eventsystem/EventId.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/BinaryFileCache.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/InstallerUnits.h"
#include "stubs/setup/nativeui/IsInstallerIdentifier.h"
#include "stubs/setup/nativeui/NativeControl.h"
#include <msiquery.h>
#include <oleauto.h>
#include <cwctype>

namespace {

// A null result means that the caller wants no answer, so the three setters then do nothing.
// VariantClear frees the old content by its old type, so it must run before the type is
// overwritten, and the variant must arrive initialized.
void SetBool(VARIANT* result, bool value) {
    if (!result) return;
    VariantClear(result);
    V_VT(result) = VT_BOOL;
    V_BOOL(result) = value ? VARIANT_TRUE : VARIANT_FALSE;
}

void SetText(VARIANT* result, const std::wstring& text) {
    if (!result) return;
    VariantClear(result);
    V_VT(result) = VT_BSTR;
    // The length is passed along, so embedded null characters survive. The variant owns the new
    // BSTR; a failed allocation leaves a null one, which automation reads as an empty string.
    V_BSTR(result) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

void SetInt(VARIANT* result, int32_t value) {
    if (!result) return;
    VariantClear(result);
    V_VT(result) = VT_I4;
    V_I4(result) = value;
}

// The argument at script position index (DISPPARAMS holds them last first).
const VARIANT& Argument(const DISPPARAMS* parameters, UINT index) {
    // Of three arguments, script position 0 is rgvarg[2] and position 2 is rgvarg[0]. An index not
    // below cArgs would wrap around, so callers check cArgs first.
    return parameters->rgvarg[parameters->cArgs - 1 - index];
}

// Reads the BSTR without looking at the type, so callers must have checked for VT_BSTR. A null
// BSTR counts as empty text.
std::wstring TextOf(const VARIANT& value) {
    return V_BSTR(&value) ? std::wstring(V_BSTR(&value), SysStringLen(V_BSTR(&value))) : std::wstring();
}

// Exactly count VT_BSTR arguments, in script order.
bool TakeStrings(const DISPPARAMS* parameters, UINT count, std::vector<std::wstring>& texts) {
    // Named arguments stand at the front of rgvarg and would upset the mapping from script
    // positions.
    if (!parameters || parameters->cArgs != count || parameters->cNamedArgs != 0) return false;
    texts.clear();
    for (UINT i = 0; i < count; ++i) {
        const VARIANT& value = Argument(parameters, i);
        // Nothing is converted: a number is refused even where its text would do. texts may be
        // partly filled by then, so callers use it only after a true answer.
        if (V_VT(&value) != VT_BSTR) return false;
        texts.push_back(TextOf(value));
    }
    return true;
}

// Looks at the first two characters only: a bare "C:" passes, an empty or UNC path does not.
bool IsDrivePath(const std::wstring& path) {
    return path.size() >= 2 && std::iswalpha(path[0]) && path[1] == L':';
}

}  // namespace

ExternalDispatch::ExternalDispatch(NativeControl* control, MsiDbSupport* db, EventDispatcher* dispatcher,
                                   LocationSource location)
    : control_(control), db_(db), dispatcher_(dispatcher), location_(std::move(location)) {
    // The order of these calls fixes the DISPIDs: MsiSetProperty gets 100000, MsiGetProperty
    // 100001, GetFontHeight 100010. A line inserted in between shifts the IDs after it.
    Register(L"MsiSetProperty", &ExternalDispatch::RunMsiSetProperty);
    Register(L"MsiGetProperty", &ExternalDispatch::RunMsiGetProperty);
    Register(L"MsiEvaluateCondition", &ExternalDispatch::RunMsiEvaluateCondition);
    Register(L"MsiResolveFormatted", &ExternalDispatch::RunMsiResolveFormatted);
    Register(L"MsiGetBinaryPath", &ExternalDispatch::RunMsiGetBinaryPath);
    Register(L"MsiGetBinaryPathIndirect", &ExternalDispatch::RunMsiGetBinaryPathIndirect);
    Register(L"MsiPublishEvents", &ExternalDispatch::RunMsiPublishEvents);
    Register(L"MessageBox", &ExternalDispatch::RunMessageBox);
    Register(L"MsiGetBytesCountText", &ExternalDispatch::RunMsiGetBytesCountText);
    Register(L"MsiGetFormattedError", &ExternalDispatch::RunMsiGetFormattedError);
    Register(L"GetFontHeight", &ExternalDispatch::RunGetFontHeight);
}

void ExternalDispatch::Register(const wchar_t* name, Handler handler) {
    // The ID comes from the size of byId_ before the push, so an ID minus kFirstDispId is the
    // handler's index there. Pushing first would put each ID one too high.
    methods_[name] = Entry{kFirstDispId + static_cast<DISPID>(byId_.size()), handler};
    byId_.push_back(handler);
}

bool ExternalDispatch::IsLocalDocument(const std::wstring& url) {
    if (_wcsicmp(url.c_str(), L"about:blank") == 0) return true;
    if (_wcsnicmp(url.c_str(), L"file:", 5) != 0) return IsDrivePath(url);
    size_t start = 5;
    while (start < url.size() && (url[start] == L'/' || url[start] == L'\\')) ++start;
    // "file://server/share" names another machine.
    return IsDrivePath(url.substr(start));
}

STDMETHODIMP ExternalDispatch::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IDispatch) {
        *object = static_cast<IDispatch*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP ExternalDispatch::GetTypeInfoCount(UINT* count) {
    if (count) *count = 0;
    return E_NOTIMPL;
}

STDMETHODIMP ExternalDispatch::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (!names || !ids || count == 0 || !names[0]) return E_NOTIMPL;
    // The lookup is case-sensitive, so script must spell a method as it was registered.
    const auto found = methods_.find(names[0]);
    if (found == methods_.end()) return E_NOTIMPL;
    ids[0] = found->second.id;
    return S_OK;
}

STDMETHODIMP ExternalDispatch::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT* result,
                                      EXCEPINFO*, UINT*) {
    // Keeps the index into byId_ in range: with eleven handlers 100010 is the last ID accepted,
    // and DISPID_VALUE (0) is refused.
    if (id < kFirstDispId || id >= kFirstDispId + static_cast<DISPID>(byId_.size())) return E_NOTIMPL;
    try {
        // The location is asked for at each call, since the browser may have moved to another page
        // after the ID was looked up. Without a location source the page counts as not local. The
        // refusal is S_OK with false, so script gets a value and no error.
        if (!location_ || !IsLocalDocument(location_())) {
            SetBool(result, false);
            return S_OK;
        }
        (this->*byId_[id - kFirstDispId])(parameters, result);
    } catch (...) {
        // Script calls come in through the browser's frames: nothing crosses them.
        SetBool(result, false);
    }
    return S_OK;
}

void ExternalDispatch::RunMsiSetProperty(DISPPARAMS* parameters, VARIANT* result) {
    std::vector<std::wstring> texts;
    if (!TakeStrings(parameters, 2, texts) || !dispatcher_) return SetBool(result, false);
    // The property is set by publishing an event, not by a direct database call; the answer is
    // what Publish returns.
    SetBool(result, dispatcher_->Publish(Event(EventIds::SetProperty, texts[0], texts[1])));
}

void ExternalDispatch::RunMsiGetProperty(DISPPARAMS* parameters, VARIANT* result) {
    std::vector<std::wstring> texts;
    if (!TakeStrings(parameters, 1, texts) || !db_) return SetBool(result, false);
    SetText(result, db_->GetProperty(texts[0]));
}

void ExternalDispatch::RunMsiEvaluateCondition(DISPPARAMS* parameters, VARIANT* result) {
    std::vector<std::wstring> texts;
    if (!TakeStrings(parameters, 1, texts) || !db_) return SetBool(result, false);
    SetBool(result, db_->EvaluateCondition(texts[0]));
}

void ExternalDispatch::RunMsiResolveFormatted(DISPPARAMS* parameters, VARIANT* result) {
    std::vector<std::wstring> texts;
    if (!TakeStrings(parameters, 1, texts) || !db_) return SetBool(result, false);
    SetText(result, db_->FormatText(texts[0]));
}

void ExternalDispatch::RunMsiGetBinaryPath(DISPPARAMS* parameters, VARIANT* result) {
    std::vector<std::wstring> texts;
    if (!TakeStrings(parameters, 1, texts)) return SetBool(result, false);
    // A text that is no installer identifier does not reach the file lookup and answers an empty
    // string, not false. An empty path stays without the prefix, so script can test for it.
    const std::wstring path = IsInstallerIdentifier(texts[0]) ? GetBinaryFilePath(texts[0]) : std::wstring();
    SetText(result, path.empty() ? path : PathUtil::AddLongPathPrefix(path));
}

void ExternalDispatch::RunMsiGetBinaryPathIndirect(DISPPARAMS* parameters, VARIANT* result) {
    std::vector<std::wstring> texts;
    if (!TakeStrings(parameters, 1, texts) || !db_) return SetBool(result, false);
    // The argument names a property whose value is the Binary name. That value can be any text, so
    // it gets the same identifier check as a direct argument.
    const std::wstring name = db_->GetProperty(texts[0]);
    const std::wstring path = IsInstallerIdentifier(name) ? GetBinaryFilePath(name) : std::wstring();
    SetText(result, path.empty() ? path : PathUtil::AddLongPathPrefix(path));
}

void ExternalDispatch::RunMsiPublishEvents(DISPPARAMS* parameters, VARIANT* result) {
    std::vector<std::wstring> texts;
    if (!TakeStrings(parameters, 1, texts)) return SetBool(result, false);
    ControlRecord* record = control_ ? control_->GetRecord() : nullptr;
    EventPublisher publisher(db_, dispatcher_);
    // Without a control or a record the dialog name is empty. The true answer below means that the
    // call was accepted; it carries no outcome of the publishing.
    publisher.StartPublishing(record ? record->GetDialog() : std::wstring(), texts[0], true);
    SetBool(result, true);
}

void ExternalDispatch::RunMessageBox(DISPPARAMS* parameters, VARIANT* result) {
    // The third argument must be a VT_I4, so TakeStrings cannot be used here and the checks are
    // spelled out.
    if (!parameters || parameters->cArgs != 3 || V_VT(&Argument(parameters, 0)) != VT_BSTR ||
        V_VT(&Argument(parameters, 1)) != VT_BSTR || V_VT(&Argument(parameters, 2)) != VT_I4 || !db_)
        return SetBool(result, false);
    const std::wstring text = db_->FormatText(TextOf(Argument(parameters, 0)));
    const std::wstring caption = db_->FormatText(TextOf(Argument(parameters, 1)));
    HWND owner = control_ ? control_->GetWindow() : nullptr;
    // Blocks until the box is closed, then answers the button's ID, such as IDOK (1), or 0 if the
    // box could not be shown.
    SetInt(result, ::MessageBoxW(owner, text.c_str(), caption.c_str(), static_cast<UINT>(V_I4(&Argument(parameters, 2)))));
}

void ExternalDispatch::RunMsiGetBytesCountText(DISPPARAMS* parameters, VARIANT* result) {
    std::vector<std::wstring> texts;
    if (!TakeStrings(parameters, 1, texts) || !db_) return SetBool(result, false);
    const std::wstring value = db_->GetProperty(texts[0]);
    long long number = 0;
    size_t i = 0;
    const bool negative = !value.empty() && value[0] == L'-';
    if (negative) i = 1;
    // Reads leading digits and ignores the rest: "120 x" gives 120, text without digits gives 0.
    // The bound is tested before each multiplication, so number stays near ten times 2^40 at most
    // and cannot overflow.
    for (; i < value.size() && value[i] >= L'0' && value[i] <= L'9' && number < (1LL << 40); ++i)
        number = number * 10 + (value[i] - L'0');
    if (negative) number = -number;
    // The division drops a half toward zero: "-301" gives -150.
    SetText(result, FormatSize(static_cast<double>(number / 2)));
}

void ExternalDispatch::RunMsiGetFormattedError(DISPPARAMS* parameters, VARIANT* result) {
    if (!parameters || parameters->cArgs < 2 || V_VT(&Argument(parameters, 0)) != VT_I4 || !db_)
        return SetBool(result, false);
    for (UINT i = 1; i < parameters->cArgs; ++i)
        if (V_VT(&Argument(parameters, i)) != VT_BSTR) return SetBool(result, false);
    // For an error number and two texts cArgs is 3, and so is the field count: field 0 takes the
    // error's template, fields 2 and 3 take the texts, and field 1 stays null.
    const MSIHANDLE record = MsiCreateRecord(parameters->cArgs);
    if (!record) return SetBool(result, false);
    MsiRecordSetStringW(record, 0, db_->GetErrorText(V_I4(&Argument(parameters, 0))).c_str());
    for (UINT i = 1; i < parameters->cArgs; ++i)
        MsiRecordSetStringW(record, i + 1, TextOf(Argument(parameters, i)).c_str());
    const std::wstring text = db_->FormatRecord(record);
    MsiCloseHandle(record);
    SetText(result, text);
}

void ExternalDispatch::RunGetFontHeight(DISPPARAMS*, VARIANT* result) {
    HWND window = control_ ? control_->GetWindow() : nullptr;
    // For a null window GetDC gives the screen's DC, so a scale is answered without a control too.
    // ReleaseDC needs the same window again.
    HDC dc = GetDC(window);
    const int scale = InstallerUnitScaleForDc(dc);
    ReleaseDC(window, dc);
    SetText(result, std::to_wstring(scale));
}
