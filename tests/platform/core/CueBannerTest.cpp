/*
 * Draws a cue banner onto an in-memory bitmap and reads single pixels back, so the checks rest on
 * exact colours. Each test first floods its canvas with a sentinel colour, and a pixel that still
 * has it afterwards was not touched by the drawing. DibCanvas owns both the bitmap and the memory
 * context it is selected into, and the context has to let go before the bitmap can be saved as a
 * picture.
 */
#include "platform/core/CueBanner.h"
#include "platform/core/GdiHolders.h"
#include "tests/support/PngSnapshot.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>

namespace {

// Differs from both banner colours, so an untouched pixel cannot be mistaken for a drawn one.
const COLORREF kSentinel = RGB(0, 160, 0);
const COLORREF kBackground = RGB(250, 250, 210);
const COLORREF kText = RGB(128, 0, 128);

// A 32-bit top-down DIB whose pixels the test reads directly.
class DibCanvas {
public:
    DibCanvas(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        // A negative height puts the top row first in memory, which lets Pixel index with y *
        // width_ + x. At 32 bits per pixel the rows need no padding.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_.Reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        bits_ = static_cast<const uint32_t*>(bits);
        dc_ = CreateCompatibleDC(nullptr);
        old_ = SelectObject(dc_, bitmap_.Get());
    }
    ~DibCanvas() {
        Release();
    }
    // Gives the bitmap free (for saving it).
    void Release() {
        // The destructor also runs after an explicit Release; the null check keeps the context
        // from being deleted twice.
        if (dc_) {
            // A bitmap cannot be deleted while it is selected, so the context gets its first
            // bitmap back before bitmap_ is destroyed.
            SelectObject(dc_, old_);
            DeleteDC(dc_);
            dc_ = nullptr;
        }
    }
    HDC Dc() const { return dc_; }
    HBITMAP Bitmap() const { return bitmap_.Get(); }
    COLORREF Pixel(int x, int y) const {
        // GDI may batch drawing calls; the flush makes them reach the bitmap memory before it is
        // read.
        GdiFlush();
        const uint32_t bgra = bits_[y * width_ + x];
        // The pixel holds blue in its lowest byte but a COLORREF holds red there, so 0x00FAFAD2 is
        // rebuilt as RGB(250, 250, 210).
        return RGB((bgra >> 16) & 0xFF, (bgra >> 8) & 0xFF, bgra & 0xFF);
    }

private:
    int width_, height_;
    ScopedBitmap bitmap_;
    const uint32_t* bits_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

TEST(CueBanner, DrawsBackgroundAndTextIntoTheRectangleOnly) {
    DibCanvas canvas(240, 60);
    ASSERT_NE(canvas.Dc(), nullptr);
    ScopedBrush sentinel(CreateSolidBrush(kSentinel));
    RECT all = {0, 0, 240, 60};
    FillRect(canvas.Dc(), &all, sentinel.Get());

    LOGFONTW logFont = {};
    logFont.lfHeight = -16;
    logFont.lfQuality = NONANTIALIASED_QUALITY;  // whole text pixels, no blended edges
    wcscpy(logFont.lfFaceName, L"Tahoma");
    ScopedFont font(CreateFontIndirectW(&logFont));
    // Colours the banner does not use, so a change that Draw fails to undo shows up at the end.
    const COLORREF dcText = SetTextColor(canvas.Dc(), RGB(1, 2, 3));
    const COLORREF dcBack = SetBkColor(canvas.Dc(), RGB(4, 5, 6));
    const HGDIOBJ dcFont = GetCurrentObject(canvas.Dc(), OBJ_FONT);

    const RECT rect = {20, 10, 220, 50};
    CueBanner banner(kBackground, kText, font.Get(), L"Type a folder name");
    banner.Draw(canvas.Dc(), rect);

    // Outside the rectangle nothing changed; its corners are background.
    EXPECT_EQ(canvas.Pixel(19, 30), kSentinel);
    // The right and bottom edges of a RECT are exclusive: column 220 and row 50 are already
    // outside, 219 and 49 are the last ones inside.
    EXPECT_EQ(canvas.Pixel(220, 30), kSentinel);
    EXPECT_EQ(canvas.Pixel(100, 9), kSentinel);
    EXPECT_EQ(canvas.Pixel(100, 50), kSentinel);
    EXPECT_EQ(canvas.Pixel(20, 10), kBackground);
    EXPECT_EQ(canvas.Pixel(219, 49), kBackground);

    // Text pixels, all within the vertical middle of the rectangle.
    int textPixels = 0, top = 60, bottom = -1, left = 240;
    // The limits start out of range, so the first text pixel found replaces all three.
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            if (canvas.Pixel(x, y) == kText) {
                ++textPixels;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
            }
        }
    }
    EXPECT_GT(textPixels, 20);
    EXPECT_GE(left, rect.left);
    const int middle = (rect.top + rect.bottom) / 2;
    EXPECT_LT(top, middle);
    EXPECT_GT(bottom, middle);
    // The gaps above and below the text may differ by 8 rows at most. Text on rows 23 to 36 would
    // leave 23 - 10 = 13 above and 50 - 1 - 36 = 13 below.
    EXPECT_LE(std::abs((top - rect.top) - (rect.bottom - 1 - bottom)), 8) << top << " " << bottom;

    // The target context keeps its own colours and font.
    EXPECT_EQ(GetTextColor(canvas.Dc()), RGB(1, 2, 3));
    EXPECT_EQ(GetBkColor(canvas.Dc()), RGB(4, 5, 6));
    EXPECT_EQ(GetCurrentObject(canvas.Dc(), OBJ_FONT), dcFont);
    SetTextColor(canvas.Dc(), dcText);
    SetBkColor(canvas.Dc(), dcBack);

    canvas.Release();
    EXPECT_FALSE(SaveBitmapPng(canvas.Bitmap(), L"cue-banner").empty());
}

TEST(CueBanner, EmptyRectangleDrawsNothing) {
    DibCanvas canvas(20, 20);
    ScopedBrush sentinel(CreateSolidBrush(kSentinel));
    RECT all = {0, 0, 20, 20};
    FillRect(canvas.Dc(), &all, sentinel.Get());
    CueBanner banner(kBackground, kText, nullptr, L"x");
    banner.Draw(canvas.Dc(), RECT{5, 5, 5, 15});
    // Right and bottom lie before left and top, so this rectangle is inverted, while the one
    // before has no width.
    banner.Draw(canvas.Dc(), RECT{10, 10, 4, 4});
    banner.Draw(nullptr, RECT{0, 0, 10, 10});
    // Row 8 crosses the height of both rectangles. Columns 4 to 6 surround the zero-width one and
    // would also be painted if the inverted one had its corners swapped.
    for (int x : {4, 5, 6, 10})
        EXPECT_EQ(canvas.Pixel(x, 8), kSentinel) << x;
}

}  // namespace
