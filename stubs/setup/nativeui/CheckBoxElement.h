#pragma once
// The image check box element: twelve images (normal, hot, pressed, disabled
// of the unchecked row, then of the checked row, then of the indeterminate
// row), a normal-to-hot fade on the host's timer and a click listener.
// Without images the box is drawn by DrawFrameControl; an indeterminate box
// without its own row looks unchecked.
#include "stubs/setup/nativeui/FrameAnimation.h"
#include "stubs/setup/nativeui/ImageOperations.h"
#include "stubs/setup/nativeui/VisualElement.h"

class CheckBoxElement : public VisualElement, private FrameAnimationListener {
public:
    enum State { kStateNormal = 0, kStateHot = 1, kStatePressed = 2, kStateDisabled = 3 };
    static constexpr int kImageCount = 12;

    CheckBoxElement();
    ~CheckBoxElement() override;

    // Takes the host's timer; a disabled element starts in state 3.
    bool Attach(ElementHost* host, const RECT& rect, bool visible, bool enabled) override;
    int GetKind() const override { return 5; }
    int HitTest(POINT point, bool& claimed) override;
    void Draw(HDC dc) override;
    void OnMouseDown(int x, int y, int button) override;
    // A left release toggles, redraws and tells the listener; others nothing.
    void OnMouseUp(int x, int y, int button) override;
    void OnMouseMove(int x, int y, bool leftDown) override;
    void OnMouseLeave() override;
    // Space toggles and tells the listener (when there is one).
    void OnKeyDown(UINT key, LPARAM keyData) override;
    void SetEnabled(bool enabled) override;

    // index: row * 4 + state.
    void SetImage(int index, BitmapPtr image);
    void SetChecked(bool checked);
    bool IsChecked() const { return checked_; }
    // The third look; a toggle ends it.
    void SetIndeterminate(bool indeterminate);
    bool IsIndeterminate() const { return indeterminate_; }
    int GetVisualState() const { return state_; }
    void SetClickListener(ElementClickListener* listener) { listener_ = listener; }
    void SetAnimateTransitions(bool animate) { animate_ = animate; }

private:
    void OnStart(FrameAnimation*) override {}
    void OnFrame(FrameAnimation*) override { Invalidate(); }
    void OnStop(FrameAnimation*, bool) override { Invalidate(); }
    void OnHostGone() override;
    void Toggle();
    BitmapPtr CurrentImage(Gdiplus::Bitmap*& plain) const;

    BitmapPtr images_[kImageCount];
    bool checked_ = false;
    bool indeterminate_ = false;
    int state_ = kStateNormal;
    FrameAnimation transition_;
    bool animate_ = true;
    bool tabSeen_ = false;
    ElementClickListener* listener_ = nullptr;
};
