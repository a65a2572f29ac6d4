/*
 * Loads, copies, recolours, cuts, scales and overlays GDI+ bitmaps, mostly into new 32-bit ARGB
 * images. Code that touches pixels holds a PixelLock and walks the rows as 32-bit values; the rest
 * lets GDI+ clone or draw. Icon conversion tries the bitmap conversion first, because that one
 * keeps the alpha of each pixel, and DPI scaling goes through the plain resize. Most failures end
 * in a null result, but a loaded file comes back as an object whose status must be tested.
 */
#include "stubs/setup/nativeui/ImageOperations.h"

#include "platform/core/GdiHolders.h"
#include "stubs/setup/nativeui/DpiScaling.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

using Gdiplus::Bitmap;

// LockBits for the scope of the holder; IsLocked tells whether it worked.
class PixelLock {
public:
    // The image must outlive the lock, since the destructor unlocks through this pointer. After a
    // failed LockBits there is no pixel buffer, so IsLocked has to be tested before the first Row.
    PixelLock(Bitmap* image, UINT mode) : image_(image) {
        Gdiplus::Rect all(0, 0, static_cast<INT>(image->GetWidth()), static_cast<INT>(image->GetHeight()));
        locked_ = image->LockBits(&all, mode, PixelFormat32bppARGB, &data_) == Gdiplus::Ok;
    }
    ~PixelLock() { if (locked_) image_->UnlockBits(&data_); }
    PixelLock(const PixelLock&) = delete;
    PixelLock& operator=(const PixelLock&) = delete;

    bool IsLocked() const { return locked_; }
    // Stride counts bytes, so the offset is added to a BYTE pointer; the signed product also works
    // for a negative stride, where rows run upwards in memory.
    uint32_t* Row(UINT y) const {
        return reinterpret_cast<uint32_t*>(static_cast<BYTE*>(data_.Scan0) + static_cast<INT_PTR>(y) * data_.Stride);
    }

private:
    Bitmap* image_;
    Gdiplus::BitmapData data_ = {};
    bool locked_ = false;
};

// GDI+ reports a failed creation only in the object's status; turning that into null leaves
// callers a single test.
BitmapPtr NewArgbImage(int width, int height) {
    BitmapPtr image(new Bitmap(width, height, PixelFormat32bppARGB));
    if (image && image->GetLastStatus() != Gdiplus::Ok)
        image.reset();
    return image;
}

}  // namespace

BitmapPtr LoadImageFromFile(const wchar_t* path) { return BitmapPtr(new Bitmap(path)); }

BitmapPtr CreateGrayscaleBitmap(Bitmap* image) {
    if (!image)
        return nullptr;
    const UINT width = image->GetWidth();
    const UINT height = image->GetHeight();
    BitmapPtr grey(image->Clone(0, 0, static_cast<INT>(width), static_cast<INT>(height), PixelFormat32bppARGB));
    if (!grey)
        return nullptr;
    // Both modes are needed: with write access alone the buffer would not be sure to hold the old
    // pixels.
    PixelLock pixels(grey.get(), Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeWrite);
    if (!pixels.IsLocked())
        return nullptr;
    for (UINT y = 0; y < height; ++y) {
        uint32_t* row = pixels.Row(y);
        for (UINT x = 0; x < width; ++x) {
            const uint32_t argb = row[x];
            const int r = (argb >> 16) & 0xFF;
            const int g = (argb >> 8) & 0xFF;
            const int b = argb & 0xFF;
            // Truncating each product first makes white slightly darker: 149 + 76 + 29 = 254.
            const uint32_t value =
                static_cast<uint32_t>(static_cast<int>(0.587 * g) + static_cast<int>(0.299 * r) +
                                      static_cast<int>(0.114 * b)) & 0xFF;
            row[x] = (argb & 0xFF000000u) | (value << 16) | (value << 8) | value;
        }
    }
    // The lock is still held here; its raw pointer stays good because the bitmap itself does not
    // move when ownership passes to the caller.
    return grey;
}

bool MirrorBitmapHorizontally(Bitmap* image) {
    return image && image->RotateFlip(Gdiplus::RotateNoneFlipX) == Gdiplus::Ok;
}

size_t SplitImageStrip(Bitmap* image, int count, std::vector<BitmapPtr>& frames) {
    if (!image || count < 1)
        return 0;
    const INT width = static_cast<INT>(image->GetWidth());
    const INT height = static_cast<INT>(image->GetHeight());
    // count > width gives frames of width 0: the cut would never move on.
    if (count > width)
        return 0;
    // A strip 100 pixels wide cut into 3 gives frames of 33 at x = 0, 33 and 66; column 99 is left
    // out.
    const INT frameWidth = width / count;
    size_t appended = 0;
    for (INT i = 0; i < count; ++i) {
        BitmapPtr frame(image->Clone(i * frameWidth, 0, frameWidth, height, PixelFormat32bppARGB));
        // Frames appended before a failed clone stay in the vector, so the caller can get fewer
        // than count.
        if (!frame)
            break;
        frames.push_back(std::move(frame));
        ++appended;
    }
    return appended;
}

