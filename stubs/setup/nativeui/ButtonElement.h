#pragma once
// The image button element: nine images (normal, hot, pressed, disabled,
// default normal, default hot, an unused seventh, icon, disabled icon), a
// hover fade and an enable fade on the host's timer, and a click listener.
// Without a state image (or with high contrast) it draws in system colours.
#include "stubs/setup/nativeui/FrameAnimation.h"
#include "stubs/setup/nativeui/ImageOperations.h"
#include "stubs/setup/nativeui/VisualElement.h"

class ButtonElement : public VisualElement, private FrameAnimationListener {
public:
    enum Image { kNormal, kHot, kPressed, kDisabled, kDefaultNormal, kDefaultHot, kSeventh, kIcon, kDisabledIcon,
                 kImageCount };
    enum State { kStateNormal = 0, kStateHot = 1, kStatePressed = 2 };

    ButtonElement();
    ~ButtonElement() override;

    bool Attach(ElementHost* host, const RECT& rect, bool visible, bool enabled) override;
    int GetKind() const override { return default_ ? 1 : 0; }
    int HitTest(POINT point, bool& claimed) override;
    void Draw(HDC dc) override;
    void OnMouseDown(int x, int y, int button) override;
    void OnMouseUp(int x, int y, int button) override;
    void OnMouseMove(int x, int y, bool leftDown) override;
    void OnMouseLeave() override;
    void OnKeyDown(UINT key, LPARAM keyData) override;
    // Also sets the default flag.
    void SetFocused(bool focused, bool redraw) override;
    void SetEnabled(bool enabled) override;
    void SetPressed(bool pressed) override;
    // Tells the click listener.
    void Click() override;
    bool SetCursor() override;
    // Tells the click listener when the argument is it.
    void OnPosted(LPARAM argument) override;
    // Only when enabled and visible.
    void SetDefault(bool isDefault) override;
    bool IsDefault() const override { return default_; }

    // Hover transition forward to hot (not from pressed), backward to normal
    // from hot; any other change stops it. Redraws.
    void SetVisualState(int state);
    int GetVisualState() const { return state_; }

    void SetImage(int index, BitmapPtr image);
    // Null for an empty slot or an index out of range.
    Gdiplus::Bitmap* GetImage(int index) const {
        return index >= 0 && index < kImageCount ? images_[index].get() : nullptr;
    }
    void SetClickListener(ElementClickListener* listener) { listener_ = listener; }
    ElementClickListener* GetClickListener() const { return listener_; }
    // 0 left, 1 centre, 2 right.
    void SetAlignment(int alignment) { alignment_ = alignment; }
    // 0 top, 4 centre, 8 bottom.
    void SetPlacement(int placement) { placement_ = placement; }
    void SetMargins(int horizontal, int vertical) { marginX_ = horizontal; marginY_ = vertical; }
    void SetCornerSize(int size) { cornerSize_ = size; }
    void SetBorderScaling(bool scale) { scaleBorders_ = scale; }
    void SetToggle(bool toggle) { toggle_ = toggle; }
    // 0 arrow, 1 hand.
    void SetCursorChoice(int cursor) { cursor_ = cursor; setsCursor_ = true; }
    FrameAnimation& GetHoverTransition() { return hover_; }
    FrameAnimation& GetEnableTransition() { return enable_; }

private:
    void OnStart(FrameAnimation*) override {}
    void OnFrame(FrameAnimation*) override { Invalidate(); }
    void OnStop(FrameAnimation*, bool) override { Invalidate(); }
    void OnHostGone() override;
    BitmapPtr StateImage(Gdiplus::Bitmap*& plain) const;
    void DrawBackground(HDC dc, const RECT& rect);
    void DrawContent(HDC dc, const RECT& rect);
    static float Progress(const FrameAnimation& animation);

    BitmapPtr images_[kImageCount];
    int alignment_ = 1;
    int placement_ = 4;
    int marginX_ = 0;
    int marginY_ = 0;
    int cornerSize_ = 0;
    bool scaleBorders_ = false;
    bool toggle_ = false;
    bool default_ = false;
    int state_ = kStateNormal;
    bool enableSeen_ = false;
    FrameAnimation hover_;
    FrameAnimation enable_;
    ElementClickListener* listener_ = nullptr;
    int cursor_ = 0;
    bool setsCursor_ = false;
};
