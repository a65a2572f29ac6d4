/*
 * Makes a tree-view window, gives it the explorer look and routes its messages through a themed
 * border before the default handling. Create must come first, since Init works on the finished
 * window: it loads the colour set, lends it to the border and then has the frame recomputed. The
 * border keeps only a pointer to the colour set, so both Init and the destructor take care when
 * that pointer is set or cleared.
 */
#include "stubs/setup/controls/generic/GenericTreeViewControl.h"

#include "platform/core/Holders.h"
#include "platform/core/OsVersion.h"
#include "platform/core/SystemLibrary.h"
#include "platform/ui/ReflectNotifications.h"
#include "stubs/setup/nativeui/ControlRecord.h"

namespace {

using SetWindowThemeFunction = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);

}  // namespace

GenericTreeViewControl::GenericTreeViewControl(ControlHost* host, NativeControl* parent)
    : NativeControl(host, parent), border_(this, 1, ControlVisualStyle::Normal) {}

GenericTreeViewControl::~GenericTreeViewControl() {
    // The window outlives this part (NativeControl destroys it): the border
    // must not read the colour set that goes with this object.
    border_.SetVisualStyle(nullptr);
}

// The first handler that returns true ends the search, so the border sees a message before custom
// draw, and both before the balloon tip. What nobody takes ends in the default reflection handler,
// whose answer is returned.
bool GenericTreeViewControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                  LRESULT& result) {
    if (border_.ProcessWindowMessage(window, message, wParam, lParam, result))
        return true;
    if (border_.ProcessCustomDraw(window, message, wParam, lParam, result))
        return true;
    if (GetBalloonTip().ProcessWindowMessage(window, message, wParam, lParam, result))
        return true;
    // The tree's own children (label edit, tooltips) talk to the tree view:
    // no reflection of theirs.
    return DefaultReflectionHandler(window, message, wParam, lParam, result);
}

void GenericTreeViewControl::AdjustCreateStyles(DWORD& style, DWORD& exStyle) {
    NativeControl::AdjustCreateStyles(style, exStyle);
    // Done after the base adjustment, so a border the base leaves in the style is removed too. The
    // extended style is not touched here.
    if (GetExAttributes() & kExAttributeNoBorder)
        style &= ~static_cast<DWORD>(WS_BORDER);
}

RECT GenericTreeViewControl::GetCreateRect() {
    RECT rect = {};
    if (record_)
        record_->GetScaledRect(rect);
    // Without a record the rectangle is still all zeros here, and it is mapped all the same.
    if (parent_)
        parent_->MapToDialog(rect);
    return rect;
}

HWND GenericTreeViewControl::Create(HWND parent, const wchar_t* text, const RECT* rect, DWORD style,
                                    DWORD exStyle) {
    if (GetHwnd())
        return nullptr;
    const RECT area = rect ? *rect : RECT{};
    HWND window = CreateWindowExW(exStyle, WC_TREEVIEWW, text ? text : L"", style | WS_CHILD, area.left, area.top,
                                  area.right - area.left, area.bottom - area.top, parent, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return nullptr;
    // Theme and font are sent while the window still has its own procedure, so this object's
    // message map does not see them. Subclassing comes last; if it fails the window is destroyed,
    // because no control would own it.
    ApplyTreeExplorerTheme(window);
    if (parent) {
        const LRESULT font = SendMessageW(parent, WM_GETFONT, 0, 0);
        SendMessageW(window, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    }
    if (!SubclassWindow(window)) {
        ::DestroyWindow(window);
        return nullptr;
    }
    return window;
}

void GenericTreeViewControl::ApplyTreeExplorerTheme(HWND window) {
    if (!window || !IsWindowsVistaOrLater())
        return;
    // Kept for the process: every tree of every dialog uses it.
    static const LibraryHandle library(LoadSystemLibrary(L"UxTheme.dll"));
    // Looked up once, at the first call that gets this far. The pointer stays valid because the
    // library handle above is static too. A failed lookup is also remembered, and later calls then
    // return without a theme.
    static const SetWindowThemeFunction setWindowTheme =
        library.GetFunction<SetWindowThemeFunction>("SetWindowTheme");
    if (!setWindowTheme)
        return;
    setWindowTheme(window, L"explorer", nullptr);
    // Wine ignores the double buffering (the tree still paints).
    SendMessageW(window, TVM_SETEXTENDEDSTYLE, TVS_EX_DOUBLEBUFFER, TVS_EX_DOUBLEBUFFER);
}

void GenericTreeViewControl::Init() {
    NativeControl::Init();
    visualStyle_.Load(GetDbSupport());
    // Attached before the frame is recomputed: WM_NCCALCSIZE asks the border.
    border_.SetVisualStyle(&visualStyle_);
    HWND window = GetHwnd();
    if (window && visualStyle_.HasCustomColors()) {
        // The zero position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE.
        // SWP_FRAMECHANGED is what counts: it makes Windows send WM_NCCALCSIZE again, now that the
        // border has its colours.
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_NOCHILDREN);
    }
    // Replaces the parent's font that Create had set; when the control has no font of its own, the
    // parent's stays.
    if (window) {
        if (HFONT font = GetFont())
            SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
}

bool GenericTreeViewControl::DdxLoad() {
    loaded_ = true;
    return true;
}
