#pragma once
// An image with a source rectangle and an optional transparent colour, drawn
// stretched into rectangles (the custom frame's parts, image buttons, bitmap
// controls). Drawing answers false rather than throwing; GDI+ failures stay in
// the image's last status.
#include "platform/core/GdiHolders.h"
#include "stubs/setup/nativeui/ImageOperations.h"
#include <windows.h>
#include <optional>

class SkinImage {
public:
    SkinImage() = default;
    explicit SkinImage(BitmapPtr image) : image_(std::move(image)) {}
    SkinImage(const SkinImage&) = delete;
    SkinImage& operator=(const SkinImage&) = delete;

    // The image (null when none); the holder keeps owning it.
    Gdiplus::Bitmap* GetImage() const { return image_.get(); }
    // Replaces (and frees) the image.
    void SetImage(BitmapPtr image) { image_ = std::move(image); }
    // Gives the image away.
    BitmapPtr ReleaseImage() { return std::move(image_); }

    // In image pixels; all zero means the whole image.
    void SetSourceRect(const RECT& rect) { source_ = rect; }
    // The source rectangle, or (0, 0, image width, image height) when it is
    // all zero (also without an image: then all zero).
    RECT GetSourceRect() const;

    // The colour drawn as transparent.
    void SetColorKey(COLORREF colour) { colorKey_ = colour; }
    // The colour key becomes magenta (0xFF00FF).
    void SetMagentaColorKey() { SetColorKey(RGB(255, 0, 255)); }
    void ClearColorKey() { colorKey_.reset(); }
    bool HasColorKey() const { return colorKey_.has_value(); }

    // The source rectangle drawn into (x, y, width, height): high-quality
    // bicubic, tile-flip wrapping, the colour key transparent. False without
    // an image or when drawing fails.
    bool Draw(HDC dc, int x, int y, int width, int height) const;
    // Frees the bitmap held and makes a new screen-compatible bitmap of the
    // rectangle's size with the image drawn over it whole (origin at the
    // bitmap's origin). False (bitmap empty) when a step fails.
    bool RenderToBitmap(ScopedBitmap& bitmap, int left, int top, int right, int bottom) const;
    // RenderToBitmap at the image's own size.
    bool DrawNatural(ScopedBitmap& bitmap) const;
    // RenderToBitmap at the window's client size.
    bool DrawToClient(ScopedBitmap& bitmap, HWND window) const;
    // Flips the own image horizontally in place, then draws other (may be
    // null) over it at the origin at its own size. False without an image or
    // when a step fails.
    bool DrawMirrored(Gdiplus::Bitmap* other);

    // The target's image becomes a new 32-bit ARGB image as large as the
    // larger of from and to: from drawn with its colour key fully
    // transparent, then to (its colour key transparent too) with its alpha
    // multiplied by opacity (0 to 1). False when an image is missing or a
    // step fails (the target then keeps its image).
    static bool CrossFade(SkinImage& target, float opacity, const SkinImage& from, const SkinImage& to);

private:
    RECT source_ = {};
    std::optional<COLORREF> colorKey_;
    BitmapPtr image_;
};
