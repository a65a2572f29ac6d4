/*
 * Creates one radio button window on the dialog and hands its clicks to the parent group, whose
 * attributes also decide its styles and whether it shows text or an image. Create places the
 * window, Init then gives it its label or picture, and from then on ProcessWindowMessage paints
 * the label and catches the reflected click. The button stores no choice itself: OnClicked passes
 * the click to the parent, which deals with the property.
 */
#include "stubs/setup/controls/RadioButtonControl.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/core/PathUtil.h"
#include "platform/ui/WindowMessages.h"
#include "stubs/setup/nativeui/BinaryFileCache.h"
#include "stubs/setup/nativeui/ControlRecord.h"

namespace {

constexpr int32_t kAttributeRtlReading = 0x20;
constexpr int32_t kAttributeRightAligned = 0x40;
constexpr int32_t kAttributeBitmap = 0x40000;
constexpr int32_t kAttributeIcon = 0x80000;

constexpr DWORD kItemStyle =
    WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP | BS_MULTILINE | BS_AUTORADIOBUTTON;
static_assert(kItemStyle == 0x46012009, "radio button style");

}  // namespace

RadioButtonControl::RadioButtonControl(ControlHost* host, NativeControl* parent) : GenericButtonControl(host, parent) {}

void RadioButtonControl::Create() {
    DWORD style = kItemStyle;
    DWORD exStyle = 0;
    AdjustCreateStyles(style, exStyle);
    RECT rect = {};
    if (record_)
        record_->GetScaledRect(rect);
    if (parent_)
        parent_->MapToDialog(rect);
    CreateButtonWindow(GetDialogWindow(), std::wstring(), &rect, style, exStyle);
}

void RadioButtonControl::Init() {
    GenericButtonControl::Init();
    if (HasImage()) {
        const std::wstring& name = textStyle_.GetImageName();
        // An empty name skips the cache lookup and the prefix, so SetButtonImage gets an empty
        // path.
        const std::wstring path =
            name.empty() ? std::wstring() : PathUtil::AddLongPathPrefix(GetBinaryFilePath(name));
        SetButtonImage(path, GetAttributes());
    }
}

int32_t RadioButtonControl::GetAttributes() { return parent_ ? parent_->GetAttributes() : 0; }

int32_t RadioButtonControl::GetExAttributes() { return parent_ ? parent_->GetExAttributes() : 0; }

// Exact opposite of HasImage: either flag, 0x40000 or 0x80000, turns text off and the image on.
bool RadioButtonControl::HasText() { return (GetAttributes() & (kAttributeBitmap | kAttributeIcon)) == 0; }

bool RadioButtonControl::HasImage() { return (GetAttributes() & (kAttributeBitmap | kAttributeIcon)) != 0; }

bool RadioButtonControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                              LRESULT& result) {
    if (message == WM_PAINT && UsesTextStyleColor() && !HasImage()) {
        const int32_t attributes = GetAttributes();
        painter_.Paint(window, (attributes & kAttributeRightAligned) != 0, (attributes & kAttributeRtlReading) != 0);
    }
    if (message == OCM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        OnClicked();
        result = 0;
        return true;
    }
    return GenericButtonControl::ProcessWindowMessage(window, message, wParam, lParam, result);
}

void RadioButtonControl::OnClicked() {
    // This runs inside a window procedure, which an exception must not leave, so it is presented
    // here.
    try {
        if (parent_)
            parent_->OnChildCommand(this, 0);
    }
    TW_CATCH_AND_PRESENT(GetDialogWindow())
}
