#pragma once
// The image animation's element: two images and a fade between them over
// 8 steps at 35 frames per second on the host's timer. Idle, image 0 sits
// at the top of the rectangle and image 1 at its bottom; while running the
// overlay slides between them.
#include "stubs/setup/nativeui/FrameAnimation.h"
#include "stubs/setup/nativeui/ImageOperations.h"
#include "stubs/setup/nativeui/VisualElement.h"

class AnimationElement : public VisualElement, private FrameAnimationListener {
public:
    AnimationElement();
    ~AnimationElement() override;

    // Takes the host's timer.
    bool Attach(ElementHost* host, const RECT& rect, bool visible, bool enabled) override;
    int GetKind() const override { return -1; }
    int HitTest(POINT point, bool& claimed) override;
    void Draw(HDC dc) override;

    void SetImage(int index, BitmapPtr image);
    // Index 1 and forward, or index 0 and backward.
    void Animate(bool forward);
    int GetIndex() const { return index_; }
    FrameAnimation& GetAnimation() { return animation_; }

private:
    void OnStart(FrameAnimation*) override {}
    void OnFrame(FrameAnimation*) override { Invalidate(); }
    void OnStop(FrameAnimation*, bool) override { Invalidate(); }
    void OnHostGone() override;

    BitmapPtr images_[2];
    int index_ = 0;
    FrameAnimation animation_;
};
