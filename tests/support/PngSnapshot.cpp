/*
 * Turns a GDI bitmap, or the visible client area of a window, into a PNG file. Both named variants
 * end in SaveBitmapPngAs, which looks up the flat GDI+ functions at run time and starts and shuts
 * GDI+ down within the one call. Failure is reported by an empty path or false, not by failing the
 * test.
 */
#include "tests/support/PngSnapshot.h"
#include "platform/core/GdiHolders.h"
#include "platform/core/Holders.h"
#include "platform/core/SystemLibrary.h"
#include "tests/support/TestPaths.h"

namespace {

// Passed straight to GdiplusStartup, so the order and types of the fields must match the library's
// own startup structure.
struct StartupInput {
    UINT32 version = 1;
    void* debugEventCallback = nullptr;
    BOOL suppressBackgroundThread = FALSE;
    BOOL suppressExternalCodecs = FALSE;
};
using StartupFunction = int(WINAPI*)(ULONG_PTR*, const StartupInput*, void*);
using ShutdownFunction = void(WINAPI*)(ULONG_PTR);
using FromBitmapFunction = int(WINAPI*)(HBITMAP, HPALETTE, void**);
using SaveFunction = int(WINAPI*)(void*, const wchar_t*, const CLSID*, const void*);
using DisposeFunction = int(WINAPI*)(void*);

// image/png
const CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

std::wstring ScreenshotPath(const std::wstring& name) {
    std::wstring folder = BuildDir();
    if (folder.empty())
        return std::wstring();
    folder += L"\\screenshots";
    // The result is ignored because the folder usually exists already; a real failure shows up
    // when the file is saved.
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\" + name + L".png";
}

}  // namespace

std::wstring SaveBitmapPng(HBITMAP bitmap, const std::wstring& name) {
    const std::wstring path = ScreenshotPath(name);
    return !path.empty() && SaveBitmapPngAs(bitmap, path) ? path : std::wstring();
}

bool SaveBitmapPngAs(HBITMAP bitmap, const std::wstring& path) {
    LibraryHandle gdiplus(LoadSystemLibrary(L"gdiplus.dll"));
    auto startup = gdiplus.GetFunction<StartupFunction>("GdiplusStartup");
    auto shutdown = gdiplus.GetFunction<ShutdownFunction>("GdiplusShutdown");
    auto fromBitmap = gdiplus.GetFunction<FromBitmapFunction>("GdipCreateBitmapFromHBITMAP");
    auto save = gdiplus.GetFunction<SaveFunction>("GdipSaveImageToFile");
    auto dispose = gdiplus.GetFunction<DisposeFunction>("GdipDisposeImage");
    // Checked before startup, so no path leaves GDI+ running. The flat functions return 0 for
    // success.
    if (path.empty() || !startup || !shutdown || !fromBitmap || !save || !dispose)
        return false;
    ULONG_PTR token = 0;
    StartupInput input;
    if (startup(&token, &input, nullptr) != 0)
        return false;
    bool saved = false;
    void* image = nullptr;
    if (fromBitmap(bitmap, nullptr, &image) == 0 && image) {
        saved = save(image, path.c_str(), &kPngEncoder, nullptr) == 0;
        // The image must be disposed of before the shutdown below, after which no GDI+ object may
        // be used.
        dispose(image);
    }
    shutdown(token);
    return saved;
}

std::wstring SaveWindowPng(HWND window, const std::wstring& name) {
    // Copied from the screen: the window is shown on the test display, and
    // WM_PRINT is not answered alike by every control under Wine.
    UpdateWindow(window);
    RECT client = {};
    GetClientRect(window, &client);
    HDC source = GetDC(window);
    // Made from the window's context, because a new memory context holds a monochrome bitmap and
    // would yield a monochrome copy. A client rectangle starts at 0,0, so right and bottom are its
    // width and height.
    ScopedBitmap bitmap(CreateCompatibleBitmap(source, client.right, client.bottom));
    HDC memory = CreateCompatibleDC(source);
    HGDIOBJ old = SelectObject(memory, bitmap.Get());
    BitBlt(memory, 0, 0, client.right, client.bottom, source, 0, 0, SRCCOPY);
    // Takes the bitmap out of the context before saving, as SaveBitmapPng requires.
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(window, source);
    return SaveBitmapPng(bitmap.Get(), name);
}
