/*
 * Draws the image band at the top of a dialog and asks the host to extend its glass by the band's
 * height. Draw chooses between two looks: black plus image 2 while the glass flag is set and
 * desktop composition is on, otherwise the image for the state SetActive chose. The images are
 * borrowed pointers, so they must outlive the drawing.
 */
#include "stubs/setup/nativeui/GlassExtenderElement.h"
#include "stubs/setup/nativeui/DrawElementText.h"
#include "stubs/setup/nativeui/ElementHost.h"

namespace {

void DrawStretched(HDC dc, Gdiplus::Bitmap* image, const RECT& rect) {
    Gdiplus::Graphics graphics(dc);
    Gdiplus::ImageAttributes attributes;
    // Bicubic sampling reads past the image's edge; mirrored tiling feeds it edge pixels there,
    // where transparent ones would fade the stretched border.
    attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.DrawImage(image, Gdiplus::Rect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top),
                       0, 0, static_cast<int>(image->GetWidth()), static_cast<int>(image->GetHeight()),
                       Gdiplus::UnitPixel, &attributes);
}

}  // namespace

bool GlassExtenderElement::Attach(ElementHost* host, const RECT& rect, bool visible, bool enabled) {
    bool any = VisualElement::Attach(host, rect, visible, enabled);
    // SetGlass only stores the flag, so it has to be set before this call for the glass to be
    // extended here.
    if (glass_ && host)
        host->ExtendGlass(0, 0, GetSize().cy, 0);
    return any;
}

int GlassExtenderElement::HitTest(POINT point, bool& claimed) {
    claimed = Contains(point);
    return kElementHitTransparent;
}

void GlassExtenderElement::SetImage(int index, Gdiplus::Bitmap* image) {
    if (index >= 0 && index < kImageCount)
        images_[index] = image;
}

Gdiplus::Bitmap* GlassExtenderElement::GetImage(int index) const {
    return index >= 0 && index < kImageCount ? images_[index] : nullptr;
}

void GlassExtenderElement::Draw(HDC dc) {
    RECT rect = GetRect();
    if (glass_ && IsDesktopCompositionOn()) {
        // Black is transparent on glass.
        FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        // Without image 2 the bare glass shows; the state images do not stand in for it.
        if (images_[2])
            DrawStretched(dc, images_[2], rect);
        return;
    }
    if (images_[index_])
        DrawStretched(dc, images_[index_], rect);
}

RECT GlassExtenderElement::GetRectInDialog() const {
    return GetHost() ? GetHost()->MapToParent(GetRect()) : GetRect();
}

void GlassExtenderElement::SetActive(bool active) {
    int index = active ? 0 : 1;
    if (index == index_)
        return;
    index_ = index;
    Invalidate();
}

void GlassExtenderElement::ExtendGlassAgain() {
    if (GetHost())
        GetHost()->ExtendGlass(0, 0, GetSize().cy, 0);
    Invalidate();
}
