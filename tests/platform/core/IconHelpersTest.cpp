/*
 * Exercises icon loading with a red 16 pixel image and a blue 32 pixel image, so the colour at the
 * centre of a loaded icon tells which image was taken. The first tests parse such a pair from
 * memory, intact and damaged. The IconModule fixture then adds the same pair as a resource to a
 * copy of this program, and its tests load icons from that module, by the metric sizes and onto
 * real windows. Most handles go into scoped holders, while shared icons and those set on a window
 * stay plain handles.
 */
#include "platform/core/GdiHolders.h"
#include "platform/core/Holders.h"
#include "platform/core/IconFromIconFile.h"
#include "platform/core/LoadScaledIcon.h"
#include "platform/core/WindowIcons.h"
#include "tests/support/PngSnapshot.h"
#include "tests/platform/core/TestIconFile.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <algorithm>
#include <functional>
#include <memory>

namespace {

const COLORREF kRed = RGB(220, 20, 20);
const COLORREF kBlue = RGB(20, 40, 220);

TEST(IconFromIconFile, TakesTheImageOfTheAskedSize) {
    // Both orders of the directory: the chosen entry's own image is used.
    const std::vector<std::vector<TestIconImage>> files = {
        {{16, kRed}, {32, kBlue}},
        {{32, kBlue}, {16, kRed}},
    };
    for (const auto& images : files) {
        const std::vector<uint8_t> file = MakeIconFile(images);
        // Each directory order is asked for both sizes, so a reader that just took the first or
        // the last entry would fail in one of the four combinations.
        for (const auto& want : std::vector<TestIconImage>{{32, kBlue}, {16, kRed}}) {
            ScopedIcon icon(IconFromIconFile(file, want.pixels));
            ASSERT_TRUE(icon) << want.pixels;
            const SIZE size = IconSize(icon.Get());
            EXPECT_EQ(size.cx, want.pixels);
            EXPECT_EQ(size.cy, want.pixels);
            EXPECT_EQ(IconCentreColour(icon.Get(), want.pixels), want.colour) << want.pixels;
        }
    }
}

TEST(IconFromIconFile, RefusesDamagedFiles) {
    const std::vector<uint8_t> good = MakeIconFile({{16, kRed}, {32, kBlue}});
    ASSERT_TRUE(ScopedIcon(IconFromIconFile(good, 32)));
    // Start of the second directory entry, the one for the 32 pixel image that every case below
    // asks for. Within an entry, offset 8 holds the byte count of the image and offset 12 its
    // position in the file.
    const size_t second = TestIconEntryAt(1);
    // The 32 pixel image is the last part of the file, so its start is the total size less its own
    // size. Offset 8 in its bitmap header is the height, which in an icon counts colour and mask
    // rows together; 2 * 64 therefore claims a 64 pixel image.
    const uint32_t secondOffset = static_cast<uint32_t>(good.size() - MakeIconImage({32, kBlue}).size());

    struct Case {
        const char* what;
        // Edits the file in place. A std::function is needed because some of the lambdas capture
        // the offsets computed above.
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // The cut lengths sit at the edges: 5 is one byte short of the 6 byte header, and 6 + 16 + 8
    // ends in the middle of the second entry. An offset of 0xFFFFFFF0 plus a size of 0x20 would
    // wrap in 32 bits to 0x10, which looks like a position inside the file.
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t>& f) { f.clear(); }},
        {"header cut", [](std::vector<uint8_t>& f) { f.resize(5); }},
        {"reserved 1", [](std::vector<uint8_t>& f) { PutWord(f, 0, 1); }},
        {"type 2 (cursor)", [](std::vector<uint8_t>& f) { PutWord(f, 2, 2); }},
        {"no entries", [](std::vector<uint8_t>& f) { PutWord(f, 4, 0); }},
        {"directory past the end", [](std::vector<uint8_t>& f) { PutWord(f, 4, 0xFFFF); }},
        {"directory cut", [](std::vector<uint8_t>& f) { f.resize(6 + 16 + 8); }},
        {"truncated file", [](std::vector<uint8_t>& f) { f.resize(f.size() - 1); }},
        {"offset past the end",
         [=](std::vector<uint8_t>& f) { PutDword(f, second + 12, static_cast<uint32_t>(f.size() + 1)); }},
        {"offset + size wraps", [=](std::vector<uint8_t>& f) { PutDword(f, second + 12, 0xFFFFFFF0u); }},
        {"size past the end",
         [=](std::vector<uint8_t>& f) { PutDword(f, second + 8, static_cast<uint32_t>(f.size())); }},
        {"size 0", [=](std::vector<uint8_t>& f) { PutDword(f, second + 8, 0); }},
        // The image header claims more rows than its entry holds.
        {"image header lies", [=](std::vector<uint8_t>& f) { PutDword(f, secondOffset + 8, 2 * 64); }},
        {"image header cut", [=](std::vector<uint8_t>& f) { PutDword(f, second + 8, 20); }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so damages do not add up and a refusal belongs to the one
        // named.
        std::vector<uint8_t> file = good;
        c.damage(file);
        // Copied into a buffer of exactly its size, so a read past the end
        // would leave it.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[file.size() + 1]);
        std::copy(file.begin(), file.end(), exact.get());
        ScopedIcon icon(IconFromIconFile(exact.get(), file.size(), 32));
        EXPECT_FALSE(icon) << c.what;
    }
    // A null buffer is refused even with a non-zero length, and a size of zero or less is refused
    // even for a good file.
    EXPECT_FALSE(ScopedIcon(IconFromIconFile(nullptr, 100, 32)));
    EXPECT_FALSE(ScopedIcon(IconFromIconFile(good, 0)));
    EXPECT_FALSE(ScopedIcon(IconFromIconFile(good, -16)));
}

