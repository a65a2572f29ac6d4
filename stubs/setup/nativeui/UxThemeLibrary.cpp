/*
 * Wraps the optional theme functions and builds check-box images with them.
 * CreateCheckBoxImageList makes a bitmap, has DrawCheckBoxStrip paint the slots of
 * CheckBoxStateTable into it through a memory context, and cuts it into an image list. Drawing
 * falls back to classic frame controls when no theme handle is obtained, so a missing library
 * changes the look of the images but does not stop them being made.
 */
#include "stubs/setup/nativeui/UxThemeLibrary.h"

#include "platform/core/GdiHolders.h"
#include "platform/core/SystemLibrary.h"
#include "platform/ui/GdiScopes.h"

#include <commctrl.h>
#include <vsstyle.h>

// Rows come in groups of four: normal, disabled, hot. Within a group, offset 0 is unused, 1
// unchecked, 2 checked and 3 tri-state, so checked disabled is slot 4 + 2 = 6. The hot group
// repeats the frame flags of the normal one, so without a theme both look alike. The position of a
// row decides where its image lies, so rows must not be reordered.
const std::array<CheckBoxSlot, 12> CheckBoxStateTable = {{
    {L"unused", 0, 0},
    {L"unchecked normal", 1, DFCS_BUTTONCHECK},
    {L"checked normal", 5, DFCS_BUTTONCHECK | DFCS_CHECKED},
    {L"tri-state normal", 9, DFCS_BUTTON3STATE | DFCS_CHECKED},
    {L"unused", 0, 0},
    {L"unchecked disabled", 4, DFCS_BUTTONCHECK | DFCS_INACTIVE},
    {L"checked disabled", 8, DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_INACTIVE},
    {L"tri-state disabled", 12, DFCS_BUTTON3STATE | DFCS_CHECKED | DFCS_INACTIVE},
    {L"unused", 0, 0},
    {L"unchecked normal", 2, DFCS_BUTTONCHECK},
    {L"checked normal", 6, DFCS_BUTTONCHECK | DFCS_CHECKED},
    {L"tri-state normal", 10, DFCS_BUTTON3STATE | DFCS_CHECKED},
}};

namespace {

constexpr int kStripSlots = 13;
// Strip pixels of exactly this colour become transparent in the list; another background would
// stay visible around the boxes.
constexpr COLORREF kMaskColour = RGB(255, 0, 255);

// An open theme handle, closed through the library that opened it.
class ThemeHandle {
public:
    ThemeHandle(const UxThemeLibrary& library, HTHEME theme) : library_(library), theme_(theme) {}
    ~ThemeHandle() { if (theme_) library_.CloseThemeData(theme_); }
    ThemeHandle(const ThemeHandle&) = delete;
    ThemeHandle& operator=(const ThemeHandle&) = delete;
    HTHEME Get() const { return theme_; }

private:
    const UxThemeLibrary& library_;
    HTHEME theme_;
};

}  // namespace

UxThemeLibrary::UxThemeLibrary() : LibraryHandle(LoadSystemLibrary(L"UxTheme.dll")) {
    if (!IsValid()) {
        // Read at once, before another call can replace it; a zero becomes ERROR_MOD_NOT_FOUND, so
        // a failed load is not mistaken for a good one.
        const DWORD error = GetLastError();
        loadError_ = error ? error : ERROR_MOD_NOT_FOUND;
    }
}

bool UxThemeLibrary::IsThemeActive() const {
    auto function = Function<BOOL(WINAPI*)()>("IsThemeActive");
    return function && function();
}

bool UxThemeLibrary::IsAppThemed() const {
    auto function = Function<BOOL(WINAPI*)()>("IsAppThemed");
    return function && function();
}

HTHEME UxThemeLibrary::OpenThemeData(HWND window, const wchar_t* classList) const {
    auto function = Function<HTHEME(WINAPI*)(HWND, LPCWSTR)>("OpenThemeData");
    return function ? function(window, classList) : nullptr;
}

