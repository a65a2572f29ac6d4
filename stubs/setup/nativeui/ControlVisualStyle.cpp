/*
 * Holds the fill, border and text colours of styled controls as opaque ARGB values. Load replaces
 * the built-in colours with those listed in properties, and GetColor answers from them only when
 * custom colours were loaded and high contrast is off. Otherwise it answers with current system
 * colours.
 */
#include "stubs/setup/nativeui/ControlVisualStyle.h"

#include "platform/core/StringUtil.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ThemeSupport.h"

#include <string>
#include <vector>

namespace {

uint32_t SystemArgb(int index) { return ControlVisualStyle::ColorRefToArgb(GetSysColor(index)); }

// Reads a decimal COLORREF, which has red in its lowest byte: "255" becomes 0xffff0000, opaque
// red.
uint32_t PieceColor(const std::wstring& piece) {
    return ControlVisualStyle::ColorRefToArgb(static_cast<COLORREF>(ParseDecimal(piece.c_str())));
}

}  // namespace

// The two system colours are sampled once here, while the system branch of GetColor asks Windows
// again on each call.
ControlVisualStyle::ControlVisualStyle()
    : borderNormal_(0xff676767),
      borderHover_(0xff92caf4),
      fillNormal_(0xff565656),
      fillHover_(0xff676767),
      borderDisabled_(SystemArgb(COLOR_GRAYTEXT)),
      fillDisabled_(0xff565656),
      textDisabled_(SystemArgb(COLOR_GRAYTEXT)) {}

uint32_t ControlVisualStyle::ColorRefToArgb(COLORREF color) {
    // COLORREF and ARGB keep red and blue at opposite ends, so the bytes are swapped rather than
    // copied, and alpha is set to full.
    return 0xff000000u | (static_cast<uint32_t>(GetRValue(color)) << 16) |
           (static_cast<uint32_t>(GetGValue(color)) << 8) | static_cast<uint32_t>(GetBValue(color));
}

void ControlVisualStyle::Load(MsiDbSupport* dbSupport) {
    if (!dbSupport)
        return;
    const std::wstring style = dbSupport->GetProperty(L"TW_CONTROL_VISUAL_STYLE");
    const bool noBorderNormal = !dbSupport->GetProperty(L"TW_NO_BORDER_NORMAL").empty();
    const bool noBorderHover = !dbSupport->GetProperty(L"TW_NO_BORDER_HOVER").empty();

    if (!style.empty()) {
        const std::vector<std::wstring> pieces = StringUtil::Split(style, L";");
        // A list that does not have exactly four pieces ends the whole load: no colour changes and
        // the extra property is not read.
        if (pieces.size() != 4)
            return;
        fillNormal_ = fillDisabled_ = PieceColor(pieces[0]);
        fillHover_ = PieceColor(pieces[1]);
        // A border that is switched off takes the fill colour of the same state, so it blends in.
        // The fills must therefore be set first.
        borderNormal_ = noBorderNormal ? fillNormal_ : PieceColor(pieces[2]);
        borderHover_ = noBorderHover ? fillHover_ : PieceColor(pieces[3]);
        customColors_ = true;
    }

    const std::wstring extra = dbSupport->GetProperty(L"TW_CONTROL_VISUAL_STYLE_EX");
    if (extra.empty())
        return;
    const std::vector<std::wstring> pieces = StringUtil::Split(extra, L";");
    if (pieces.size() != 3)
        return;
    // Overrides the disabled fill taken from the normal fill above, so this part has to run
    // second.
    fillDisabled_ = PieceColor(pieces[0]);
    // The disabled border follows the setting for the normal border; the hover setting has no say
    // in it.
    borderDisabled_ = noBorderNormal ? fillDisabled_ : PieceColor(pieces[1]);
    textDisabled_ = PieceColor(pieces[2]);
}

bool ControlVisualStyle::GetColor(int part, int state, uint32_t& argb) {
    // High contrast wins over loaded colours, and is tested on each call so that a change takes
    // effect at the next one.
    if (IsHighContrastOn() || !customColors_) {
        switch (part) {
        case Fill:
            argb = SystemArgb(COLOR_WINDOW);
            return true;
        case Border:
            if (state == Normal || state == Hover) {
                argb = SystemArgb(COLOR_ACTIVEBORDER);
                return true;
            }
            if (state == Disabled) {
                argb = SystemArgb(COLOR_GRAYTEXT);
                return true;
            }
            return false;
        // Gives the grey text colour for any state, while the custom branch below knows text only
        // when disabled.
        case Text:
            argb = SystemArgb(COLOR_GRAYTEXT);
            return true;
        default:
            return false;
        }
    }
    const uint32_t* colour = nullptr;
    if (part == Fill)
        colour = state == Normal ? &fillNormal_ : state == Hover ? &fillHover_ : state == Disabled ? &fillDisabled_ : nullptr;
    else if (part == Border)
        colour = state == Normal ? &borderNormal_ : state == Hover ? &borderHover_ : state == Disabled ? &borderDisabled_ : nullptr;
    else if (part == Text && state == Disabled)
        colour = &textDisabled_;
    // A part and state without a colour returns false and leaves argb as the caller set it.
    if (!colour)
        return false;
    argb = *colour;
    return true;
}
