// Image operations and SkinImage on small images made in the tests, checked
// by pixel probes.
#include "platform/core/GdiHolders.h"
#include "platform/ui/GdiScopes.h"
#include "stubs/setup/nativeui/ImageOperations.h"
#include "stubs/setup/nativeui/SkinImage.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <cstdlib>

namespace {

int Channel(Gdiplus::ARGB pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// Each channel within tolerance (blending rounds differently between GDI+
// versions).
::testing::AssertionResult Near(Gdiplus::ARGB expected, Gdiplus::ARGB actual, int tolerance = 2) {
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(Channel(expected, shift) - Channel(actual, shift)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "expected 0x" << expected << ", got 0x" << actual;
    }
    return ::testing::AssertionSuccess();
}

// Three bands of 100 pixels: red, green, blue.
BitmapPtr MakeThreeBandStrip() {
    BitmapPtr strip(new Gdiplus::Bitmap(300, 4, PixelFormat32bppARGB));
    const Gdiplus::ARGB bands[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (int x = 0; x < 300; ++x)
        for (int y = 0; y < 4; ++y)
            strip->SetPixel(x, y, Gdiplus::Color(bands[x / 100]));
    return strip;
}

class ImageOperations : public ImageTest {};

}  // namespace

TEST_F(ImageOperations, SplitImageStripCutsExactFramesAndRefusesBadCounts) {
    BitmapPtr strip = MakeThreeBandStrip();
    struct Case {
        int count;
        size_t frames;
        UINT frameWidth;
    } cases[] = {
        {0, 0, 0}, {-1, 0, 0}, {301, 0, 0},  // no division by zero, no endless cut
        {3, 3, 100}, {1, 1, 300}, {300, 300, 1},
        {7, 7, 42},  // 300 / 7: the last 6 columns are left out, no cut past the image
    };
    for (const Case& c : cases) {
        std::vector<BitmapPtr> frames;
        frames.push_back(MakeSolidImage(1, 1, 0));  // what was there stays
        EXPECT_EQ(c.frames, SplitImageStrip(strip.get(), c.count, frames)) << c.count;
        ASSERT_EQ(c.frames + 1, frames.size()) << c.count;
        for (size_t i = 1; i < frames.size(); ++i) {
            EXPECT_EQ(c.frameWidth, frames[i]->GetWidth());
            EXPECT_EQ(4u, frames[i]->GetHeight());
            EXPECT_EQ(static_cast<Gdiplus::PixelFormat>(PixelFormat32bppARGB), frames[i]->GetPixelFormat());
        }
    }
    std::vector<BitmapPtr> three;
    SplitImageStrip(strip.get(), 3, three);
    ASSERT_EQ(3u, three.size());
    EXPECT_EQ(0xFFFF0000u, PixelAt(three[0].get(), 0, 0));
    EXPECT_EQ(0xFFFF0000u, PixelAt(three[0].get(), 99, 3));
    EXPECT_EQ(0xFF00FF00u, PixelAt(three[1].get(), 0, 0));
    EXPECT_EQ(0xFF00FF00u, PixelAt(three[1].get(), 99, 3));
    EXPECT_EQ(0xFF0000FFu, PixelAt(three[2].get(), 50, 2));
    std::vector<BitmapPtr> none;
    EXPECT_EQ(0u, SplitImageStrip(nullptr, 3, none));
}

TEST_F(ImageOperations, GrayscaleTruncatesEachProductAndKeepsAlpha) {
    struct Case {
        Gdiplus::ARGB in;
        Gdiplus::ARGB out;
    } cases[] = {
        // 0.587*100 = 58.7 -> 58, 0.299*200 = 59.8 -> 59, 0.114*50 = 5.7 -> 5: 122.
        {0x80C86432, 0x807A7A7A},
        {0xFFFFFFFF, 0xFFFEFEFE},  // 149 + 76 + 29 = 254, not 255
        {0x00000000, 0x00000000},
        {0xFF00FF00, 0xFF959595},  // 149
    };
    BitmapPtr image(new Gdiplus::Bitmap(4, 1, PixelFormat32bppARGB));
    for (int x = 0; x < 4; ++x)
        image->SetPixel(x, 0, Gdiplus::Color(cases[x].in));
    BitmapPtr grey = CreateGrayscaleBitmap(image.get());
    ASSERT_TRUE(grey);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(cases[x].out, PixelAt(grey.get(), x, 0)) << std::hex << cases[x].in;
    EXPECT_EQ(cases[0].in, PixelAt(image.get(), 0, 0));  // a copy: the original is untouched
}

TEST_F(ImageOperations, MirrorSwapsColumnsInPlace) {
    const Gdiplus::ARGB row[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF};
    BitmapPtr image(new Gdiplus::Bitmap(4, 2, PixelFormat32bppARGB));
    for (int x = 0; x < 4; ++x) {
        image->SetPixel(x, 0, Gdiplus::Color(row[x]));
        image->SetPixel(x, 1, Gdiplus::Color(row[3 - x]));
    }
    ASSERT_TRUE(MirrorBitmapHorizontally(image.get()));
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(row[3 - x], PixelAt(image.get(), x, 0)) << x;
        EXPECT_EQ(row[x], PixelAt(image.get(), x, 1)) << x;
    }
    EXPECT_FALSE(MirrorBitmapHorizontally(nullptr));
}

TEST_F(ImageOperations, HbitmapKeepsAlphaAndGivesNoneWithoutIt) {
    uint32_t* bits = nullptr;
    ScopedBitmap bitmap(MakeDibSection(4, 3, &bits));
    ASSERT_TRUE(bitmap);
    for (int i = 0; i < 12; ++i)
        bits[i] = 0x00336699;  // colour without alpha
    EXPECT_FALSE(CreateBitmapFromHbitmap(bitmap.Get()));

    bits[5] = 0x80112233;  // (1, 1)
    BitmapPtr image = CreateBitmapFromHbitmap(bitmap.Get());
    ASSERT_TRUE(image);
    EXPECT_EQ(4u, image->GetWidth());
    EXPECT_EQ(3u, image->GetHeight());
    EXPECT_EQ(0x80112233u, PixelAt(image.get(), 1, 1));
    EXPECT_EQ(0u, Channel(PixelAt(image.get(), 0, 0), 24));  // no alpha: left transparent
    EXPECT_EQ(0u, Channel(PixelAt(image.get(), 3, 2), 24));

    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(info.bmiHeader), 4, 3, 1, 24, BI_RGB};
    void* rgb = nullptr;
    ScopedBitmap noAlphaFormat(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &rgb, nullptr, 0));
    EXPECT_FALSE(CreateBitmapFromHbitmap(noAlphaFormat.Get()));
    EXPECT_FALSE(CreateBitmapFromHbitmap(nullptr));
}

