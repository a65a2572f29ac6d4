/*
 * Works out the geometry and colours of a combo box's drop-down button and draws its chevron pixel
 * by pixel. The button strip and the text area are cut from the same inner rectangle, and the
 * chevron is centred in the strip. Everything is pure calculation on the arguments except the
 * drawing, which takes COLORREFs, so ARGB fade results must be converted first.
 */
#include "stubs/setup/controls/ComboBoxPainter.h"

namespace {

const char* const kChevronRows[ComboBoxPainter::kChevronHeight] = {
    "X.....X", "XX...XX", "XXX.XXX", ".XXXXX.", "..XXX..", "...X...",
};

// ceil(n / 2) for any sign: division truncates towards zero.
int HalfRoundedUp(int n) { return n >= 0 ? (n + 1) / 2 : n / 2; }

}  // namespace

// The bounds test must come first, as it keeps x and y inside the row table.
bool ComboBoxPainter::IsChevronPixel(int x, int y) {
    if (x < 0 || y < 0 || x >= kChevronWidth || y >= kChevronHeight)
        return false;
    return kChevronRows[y][x] == 'X';
}

int ComboBoxPainter::ChevronLeft(int areaWidth) { return HalfRoundedUp(areaWidth - kChevronWidth); }

// Takes the full client height and removes the two border pixels itself, so the result is relative
// to the inner top.
int ComboBoxPainter::ChevronTop(int clientHeight) { return HalfRoundedUp(clientHeight - 2 - kChevronHeight); }

RECT ComboBoxPainter::ButtonArea(const RECT& inner, int areaWidth, bool leftSide) {
    RECT area = inner;
    if (leftSide)
        area.right = inner.left + areaWidth;
    else
        area.left = inner.right - areaWidth;
    return area;
}

// The margin goes only on the side away from the button.
RECT ComboBoxPainter::TextArea(const RECT& inner, int areaWidth, bool buttonLeft) {
    RECT area = inner;
    if (buttonLeft) {
        area.left = inner.left + areaWidth;
        area.right = inner.right - kTextMargin;
    } else {
        area.left = inner.left + kTextMargin;
        area.right = inner.right - areaWidth;
    }
    return area;
}

POINT ComboBoxPainter::ChevronOrigin(const RECT& inner, int areaWidth, bool leftSide) {
    const RECT area = ButtonArea(inner, areaWidth, leftSide);
    // The client height is the inner height plus the two shrunk pixels.
    const int clientHeight = inner.bottom - inner.top + 2;
    return POINT{area.left + ChevronLeft(areaWidth), inner.top + ChevronTop(clientHeight)};
}

uint32_t ComboBoxPainter::FadeColor(uint32_t normal, uint32_t hover, int frame, int frames) {
    // Without frames there is no fade: 1 of 1 yields the hover colour and avoids dividing by zero.
    if (frames <= 0) {
        frames = 1;
        frame = 1;
    }
    frame = frame < 0 ? 0 : (frame > frames ? frames : frame);
    // Exact in integers: the truncation of the real value, never one below
    // it through a rounding error.
    const auto channel = [frame, frames](uint32_t a, uint32_t b, int shift) {
        const uint32_t from = (a >> shift) & 0xFF;
        const uint32_t to = (b >> shift) & 0xFF;
        // From 0 to 255 at frame 6 of 12: 1530 / 12 gives 127.
        const uint32_t mixed = (from * static_cast<uint32_t>(frames - frame) + to * static_cast<uint32_t>(frame)) /
                               static_cast<uint32_t>(frames);
        return mixed << shift;
    };
    return 0xFF000000u | channel(normal, hover, 16) | channel(normal, hover, 8) | channel(normal, hover, 0);
}

// Red and blue swap places and alpha is dropped: 0xFF112233 becomes 0x00332211.
COLORREF ComboBoxPainter::ToColorRef(uint32_t argb) {
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

// Unset pixels are painted with fill, so the whole box is overwritten.
void ComboBoxPainter::DrawChevron(HDC dc, POINT origin, COLORREF text, COLORREF fill) {
    for (int y = 0; y < kChevronHeight; ++y) {
        for (int x = 0; x < kChevronWidth; ++x)
            SetPixelV(dc, origin.x + x, origin.y + y, IsChevronPixel(x, y) ? text : fill);
    }
}
