/*
 * Shows one of two images at rest and a sliding blend of both while a fade runs. Animate chooses
 * the resting index and starts the animation, whose callbacks invalidate the element; Draw then
 * reads the current step back and derives the picture and its offset from it. The host's timer
 * comes in through Attach and is given up in OnHostGone, which the destructor also runs.
 */
#include "stubs/setup/nativeui/AnimationElement.h"
#include "stubs/setup/nativeui/ElementHost.h"

AnimationElement::AnimationElement() : animation_(35, 8, false, nullptr, this) {}

AnimationElement::~AnimationElement() { OnHostGone(); }

void AnimationElement::OnHostGone() {
    // The listener is cleared before Stop so that no callback can invalidate an element whose host
    // is going; it is set again afterwards for a later Attach.
    animation_.SetListener(nullptr);
    animation_.Stop();
    animation_.SetTimer(nullptr);
    animation_.SetListener(this);
}

bool AnimationElement::Attach(ElementHost* host, const RECT& rect, bool visible, bool enabled) {
    if (host)
        animation_.SetTimer(host->GetTimer());
    return VisualElement::Attach(host, rect, visible, enabled);
}

int AnimationElement::HitTest(POINT point, bool& claimed) {
    claimed = Contains(point);
    return kElementHitTransparent;
}

void AnimationElement::SetImage(int index, BitmapPtr image) {
    if (index == 0 || index == 1)
        images_[index] = std::move(image);
}

void AnimationElement::Animate(bool forward) {
    index_ = forward ? 1 : 0;
    if (forward)
        animation_.PlayForward();
    else
        animation_.PlayBackward();
}

void AnimationElement::Draw(HDC dc) {
    if (!IsVisible())
        return;
    RECT rect = GetRect();
    int height = rect.bottom - rect.top;
    BitmapPtr blended;
    Gdiplus::Bitmap* image = nullptr;
    int offset = 0;
    if (animation_.IsRunning() && images_[0] && images_[1]) {
        // A last frame of 0 would divide by zero below, so 1 stands in.
        int last = animation_.GetLastFrame() > 0 ? animation_.GetLastFrame() : 1;
        int step = animation_.GetCurrentFrame();
        blended = OverlayBitmap(images_[0].get(), images_[1].get(), static_cast<float>(step) / last);
        image = blended.get();
        // The slide covers the free height: 100 high with a 40 high image at step 4 of 8 gives 60
        // * 4 / 8 = 30.
        if (image)
            offset = (height - static_cast<int>(image->GetHeight())) * step / last;
    } else {
        image = images_[index_].get();
        if (image && index_ == 1)
            offset = height - static_cast<int>(image->GetHeight());
    }
    if (!image)
        return;
    int width = static_cast<int>(image->GetWidth());
    RECT place = MirrorForHost(
        {rect.left, rect.top + offset, rect.left + width, rect.top + offset + static_cast<int>(image->GetHeight())});
    Gdiplus::Graphics graphics(dc);
    graphics.DrawImage(image, place.left, place.top, width, static_cast<int>(image->GetHeight()));
}
