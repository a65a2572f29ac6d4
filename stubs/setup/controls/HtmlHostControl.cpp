/*
 * Hosts a web page in a dialog control and passes installer activity to the page's script
 * functions. Create makes the browser window, whose creation callback subclasses it, so that
 * messages sent to it reach ProcessWindowMessage. Init then opens the start page or an error page
 * written to a temporary file. Data loading and saving, property changes, mapped events and
 * progress all end in CallPage, which sends a message that ProcessWindowMessage turns into a
 * script call.
 */
#include "stubs/setup/controls/HtmlHostControl.h"
#include "platform/ui/HtmlNavigationFilter.h"
#include "platform/ui/HtmlTempFile.h"
#include "platform/ui/WindowMessages.h"
#include "stubs/setup/controls/ProgressBarControl.h"
#include "stubs/setup/eventsystem/EventNameTable.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include <msiquery.h>
#include <oleauto.h>
#include <algorithm>

namespace {

constexpr DWORD kHtmlHostStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | WS_GROUP | WS_TABSTOP;

// Read once per process: the first package's template serves every host.
std::wstring ErrorPageTemplate(MsiDbSupport* db) {
    // Initialised by the first call alone; a first call without a database keeps the text empty
    // for the rest of the process.
    static const std::wstring text = db ? db->GetUiText(L"HtmlHostNavError") : std::wstring();
    return text;
}

}  // namespace

HtmlHostControl::HtmlHostControl(ControlHost* host, NativeControl* parent)
    : NativeControl(host, parent),
      browser_(*this),
      external_(this, host ? host->GetDbSupport() : nullptr, host ? host->GetDispatcher() : nullptr,
                [this] { return GetLocationUrl(); }) {}

HtmlHostControl::~HtmlHostControl() {
    // The browser goes before the window: the window outlives this object's
    // members when the dialog destroys it later.
    browser_.Detach();
}

void HtmlHostControl::AdjustCreateStyles(DWORD& style, DWORD& exStyle) {
    NativeControl::AdjustCreateStyles(style, exStyle);
    const int32_t ex = GetExAttributes();
    if (ex & kExAttributeNoBorder) style &= ~WS_BORDER;
    if (ex & kExAttributeHScroll) style |= WS_HSCROLL;
    if (ex & kExAttributeVScroll) style |= WS_VSCROLL;
}

void HtmlHostControl::Create() {
    // A second call keeps the existing window.
    if (GetHwnd()) return;
    DWORD style = kHtmlHostStyle;
    DWORD exStyle = 0;
    AdjustCreateStyles(style, exStyle);
    RECT rect = {};
    if (record_) record_->GetScaledRect(rect);
    if (parent_) parent_->MapToDialog(rect);
    browser_.Create(host_ ? host_->GetWindow() : nullptr, L"", &rect, style, exStyle);
}

// Without this the control would not see kCallPageFunction and no call would reach the page.
void HtmlHostControl::Browser::OnCreated(HWND window) { owner_.SubclassWindow(window); }

void HtmlHostControl::Browser::ShowErrorPage(const std::wstring& resource) { owner_.ShowErrorPage(resource); }

void HtmlHostControl::Browser::OnDocumentComplete() {
    if (owner_.host_) owner_.host_->AddBackgroundWindow(&owner_);
}

void HtmlHostControl::Init() {
    NativeControl::Init();
    const std::wstring start = GetTextStyle().GetDisplayText();
    if (IsNavigationAllowed(start))
        browser_.Navigate(start);
    else
        ShowErrorPage(start);
}

