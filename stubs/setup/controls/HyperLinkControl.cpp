/*
 * Shows a caption as a link in a subclassed STATIC window and, when activated, opens its address
 * and publishes the control's events. Init splits the display text into address and caption, turns
 * the caption into link markup and gives the address to the link window. Navigate relies on the
 * address Init stored; while it is empty, only the publishing takes place.
 */
#include "stubs/setup/controls/HyperLinkControl.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/core/ParseLinkMarkup.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/eventsystem/InstallerUiSeams.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"

namespace {

constexpr DWORD kHyperLinkStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_GROUP | WS_TABSTOP;

}  // namespace

HyperLinkControl::HyperLinkControl(ControlHost* host, NativeControl* parent) : GenericLinkTextControl(host, parent) {}

void HyperLinkControl::Create() {
    if (GetHwnd())
        return;
    DWORD style = kHyperLinkStyle;
    DWORD exStyle = 0;
    AdjustCreateStyles(style, exStyle);
    RECT rect = {};
    if (record_)
        record_->GetScaledRect(rect);
    if (parent_)
        parent_->MapToDialog(rect);
    HWND window = CreateWindowExW(exStyle, L"STATIC", L"", style, rect.left, rect.top, rect.right - rect.left,
                                  rect.bottom - rect.top, host_ ? host_->GetWindow() : nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return;
    if (!SubclassWindow(window)) {
        ::DestroyWindow(window);
        return;
    }
    if (!AttachLinkWindow(window))
        DestroyWindow();
}

void HyperLinkControl::Init() {
    GenericLinkTextControl::Init();
    ParseLinkMarkup(textStyle_.GetDisplayText(), url_, caption_);
    // The parsed caption is replaced by its markup, so GetCaption returns the wrapped and possibly
    // doubled form.
    caption_ = MakeCaptionMarkup(caption_, (GetAttributes() & kAttributeNoPrefix) != 0);
    SetMarkup(caption_);
    GetLinkWindow().SetHyperLink(url_);
}

void HyperLinkControl::SetText(const std::wstring& text) {
    SetBreakCount(-1);
    SetMarkup(text);
}

void HyperLinkControl::Navigate() {
    // Fetched outside the try block because the handler at the end needs it as well.
    HWND dialog = host_ ? host_->GetWindow() : nullptr;
    try {
        // The outcome of opening is not checked, so publishing follows an open that merely reports
        // failure. An exception skips publishing and goes to the handler.
        if (!url_.empty())
            GetLinkWindow().OpenHyperLink(GetInstallerUiSeams().shellExecute);
        if (!record_ || !host_)
            return;
        EventPublisher publisher(host_->GetDbSupport(), host_->GetDispatcher());
        publisher.StartPublishingWithSave(record_->GetDialog(), record_->GetName());
    }
    TW_CATCH_AND_PRESENT(dialog)
}

bool HyperLinkControl::IsTransparent() { return (GetAttributes() & kAttributeTransparent) != 0; }

std::wstring HyperLinkControl::MakeCaptionMarkup(const std::wstring& caption, bool noPrefix) {
    // The search is exact: an anchor tag in capitals or with attributes does not count, and the
    // whole caption is wrapped.
    std::wstring markup = caption.find(L"<a>") == std::wstring::npos ? L"<a>" + caption + L"</a>" : caption;
    if (!noPrefix)
        return markup;
    std::wstring doubled;
    doubled.reserve(markup.size() + 4);
    for (wchar_t ch : markup) {
        doubled += ch;
        // Where prefixes are processed, a single & underlines the next character and a double one
        // shows as &. "Terms & Use" therefore becomes "Terms && Use" and is displayed as written.
        if (ch == L'&')
            doubled += L'&';
    }
    return doubled;
}
