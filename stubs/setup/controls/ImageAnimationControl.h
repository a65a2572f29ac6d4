#pragma once
// The "ImageAnimation" control: a two-image transition that the control
// conditions Animate and AnimateReverse play forward and back, each only
// once in a row.
#include "stubs/setup/controls/generic/ElementImageHolder.h"
#include "stubs/setup/controls/generic/ImageControl.h"

class AnimationElement;

class ImageAnimationControl : public ImageControl {
public:
    ImageAnimationControl(ControlHost* host, NativeControl* parent);
    ~ImageAnimationControl() override;

    // An animation element with the record's tooltip; far with RightAligned.
    void Create() override;
    // The Data strip's 2 images, DPI-scaled, mirrored right-to-left.
    void Init() override;
    // forward: plays only when not played forward already; backward only
    // after a forward play. Then the element's rectangle is redrawn.
    void Animate(bool forward) override;

    bool IsPlayedForward() const { return playedForward_; }

private:
    ElementImageHolder images_;
    AnimationElement* animation_ = nullptr;
    bool playedForward_ = false;
};
