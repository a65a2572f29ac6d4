/*
 * Creates the "EDIT" window, sets it up and saves its text when the user or the program changes
 * it. GetPlainStyles and CreateEditAt serve derived classes: the first gives the styles, the
 * second the place on the dialog, and both lead to CreateEditWindow. After that, Init sets the
 * font and the text limit. A change comes back from the parent as a reflected message, passes
 * ProcessWindowMessage and ends in OnChange, which saves unless the text is just being loaded.
 */
#include "stubs/setup/controls/generic/GenericEditControl.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/ui/WindowMessages.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include <vector>

namespace {

// Ties the number in the header to the named styles; changing one without the other stops the
// build.
static_assert(GenericEditControl::kEditStyle == (WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_GROUP |
                                                 WS_TABSTOP | ES_AUTOHSCROLL),
              "plain edit style");

// A system-class child of parent with the parent's font, subclassed into
// control; null with nothing left behind on any failure.
HWND CreateSubclassedChild(NativeControl& control, const wchar_t* className, HWND parent, const std::wstring& text,
                           const RECT* rect, DWORD style, DWORD exStyle) {
    if (control.GetHwnd())
        return nullptr;
    const RECT where = rect ? *rect : RECT{0, 0, 0, 0};
    HWND window = CreateWindowExW(exStyle, className, text.c_str(), style, where.left, where.top,
                                  where.right - where.left, where.bottom - where.top, parent, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return nullptr;
    SendMessageW(window, WM_SETFONT, static_cast<WPARAM>(SendMessageW(parent, WM_GETFONT, 0, 0)), TRUE);
    // A window that could not be subclassed would stay on the dialog with no control behind it, so
    // it is destroyed.
    if (!control.SubclassWindow(window)) {
        ::DestroyWindow(window);
        return nullptr;
    }
    return window;
}

}  // namespace

GenericEditControl::GenericEditControl(ControlHost* host, NativeControl* parent) : EditControlBase(host, parent) {
    SetLineBreakFlag(true);
}

GenericEditControl::~GenericEditControl() {
    if (GetHwnd())
        DestroyWindow();
}

// ES_READONLY is taken at creation, so the attribute must be known before the window is made.
void GenericEditControl::AdjustCreateStyles(DWORD& style, DWORD& exStyle) {
    EditControlBase::AdjustCreateStyles(style, exStyle);
    if (GetExAttributes() & kExAttributeReadOnly)
        style |= ES_READONLY;
}

void GenericEditControl::Init() {
    EditControlBase::Init();
    HWND window = GetHwnd();
    if (!window)
        return;
    // WM_SETFONT with null would switch the window to the system font.
    if (HFONT font = GetFont())
        SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    const std::vector<int32_t>& numbers = textStyle_.GetNumbers();
    // The limit holds for typing and pasting; a text set by the program may be longer. A first
    // number of 20 stops input after 20 characters.
    if (!numbers.empty())
        SendMessageW(window, EM_LIMITTEXT, static_cast<WPARAM>(numbers.front()), 0);
}

bool GenericEditControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                              LRESULT& result) {
    // EN_CHANGE goes to the parent as WM_COMMAND; OCM_COMMAND is that message sent back, with the
    // notification code in the high word.
    if (message == OCM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
        OnChange();
        result = 0;
        return true;
    }
    return EditControlBase::ProcessWindowMessage(window, message, wParam, lParam, result);
}

void GenericEditControl::OnChange() {
    // An exception must not leave through the window procedure, where system code is the caller.
    try {
        SaveUnlessLoading();
    }
    TW_CATCH_AND_PRESENT(GetDialogWindow())
}

HWND GenericEditControl::CreateEditWindow(HWND parent, const std::wstring& text, const RECT* rect, DWORD style,
                                          DWORD exStyle) {
    return CreateSubclassedChild(*this, L"EDIT", parent, text, rect, style, exStyle);
}

HWND GenericEditControl::CreateComboBoxWindow(NativeControl& control, HWND parent, const std::wstring& text,
                                              const RECT* rect, DWORD style, DWORD exStyle) {
    return CreateSubclassedChild(control, L"COMBOBOX", parent, text, rect, style, exStyle);
}

void GenericEditControl::GetPlainStyles(DWORD& style, DWORD& exStyle) {
    style = kEditStyle;
    exStyle = kEditExStyle;
    AdjustCreateStyles(style, exStyle);
}

HWND GenericEditControl::CreateEditAt(DWORD style, DWORD exStyle) {
    RECT rect = {};
    if (record_)
        record_->GetScaledRect(rect);
    // The window is a child of the dialog, not of the parent control, so the scaled rectangle is
    // moved into dialog coordinates. Without a record it starts as all zeros.
    if (parent_)
        parent_->MapToDialog(rect);
    return CreateEditWindow(GetDialogWindow(), std::wstring(), &rect, style, exStyle);
}

HWND GenericEditControl::GetDialogWindow() const { return host_ ? host_->GetWindow() : nullptr; }
