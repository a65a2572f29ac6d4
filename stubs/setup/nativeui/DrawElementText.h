#pragma once
// Text drawing shared by the visual elements, plain or on glass, and the
// desktop-composition calls they need (taken from dwmapi.dll and uxtheme.dll
// when used; both answer as "no composition" when missing).
#include <windows.h>
#include <uxtheme.h>
#include <string>

// Windows Vista or later (NativeUiSeams) and DwmIsCompositionEnabled says so.
bool IsDesktopCompositionOn();
// DwmExtendFrameIntoClientArea of the window; false when it fails or is missing.
bool ExtendFrameIntoClientArea(HWND window, const MARGINS& margins);

// DrawThemeTextEx ("Window", part 0, state 0) into a 32-bit top-down DIB of
// the rectangle's size, composited in the colour (glow 10 when asked), in
// the font or else the theme's caption font, alpha-blended onto dc. With
// DT_CALCRECT only rect is measured. Answers the text height, 0 on failure.
int DrawTextOnGlass(HDC dc, const std::wstring& text, RECT& rect, UINT format, HFONT font, COLORREF colour,
                    bool glow);
// With composition active DrawTextOnGlass; otherwise DrawTextEx in the
// colour and font (none: the context's current one) on a transparent
// background. Answers the text height.
int DrawElementText(HDC dc, const std::wstring& text, RECT& rect, UINT format, HFONT font, COLORREF colour,
                    bool glow);