BitmapPtr CreateBitmapFromHbitmap(HBITMAP bitmap) {
    BITMAP info = {};
    // A negative height passes this test and is made positive below; a zero one has no pixels to
    // copy.
    if (!bitmap || GetObjectW(bitmap, sizeof(info), &info) != sizeof(info) || info.bmBitsPixel != 32 ||
        info.bmWidth <= 0 || info.bmHeight == 0)
        return nullptr;
    const int width = info.bmWidth;
    const int height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;

    BITMAPINFO header = {};
    header.bmiHeader.biSize = sizeof(header.bmiHeader);
    header.bmiHeader.biWidth = width;
    header.bmiHeader.biHeight = -height;  // top-down rows
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    // 32-bit rows need no padding, so row y starts at exactly y * width.
    std::vector<uint32_t> source(static_cast<size_t>(width) * height);
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), source.data(), &header, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // A short read would leave the remaining rows zero, so it counts as a failure.
    if (rows != height)
        return nullptr;
    // Bitmaps without an alpha channel have 0 in every top byte and would come out fully
    // transparent; null lets CreateBitmapFromIcon fall back to GDI+.
    if (std::none_of(source.begin(), source.end(), [](uint32_t pixel) { return (pixel >> 24) != 0; }))
        return nullptr;

    BitmapPtr image = NewArgbImage(width, height);
    if (!image)
        return nullptr;
    PixelLock pixels(image.get(), Gdiplus::ImageLockModeWrite);
    if (!pixels.IsLocked())
        return nullptr;
    // A pixel with alpha 0 is stored as plain 0, so colour left in it is dropped: 0x00FF0000
    // becomes 0.
    for (int y = 0; y < height; ++y) {
        uint32_t* row = pixels.Row(static_cast<UINT>(y));
        const uint32_t* from = &source[static_cast<size_t>(y) * width];
        // A DIB's 32-bit pixel is B, G, R, A in memory: the ARGB layout.
        for (int x = 0; x < width; ++x)
            row[x] = (from[x] >> 24) != 0 ? from[x] : 0;
    }
    return image;
}

BitmapPtr CreateBitmapFromIcon(HICON icon) {
    if (!icon)
        return nullptr;
    ICONINFO info = {};
    if (GetIconInfo(icon, &info)) {
        // GetIconInfo creates both bitmaps for the caller to delete, so the mask gets a holder too
        // although its bits are not used.
        ScopedBitmap colour(info.hbmColor);
        ScopedBitmap mask(info.hbmMask);
        if (BitmapPtr image = CreateBitmapFromHbitmap(colour.Get()))
            return image;
    }
    return BitmapPtr(Bitmap::FromHICON(icon));
}

BitmapPtr CreateResizedBitmap(Bitmap* image, int width, int height) {
    if (!image || width < 1 || height < 1)
        return nullptr;
    BitmapPtr resized = NewArgbImage(width, height);
    if (!resized)
        return nullptr;
    Gdiplus::Graphics graphics(resized.get());
    // The size is given explicitly; without it GDI+ would size the drawing by the image's own
    // resolution.
    graphics.DrawImage(image, 0, 0, width, height);
    return resized;
}

BitmapPtr CreateDpiScaledBitmap(Bitmap* image) {
    if (!image)
        return nullptr;
    return CreateResizedBitmap(image, ScaleForDpi(static_cast<int>(image->GetWidth())),
                               ScaleForDpi(static_cast<int>(image->GetHeight())));
}

BitmapPtr OverlayBitmap(Bitmap* first, Bitmap* second, float opacity) {
    if (!second)
        return nullptr;
    const INT secondWidth = static_cast<INT>(second->GetWidth());
    const INT secondHeight = static_cast<INT>(second->GetHeight());
    const INT firstWidth = first ? static_cast<INT>(first->GetWidth()) : 0;
    const INT firstHeight = first ? static_cast<INT>(first->GetHeight()) : 0;
    // A missing first image counts as 0 x 0, so the result then has the size of second.
    BitmapPtr result = NewArgbImage(std::max(firstWidth, secondWidth), std::max(firstHeight, secondHeight));
    if (!result)
        return nullptr;
    Gdiplus::Graphics graphics(result.get());
    if (first)
        graphics.DrawImage(first, 0, 0, firstWidth, firstHeight);
    // An identity matrix leaves the colours alone; cell [3][3] is the alpha factor, so opacity 0.5
    // draws a pixel of alpha 200 with alpha 100.
    Gdiplus::ColorMatrix matrix = {};
    for (int i = 0; i < 5; ++i)
        matrix.m[i][i] = 1.0f;
    matrix.m[3][3] = opacity;
    Gdiplus::ImageAttributes attributes;
    attributes.SetColorMatrix(&matrix);
    graphics.DrawImage(second, Gdiplus::Rect(0, 0, secondWidth, secondHeight), 0, 0, secondWidth, secondHeight,
                       Gdiplus::UnitPixel, &attributes);
    return result;
}
