// The background brushes on real windows under the display: a picture window
// painted into a pattern brush, the brush origin for a child lying on it (also
// right to left), the children that get the button face, and the pattern as
// painted into a transparent child.
#include "platform/core/ExceptionPresenter.h"
#include "platform/ui/GdiScopes.h"
#include "stubs/setup/nativeui/BackgroundBrushCache.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include "tests/support/TestPaths.h"
#include "tests/support/WineCheck.h"
#include <gtest/gtest.h>
#include <string>

namespace {

const wchar_t kTopClass[] = L"TwBrushTestTop";
const wchar_t kPictureClass[] = L"TwBrushTestPicture";
const wchar_t kClearClass[] = L"TwBrushTestClear";

// The picture's quadrants meet at (100, 50) of its client area.
const COLORREF kTopLeft = RGB(220, 0, 0);
const COLORREF kTopRight = RGB(0, 180, 0);
const COLORREF kBottomLeft = RGB(0, 0, 220);
const COLORREF kBottomRight = RGB(230, 200, 0);

void Fill(HDC dc, const RECT& rect, COLORREF colour) {
    ScopedBrush brush(CreateSolidBrush(colour));
    FillRect(dc, &rect, brush.Get());
}

void PaintQuadrants(HDC dc, HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    Fill(dc, RECT{0, 0, 100, 50}, kTopLeft);
    Fill(dc, RECT{100, 0, client.right, 50}, kTopRight);
    Fill(dc, RECT{0, 50, 100, client.bottom}, kBottomLeft);
    Fill(dc, RECT{100, 50, client.right, client.bottom}, kBottomRight);
}

// A background that paints itself on WM_PRINT and says so (Wine's STATIC
// paints but answers 0).
LRESULT CALLBACK PictureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PaintDC dc(window);
            PaintQuadrants(dc, window);
            return 0;
        }
        case WM_PRINT:
        case WM_PRINTCLIENT:
            PaintQuadrants(reinterpret_cast<HDC>(wParam), window);
            return 1;
        }
    }
    TW_CATCH_AND_PRESENT(window)
    return DefWindowProcW(window, message, wParam, lParam);
}

// A transparent control: paints its background with the cache's brush (the
// cache in GWLP_USERDATA of this test class) inside a black outline.
LRESULT CALLBACK ClearProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PaintDC dc(window);
            auto* cache = reinterpret_cast<BackgroundBrushCache*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            RECT client = {};
            GetClientRect(window, &client);
            FillRect(dc, &client, cache ? cache->GetBrush(dc, window) : GetSysColorBrush(COLOR_BTNFACE));
            // A black outline shows the child in the screenshots.
            FrameRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            return 0;
        }
        }
    }
    TW_CATCH_AND_PRESENT(window)
    return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterClassOnce(const wchar_t* name, WNDPROC proc, HBRUSH background) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = name;
    wc.hbrBackground = background;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassW(&wc);
}

std::wstring FramePath(const wchar_t* name) {
    std::wstring folder = BuildDir();
    if (folder.empty())
        folder = L".";
    folder += L"\\ui-shots";
    CreateDirectoryW(folder.c_str(), nullptr);
    folder += L"\\frames";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\" + name + L".png";
}

POINT BrushOrigin(HDC dc) {
    POINT origin = {};
    GetBrushOrgEx(dc, &origin);
    return origin;
}

