// The 13-slot check-box strip and image list, themed and classic, in both
// layouts, checked by pixel probes; the strips are saved as a PNG.
#include "platform/core/GdiHolders.h"
#include "platform/ui/GdiScopes.h"
#include "stubs/setup/nativeui/UxThemeLibrary.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include "tests/support/WineCheck.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <optional>

namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr int kSlots = 13;
const bool kUnused[kSlots] = {true, false, false, false, true, false, false, false, true, false, false, false, true};

// A 32-bit canvas of kSlots cells of size x size.
class StripCanvas {
public:
    explicit StripCanvas(int size) : size_(size), memory_(nullptr) {
        bitmap_.Reset(MakeDibSection(kSlots * size, size, &bits_));
        select_.emplace(memory_, bitmap_.Get());
    }
    HDC Dc() const { return memory_; }
    HBITMAP Bitmap() const { return bitmap_.Get(); }
    uint32_t At(int x, int y) const { return bits_[y * kSlots * size_ + x] & 0xFFFFFF; }
    // Pixels of one cell, 0x00RRGGBB in DIB order.
    std::vector<uint32_t> Cell(int cell) const {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < size_; ++y)
            for (int x = 0; x < size_; ++x)
                pixels.push_back(At(cell * size_ + x, y));
        return pixels;
    }
    bool CellIsAll(int cell, uint32_t colour) const {
        for (uint32_t pixel : Cell(cell))
            if (pixel != colour)
                return false;
        return true;
    }

private:
    int size_;
    MemoryDC memory_;
    ScopedBitmap bitmap_;
    uint32_t* bits_ = nullptr;
    std::optional<SelectGuard> select_;
};

constexpr uint32_t kMagentaDib = 0xFF00FF;  // R and B in a DIB pixel
constexpr uint32_t kWhiteDib = 0xFFFFFF;

// Each image of the list drawn (masked) into its own cell over white.
void DrawListOverWhite(HIMAGELIST list, StripCanvas& canvas, int size) {
    RECT all = {0, 0, kSlots * size, size};
    FillRect(canvas.Dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    for (int i = 0; i < kSlots; ++i)
        ImageList_Draw(list, i, canvas.Dc(), i * size, 0, ILD_NORMAL);
}

}  // namespace

TEST(CheckBoxStrip, KeepsTheUnusedSlotsMagentaInBothDirections) {
    UxThemeLibrary themed;
    UxThemeLibrary classic;
    classic.Close();  // DrawFrameControl
    for (const UxThemeLibrary* library : {&themed, &classic}) {
        const int size = 16;
        StripCanvas ltr(size);
        StripCanvas rtl(size);
        ASSERT_TRUE(library->DrawCheckBoxStrip(ltr.Dc(), size, kMagenta, false));
        ASSERT_TRUE(library->DrawCheckBoxStrip(rtl.Dc(), size, kMagenta, true));
        for (int cell = 0; cell < kSlots; ++cell) {
            EXPECT_EQ(kUnused[cell], ltr.CellIsAll(cell, kMagentaDib)) << "cell " << cell;
            EXPECT_EQ(kUnused[cell], rtl.CellIsAll(cell, kMagentaDib)) << "cell " << cell;
            // Boxes are (size - 1) square: the last column and row stay background.
            EXPECT_EQ(kMagentaDib, ltr.At(cell * size + size - 1, 3)) << cell;
            EXPECT_EQ(kMagentaDib, ltr.At(cell * size + 3, size - 1)) << cell;
            // Right to left: slot s at cell 12 - s, the first box at the right end.
            EXPECT_EQ(ltr.Cell(cell), rtl.Cell(kSlots - 1 - cell)) << "cell " << cell;
        }
        EXPECT_NE(ltr.Cell(1), ltr.Cell(2));  // unchecked and checked differ
        EXPECT_NE(ltr.Cell(1), ltr.Cell(3));  // and tri-state
        // Wine's built-in theme draws the unchecked disabled box like the normal one.
        if (library == &classic || !RunningUnderWine()) {
            EXPECT_NE(ltr.Cell(1), ltr.Cell(5));  // and disabled
        }
        EXPECT_NE(ltr.Cell(2), ltr.Cell(6));  // checked and checked disabled
    }
}

