/*
 * Draws a GDI+ image into device contexts and GDI bitmaps, and combines images into new ones. The
 * bitmap-producing methods work out a size and go through RenderToBitmap, which calls Draw on a
 * memory device context. Draw honours the source rectangle and colour key; DrawMirrored and
 * CrossFade work on whole images instead, and only CrossFade applies the keys.
 */
#include "stubs/setup/nativeui/SkinImage.h"

#include "platform/ui/GdiScopes.h"

#include <algorithm>

namespace {

Gdiplus::Color ToColor(COLORREF colour) {
    return Gdiplus::Color(255, GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

}  // namespace

RECT SkinImage::GetSourceRect() const {
    // One nonzero edge is enough for the stored rectangle to be used as it stands.
    if (source_.left || source_.top || source_.right || source_.bottom || !image_)
        return source_;
    return RECT{0, 0, static_cast<LONG>(image_->GetWidth()), static_cast<LONG>(image_->GetHeight())};
}

bool SkinImage::Draw(HDC dc, int x, int y, int width, int height) const {
    if (!image_ || !dc)
        return false;
    Gdiplus::Graphics graphics(dc);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    Gdiplus::ImageAttributes attributes;
    // Without a wrap mode, bicubic sampling at the borders would blend in transparent pixels from
    // outside the image and leave faint edges.
    attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    // The low and high ends of the key range are equal, so just this one colour becomes
    // transparent.
    if (colorKey_)
        attributes.SetColorKey(ToColor(*colorKey_), ToColor(*colorKey_));
    const RECT source = GetSourceRect();
    return graphics.DrawImage(image_.get(), Gdiplus::Rect(x, y, width, height), source.left, source.top,
                              source.right - source.left, source.bottom - source.top, Gdiplus::UnitPixel,
                              &attributes) == Gdiplus::Ok;
}

bool SkinImage::RenderToBitmap(ScopedBitmap& bitmap, int left, int top, int right, int bottom) const {
    // Closed before the checks, so every failure below leaves the caller with an empty bitmap.
    bitmap.Close();
    // Only the size of the rectangle counts: (10, 20, 110, 70) gives a 100 by 50 bitmap.
    const int width = right - left;
    const int height = bottom - top;
    if (!image_ || width < 1 || height < 1)
        return false;
    ClientDC screen(nullptr);
    // Made from the screen's context, because a fresh memory context holds a monochrome bitmap and
    // would yield a monochrome one.
    ScopedBitmap created(CreateCompatibleBitmap(screen, width, height));
    MemoryDC memory(screen);
    if (!created || !memory.IsValid())
        return false;
    bool drawn;
    {
        // The inner scope deselects the bitmap before it is handed to the caller.
        SelectGuard select(memory, created.Get());
        drawn = Draw(memory, 0, 0, width, height);
    }
    if (!drawn)
        return false;
    bitmap = std::move(created);
    return true;
}

bool SkinImage::DrawNatural(ScopedBitmap& bitmap) const {
    if (!image_) {
        bitmap.Close();
        return false;
    }
    return RenderToBitmap(bitmap, 0, 0, static_cast<int>(image_->GetWidth()), static_cast<int>(image_->GetHeight()));
}

bool SkinImage::DrawToClient(ScopedBitmap& bitmap, HWND window) const {
    RECT client = {};
    if (!GetClientRect(window, &client)) {
        bitmap.Close();
        return false;
    }
    return RenderToBitmap(bitmap, client.left, client.top, client.right, client.bottom);
}

bool SkinImage::DrawMirrored(Gdiplus::Bitmap* other) {
    // The flip comes first, so other is drawn unmirrored. If a later step fails, the own image
    // stays flipped.
    if (!image_ || !MirrorBitmapHorizontally(image_.get()))
        return false;
    if (!other)
        return true;
    Gdiplus::Graphics graphics(image_.get());
    if (graphics.GetLastStatus() != Gdiplus::Ok)
        return false;
    return graphics.DrawImage(other, 0, 0, static_cast<INT>(other->GetWidth()),
                              static_cast<INT>(other->GetHeight())) == Gdiplus::Ok;
}

bool SkinImage::CrossFade(SkinImage& target, float opacity, const SkinImage& from, const SkinImage& to) {
    Gdiplus::Bitmap* fromImage = from.GetImage();
    Gdiplus::Bitmap* toImage = to.GetImage();
    if (!fromImage || !toImage)
        return false;
    const INT fromWidth = static_cast<INT>(fromImage->GetWidth());
    const INT fromHeight = static_cast<INT>(fromImage->GetHeight());
    const INT toWidth = static_cast<INT>(toImage->GetWidth());
    const INT toHeight = static_cast<INT>(toImage->GetHeight());
    // Width and height are chosen separately: 100 by 20 and 80 by 40 give 100 by 40.
    BitmapPtr result(new Gdiplus::Bitmap(std::max(fromWidth, toWidth), std::max(fromHeight, toHeight),
                                         PixelFormat32bppARGB));
    if (!result || result->GetLastStatus() != Gdiplus::Ok)
        return false;
    {
        Gdiplus::Graphics graphics(result.get());
        Gdiplus::ImageAttributes fromAttributes;
        if (from.colorKey_)
            fromAttributes.SetColorKey(ToColor(*from.colorKey_), ToColor(*from.colorKey_));
        if (graphics.DrawImage(fromImage, Gdiplus::Rect(0, 0, fromWidth, fromHeight), 0, 0, fromWidth, fromHeight,
                               Gdiplus::UnitPixel, &fromAttributes) != Gdiplus::Ok)
            return false;
        // An identity matrix keeps the colours; the entry at [3][3] scales alpha, so opacity 0.25
        // turns alpha 200 into 50.
        Gdiplus::ColorMatrix matrix = {};
        for (int i = 0; i < 5; ++i)
            matrix.m[i][i] = 1.0f;
        matrix.m[3][3] = opacity;
        Gdiplus::ImageAttributes toAttributes;
        toAttributes.SetColorMatrix(&matrix);
        if (to.colorKey_)
            toAttributes.SetColorKey(ToColor(*to.colorKey_), ToColor(*to.colorKey_));
        if (graphics.DrawImage(toImage, Gdiplus::Rect(0, 0, toWidth, toHeight), 0, 0, toWidth, toHeight,
                               Gdiplus::UnitPixel, &toAttributes) != Gdiplus::Ok)
            return false;
    }
    // Replaced only after the drawing has succeeded and its Graphics is gone, so target may also
    // be from or to. Its source rectangle and colour key stay as they were.
    target.SetImage(std::move(result));
    return true;
}