class BackgroundBrushes : public ImageTest {
protected:
    void SetUp() override {
        ImageTest::SetUp();
        RegisterClassOnce(kTopClass, DefWindowProcW, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        RegisterClassOnce(kPictureClass, PictureProc, nullptr);
        RegisterClassOnce(kClearClass, ClearProc, nullptr);
        top_ = CreateWindowExW(0, kTopClass, L"brushes", WS_POPUP | WS_CLIPCHILDREN, 100, 100, 420, 260, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, top_);
        picture_ = Child(kPictureClass, 20, 20, 200, 100);
        ShowWindow(top_, SW_SHOWNOACTIVATE);
        UpdateWindow(top_);
    }
    void TearDown() override {
        cache_.Clear();
        if (top_)
            DestroyWindow(top_);
    }

    HWND Child(const wchar_t* className, int x, int y, int width, int height, DWORD exStyle = 0,
               DWORD style = 0) {
        HWND child = CreateWindowExW(exStyle, className, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, x, y,
                                     width, height, top_, nullptr, GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(nullptr, child);
        SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return child;
    }
    HWND ClearChild(int x, int y, int width, int height, DWORD exStyle = 0) {
        HWND child = Child(kClearClass, x, y, width, height, exStyle);
        SetWindowLongPtrW(child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&cache_));
        return child;
    }

    HWND top_ = nullptr;
    HWND picture_ = nullptr;
    BackgroundBrushCache cache_;
    MemoryDC dc_{nullptr};
};

TEST_F(BackgroundBrushes, ChildOnThePictureGetsItsPatternAtItsOffset) {
    cache_.Add(picture_);
    ASSERT_EQ(1u, cache_.GetCount());
    // (70, 30) into the picture, across both of its quadrant borders.
    HWND clear = ClearChild(90, 50, 60, 40);
    HBRUSH brush = cache_.GetBrush(dc_, clear);
    EXPECT_NE(GetSysColorBrush(COLOR_BTNFACE), brush);
    EXPECT_EQ(OBJ_BRUSH, GetObjectType(brush));
    const POINT origin = BrushOrigin(dc_);
    EXPECT_EQ(-70, origin.x);
    EXPECT_EQ(-30, origin.y);

    // The transparent child shows the part of the picture beneath it.
    InvalidateRect(clear, nullptr, TRUE);
    UpdateWindow(clear);
    PumpMessagesFor(100);
    EXPECT_EQ(RGB(0, 0, 0), WindowPixel(clear, 0, 0)) << "the child painted itself";
    EXPECT_EQ(kTopLeft, WindowPixel(clear, 10, 10));
    EXPECT_EQ(kTopRight, WindowPixel(clear, 50, 10));
    EXPECT_EQ(kBottomLeft, WindowPixel(clear, 10, 30));
    EXPECT_EQ(kBottomRight, WindowPixel(clear, 50, 30));
    // Next to the quadrant border of the picture: (99, 49) and (100, 50).
    EXPECT_EQ(kTopLeft, WindowPixel(clear, 29, 19));
    EXPECT_EQ(kBottomRight, WindowPixel(clear, 30, 20));
    EXPECT_TRUE(SaveWholeWindowPng(top_, FramePath(L"brush_pattern_child")));
}

TEST_F(BackgroundBrushes, RightToLeftChildTakesItsRightEdgeAsOrigin) {
    cache_.Add(picture_);
    // 50 wide, so that the right edge (120) and -left (-70) differ by more
    // than the pattern's period.
    HWND clear = ClearChild(90, 50, 50, 40, WS_EX_LAYOUTRTL);
    EXPECT_NE(GetSysColorBrush(COLOR_BTNFACE), cache_.GetBrush(dc_, clear));
    const POINT origin = BrushOrigin(dc_);
    EXPECT_EQ(120, origin.x);
    EXPECT_EQ(-30, origin.y);
}

TEST_F(BackgroundBrushes, ChildAcrossTwoPicturesGetsButtonFace) {
    HWND second = Child(kPictureClass, 220, 20, 150, 100);
    cache_.Add(picture_);
    cache_.Add(second);
    HWND across = ClearChild(200, 40, 40, 20);
    SetBrushOrgEx(dc_, 3, 4, nullptr);
    EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), cache_.GetBrush(dc_, across));
    EXPECT_EQ(3, BrushOrigin(dc_).x);
    // Wholly on the second one: its pattern, at its offset.
    HWND inside = ClearChild(240, 40, 40, 20);
    EXPECT_NE(GetSysColorBrush(COLOR_BTNFACE), cache_.GetBrush(dc_, inside));
    EXPECT_EQ(-20, BrushOrigin(dc_).x);
    InvalidateRect(top_, nullptr, TRUE);
    UpdateWindow(top_);
    PumpMessagesFor(100);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), WindowPixel(across, 20, 10));
    EXPECT_EQ(kTopLeft, WindowPixel(inside, 5, 5));
    EXPECT_TRUE(SaveWholeWindowPng(top_, FramePath(L"brush_across_two_pictures")));
}

