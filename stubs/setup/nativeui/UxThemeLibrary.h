#pragma once
// UxTheme.dll taken from System32 only, its functions looked up by name when
// used (the library is optional: older systems lack it, a build may run
// without themes). A failed load keeps its last error in GetLoadError.
#include "platform/core/Holders.h"
#include <windows.h>
#include <uxtheme.h>
#include <array>

// One image slot of the check-box image list built by
// UxThemeLibrary::CreateCheckBoxImageList.
struct CheckBoxSlot {
    const wchar_t* label;
    int themeState;  // BP_CHECKBOX state; 0 for "unused" (not drawn)
    UINT frameFlags;  // DrawFrameControl DFC_BUTTON flags; 0 for "unused"
};

// The twelve slots, index = slot = image index of the list (the list's
// thirteenth image stays empty). Slots 9 to 11 are the theme's hot states.
extern const std::array<CheckBoxSlot, 12> CheckBoxStateTable;

class UxThemeLibrary : public LibraryHandle {
public:
    // Loads "UxTheme.dll" from System32.
    UxThemeLibrary();

    // The error of the failed load, 0 when loaded.
    DWORD GetLoadError() const { return loadError_; }

    // The theme functions; each answers as a missing theme (false, null or
    // E_NOTIMPL) when the library or the function is missing.
    bool IsThemeActive() const;
    bool IsAppThemed() const;
    HTHEME OpenThemeData(HWND window, const wchar_t* classList) const;
    HRESULT CloseThemeData(HTHEME theme) const;
    HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect,
                                const RECT* clip) const;
    HRESULT DrawThemeEdge(HTHEME theme, HDC dc, int part, int state, const RECT* rect, UINT edge, UINT flags,
                          RECT* content) const;
    HRESULT BufferedPaintUnInit() const;

    // The check-box images as one list of size x size images (32-bit colour
    // with mask, 13 images): the 13 * size strip is filled with background
    // and every slot of CheckBoxStateTable not "unused" gets a box of
    // (size - 1) x (size - 1) pixels, themed when the library is loaded, a
    // theme is active for the application and BUTTON has theme data, else
    // with DrawFrameControl. Slots run left to right, or from 12 * size
    // leftwards when dc has a right-to-left layout. The strip is added with
    // magenta (0xFF00FF) as mask colour (callers pass magenta as background).
    // False (list untouched) when size < 1, dc is null or a step fails.
    bool CreateCheckBoxImageList(HDC dc, HIMAGELIST& list, int size, COLORREF background) const;
    // The strip of CreateCheckBoxImageList drawn into dc (left to right as
    // the pixels lie, whatever dc's layout) at (0, 0): 13 * size by size.
    // False when size < 1.
    bool DrawCheckBoxStrip(HDC dc, int size, COLORREF background, bool rightToLeft) const;

private:
    template <typename F>
    F Function(const char* name) const { return GetFunction<F>(name); }

    DWORD loadError_ = 0;
};
