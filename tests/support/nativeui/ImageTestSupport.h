#pragma once
// Helpers of the image and animation tests: GDI+ for the test, hand-made GIF
// files, pixel reads, PNG screenshots under the build folder, and a fake
// system behind NativeUiSeams.
#include "stubs/setup/nativeui/ImageOperations.h"
#include <gtest/gtest.h>
#include "stubs/setup/nativeui/NativeUiSeams.h"
#include <windows.h>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Starts GDI+ for the test program (the session shuts down at exit).
class ImageTest : public ::testing::Test {
protected:
    void SetUp() override;
};

// One frame of a hand-made GIF: a solid colour of the palette and its
// Graphic Control Extension delay (hundredths of a second; none: no
// extension at all).
struct GifFrame {
    uint8_t colourIndex;
    std::optional<uint16_t> delay;
};

// The bytes of a GIF89a of width x height whose frames are solid colours of
// a four-colour palette (0 red, 1 green, 2 blue, 3 white), looping forever.
std::vector<uint8_t> MakeGif(int width, int height, const std::vector<GifFrame>& frames);
extern const COLORREF kGifPalette[4];

// Writes the bytes to a new file; false when it cannot be written.
bool WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes);

// A 32-bit ARGB image filled with one colour.
BitmapPtr MakeSolidImage(int width, int height, Gdiplus::ARGB colour);
// The pixel as 0xAARRGGBB.
Gdiplus::ARGB PixelAt(Gdiplus::Bitmap* image, int x, int y);

// A 32-bit top-down DIB section (its bits in *bits) of width x height.
HBITMAP MakeDibSection(int width, int height, uint32_t** bits);

// <build folder>\screenshots\<name>.png (the folder is created).
std::wstring ScreenshotPath(const wchar_t* name);
// PNG files through GDI+'s encoder; false on failure.
bool SavePng(Gdiplus::Bitmap* image, const std::wstring& path);
bool SaveBitmapPngTo(HBITMAP bitmap, const std::wstring& path);
// The window's pixels (whole window) read from its window DC, saved as PNG.
bool SaveWholeWindowPng(HWND window, const std::wstring& path);
// The colour of a client pixel of a window as drawn (COLORREF).
COLORREF WindowPixel(HWND window, int x, int y);

// Serves the thread's messages for the given time.
void PumpMessagesFor(DWORD milliseconds);

// What the fake system answers, and how often it was asked.
struct FakeSystemState {
    ULONGLONG now = 1000;
    int dpi = 96;
    bool highContrast = false;
    bool admin = true;
    bool uxThemeLoads = true;
    bool vista = true;
    bool windows7 = true;
    HRESULT taskbarResult = S_OK;
    ITaskbarList3* taskbar = nullptr;  // handed out with AddRef
    bool composition = false;
    std::vector<std::pair<HWND, MARGINS>> glassExtensions;  // extend-frame calls
    int highContrastAsks = 0;
    int adminAsks = 0;
    int uxThemeAsks = 0;
    int taskbarCreations = 0;
};
FakeSystemState& FakeSystem();

// Resets FakeSystem() and installs seams that answer from it for the scope.
class ScopedFakeSystem {
public:
    ScopedFakeSystem();
    ScopedFakeSystem(const ScopedFakeSystem&) = delete;
    ScopedFakeSystem& operator=(const ScopedFakeSystem&) = delete;

private:
    static NativeUiSeams Seams();
    ScopedNativeUiSeams guard_;
};