TEST(IconFromIconFile, ShowsTheImages) {
    const std::vector<uint8_t> file = MakeIconFile({{16, kRed}, {32, kBlue}});
    ScopedIcon smallIcon(IconFromIconFile(file, 16));
    ScopedIcon largeIcon(IconFromIconFile(file, 32));
    ASSERT_TRUE(smallIcon && largeIcon);
    HDC screen = GetDC(nullptr);
    // Made from the screen DC because a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would lose the colours.
    ScopedBitmap bitmap(CreateCompatibleBitmap(screen, 64, 40));
    HDC memory = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(memory, bitmap.Get());
    RECT all = {0, 0, 64, 40};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The small icon covers x 4 to 19 and y 12 to 27, the large one x 28 to 59 and y 4 to 35. The
    // pixels read below at (12, 20) and (44, 20) are their centres, and (2, 2) lies outside both,
    // so it keeps the white background.
    DrawIconEx(memory, 4, 12, smallIcon.Get(), 16, 16, 0, nullptr, DI_NORMAL);
    DrawIconEx(memory, 28, 4, largeIcon.Get(), 32, 32, 0, nullptr, DI_NORMAL);
    EXPECT_EQ(GetPixel(memory, 12, 20), kRed);
    EXPECT_EQ(GetPixel(memory, 44, 20), kBlue);
    EXPECT_EQ(GetPixel(memory, 2, 2), RGB(255, 255, 255));
    // Takes the bitmap out of the DC before the DC is deleted and before the bitmap is handed on
    // for saving, since GetDIBits requires a bitmap that is not selected.
    SelectObject(memory, old);
    DeleteDC(memory);
    EXPECT_FALSE(SaveBitmapPng(bitmap.Get(), L"icon-from-icon-file").empty());
}

// A copy of this test program with icon group 128 (16 and 32 pixels) added,
// loaded as a resource module.
class IconModule : public testing::Test {
protected:
    // Runs once before the first test of the suite. A copy is used because Windows does not let
    // the file of a running program be rewritten. If copying, adding the resource or loading
    // fails, module_ stays null and SetUp reports it.
    static void SetUpTestSuite() {
        folder_ = new ScratchFolder();
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        const std::wstring copy = folder_->File(L"icons.exe");
        // The order matters: the resource has to be in the file before the module is loaded from
        // it.
        if (CopyFileW(self, copy.c_str(), FALSE) && AddIconResource(copy, 128, {{16, kRed}, {32, kBlue}}))
            module_ = LoadLibraryExW(copy.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    static void TearDownTestSuite() {
        // Unloaded before the folder object is deleted, since Windows refuses to delete a file
        // that is still mapped.
        if (module_)
            FreeLibrary(module_);
        module_ = nullptr;
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use module_
        // without checking it.
        ASSERT_NE(module_, nullptr);
        // The program's entry loads the common controls (the side-by-side
        // version 6 under its manifest) before any window is made.
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
    }

    // Shared by the tests of the suite. The folder is held by pointer so that it exists just from
    // suite setup to suite teardown.
    static ScratchFolder* folder_;
    static HMODULE module_;
};
ScratchFolder* IconModule::folder_ = nullptr;
HMODULE IconModule::module_ = nullptr;

TEST_F(IconModule, LoadScaledIconGivesTheMetricSizes) {
    // Finds the library only if it is already loaded, which the call in SetUp ensures.
    HMODULE commonControls = GetModuleHandleW(L"comctl32.dll");
    ASSERT_NE(commonControls, nullptr);
    EXPECT_NE(GetProcAddress(commonControls, "LoadIconMetric"), nullptr);
    // The expected sizes come from the system metrics. At 96 DPI these are 32 and 16 pixels, so
    // the large icon comes from the blue image and the small one from the red.
    const struct {
        HMODULE commonControls;
        bool smallIcon;
        int width, height;
        COLORREF colour;
    } cases[] = {
        {commonControls, false, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), kBlue},
        {commonControls, true, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), kRed},
        // Without the common controls: LoadImageW at the same metrics.
        {nullptr, false, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), kBlue},
        {nullptr, true, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), kRed},
    };
    for (const auto& c : cases) {
        ScopedIcon icon(LoadScaledIconThrough(c.commonControls, module_, MAKEINTRESOURCEW(128), c.smallIcon, 0));
        ASSERT_TRUE(icon) << c.smallIcon;
        const SIZE size = IconSize(icon.Get());
        EXPECT_EQ(size.cx, c.width) << c.smallIcon;
        EXPECT_EQ(size.cy, c.height) << c.smallIcon;
        EXPECT_EQ(IconCentreColour(icon.Get(), c.width), c.colour) << c.smallIcon;
    }
    ScopedIcon large(LoadScaledIcon(module_, MAKEINTRESOURCEW(128), false, 0));
    EXPECT_EQ(IconSize(large.Get()).cx, GetSystemMetrics(SM_CXICON));
    // Group 129 was not added to the module, and both ways of loading must answer null for it.
    EXPECT_FALSE(ScopedIcon(LoadScaledIcon(module_, MAKEINTRESOURCEW(129), false, 0)));
    EXPECT_FALSE(ScopedIcon(LoadScaledIconThrough(nullptr, module_, MAKEINTRESOURCEW(129), true, 0)));
}

