/*
 * Creates plain STATIC windows and ties each to its control object. A leaf's request goes through
 * CreateStaticChild, which settles styles and rectangle, and then CreateStaticWindow, which makes,
 * fonts and subclasses the window. The identifiers come from one counter shared by the whole
 * process.
 */
#include "stubs/setup/controls/generic/GenericStaticControl.h"

#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"

namespace {

constexpr UINT kFirstControlId = 100;

// Touched only on the UI thread, which alone creates windows.
UINT g_nextControlId = kFirstControlId;

}  // namespace

GenericStaticControl::GenericStaticControl(ControlHost* host, NativeControl* parent)
    : StaticControlBase(host, parent) {}

void GenericStaticControl::Init() { NativeControl::Init(); }

HWND GenericStaticControl::CreateStaticWindow(HWND parent, const std::wstring& text, const RECT* rect, DWORD style,
                                              DWORD exStyle) {
    if (GetHwnd())
        return nullptr;
    // The number is used up even when the creation below fails: after a failed 100 the next window
    // gets 101.
    const UINT id = g_nextControlId++;
    const int x = rect ? rect->left : CW_USEDEFAULT;
    const int y = rect ? rect->top : CW_USEDEFAULT;
    const int width = rect ? rect->right - rect->left : CW_USEDEFAULT;
    const int height = rect ? rect->bottom - rect->top : CW_USEDEFAULT;
    HWND window = CreateWindowExW(exStyle, L"STATIC", text.c_str(), style, x, y, width, height, parent,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), GetModuleHandleW(nullptr),
                                  nullptr);
    if (!window)
        return nullptr;
    // Sent before the subclassing, so the font goes straight to the STATIC procedure and not
    // through this object's message map.
    SendMessageW(window, WM_SETFONT, static_cast<WPARAM>(SendMessageW(parent, WM_GETFONT, 0, 0)), TRUE);
    if (!SubclassWindow(window)) {
        ::DestroyWindow(window);
        return nullptr;
    }
    return window;
}

UINT GenericStaticControl::PeekNextControlId() { return g_nextControlId; }

void GenericStaticControl::RestartControlIds() { g_nextControlId = kFirstControlId; }

HWND GenericStaticControl::CreateStaticChild(const std::wstring& text, DWORD style, DWORD exStyle,
                                             DWORD addedStyle) {
    style |= WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    AdjustCreateStyles(style, exStyle);
    // Added last, so AdjustCreateStyles neither sees nor can clear these bits.
    style |= addedStyle;
    RECT rect = {};
    if (record_)
        record_->GetScaledRect(rect);
    if (parent_)
        parent_->MapToDialog(rect);
    // Without a host the parent is null; a WS_CHILD window cannot be made then, and the result is
    // null.
    return CreateStaticWindow(host_ ? host_->GetWindow() : nullptr, text, &rect, style, exStyle);
}
