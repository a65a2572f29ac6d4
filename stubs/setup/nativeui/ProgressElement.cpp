/*
 * Paints a progress bar from image pieces or, without them, as two solid rectangles, and runs a
 * marquee through a FrameAnimation. Changing the range or position only stores the values and
 * calls Invalidate; Draw later turns them into a filled width. While the marquee runs, each
 * animation frame invalidates too, and DrawPieces reads the current frame to place the moving
 * pieces. The timer is borrowed from the host: Attach passes it to the animation and OnHostGone
 * takes it away again.
 */
#include "stubs/setup/nativeui/ProgressElement.h"
#include "stubs/setup/nativeui/ElementHost.h"
#include "platform/core/GdiHolders.h"
#include <algorithm>

namespace {

constexpr int kMarqueeFrames = 30;

// Source size equal to destination size: wider pieces are cut, the tile-flip
// wrap repeats narrower ones.
void DrawPiece(Gdiplus::Graphics& graphics, Gdiplus::Bitmap* image, const RECT& place) {
    int width = place.right - place.left;
    int height = place.bottom - place.top;
    if (!image || width <= 0 || height <= 0)
        return;
    Gdiplus::ImageAttributes attributes;
    attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    graphics.DrawImage(image, Gdiplus::Rect(place.left, place.top, width, height), 0, 0, width, height,
                       Gdiplus::UnitPixel, &attributes);
}

int Width(Gdiplus::Bitmap* image) { return image ? static_cast<int>(image->GetWidth()) : 0; }

}  // namespace

ProgressElement::ProgressElement() : animation_(FrameAnimation::kDefaultFrameRate, kMarqueeFrames, true, nullptr, this) {}

ProgressElement::~ProgressElement() { OnHostGone(); }

// The listener comes off first so that a notification from Stop cannot reach Invalidate while the
// host is going away. It is put back at the end, which lets a later Attach animate again.
void ProgressElement::OnHostGone() {
    animation_.SetListener(nullptr);
    animation_.Stop();
    animation_.SetTimer(nullptr);
    animation_.SetListener(this);
}

bool ProgressElement::Attach(ElementHost* host, const RECT& rect, bool visible, bool enabled) {
    if (host)
        animation_.SetTimer(host->GetTimer());
    bool any = VisualElement::Attach(host, rect, visible, enabled);
    // SetMarquee without a host only records the flag, so a marquee chosen before attaching starts
    // here, once the timer is set.
    if (marquee_)
        animation_.PlayForward();
    return any;
}

int ProgressElement::HitTest(POINT point, bool& claimed) {
    // The hit code is the same inside and outside the bar; only claimed tells the two apart.
    claimed = Contains(point);
    return kElementHitTransparent;
}

void ProgressElement::SetRange(uint64_t range) {
    range_ = range;
    // Lowering the range pulls the position down for good: position 80 of 100 becomes 50 after
    // SetRange(50) and stays 50 if the range grows again.
    position_ = std::min(position_, range_);
    Invalidate();
}

void ProgressElement::SetPosition(uint64_t position) {
    position_ = std::min(position, range_);
    Invalidate();
}

int ProgressElement::GetFilledWidth() const {
    if (range_ == 0 || position_ == 0)
        return 0;
    // Whole percents, so the bar moves in steps of a hundredth: position 2 of 3 is 66 percent,
    // which fills 132 of 200 pixels.
    uint64_t percent = std::min<uint64_t>(position_, range_) * 100 / range_;
    SIZE size = GetSize();
    return static_cast<int>(static_cast<uint64_t>(size.cx > 0 ? size.cx : 0) * percent / 100);
}

void ProgressElement::SetPiece(int index, BitmapPtr image) {
    if (index >= 0 && index < kPieceCount)
        pieces_[index] = std::move(image);
}

void ProgressElement::SetMarquee(bool marquee) {
    marquee_ = marquee;
    // Starting needs a host, whose timer drives the animation; stopping does not.
    if (marquee && GetHost())
        animation_.PlayForward();
    else if (!marquee)
        animation_.Stop();
}

