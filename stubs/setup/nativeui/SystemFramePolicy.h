#pragma once
// The painter of the system's own frame: it leaves drawing to the system,
// turns the non-client rendering policy on and makes the caption element
// (when set) a caption for hit-testing. UI thread only.
#include "stubs/setup/nativeui/FramePainter.h"

class SystemFramePolicy : public FramePainter {
public:
    explicit SystemFramePolicy(HWND window) : window_(window) {}

    bool UsesSystemFrame() const override { return true; }
    // Windows Vista or later: DWMWA_NCRENDERING_POLICY DWMNCRP_ENABLED, then
    // the frame is refreshed (SWP_FRAMECHANGED without move, size, Z order
    // or activation).
    void Apply() override;
    bool OnLayoutChanged() override { return false; }
    RECT GetMargins() const override { return RECT{}; }
    // HTCAPTION in the caption element's rectangle, else not handled.
    LRESULT HitTest(POINT point, bool& handled) override;
    void Paint(HDC, int, int, bool) override {}
    // Keeps the element and turns its glass on.
    void SetCaptionElement(VisualElement* element) override;
    // Windows Vista or later: SetWindowThemeAttribute(WTA_NONCLIENT) with
    // WTNCA_NODRAWCAPTION | WTNCA_NODRAWICON as flags and mask.
    void HideCaptionIconAndText() override;

private:
    HWND window_;
    VisualElement* captionElement_ = nullptr;
};
