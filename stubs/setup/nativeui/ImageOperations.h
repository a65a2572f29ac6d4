#pragma once
// Transformations of GDI+ images. An image is a Gdiplus::Bitmap owned through
// BitmapPtr; every operation returns a new image owned by the caller (null
// means none) or changes its argument where said. GDI+ failures are not
// thrown: they are kept in the image's last status, or the answer is none or
// false. GDI+ must have been started (GdiplusSession::Instance).
#include <windows.h>
#include <gdiplus.h>
#include <memory>
#include <vector>

using BitmapPtr = std::unique_ptr<Gdiplus::Bitmap>;

// GDI+ GUIDs, defined here because the program takes gdiplus.dll's functions
// through its delay-load thunks, not from the import library.
constexpr GUID kImageFormatGif = {0xb96b3cb0, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
constexpr GUID kFrameDimensionTime = {0x6aedbd6d, 0x3fb5, 0x418a, {0x83, 0xa6, 0x7f, 0x45, 0x22, 0x9d, 0xc8, 0x72}};

// The image of a file (GdipCreateBitmapFromFile). The image carries the
// load's status (GetLastStatus, Ok when loaded), which the caller tests; none
// only when the object cannot be allocated.
BitmapPtr LoadImageFromFile(const wchar_t* path);

// A 32-bit ARGB copy whose red, green and blue become
// int(0.587 G) + int(0.299 R) + int(0.114 B) (each product truncated, the sum
// modulo 256), alpha kept. None when the copy fails.
BitmapPtr CreateGrayscaleBitmap(Gdiplus::Bitmap* image);

// In place: pixel (x, y) takes the colour of (width - 1 - x, y).
bool MirrorBitmapHorizontally(Gdiplus::Bitmap* image);

// Cuts the image into count frames of width / count pixels (integer
// division), left to right, each a 32-bit ARGB copy of the full height,
// appended to frames; columns past count frames are left out. No frame when
// count < 1 or count > width. Answers the number appended.
size_t SplitImageStrip(Gdiplus::Bitmap* image, int count, std::vector<BitmapPtr>& frames);

// A 32-bit ARGB image of a 32-bit bitmap's pixels that have alpha (the others
// stay transparent); none for other pixel formats, when no pixel has alpha,
// or when the bitmap cannot be read (it must not be selected into a context).
BitmapPtr CreateBitmapFromHbitmap(HBITMAP bitmap);

// CreateBitmapFromHbitmap of the icon's colour bitmap; when that gives none,
// GDI+'s own conversion of the icon (which has no alpha channel).
BitmapPtr CreateBitmapFromIcon(HICON icon);

// A 32-bit ARGB image of width x height with the image stretched into it.
BitmapPtr CreateResizedBitmap(Gdiplus::Bitmap* image, int width, int height);

// CreateResizedBitmap to the ScaleForDpi of the image's width and height.
BitmapPtr CreateDpiScaledBitmap(Gdiplus::Bitmap* image);

// A 32-bit ARGB image as wide and as high as the larger of the two: first
// (may be null) at its own size at the origin, then second at its own size at
// the origin with its alpha multiplied by opacity (0 to 1).
BitmapPtr OverlayBitmap(Gdiplus::Bitmap* first, Gdiplus::Bitmap* second, float opacity);
