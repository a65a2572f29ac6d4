/*
 * Shows installer progress with an image-drawn element. Create builds the element and Init fills
 * its pieces from an image strip, so Init does nothing if Create made no element. The range and
 * position methods may be called from another thread and pass their work to the host's thread.
 */
#include "stubs/setup/controls/StyledProgressBarControl.h"

#include "stubs/setup/eventsystem/EventMappings.h"
#include "stubs/setup/nativeui/ElementHost.h"
#include "stubs/setup/nativeui/ProgressElement.h"

namespace {

constexpr int32_t kAttributeRightAligned = 0x40;
constexpr int kMarqueeFrameRate = 35;
constexpr int kMarqueeLastFrame = 90;
constexpr int kShiftedFrame = 10;
constexpr int kShift = 2;

}  // namespace

StyledProgressBarControl::StyledProgressBarControl(ControlHost* host, NativeControl* parent)
    : ImageControl(host, parent), images_(host) {}

StyledProgressBarControl::~StyledProgressBarControl() { images_.ClearImages(); }

void StyledProgressBarControl::Create() {
    RECT rect = {};
    if (!PrepareElement(rect))
        return;
    auto element = std::make_unique<ProgressElement>();
    FrameAnimation& animation = element->GetAnimation();
    animation.SetFrameRate(kMarqueeFrameRate);
    animation.SetLastFrame(kMarqueeLastFrame);
    animation.SetLoop(true);
    element->SetRange(0);
    element->SetPosition(0);
    if (GetAttributes() & kAttributeRightAligned)
        element->SetStyle(element->GetStyle() | kElementStyleFar);
    if (GetExAttributes() & kExAttributeMarquee)
        element->SetMarquee(true);
    // The base takes ownership in AttachElement, so the bare pointer is saved first.
    progress_ = element.get();
    AttachElement(std::move(element), rect);
}

void StyledProgressBarControl::Init() {
    ImageControl::Init();
    if (!progress_)
        return;
    ProgressElement* element = progress_;
    images_.SetSink(
        [element](int index, BitmapPtr image) {
            // The shifted copy has to be made before the image is moved into its own piece. Frame
            // 10 thus fills pieces 10 and 11, one piece more than the strip has frames.
            if (index == kShiftedFrame)
                element->SetPiece(index + 1, ShiftRight(image.get(), kShift));
            element->SetPiece(index, std::move(image));
        },
        element->IsRightToLeft());
    images_.LoadImageFile(textStyle_.GetDisplayText(), kFrameCount, true);
}

HWND StyledProgressBarControl::GetWindow() { return GetDisplayWindow(); }

void StyledProgressBarControl::SubscribeEvents() { SubscribeControl(this, mappingPairs_); }

void StyledProgressBarControl::UnsubscribeEvents() { UnsubscribeControl(mappingPairs_); }

void StyledProgressBarControl::SetRange(int32_t, int32_t maximum) {
    if (!progress_)
        return;
    RunOnHostThread([this, maximum] {
        // The cast keeps the bits: -1 is stored as 4294967295, and GetRange's cast back gives -1
        // again. A new range also restarts the position at 0.
        progress_->SetRange(static_cast<uint32_t>(maximum));
        progress_->SetPosition(0);
    });
}

void StyledProgressBarControl::SetPos(int32_t position) {
    if (!progress_)
        return;
    RunOnHostThread([this, position] {
        progress_->SetPosition(static_cast<uint32_t>(position));
    });
}

int32_t StyledProgressBarControl::GetRange(bool) {
    uint64_t range = 0;
    // The lambda writes to a local by reference, so the call must not return before it has run.
    if (progress_)
        RunOnHostThread([this, &range] { range = progress_->GetRange(); });
    return static_cast<int32_t>(range);
}

int32_t StyledProgressBarControl::GetPos() {
    uint64_t position = 0;
    if (progress_)
        RunOnHostThread([this, &position] { position = progress_->GetPosition(); });
    return static_cast<int32_t>(position);
}

BitmapPtr StyledProgressBarControl::ShiftRight(Gdiplus::Bitmap* image, int shift) {
    if (!image)
        return nullptr;
    const INT width = static_cast<INT>(image->GetWidth());
    const INT height = static_cast<INT>(image->GetHeight());
    auto shifted = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
    if (shifted->GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    // With width 10 and shift 2, source columns 0 to 7 land in 2 to 9, and columns 8 and 9 are
    // lost. An image no wider than the shift gives an empty canvas.
    if (width > shift) {
        Gdiplus::Graphics graphics(shifted.get());
        graphics.DrawImage(image, Gdiplus::Rect(shift, 0, width - shift, height), 0, 0, width - shift, height,
                           Gdiplus::UnitPixel);
    }
    return shifted;
}
