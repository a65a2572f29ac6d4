/*
 * Draws an image at its DPI-scaled size, aligned inside the element's rectangle. GetSize is
 * virtual and PlaceInRect takes the size as an argument, so a derived element can reuse the
 * alignment for other content.
 */
#include "stubs/setup/nativeui/ImageElement.h"
#include "stubs/setup/nativeui/DpiScaling.h"

SIZE ImageElement::GetSize() const {
    if (!image_)
        return {0, 0};
    int width = static_cast<int>(image_->GetWidth());
    int height = static_cast<int>(image_->GetHeight());
    ScaleSizeForDpi(width, height);
    return {width, height};
}

int ImageElement::HitTest(POINT point, bool& claimed) {
    claimed = Contains(point);
    return kElementHitTransparent;
}

RECT ImageElement::PlaceInRect(SIZE size) const {
    RECT rect = GetRect();
    auto place = [](LONG& low, LONG& high, LONG extent, int alignment) {
        LONG room = high - low;
        // Content at least as large as the room takes the whole span. Each axis is handled alone,
        // so an image too large in one direction is squeezed in that direction only.
        if (extent >= room)
            return;
        // With a span from 10 to 110 and an extent of 40, alignment 1 gives 40 to 80, 2 gives 70
        // to 110, and other values give 10 to 50.
        if (alignment == 1)
            low += (room - extent) / 2;
        else if (alignment == 2)
            low = high - extent;
        high = low + extent;
    };
    place(rect.left, rect.right, size.cx, horizontal_);
    place(rect.top, rect.bottom, size.cy, vertical_);
    return rect;
}

void ImageElement::Draw(HDC dc) {
    if (!IsVisible() || !image_)
        return;
    // Aligned first and mirrored afterwards, so the alignment itself works in unmirrored
    // coordinates.
    RECT place = MirrorForHost(PlaceInRect(GetSize()));
    Gdiplus::Graphics graphics(dc);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    int width = place.right - place.left;
    if (IsRightToLeft()) {
        // Mirrored: drawn with a negative width from the right edge.
        graphics.DrawImage(image_.get(), Gdiplus::Rect(place.right, place.top, -width, place.bottom - place.top), 0,
                           0, static_cast<int>(image_->GetWidth()), static_cast<int>(image_->GetHeight()),
                           Gdiplus::UnitPixel);
    } else {
        graphics.DrawImage(image_.get(), Gdiplus::Rect(place.left, place.top, width, place.bottom - place.top), 0,
                           0, static_cast<int>(image_->GetWidth()), static_cast<int>(image_->GetHeight()),
                           Gdiplus::UnitPixel);
    }
}
