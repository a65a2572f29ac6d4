#pragma once
// The colour set of the themed controls: fill, border and text colours for
// the normal, hover and disabled states, from the package's
// TW_CONTROL_VISUAL_STYLE properties, or the system colours when the package
// sets none or high contrast is on. Colours are 32-bit ARGB (0xAARRGGBB).
#include <windows.h>
#include <cstdint>

class MsiDbSupport;

class ControlVisualStyle {
public:
    enum Part { Fill = 0, Border = 1, Text = 2 };
    enum State { Normal = 0, Hover = 1, Disabled = 2 };

    // The built-in colours; the custom-colours flag clear.
    ControlVisualStyle();
    virtual ~ControlVisualStyle() = default;

    // Reads TW_CONTROL_VISUAL_STYLE ("fill;fill hover;border;border hover",
    // decimal COLORREFs), TW_CONTROL_VISUAL_STYLE_EX ("disabled fill;disabled
    // border;disabled text"), TW_NO_BORDER_NORMAL and TW_NO_BORDER_HOVER (set
    // when not empty: the border takes the fill's colour). A first property
    // that is not exactly four pieces stops the load, the second one unread;
    // the second one counts only with exactly three pieces. Text that is no
    // number reads 0. A null dbSupport reads nothing.
    void Load(MsiDbSupport* dbSupport);

    // The colour of a part in a state; false when there is none. With high
    // contrast on or no custom colours: fill COLOR_WINDOW, border
    // COLOR_ACTIVEBORDER (COLOR_GRAYTEXT when disabled), text COLOR_GRAYTEXT.
    // Otherwise the loaded colours, text only when disabled.
    virtual bool GetColor(int part, int state, uint32_t& argb);
    virtual bool HasCustomColors() { return customColors_; }

    // COLORREF 0x00BBGGRR as ARGB 0xFFRRGGBB.
    static uint32_t ColorRefToArgb(COLORREF color);

private:
    uint32_t borderNormal_;
    uint32_t borderHover_;
    uint32_t fillNormal_;
    uint32_t fillHover_;
    uint32_t borderDisabled_;
    uint32_t fillDisabled_;
    uint32_t textDisabled_;
    bool customColors_ = false;
};