TEST(CheckBoxStrip, RefusesBadArguments) {
    UxThemeLibrary library;
    HIMAGELIST list = reinterpret_cast<HIMAGELIST>(1);
    ClientDC screen(nullptr);
    EXPECT_FALSE(library.CreateCheckBoxImageList(screen, list, 0, kMagenta));
    EXPECT_FALSE(library.CreateCheckBoxImageList(nullptr, list, 16, kMagenta));
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(1), list);
    EXPECT_FALSE(library.DrawCheckBoxStrip(screen, 0, kMagenta, false));
}

TEST(CheckBoxImageList, HoldsThirteenMaskedImagesReversedOnARightToLeftContext) {
    UxThemeLibrary library;
    const int size = 16;
    ClientDC screen(nullptr);
    HIMAGELIST ltrList = nullptr;
    ASSERT_TRUE(library.CreateCheckBoxImageList(screen, ltrList, size, kMagenta));
    ScopedImageList ltr(ltrList);

    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 100, 40, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    HIMAGELIST rtlList = nullptr;
    {
        ClientDC dc(window);
        ASSERT_NE(GDI_ERROR, SetLayout(dc, LAYOUT_RTL));
        ASSERT_TRUE(library.CreateCheckBoxImageList(dc, rtlList, size, kMagenta));
        SetLayout(dc, 0);
    }
    ScopedImageList rtl(rtlList);
    DestroyWindow(window);

    EXPECT_EQ(kSlots, ImageList_GetImageCount(ltr.Get()));
    EXPECT_EQ(kSlots, ImageList_GetImageCount(rtl.Get()));
    int width = 0;
    int height = 0;
    ImageList_GetIconSize(ltr.Get(), &width, &height);
    EXPECT_EQ(size, width);
    EXPECT_EQ(size, height);

    StripCanvas ltrDrawn(size);
    StripCanvas rtlDrawn(size);
    DrawListOverWhite(ltr.Get(), ltrDrawn, size);
    DrawListOverWhite(rtl.Get(), rtlDrawn, size);
    for (int i = 0; i < kSlots; ++i) {
        // Magenta is the mask: the unused images are wholly transparent.
        EXPECT_EQ(kUnused[i], ltrDrawn.CellIsAll(i, kWhiteDib)) << "image " << i;
        EXPECT_FALSE(ltrDrawn.CellIsAll(i, kMagentaDib)) << "image " << i;
        EXPECT_EQ(ltrDrawn.Cell(i), rtlDrawn.Cell(kSlots - 1 - i)) << "image " << i;
    }
}

class CheckBoxStripPicture : public ImageTest {};

TEST_F(CheckBoxStripPicture, IsSavedAsPng) {
    // Rows: themed left to right, themed right to left, classic, classic right to left.
    const int size = 24;
    UxThemeLibrary themed;
    UxThemeLibrary classic;
    classic.Close();
    const UxThemeLibrary* libraries[4] = {&themed, &themed, &classic, &classic};
    uint32_t* bits = nullptr;
    ScopedBitmap sheet(MakeDibSection(kSlots * size, 4 * (size + 1), &bits));
    {
        MemoryDC memory(nullptr);
        SelectGuard select(memory, sheet.Get());
        RECT all = {0, 0, kSlots * size, 4 * (size + 1)};
        FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        for (int row = 0; row < 4; ++row) {
            StripCanvas strip(size);
            ASSERT_TRUE(libraries[row]->DrawCheckBoxStrip(strip.Dc(), size, kMagenta, row % 2 == 1));
            BitBlt(memory, 0, row * (size + 1), kSlots * size, size, strip.Dc(), 0, 0, SRCCOPY);
        }
        GdiFlush();
    }
    EXPECT_TRUE(SaveBitmapPngTo(sheet.Get(), ScreenshotPath(L"checkbox-strips")));
}