TEST_F(ImageOperations, IconWithoutAlphaFallsBackToTheGdiplusConversion) {
    struct Case {
        uint32_t pixel;
        Gdiplus::ARGB expected;
    } cases[] = {
        {0x00FF0000, 0xFFFF0000},  // alpha 0 everywhere: the plain conversion, opaque by its mask
        {0x8000FF00, 0x8000FF00},  // alpha kept
    };
    for (const Case& c : cases) {
        uint32_t* bits = nullptr;
        ScopedBitmap colour(MakeDibSection(16, 16, &bits));
        for (int i = 0; i < 256; ++i)
            bits[i] = c.pixel;
        const BYTE maskBits[32] = {};  // all opaque
        ScopedBitmap mask(CreateBitmap(16, 16, 1, 1, maskBits));
        ICONINFO info = {TRUE, 0, 0, mask.Get(), colour.Get()};
        ScopedIcon icon(CreateIconIndirect(&info));
        ASSERT_TRUE(icon);
        BitmapPtr image = CreateBitmapFromIcon(icon.Get());
        ASSERT_TRUE(image) << std::hex << c.pixel;
        EXPECT_EQ(16u, image->GetWidth());
        EXPECT_TRUE(Near(c.expected, PixelAt(image.get(), 8, 8))) << std::hex << c.pixel;
    }
    EXPECT_FALSE(CreateBitmapFromIcon(nullptr));
}

