#pragma once
// The placeholder text that an empty edit control shows.
#include <windows.h>
#include <string>

class CueBanner {
public:
    // font is not owned; null keeps the device context's font.
    CueBanner(COLORREF background, COLORREF textColour, HFONT font, std::wstring text)
        : background_(background), textColour_(textColour), font_(font), text_(std::move(text)) {}

    // Fills rect of dc with the background colour and draws the text on one
    // line, vertically centred, in the font and text colour. The drawing is
    // made off-screen and copied in one step (no flicker); the device
    // context's selections and colours are left as they were. Nothing is
    // drawn for an empty rectangle or when no off-screen copy can be made.
    void Draw(HDC dc, const RECT& rect) const;

    COLORREF GetBackground() const { return background_; }
    COLORREF GetTextColour() const { return textColour_; }
    HFONT GetFont() const { return font_; }
    const std::wstring& GetText() const { return text_; }

private:
    COLORREF background_;
    COLORREF textColour_;
    HFONT font_;
    std::wstring text_;
};
