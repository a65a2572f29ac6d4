/*
 * Leaves the frame to Windows and adjusts it through window attributes, reached through the seams
 * table and skipped before Vista. The one piece of own logic is HitTest, which lets a caption
 * element inside the client area act as the title bar.
 */
#include "stubs/setup/nativeui/SystemFramePolicy.h"
#include "stubs/setup/nativeui/CaptionElement.h"
#include "stubs/setup/nativeui/NativeUiSeams.h"
#include "stubs/setup/nativeui/VisualElement.h"
#include <dwmapi.h>

void SystemFramePolicy::Apply() {
    if (!GetNativeUiSeams().windowsVistaOrLater())
        return;
    const DWORD policy = DWMNCRP_ENABLED;
    GetNativeUiSeams().dwmSetWindowAttribute(window_, DWMWA_NCRENDERING_POLICY, &policy, sizeof(policy));
    // Makes Windows recalculate the frame; the flags cause the zero position and size to be
    // ignored.
    SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

LRESULT SystemFramePolicy::HitTest(POINT point, bool& handled) {
    handled = false;
    // Null both when no element is set and when it is of another kind.
    auto* caption = dynamic_cast<CaptionElement*>(captionElement_);
    if (!caption)
        return HTCLIENT;
    // The element lies in the client area; the point is relative to the window.
    RECT windowRect = {};
    GetWindowRect(window_, &windowRect);
    // Window to screen, then to client: with the window at (100, 50), point (20, 10) is (120, 60)
    // on screen.
    POINT client = {point.x + windowRect.left, point.y + windowRect.top};
    ScreenToClient(window_, &client);
    const RECT rect = caption->GetRectInDialog();
    if (!PtInRect(&rect, client))
        return HTCLIENT;
    handled = true;
    return HTCAPTION;
}

void SystemFramePolicy::SetCaptionElement(VisualElement* element) {
    captionElement_ = element;
    if (auto* caption = dynamic_cast<CaptionElement*>(element))
        caption->SetGlass(true);
}

void SystemFramePolicy::HideCaptionIconAndText() {
    if (!GetNativeUiSeams().windowsVistaOrLater())
        return;
    // The second value is the mask of bits to change, the first their new state.
    WTA_OPTIONS options = {WTNCA_NODRAWCAPTION | WTNCA_NODRAWICON, WTNCA_NODRAWCAPTION | WTNCA_NODRAWICON};
    GetNativeUiSeams().setWindowThemeAttribute(window_, WTA_NONCLIENT, &options, sizeof(options));
}
