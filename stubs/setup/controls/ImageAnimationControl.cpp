/*
 * Builds an animation element, gives it two images cut from the Data strip and plays it forward or
 * back on request. Create has to run before Init, because Init loads images, and Animate plays,
 * only when an element exists. AttachElement takes over the element, and the control keeps a raw
 * pointer to it.
 */
#include "stubs/setup/controls/ImageAnimationControl.h"

#include "stubs/setup/nativeui/AnimationElement.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/ElementHost.h"

namespace {

constexpr int32_t kAttributeRightAligned = 0x40;
constexpr int kImageCount = 2;

}  // namespace

ImageAnimationControl::ImageAnimationControl(ControlHost* host, NativeControl* parent)
    : ImageControl(host, parent), images_(host) {}

ImageAnimationControl::~ImageAnimationControl() { images_.ClearImages(); }

void ImageAnimationControl::Create() {
    RECT rect = {};
    if (!PrepareElement(rect))
        return;
    auto element = std::make_unique<AnimationElement>();
    if (record_)
        element->SetTooltipText(record_->GetTooltip());
    if (GetAttributes() & kAttributeRightAligned)
        element->SetStyle(element->GetStyle() | kElementStyleFar);
    // Taken before the move below, which leaves the local pointer empty.
    animation_ = element.get();
    AttachElement(std::move(element), rect);
}

void ImageAnimationControl::Init() {
    ImageControl::Init();
    if (!animation_)
        return;
    AnimationElement* element = animation_;
    images_.SetSink([element](int index, BitmapPtr image) { element->SetImage(index, std::move(image)); },
                    element->IsRightToLeft());
    images_.LoadImageFile(dataText_, kImageCount, true);
}

void ImageAnimationControl::Animate(bool forward) {
    // Control conditions are applied on the publishing thread too.
    RunOnHostThread([this, forward] {
        // The flag starts false, so an initial Animate(false) does nothing. After Animate(true), a
        // second true is dropped and a false plays back.
        if (!animation_ || forward == playedForward_)
            return;
        animation_->Animate(forward);
        playedForward_ = forward;
        if (ElementHost* host = animation_->GetHost())
            host->Invalidate(animation_->GetRect());
    });
}
