/*
 * Draws or measures one text, choosing the way by whether desktop composition is on.
 * DrawElementText is the entry for both: it hands over to DrawTextOnGlass under composition and
 * otherwise draws straight onto the context with GDI. The glass way renders into an off-screen
 * 32-bit bitmap first, because plain GDI text leaves no usable alpha on a glass frame.
 */
#include "stubs/setup/nativeui/DrawElementText.h"
#include "stubs/setup/nativeui/NativeUiSeams.h"
#include "platform/core/GdiHolders.h"
#include "platform/core/Holders.h"
#include "platform/core/SystemLibrary.h"
#include "platform/ui/GdiScopes.h"
#include <vssym32.h>

namespace {

using OpenThemeFunction = HTHEME(WINAPI*)(HWND, LPCWSTR);
using CloseThemeFunction = HRESULT(WINAPI*)(HTHEME);
using DrawThemeTextExFunction = HRESULT(WINAPI*)(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, LPRECT,
                                                  const DTTOPTS*);
using GetThemeSysFontFunction = HRESULT(WINAPI*)(HTHEME, int, LOGFONTW*);

}  // namespace

bool IsDesktopCompositionOn() {
    const NativeUiSeams& seams = GetNativeUiSeams();
    // The version is tested first, so the composition call is not made before Vista.
    return seams.windowsVistaOrLater() && seams.compositionEnabled();
}

bool ExtendFrameIntoClientArea(HWND window, const MARGINS& margins) {
    return SUCCEEDED(GetNativeUiSeams().extendFrameIntoClientArea(window, &margins));
}

int DrawTextOnGlass(HDC dc, const std::wstring& text, RECT& rect, UINT format, HFONT font, COLORREF colour,
                    bool glow) {
    LibraryHandle uxTheme(LoadSystemLibrary(L"uxtheme.dll"));
    auto openTheme = uxTheme.GetFunction<OpenThemeFunction>("OpenThemeData");
    auto closeTheme = uxTheme.GetFunction<CloseThemeFunction>("CloseThemeData");
    auto drawText = uxTheme.GetFunction<DrawThemeTextExFunction>("DrawThemeTextEx");
    auto sysFont = uxTheme.GetFunction<GetThemeSysFontFunction>("GetThemeSysFont");
    // sysFont is left out of the test: without it just the caption font fallback is skipped.
    if (!openTheme || !closeTheme || !drawText)
        return 0;
    HTHEME theme = openTheme(nullptr, L"Window");
    if (!theme)
        return 0;
    // Declared out here so that the font outlives its selection into the memory context below.
    ScopedFont captionFont;
    if (!font && sysFont) {
        LOGFONTW logFont = {};
        if (SUCCEEDED(sysFont(theme, TMT_CAPTIONFONT, &logFont)))
            captionFont.Reset(CreateFontIndirectW(&logFont));
        font = captionFont.Get();
    }
    int height = 0;
    int width = rect.right - rect.left;
    int tall = rect.bottom - rect.top;
    MemoryDC memory(dc);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -tall;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    // An empty rectangle gets no bitmap, so nothing is drawn in it, but measuring with DT_CALCRECT
    // still works.
    ScopedBitmap dib(width > 0 && tall > 0 ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0)
                                           : nullptr);
    if (memory.IsValid()) {
        SelectGuard selectFont(memory, font);
        DTTOPTS options = {};
        options.dwSize = sizeof(options);
        options.dwFlags = DTT_COMPOSITED | DTT_TEXTCOLOR | (glow ? DTT_GLOWSIZE : 0);
        options.crText = colour;
        options.iGlowSize = glow ? 10 : 0;
        if (format & DT_CALCRECT) {
            if (SUCCEEDED(drawText(theme, memory, 0, 0, text.c_str(), -1, format, &rect, &options)))
                height = rect.bottom - rect.top;
        } else if (dib.IsValid()) {
            SelectGuard selectBitmap(memory, dib.Get());
            // The bitmap covers just the rectangle, so the text is laid out from 0,0 and the blend
            // below moves it to rect's corner.
            RECT local = {0, 0, width, tall};
            if (SUCCEEDED(drawText(theme, memory, 0, 0, text.c_str(), -1, format, &local, &options))) {
                BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
                GdiAlphaBlend(dc, rect.left, rect.top, width, tall, memory, 0, 0, width, tall, blend);
                // Drawing answers the rectangle's height: top 10 and bottom 40 give 30, however
                // tall the text is.
                height = tall;
            }
        }
    }
    closeTheme(theme);
    return height;
}

int DrawElementText(HDC dc, const std::wstring& text, RECT& rect, UINT format, HFONT font, COLORREF colour,
                    bool glow) {
    if (IsDesktopCompositionOn())
        return DrawTextOnGlass(dc, text, rect, format, font, colour, glow);
    SelectGuard selectFont(dc, font);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour = SetTextColor(dc, colour);
    // DrawTextExW takes a writable buffer, hence the copy. For an empty text &copy[0] points at
    // the terminating NUL and the length is 0.
    std::wstring copy = text;
    int height = DrawTextExW(dc, &copy[0], static_cast<int>(copy.size()), &rect, format, nullptr);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    return height;
}