std::wstring HtmlHostControl::EscapeHtml(const std::wstring& text) {
    std::wstring escaped;
    escaped.reserve(text.size());
    // Each source character is looked at once, so the ampersand of an entity just written is not
    // escaped again: "R&D" grows from 3 to 7 characters.
    for (wchar_t c : text) {
        switch (c) {
        case L'<': escaped += L"&lt;"; break;
        case L'>': escaped += L"&gt;"; break;
        case L'&': escaped += L"&amp;"; break;
        case L'"': escaped += L"&quot;"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

void HtmlHostControl::ShowErrorPage(const std::wstring& resource) {
    MsiDbSupport* db = GetDbSupport();
    const MSIHANDLE record = MsiCreateRecord(1);
    if (!record) return;
    // Field 0 of an installer record is its format string, and [1] in it is replaced by field 1.
    // Escaping that field makes the refused address appear as text instead of being parsed as part
    // of the page.
    MsiRecordSetStringW(record, 0, ErrorPageTemplate(db).c_str());
    MsiRecordSetStringW(record, 1, EscapeHtml(resource).c_str());
    const std::wstring page = db ? db->FormatRecord(record) : std::wstring();
    MsiCloseHandle(record);
    const std::wstring path = WriteHtmlToTempFile(page);
    // With no temporary file there is nothing to open, and the browser is left as it is.
    if (!path.empty()) browser_.Navigate(path);
}

std::wstring HtmlHostControl::GetLocationUrl() {
    IWebBrowser2* browser = browser_.GetBrowser();
    if (!browser) return std::wstring();
    BSTR url = nullptr;
    browser->get_LocationURL(&url);
    // A BSTR carries its own length, which SysStringLen reads. If the call fails and leaves url
    // null, the result is empty, and SysFreeString accepts null.
    std::wstring text = url ? std::wstring(url, SysStringLen(url)) : std::wstring();
    SysFreeString(url);
    return text;
}

void HtmlHostControl::SubscribeEvents() { ProgressBarControl::SubscribeWithMappings(this, mappingPairs_); }

void HtmlHostControl::UnsubscribeEvents() { ProgressBarControl::UnsubscribeWithMappings(this, mappingPairs_); }

void HtmlHostControl::CallPage(const std::wstring& name, const VARIANT* argument) {
    HWND window = GetHwnd();
    if (!window || name.empty()) return;
    // SendMessageW returns only after the window has handled the message, so the pointers to the
    // name and the argument stay valid throughout. A posted message would outlive them.
    SendMessageW(window, kCallPageFunction, reinterpret_cast<WPARAM>(name.c_str()),
                 reinterpret_cast<LPARAM>(argument));
}

void HtmlHostControl::CallPageWithText(const std::wstring& name, const std::wstring& text) {
    VARIANT argument;
    VariantInit(&argument);
    V_VT(&argument) = VT_BSTR;
    // The string is allocated here and released by VariantClear below, after the synchronous call
    // has finished with it.
    V_BSTR(&argument) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    CallPage(name, &argument);
    VariantClear(&argument);
}

bool HtmlHostControl::DdxLoad() {
    CallPage(L"LoadPage", nullptr);
    return true;
}

bool HtmlHostControl::DdxSave() {
    CallPage(L"SavePage", nullptr);
    return true;
}

bool HtmlHostControl::Reset() {
    CallPage(L"ResetPage", nullptr);
    return true;
}

bool HtmlHostControl::OnPropertyChanged(const std::wstring& property) {
    // The page is told whatever the base class answers, and that answer is what the caller gets.
    const bool answer = NativeControl::OnPropertyChanged(property);
    CallPageWithText(L"MsiPropertyChanged", property);
    return answer;
}

void HtmlHostControl::OnMappedEvent(const Event& event) { CallPageWithText(GetEventName(event.Id), event.Arg1); }

float HtmlHostControl::ProgressPercent(int32_t position, int32_t maximum) {
    // Going through uint32_t makes a negative position a huge value that is then cut to the
    // maximum, so -1 of 200 gives 100. Position 50 of 200 gives 5000 / 200 = 25. The largest
    // product, 4294967295 * 100, fits in 64 bits, and a zero maximum becomes 0 / 1, avoiding a
    // division by zero.
    const uint64_t d = maximum == 0 ? 1 : static_cast<uint32_t>(maximum);
    const uint64_t v = maximum == 0 ? 0 : static_cast<uint32_t>(position);
    return static_cast<float>(static_cast<double>(std::min(v, d) * 100) / static_cast<double>(d));
}

void HtmlHostControl::SetRange(int32_t minimum, int32_t maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    // The percentage depends on the maximum, so the page is sent a new one even though the
    // position has not moved.
    SetPos(position_);
}

void HtmlHostControl::SetPos(int32_t position) {
    position_ = position;
    VARIANT percent;
    VariantInit(&percent);
    V_VT(&percent) = VT_R4;
    V_R4(&percent) = ProgressPercent(position_, maximum_);
    CallPage(GetEventName(EventIds::SetProgress), &percent);
}

bool HtmlHostControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                           LRESULT& result) {
    switch (message) {
    case WM_FORWARDMSG: {
        const MSG* forwarded = reinterpret_cast<const MSG*>(lParam);
        // The browser gets the first chance at a forwarded keyboard or mouse message; the result 1
        // tells the sender that it was consumed.
        if (forwarded && browser_.FilterInputMessage(*forwarded)) {
            result = 1;
            return true;
        }
        return false;  // the host window's accelerator handling
    }
    case kCallPageFunction:
        result = browser_.CallPageFunction(reinterpret_cast<const wchar_t*>(wParam),
                                           reinterpret_cast<const VARIANT*>(lParam));
        return true;
    // Reported as handled with no further action, so the base class does not process the focus
    // change.
    case WM_SETFOCUS:
        result = 0;
        return true;
    default:
        return NativeControl::ProcessWindowMessage(window, message, wParam, lParam, result);
    }
}