HRESULT UxThemeLibrary::CloseThemeData(HTHEME theme) const {
    auto function = Function<HRESULT(WINAPI*)(HTHEME)>("CloseThemeData");
    return function ? function(theme) : E_NOTIMPL;
}

HRESULT UxThemeLibrary::DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect,
                                            const RECT* clip) const {
    auto function = Function<HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, const RECT*)>(
        "DrawThemeBackground");
    return function ? function(theme, dc, part, state, rect, clip) : E_NOTIMPL;
}

HRESULT UxThemeLibrary::DrawThemeEdge(HTHEME theme, HDC dc, int part, int state, const RECT* rect, UINT edge,
                                      UINT flags, RECT* content) const {
    auto function = Function<HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, UINT, UINT, RECT*)>(
        "DrawThemeEdge");
    return function ? function(theme, dc, part, state, rect, edge, flags, content) : E_NOTIMPL;
}

HRESULT UxThemeLibrary::BufferedPaintUnInit() const {
    auto function = Function<HRESULT(WINAPI*)()>("BufferedPaintUnInit");
    return function ? function() : E_NOTIMPL;
}

bool UxThemeLibrary::DrawCheckBoxStrip(HDC dc, int size, COLORREF background, bool rightToLeft) const {
    if (size < 1 || !dc)
        return false;
    const bool themed = IsValid() && IsThemeActive() && IsAppThemed();
    ThemeHandle theme(*this, themed ? OpenThemeData(nullptr, L"BUTTON") : nullptr);

    RECT strip = {0, 0, kStripSlots * size, size};
    ScopedBrush fill(CreateSolidBrush(background));
    FillRect(dc, &strip, fill.Get());

    for (size_t slot = 0; slot < CheckBoxStateTable.size(); ++slot) {
        const CheckBoxSlot& entry = CheckBoxStateTable[slot];
        if (entry.themeState == 0)
            continue;
        const int index = static_cast<int>(slot);
        // With size 16, slot 1 starts at 1 * 16 = 16, or at (13 - 1 - 1) * 16 = 176 from right to
        // left.
        const int x = (rightToLeft ? (kStripSlots - 1 - index) : index) * size;
        // The right and bottom edges are exclusive: size 16 gives a 15 by 15 box, leaving one
        // column and one row of background.
        RECT box = {x, 0, x + size - 1, size - 1};
        if (theme.Get()) {
            // The theme's box carries its own border: no DrawThemeEdge over it.
            DrawThemeBackground(theme.Get(), dc, BP_CHECKBOX, entry.themeState, &box, nullptr);
        } else {
            DrawFrameControl(dc, &box, DFC_BUTTON, entry.frameFlags);
        }
    }
    return true;
}

bool UxThemeLibrary::CreateCheckBoxImageList(HDC dc, HIMAGELIST& list, int size, COLORREF background) const {
    if (size < 1 || !dc)
        return false;
    ScopedBitmap strip(CreateCompatibleBitmap(dc, kStripSlots * size, size));
    MemoryDC memory(dc);
    if (!strip || !memory.IsValid())
        return false;
    // The positions are the strip's pixels: a memory context may inherit the
    // mirrored layout, which would flip both the slots and the glyphs.
    SetLayout(memory, 0);
    {
        // The inner block ends the selection before ImageList_AddMasked, which needs a bitmap that
        // is not selected into a context.
        SelectGuard select(memory, strip.Get());
        // The direction comes from dc, as the layout of memory has just been cleared.
        DrawCheckBoxStrip(memory, size, background, (GetLayout(dc) & LAYOUT_RTL) != 0);
    }
    HIMAGELIST created = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, kStripSlots, 1);
    if (!created)
        return false;
    // The image count follows from the width: a strip of 13 * size cut at size adds 13 images. The
    // pixels are copied, so strip may be freed on return.
    if (ImageList_AddMasked(created, strip.Get(), kMaskColour) < 0) {
        ImageList_Destroy(created);
        return false;
    }
    // Set only after the steps above have succeeded; the caller then owns the list.
    list = created;
    return true;
}
