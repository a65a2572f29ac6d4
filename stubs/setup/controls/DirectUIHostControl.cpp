/*
 * Wraps the window of an element host as a control, so that other controls can draw their elements
 * in it. Create lets elementHost_ make the window, subclasses it and, where the rectangle
 * qualifies, adds the glass element through images_. Work from other threads reaches the window's
 * thread as a sent message that ProcessWindowMessage runs. The element host keeps ownership of the
 * window throughout, which fixes the order of the teardown.
 */
#include "stubs/setup/controls/DirectUIHostControl.h"

#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include <functional>

namespace {

constexpr DWORD kHostStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
static_assert(kHostStyle == 0x46000000, "host style");

// Sent by another thread to run a control's work on the window's thread.
constexpr UINT kMsgRunOnHost = WM_APP + 0x1A7;

}  // namespace

DirectUIHostControl::DirectUIHostControl(ControlHost* host, NativeControl* parent)
    : NativeControl(host, parent), images_(host) {}

// The images are cleared while the element host still exists, since the glass element was created
// in it. The child pointers are only forgotten, not deleted.
DirectUIHostControl::~DirectUIHostControl() {
    HWND window = elementHost_.GetWindow();
    if (window && IsWindow(window))
        EnableWindow(window, FALSE);
    images_.ClearImages();
    children_.clear();
    // The element host owns the window: give it back before it is destroyed.
    UnsubclassWindow();
}

// A second call, or one without a host, does nothing.
void DirectUIHostControl::Create() {
    if (GetHwnd() || !host_)
        return;
    DWORD style = kHostStyle;
    DWORD exStyle = 0;
    AdjustCreateStyles(style, exStyle);
    RECT rect = {};
    if (record_)
        record_->GetScaledRect(rect);
    if (parent_)
        parent_->MapToDialog(rect);
    // CreateHost adds WS_CHILD | WS_CLIPSIBLINGS itself; the window starts hidden.
    HWND window = elementHost_.CreateHost(host_->GetWindow(), rect, style & ~(WS_CHILD | WS_CLIPSIBLINGS));
    if (!window)
        return;
    SetWindowTextW(window, L"DirectUIHost");
    // The extended bits are added to those the window already has, so none that CreateHost set is
    // lost.
    if (exStyle)
        SetWindowLongW(window, GWL_EXSTYLE, GetWindowLongW(window, GWL_EXSTYLE) | static_cast<LONG>(exStyle));
    SubclassWindow(window);

    MsiDbSupport* db = GetDbSupport();
    const bool extendGlass = db && !db->GetProperty(L"TW_EXTEND_GLASS").empty();
    RECT client = {};
    ::GetClientRect(host_->GetWindow(), &client);
    if (IsGlassExtender(extendGlass, rect, client.right - client.left)) {
        // The element's rectangle is relative to the host window, so it starts at (0, 0) and keeps
        // only the size.
        RECT local = {0, 0, rect.right - rect.left, rect.bottom - rect.top};
        images_.CreateGlassElement(&elementHost_, local, L"TW_EXTENDER_IMAGES");
    }
}

bool DirectUIHostControl::StaysHidden() { return !elementHost_.AnyVisible(); }

void DirectUIHostControl::AddChild(NativeControl* child) {
    if (child)
        children_.push_back(child);
}

// For a dialog client width of 500, a rectangle from (0, 0) to right edge 500 qualifies; one
// ending at 499 does not.
bool DirectUIHostControl::IsGlassExtender(bool extendGlassSet, const RECT& rect, int dialogClientWidth) {
    return extendGlassSet && rect.left == 0 && rect.top == 0 && rect.right - rect.left == dialogClientWidth;
}

void DirectUIHostControl::RunOnHostThread(const std::function<void()>& work) {
    HWND window = GetHwnd();
    if (!window || !work)
        return;
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
        work();
        return;
    }
    // The send blocks until the work has run, which keeps the referenced function object alive. A
    // posted message would leave the pointer dangling.
    SendMessageW(window, kMsgRunOnHost, 0, reinterpret_cast<LPARAM>(&work));
}

bool DirectUIHostControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                               LRESULT& result) {
    if (message == kMsgRunOnHost) {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        result = 0;
        return true;
    }
    return NativeControl::ProcessWindowMessage(window, message, wParam, lParam, result);
}