TEST_F(ImageOperations, ResizeAndOverlay) {
    BitmapPtr small = MakeSolidImage(10, 10, 0xFF204060);
    BitmapPtr resized = CreateResizedBitmap(small.get(), 30, 20);
    ASSERT_TRUE(resized);
    EXPECT_EQ(30u, resized->GetWidth());
    EXPECT_EQ(20u, resized->GetHeight());
    EXPECT_EQ(0xFF204060u, PixelAt(resized.get(), 15, 10));
    EXPECT_FALSE(CreateResizedBitmap(small.get(), 0, 5));

    BitmapPtr red = MakeSolidImage(4, 4, 0xFFFF0000);
    BitmapPtr blue = MakeSolidImage(2, 6, 0xFF0000FF);
    BitmapPtr overlay = OverlayBitmap(red.get(), blue.get(), 0.5f);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(4u, overlay->GetWidth());
    EXPECT_EQ(6u, overlay->GetHeight());
    EXPECT_TRUE(Near(0xFF800080, PixelAt(overlay.get(), 0, 0)));  // half blue over red
    EXPECT_EQ(0xFFFF0000u, PixelAt(overlay.get(), 3, 0));          // only the first
    EXPECT_TRUE(Near(0x800000FF, PixelAt(overlay.get(), 1, 5)));   // only the second, half alpha
    EXPECT_EQ(0u, Channel(PixelAt(overlay.get(), 3, 5), 24));      // neither
    BitmapPtr alone = OverlayBitmap(nullptr, blue.get(), 1.0f);
    ASSERT_TRUE(alone);
    EXPECT_EQ(2u, alone->GetWidth());
    EXPECT_EQ(0xFF0000FFu, PixelAt(alone.get(), 1, 1));
}

TEST_F(ImageOperations, LoadImageFromFileCarriesTheStatus) {
    ScratchFolder folder;
    {
        BitmapPtr missing = LoadImageFromFile(folder.File(L"none.png").c_str());
        ASSERT_TRUE(missing);  // an object, with the failure in it
        EXPECT_NE(Gdiplus::Ok, missing->GetLastStatus());
    }
    BitmapPtr source = MakeSolidImage(7, 5, 0xFF123456);
    ASSERT_TRUE(SavePng(source.get(), folder.File(L"image")));  // no extension: found by content
    BitmapPtr loaded = LoadImageFromFile(folder.File(L"image").c_str());
    ASSERT_TRUE(loaded);
    ASSERT_EQ(Gdiplus::Ok, loaded->GetLastStatus());
    EXPECT_EQ(7u, loaded->GetWidth());
    EXPECT_EQ(0xFF123456u, PixelAt(loaded.get(), 3, 3));
    loaded.reset();  // GDI+ holds the file open until then
}

namespace {

class SkinImageTest : public ImageTest {
protected:
    // A 32-bit memory canvas filled with one colour.
    struct Canvas {
        Canvas(int width, int height, COLORREF fill) : memory(nullptr) {
            bitmap.Reset(MakeDibSection(width, height, &bits));
            select.emplace(memory, bitmap.Get());
            RECT all = {0, 0, width, height};
            ScopedBrush brush(CreateSolidBrush(fill));
            FillRect(memory, &all, brush.Get());
        }
        COLORREF At(int x, int y) const { return GetPixel(memory, x, y); }
        MemoryDC memory;
        ScopedBitmap bitmap;
        uint32_t* bits = nullptr;
        std::optional<SelectGuard> select;
    };
};

// Left half magenta, right half green.
BitmapPtr MakeKeyedImage() {
    BitmapPtr image(new Gdiplus::Bitmap(8, 8, PixelFormat32bppARGB));
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y)
            image->SetPixel(x, y, Gdiplus::Color(x < 4 ? 0xFFFF00FF : 0xFF00FF00));
    return image;
}

}  // namespace

TEST_F(SkinImageTest, SourceRectDefaultsToTheWholeImage) {
    SkinImage empty;
    RECT none = empty.GetSourceRect();
    EXPECT_EQ(0, none.right);
    Canvas canvas(4, 4, RGB(0, 0, 0));
    EXPECT_FALSE(empty.Draw(canvas.memory, 0, 0, 4, 4));

    SkinImage skin(MakeThreeBandStrip());
    RECT whole = skin.GetSourceRect();
    EXPECT_EQ(0, whole.left);
    EXPECT_EQ(300, whole.right);
    EXPECT_EQ(4, whole.bottom);
    skin.SetSourceRect({100, 0, 200, 4});
    EXPECT_EQ(100, skin.GetSourceRect().left);

    Canvas target(40, 40, RGB(0, 0, 0));
    ASSERT_TRUE(skin.Draw(target.memory, 0, 0, 40, 40));
    EXPECT_EQ(RGB(0, 255, 0), target.At(20, 20));  // the middle band, stretched
}

