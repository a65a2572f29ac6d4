#pragma once
// Paints the label of a check box or radio button itself (on its WM_PAINT,
// before the button's own painting, which then draws only the box because
// the label area is validated): the dialog's WM_CTLCOLORBTN brush and text
// colour, the label word-wrapped and centred vertically, and a focus
// rectangle once Tab or an arrow key has been seen down during a paint.
#include <windows.h>

class ButtonLabelPainter {
public:
    // The box's width at 96 dpi.
    static constexpr int kBoxWidth = 13;

    // Paints the window's text beside a box on the left or, with boxOnRight,
    // on the right; rtlReading draws it right to left. Nothing when the
    // label area is empty.
    void Paint(HWND window, bool boxOnRight, bool rtlReading);

    bool HasSeenTab() const { return tabSeen_; }
    bool HasSeenArrow() const { return arrowSeen_; }

    // The box width at a vertical resolution: 13 x dpi / 96, rounded.
    static int BoxWidth(int dpi);
    // The focus rectangle for the text rectangle drawn in the label area:
    // cut at the area's bottom when taller, then one pixel larger on each
    // side where it still lies inside the area.
    static RECT FocusRect(const RECT& text, const RECT& area);

private:
    bool tabSeen_ = false;
    bool arrowSeen_ = false;
};