TEST_F(IconModule, LoadScaledIconGivesSystemIcons) {
    for (bool smallIcon : {false, true}) {
        ScopedIcon icon(LoadScaledIcon(nullptr, IDI_APPLICATION, smallIcon, 0));
        ASSERT_TRUE(icon) << smallIcon;
        EXPECT_EQ(IconSize(icon.Get()).cx, GetSystemMetrics(smallIcon ? SM_CXSMICON : SM_CXICON));
        // The shared way, as the fallback gives it with LR_SHARED.
        HICON shared = LoadScaledIconThrough(nullptr, nullptr, IDI_APPLICATION, smallIcon, LR_SHARED);
        // Kept as a plain handle because an icon loaded with LR_SHARED belongs to the system and
        // must not be destroyed.
        EXPECT_NE(shared, nullptr) << smallIcon;
    }
}

// DefWindowProcW already stores the icons of WM_SETICON and returns them for WM_GETICON, so the
// tests need no handling of their own.
LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// Lets ScopedGeneric own a window. Null stands for no window, as CreateWindowExW returns it on
// failure. DestroyWindow works only on the thread that created the window, so a holder must end on
// that thread.
struct WindowTraits {
    using Handle = HWND;
    static Handle Invalid() { return nullptr; }
    static void Release(Handle h) { DestroyWindow(h); }
};
using ScopedWindow = ScopedGeneric<WindowTraits>;

ScopedWindow MakePlainWindow() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = PlainWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TwIconTestWindow";
    // The result is not checked: from the second call on, the name is already registered, and
    // CreateWindowExW uses the existing class. The window has no WS_VISIBLE and so is not shown.
    RegisterClassW(&windowClass);
    return ScopedWindow(CreateWindowExW(0, L"TwIconTestWindow", L"Icons", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100,
                                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
}

TEST_F(IconModule, SetWindowIconsAnswersTheLargeIcon) {
    ScopedWindow window = MakePlainWindow();
    ASSERT_TRUE(window);
    HICON large = SetWindowIcons(window.Get(), module_);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(window.Get(), WM_GETICON, ICON_BIG, 0)), large);
    HICON smallIcon = reinterpret_cast<HICON>(SendMessageW(window.Get(), WM_GETICON, ICON_SMALL, 0));
    ASSERT_NE(smallIcon, nullptr);
    // Two separate handles, so the small icon is not the large one set twice.
    EXPECT_NE(smallIcon, large);
    EXPECT_EQ(IconSize(large).cx, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(IconSize(smallIcon).cx, GetSystemMetrics(SM_CXSMICON));

    // A module without icon 128 (this program) changes nothing.
    ScopedWindow other = MakePlainWindow();
    // Needs a second window, because the first already has icons and could not show that nothing
    // was set.
    EXPECT_EQ(SetWindowIcons(other.Get(), GetModuleHandleW(nullptr)), nullptr);
    EXPECT_EQ(SendMessageW(other.Get(), WM_GETICON, ICON_BIG, 0), 0);
}

}  // namespace
