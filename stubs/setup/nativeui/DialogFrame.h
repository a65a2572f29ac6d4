#pragma once
// The dialog window's frame: reads the TW_CF_ configuration, owns the
// painter (SystemFramePolicy or CustomFrame) of the dialog's skin, keeps the
// window region and answers the frame's messages as a stage of the dialog's
// dispatch. It is also the timer host of the frame's animations (and of the
// collapsible sections'): the animation's address is the timer id.
// UI thread only.
#include "stubs/setup/nativeui/FrameAnimation.h"
#include "stubs/setup/nativeui/FramePainter.h"
#include <windows.h>
#include <memory>
#include <string>
#include <vector>

class MsiDbSupport;
class TextStyleCache;
class VisualElement;

class DialogFrame : public FrameAnimationTimer {
public:
    // Reads TW_CF_TYPE, TW_CF_ROUND_BOTTOM_CORNERS, TW_CF_SHARP_CORNERS and
    // TW_CF_DRAG_FROM_ANY_POINT (decimal; anything else reads 0; a type
    // other than 0, 1, 2 is 0) and makes the painter. Neither is owned.
    DialogFrame(MsiDbSupport* dbSupport, TextStyleCache* textStyles);
    // The painter goes first (its fades stop), then every timer left.
    ~DialogFrame();
    DialogFrame(const DialogFrame&) = delete;
    DialogFrame& operator=(const DialogFrame&) = delete;

    // The dialog window, at its WM_INITDIALOG, before Apply: the painter is
    // made again for it.
    void SetWindow(HWND window);
    // A new name stores its skin name; a changed skin makes a new painter,
    // applied (with the region) when the window exists.
    void SetDialogName(const std::wstring& name);
    // Painter Apply + UpdateRegion.
    void Apply();
    // System frame: no region. Maximised: the monitor's work area. Else the
    // window rectangle (sharp corners) or BuildCornerPolygon's polygon; set
    // only when it differs from the present region.
    void UpdateRegion();
    // Remembered for later painters too.
    void HideCaptionIconAndText();
    // After a dialog was shown.
    void OnLayoutChanged();
    // ControlHost::SetCaptionElement forwards here (not owned; null clears).
    void SetCaptionElement(VisualElement* element);
    bool UsesSystemFrame() const;
    // Stage of the dialog's dispatch; true = handled, result = the answer
    // (the dialog procedure puts it in DWLP_MSGRESULT).
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // FrameAnimationTimer: SetTimer/KillTimer on the window with the
    // animation's address as id; WM_TIMER steps only ids started here.
    void Start(UINT intervalMs, FrameAnimation* animation) override;
    void Stop(FrameAnimation* animation) override;

    // "TW_CF_" + name's value; empty for an empty name.
    std::wstring GetSkinName(const std::wstring& name) const;
    // Replaces the painter for the configuration, the composition state and
    // the skin; caption hiding and the caption element are passed on.
    void CreatePainter();
    // The window region's outline for a width x height window, clockwise
    // from the top-left: 6-pixel staircases at the top corners, and at the
    // bottom ones when roundBottom is set (else plain corners).
    static std::vector<POINT> BuildCornerPolygon(int width, int height, bool roundBottom);

    FramePainter* GetPainter() const { return painter_.get(); }
    // How many painters were made so far.
    int GetPainterCount() const { return painterCount_; }
    int GetFrameType() const { return frameType_; }

private:
    bool IsCustom() const { return painter_ && !painter_->UsesSystemFrame(); }
    int ReadNumber(const wchar_t* property) const;
    int IdleState() const { return active_ ? FramePainter::kNormal : FramePainter::kInactive; }
    void PaintPart(int part, int state, bool force);
    bool OnNcPaint(HWND window, HRGN update);
    void OnNcMouseMove(LRESULT hit);
    bool OnNcButton(UINT message, LRESULT hit, LRESULT& result);
    LRESULT CallHidden(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnCompositionChanged();

    std::wstring dialogName_;
    std::wstring skinName_;
    int frameType_ = 0;
    HWND window_ = nullptr;
    TextStyleCache* textStyles_;
    MsiDbSupport* dbSupport_;
    std::unique_ptr<FramePainter> painter_;
    bool active_ = true;
    bool roundBottomCorners_ = false;
    bool hideCaption_ = false;
    VisualElement* captionElement_ = nullptr;
    bool sharpCorners_ = false;
    bool dragFromAnyPoint_ = false;
    std::vector<UINT_PTR> timers_;
    int painterCount_ = 0;
};