TEST_F(SkinImageTest, MagentaKeyDrawsTransparent) {
    SkinImage skin(MakeKeyedImage());
    Canvas plain(16, 16, RGB(255, 255, 255));
    ASSERT_TRUE(skin.Draw(plain.memory, 0, 0, 16, 16));
    EXPECT_EQ(RGB(255, 0, 255), plain.At(3, 8));

    skin.SetMagentaColorKey();
    EXPECT_TRUE(skin.HasColorKey());
    Canvas keyed(16, 16, RGB(255, 255, 255));
    ASSERT_TRUE(skin.Draw(keyed.memory, 0, 0, 16, 16));
    EXPECT_EQ(RGB(255, 255, 255), keyed.At(3, 8));
    EXPECT_EQ(RGB(0, 255, 0), keyed.At(12, 8));
}

TEST_F(SkinImageTest, RendersBitmapsOfTheImageOrClientSize) {
    SkinImage skin(MakeSolidImage(12, 9, 0xFF3050A0));
    ScopedBitmap bitmap(CreateBitmap(2, 2, 1, 32, nullptr));  // replaced
    ASSERT_TRUE(skin.DrawNatural(bitmap));
    BITMAP info = {};
    ASSERT_EQ(static_cast<int>(sizeof(info)), GetObjectW(bitmap.Get(), sizeof(info), &info));
    EXPECT_EQ(12, info.bmWidth);
    EXPECT_EQ(9, info.bmHeight);
    {
        MemoryDC memory(nullptr);
        SelectGuard select(memory, bitmap.Get());
        EXPECT_EQ(RGB(0x30, 0x50, 0xA0), GetPixel(memory, 6, 4));
    }

    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 50, 30, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(skin.DrawToClient(bitmap, window));
    ASSERT_EQ(static_cast<int>(sizeof(info)), GetObjectW(bitmap.Get(), sizeof(info), &info));
    EXPECT_EQ(50, info.bmWidth);
    EXPECT_EQ(30, info.bmHeight);
    DestroyWindow(window);

    SkinImage empty;
    EXPECT_FALSE(empty.DrawNatural(bitmap));
    EXPECT_FALSE(bitmap);  // the old bitmap was freed all the same
}

TEST_F(SkinImageTest, DrawMirroredFlipsThenDrawsTheOtherAtTheOrigin) {
    const Gdiplus::ARGB row[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    BitmapPtr image(new Gdiplus::Bitmap(4, 1, PixelFormat32bppARGB));
    for (int x = 0; x < 4; ++x)
        image->SetPixel(x, 0, Gdiplus::Color(row[x]));
    SkinImage skin(std::move(image));
    BitmapPtr mark = MakeSolidImage(1, 1, 0xFF000000);
    ASSERT_TRUE(skin.DrawMirrored(mark.get()));
    EXPECT_EQ(0xFF000000u, PixelAt(skin.GetImage(), 0, 0));  // the overlay
    EXPECT_EQ(row[2], PixelAt(skin.GetImage(), 1, 0));
    EXPECT_EQ(row[0], PixelAt(skin.GetImage(), 3, 0));
    SkinImage empty;
    EXPECT_FALSE(empty.DrawMirrored(mark.get()));
}

TEST_F(SkinImageTest, CrossFadeReplacesTheTargetImage) {
    SkinImage from(MakeSolidImage(4, 4, 0xFFFF0000));
    SkinImage to(MakeSolidImage(6, 2, 0xFF0000FF));
    SkinImage target(MakeSolidImage(1, 1, 0xFF000000));
    ASSERT_TRUE(SkinImage::CrossFade(target, 0.25f, from, to));
    Gdiplus::Bitmap* result = target.GetImage();
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(6u, result->GetWidth());
    EXPECT_EQ(4u, result->GetHeight());
    EXPECT_TRUE(Near(0xFFBF0040, PixelAt(result, 0, 0), 3));
    EXPECT_TRUE(Near(0x400000FF, PixelAt(result, 5, 0), 3));
    EXPECT_EQ(0u, Channel(PixelAt(result, 5, 3), 24));

    SkinImage keyedFrom(MakeKeyedImage());
    keyedFrom.SetMagentaColorKey();
    ASSERT_TRUE(SkinImage::CrossFade(target, 0.0f, keyedFrom, to));
    EXPECT_EQ(0u, Channel(PixelAt(target.GetImage(), 1, 6), 24));  // the key made transparent
    EXPECT_EQ(0xFF00FF00u, PixelAt(target.GetImage(), 6, 6));

    SkinImage empty;
    Gdiplus::Bitmap* kept = target.GetImage();
    EXPECT_FALSE(SkinImage::CrossFade(target, 0.5f, empty, to));
    EXPECT_EQ(kept, target.GetImage());
}