// The two middle pieces are the minimum for the image form. Other missing pieces count as zero
// wide and DrawPiece skips them.
bool ProgressElement::HasImages() const { return pieces_[kTrackMiddle] && pieces_[kFillMiddle]; }

void ProgressElement::DrawPieces(HDC dc, const RECT& rect) {
    Gdiplus::Graphics graphics(dc);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    int left = rect.left, right = rect.right, top = rect.top, bottom = rect.bottom;
    // The layout below is computed left to right; mirroring is applied last, to each finished
    // rectangle.
    auto place = [&](int x1, int x2) { return MirrorForHost(RECT{x1, top, x2, bottom}); };
    int trackLeft = Width(pieces_[kTrackLeft].get());
    int trackRight = Width(pieces_[kTrackRight].get());
    DrawPiece(graphics, pieces_[kTrackLeft].get(), place(left, left + trackLeft));
    DrawPiece(graphics, pieces_[kTrackMiddle].get(), place(left + trackLeft, right - trackRight));
    DrawPiece(graphics, pieces_[kTrackRight].get(), place(right - trackRight, right));

    if (marquee_ && animation_.IsRunning()) {
        // At least 1, as it is the divisor below.
        int last = std::max(1, animation_.GetLastFrame());
        int x = left + (right - left) * animation_.GetCurrentFrame() / last;
        for (int i = 0; i < 5; ++i) {
            Gdiplus::Bitmap* piece = pieces_[kMarquee0 + i].get();
            // Pieces follow one another and are cut at the right edge; once x reaches it, the
            // remaining ones have no width and are not drawn.
            int end = std::min(right, x + Width(piece));
            DrawPiece(graphics, piece, place(x, end));
            x = end;
        }
        return;
    }
    int filled = left + GetFilledWidth();
    if (filled <= left)
        return;
    int fillLeft = Width(pieces_[kFillLeft].get());
    int fillRight = Width(pieces_[kFillRight].get());
    int fillEnd = Width(pieces_[kFillEnd].get());
    int rightZone = right - fillRight;
    DrawPiece(graphics, pieces_[kFillLeft].get(), place(left, std::min(filled, left + fillLeft)));
    int middleStart = left + fillLeft;
    // Example with left 0, right 200, side pieces 10 wide and an end piece of 6: filled 100 draws
    // the middle over 10 to 94 and the end piece over 94 to 100. Filled 195 is past rightZone
    // (190), so the middle runs to 190 and the right piece, cut to 5 pixels, replaces the end
    // piece.
    if (filled <= rightZone) {
        // Never left of middleStart: a very short fill gets an empty middle and a cut end piece.
        int middleEnd = std::max(middleStart, std::min(filled - fillEnd, rightZone));
        DrawPiece(graphics, pieces_[kFillMiddle].get(), place(middleStart, middleEnd));
        DrawPiece(graphics, pieces_[kFillEnd].get(), place(middleEnd, std::min(filled, middleEnd + fillEnd)));
    } else {
        DrawPiece(graphics, pieces_[kFillMiddle].get(), place(middleStart, rightZone));
        DrawPiece(graphics, pieces_[kFillRight].get(), place(rightZone, filled));
    }
}

void ProgressElement::Draw(HDC dc) {
    if (!IsVisible())
        return;
    RECT rect = GetRect();
    if (HasImages()) {
        DrawPieces(dc, rect);
        return;
    }
    ScopedBrush background(CreateSolidBrush(background_));
    RECT whole = MirrorForHost(rect);
    FillRect(dc, &whole, background.Get());
    int filled = GetFilledWidth();
    if (filled <= 0)
        return;
    ScopedBrush bar(CreateSolidBrush(bar_));
    RECT part = MirrorForHost({rect.left, rect.top, rect.left + filled, rect.bottom});
    FillRect(dc, &part, bar.Get());
}
