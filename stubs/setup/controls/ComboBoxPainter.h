#pragma once
// What the themed combo box paints with, apart from its window: the
// chevron that replaces the drop-down arrow, where the chevron and the
// selected text go, and the colours of the hover fade. Pure, except
// DrawChevron.
#include <windows.h>
#include <cstdint>

class ComboBoxPainter {
public:
    static constexpr int kChevronWidth = 7;
    static constexpr int kChevronHeight = 6;
    // The button area of a drop-down list; an editable combo uses the width
    // of its own button (GetComboBoxInfo).
    static constexpr int kListButtonWidth = 19;
    // Between the selected text and the edge away from the button.
    static constexpr int kTextMargin = 2;

    // True where the chevron (pointing down) takes the text colour; false
    // for the fill colour and for points outside the 7 x 6 picture.
    static bool IsChevronPixel(int x, int y);
    // ceil((areaWidth - 7) / 2): the chevron's left edge inside its area.
    static int ChevronLeft(int areaWidth);
    // ceil((clientHeight - 2 - 6) / 2): the chevron's top inside the
    // client rectangle shrunk by one pixel.
    static int ChevronTop(int clientHeight);
    // The button area of areaWidth inside inner (the client shrunk by one
    // pixel): at the right edge, or at the left edge when leftSide.
    static RECT ButtonArea(const RECT& inner, int areaWidth, bool leftSide);
    // Where a drop-down list writes its selected text: inner less the button
    // area and the margin on the other side.
    static RECT TextArea(const RECT& inner, int areaWidth, bool buttonLeft);
    // The chevron's top-left point in client coordinates.
    static POINT ChevronOrigin(const RECT& inner, int areaWidth, bool leftSide);

    // normal x (1 - f) + hover x f with f = frame / frames, red, green and
    // blue each truncated, alpha 255. Colours are ARGB (0xAARRGGBB).
    static uint32_t FadeColor(uint32_t normal, uint32_t hover, int frame, int frames);
    // ARGB 0xAARRGGBB as the GDI colour (alpha dropped).
    static COLORREF ToColorRef(uint32_t argb);

    // The 7 x 6 chevron pixel by pixel at origin: text colour on fill colour.
    static void DrawChevron(HDC dc, POINT origin, COLORREF text, COLORREF fill);

    ComboBoxPainter() = delete;
};