TEST_F(BackgroundBrushes, HiddenPictureCountsOnlyWhileBuilding) {
    cache_.Add(picture_);
    HWND clear = ClearChild(90, 50, 60, 40);
    HBRUSH pattern = cache_.GetBrush(dc_, clear);
    ShowWindow(picture_, SW_HIDE);
    EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), cache_.GetBrush(dc_, clear));
    cache_.BeginBuilding();
    EXPECT_EQ(pattern, cache_.GetBrush(dc_, clear));
    cache_.EndBuilding();
    cache_.EndBuilding();  // an extra end does not leave the counter below zero
    cache_.BeginBuilding();
    EXPECT_TRUE(cache_.IsBuilding());
    cache_.EndBuilding();
    EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), cache_.GetBrush(dc_, clear));
    // A window destroyed since it was registered is passed over, even while
    // building.
    cache_.BeginBuilding();
    DestroyWindow(picture_);
    EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), cache_.GetBrush(dc_, clear));
    cache_.EndBuilding();
}

TEST_F(BackgroundBrushes, LastRegisteredFirstAndOwnEntrySkipped) {
    // A second picture inside the first, registered after it.
    HWND inner = Child(kPictureClass, 60, 40, 140, 70);
    cache_.Add(picture_);
    cache_.Add(inner);
    HWND clear = ClearChild(90, 50, 60, 40);
    const HBRUSH innerBrush = cache_.GetBrush(dc_, clear);
    EXPECT_EQ(-30, BrushOrigin(dc_).x);
    EXPECT_EQ(-10, BrushOrigin(dc_).y);
    // The inner window asks for its own background: the outer picture.
    const HBRUSH outerBrush = cache_.GetBrush(dc_, inner);
    EXPECT_NE(innerBrush, outerBrush);
    EXPECT_EQ(-40, BrushOrigin(dc_).x);
    EXPECT_EQ(-20, BrushOrigin(dc_).y);
    // Registering again replaces the entry and moves it last.
    cache_.Add(picture_);
    EXPECT_EQ(2u, cache_.GetCount());
    cache_.GetBrush(dc_, clear);
    EXPECT_EQ(-70, BrushOrigin(dc_).x);
    cache_.Clear();
    EXPECT_EQ(0u, cache_.GetCount());
    EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), cache_.GetBrush(dc_, clear));
}

TEST_F(BackgroundBrushes, NothingToPaintGivesButtonFace) {
    cache_.Add(nullptr);
    EXPECT_EQ(0u, cache_.GetCount());
    EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), cache_.GetBrush(dc_, nullptr));
    // A background of no size has no picture; the search still stops at it.
    HWND empty = Child(kPictureClass, 20, 20, 0, 0);
    cache_.Add(picture_);
    cache_.Add(empty);
    EXPECT_EQ(2u, cache_.GetCount());
    EXPECT_NE(GetSysColorBrush(COLOR_BTNFACE), cache_.GetBrush(dc_, ClearChild(30, 30, 10, 10)));
}

// Wine: WM_PRINT paints a STATIC but answers 0, so a plain STATIC background
// gives the button face there; Windows answers non-zero and gives a pattern.
TEST_F(BackgroundBrushes, PlainStaticBackground) {
    HWND stat = Child(L"STATIC", 20, 130, 200, 100, 0, SS_BLACKRECT);
    cache_.Add(stat);
    HWND clear = ClearChild(40, 150, 40, 20);
    const HBRUSH brush = cache_.GetBrush(dc_, clear);
    if (RunningUnderWine())
        EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), brush) << "Wine: WM_PRINT on STATIC answers 0";
    else
        EXPECT_NE(GetSysColorBrush(COLOR_BTNFACE), brush);
}

}  // namespace
