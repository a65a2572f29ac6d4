/*
 * Creates a progress window, subclasses it and ties it to mapped installer events. Create chooses
 * marquee or a 0 to 100 range once the window is attached. The subscription overrides only forward
 * to static helpers, which take the control and its pairs as arguments so that other controls can
 * use them too.
 */
#include "stubs/setup/controls/ProgressBarControl.h"

#include "stubs/setup/eventsystem/EventMappings.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include <commctrl.h>

namespace {

constexpr DWORD kProgressBarStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

}  // namespace

ProgressBarControl::ProgressBarControl(ControlHost* host, NativeControl* parent)
    : GenericProgressBarControl(host, parent) {}

void ProgressBarControl::Create() {
    if (GetHwnd())
        return;
    DWORD style = kProgressBarStyle;
    DWORD exStyle = 0;
    AdjustCreateStyles(style, exStyle);
    // Progress95 keeps the segmented bar of the older look.
    if ((GetAttributes() & kAttributeProgress95) == 0)
        style |= PBS_SMOOTH;
    RECT rect = {};
    if (record_)
        record_->GetScaledRect(rect);
    // The dialog is the window's parent, so the rectangle must be in dialog coordinates even when
    // this control sits inside another.
    if (parent_)
        parent_->MapToDialog(rect);
    HWND dialog = host_ ? host_->GetWindow() : nullptr;
    HWND window = CreateWindowExW(exStyle, PROGRESS_CLASSW, L"ProgressBar", style, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, dialog, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return;
    // A window that cannot be subclassed is destroyed, so none is left on the dialog without this
    // object behind it.
    if (!SubclassWindow(window)) {
        ::DestroyWindow(window);
        return;
    }
    AttachProgressWindow(window);
    if (GetExAttributes() & kExAttributeMarquee)
        MakeMarquee();
    else
        SendMessageW(window, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
}

void ProgressBarControl::SubscribeEvents() { SubscribeWithMappings(this, mappingPairs_); }

void ProgressBarControl::UnsubscribeEvents() { UnsubscribeWithMappings(this, mappingPairs_); }

void ProgressBarControl::SubscribeWithMappings(NativeControl* control, EventHandlerPairs& pairs) {
    if (!control)
        return;
    // The qualified name bypasses virtual dispatch. A plain call would reach the override in
    // ProgressBarControl, which calls this helper again without end.
    control->NativeControl::SubscribeEvents();
    SubscribeControl(control, pairs);
}

void ProgressBarControl::UnsubscribeWithMappings(NativeControl* control, EventHandlerPairs& pairs) {
    if (!control)
        return;
    // Qualified for the same reason as in SubscribeWithMappings.
    control->NativeControl::UnsubscribeEvents();
    UnsubscribeControl(pairs);
}
