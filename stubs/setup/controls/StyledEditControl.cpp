/*
 * Puts an edit field into a rich edit window, so that its text can take the style's font and
 * colour and a single line can stand in the vertical middle. Create derives the window style from
 * the control's attributes and makes the window; Init needs that window and sets the text limit,
 * the default character format and, for a single line, the spacing. Afterwards mapped events
 * replace the text and save it through OnMappedEvent.
 */
#include "stubs/setup/controls/StyledEditControl.h"

#include "platform/ui/GdiScopes.h"
#include "stubs/setup/controls/EditControl.h"
#include "stubs/setup/controls/ProgressBarControl.h"
#include "stubs/setup/eventsystem/EventMappings.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include <richedit.h>
#include <cstdlib>

namespace {

static_assert(StyledEditControl::kStyledEditStyle ==
                  (WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_GROUP | WS_TABSTOP | ES_AUTOHSCROLL),
              "styled edit style");

constexpr DWORD kCharFormatMask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET | CFM_WEIGHT | CFM_BOLD | CFM_ITALIC |
                                  CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK;
static_assert(kCharFormatMask == 0xE840003F, "default character format mask");
// The rich edit tells the structure's version by the size in cbSize, so another size would not be
// taken as this structure.
static_assert(sizeof(CHARFORMAT2W) == 116, "CHARFORMAT2W as the rich edit 2.0 takes it");
static_assert(sizeof(PARAFORMAT2) == 188, "PARAFORMAT2 as the rich edit 2.0 takes it");

constexpr BYTE kLineSpacingExactTwips = 4;

// Vertical resolution, as it converts font and line heights; 96 when no device context or value is
// available, so callers never divide by zero.
int WindowDpi(HWND window) {
    ClientDC dc(window);
    const int dpi = dc.IsValid() ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
    return dpi > 0 ? dpi : 96;
}

}  // namespace

StyledEditControl::StyledEditControl(ControlHost* host, NativeControl* parent) : GenericRichEditControl(host, parent) {}

StyledEditControl::~StyledEditControl() { mappingPairs_.Release(); }

bool StyledEditControl::ApplyStyleRules(int32_t attributes, int32_t exAttributes, DWORD& style) {
    // The plain edit's rules; Integer is checked by the rich-edit base (the
    // rich edit has no ES_NUMBER) and no scroll-to-end flag is kept: every
    // mapped text scrolls to the bottom.
    bool scrollToEnd = false;
    EditControl::ApplyEditStyles(attributes & ~EditControl::kAttributeInteger, exAttributes, style, scrollToEnd);
    return (attributes & EditControl::kAttributeInteger) != 0;
}

// The mean of the font height and the box height, both in twips (1440 to the inch). For lfHeight
// -13, a client height of 20 and 96 dpi: 13 * 72 / 96 gives 9 points or 180 twips, the box is 300
// twips, and the result is 240.
LONG StyledEditControl::CenteringLineSpacing(LONG lfHeight, int clientHeight, int dpi) {
    if (dpi <= 0)
        return 0;
    // The integer division drops part points. The sign of lfHeight only tells character height
    // from cell height, so it is removed.
    const LONG fontTwips = (std::labs(lfHeight) * 72 / dpi) * 20;
    const double boxTwips = static_cast<double>(clientHeight) * 1440.0 / dpi;
    return static_cast<LONG>((fontTwips + boxTwips) * 0.5);
}

void StyledEditControl::Create() {
    DWORD style = kStyledEditStyle;
    DWORD exStyle = 0;
    AdjustCreateStyles(style, exStyle);
    // ApplyStyleRules also completes style through its reference, so this call has to come before
    // the window is created.
    SetIntegerFlag(ApplyStyleRules(GetAttributes(), GetExAttributes(), style));
    CreateAtRecord(style, exStyle);
}

HWND StyledEditControl::CreateAtRecord(DWORD style, DWORD exStyle) {
    RECT rect = {};
    if (record_)
        record_->GetScaledRect(rect);
    // The window is a child of the dialog, not of parent_, so a rectangle relative to the parent
    // is first turned into dialog coordinates.
    if (parent_)
        parent_->MapToDialog(rect);
    return CreateRichEditWindow(host_ ? host_->GetWindow() : nullptr, std::wstring(), &rect, style, exStyle);
}

void StyledEditControl::Init() {
    GenericRichEditControl::Init();
    HWND window = GetRichEditWindow();
    if (!window)
        return;
    // The first number of the text style is the maximum text length; without numbers the window's
    // own limit stays.
    const std::vector<int32_t>& numbers = GetTextStyle().GetNumbers();
    if (!numbers.empty())
        SendMessageW(window, EM_LIMITTEXT, static_cast<WPARAM>(numbers.front()), 0);

    HFONT font = GetFont();
    if (!font)
        font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    SetDefaultCharFormat(font);
    ReplaceDisabledFont(CopyFont(font, false));

    // Multiline text keeps its normal spacing, as the exact spacing below is meant to centre one
    // line.
    if ((GetAttributes() & EditControl::kAttributeMultiline) != 0)
        return;
    LOGFONTW face = {};
    // If the font cannot be read as a LOGFONT, the stock GUI font supplies the height for the
    // centring.
    if (!font || GetObjectW(font, sizeof(face), &face) != sizeof(face))
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(face), &face);
    RECT client = {};
    GetClientRect(window, &client);
    PARAFORMAT2 paragraph = {};
    paragraph.cbSize = sizeof(paragraph);
    paragraph.dwMask = PFM_LINESPACING;
    paragraph.bLineSpacingRule = kLineSpacingExactTwips;
    paragraph.dyLineSpacing = CenteringLineSpacing(face.lfHeight, client.bottom - client.top, WindowDpi(window));
    SendMessageW(window, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&paragraph));
}

void StyledEditControl::SetDefaultCharFormat(HFONT font) {
    HWND window = GetRichEditWindow();
    LOGFONTW face = {};
    if (!window || !font || GetObjectW(font, sizeof(face), &face) != sizeof(face))
        return;
    CHARFORMAT2W format = {};
    format.cbSize = sizeof(format);
    // The current default format is read first, so fields that are not set below keep valid
    // values.
    SendMessageW(window, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    format.dwMask = kCharFormatMask;
    // The mask also names the protected and link effects. With their bits clear here, the rich
    // edit switches both off.
    format.dwEffects = 0;  // CFE_AUTOCOLOR off: the style's colour
    // Only weights from 700 up set the bold effect; a weight of 600 is still passed on in wWeight.
    if (face.lfWeight >= FW_BOLD)
        format.dwEffects |= CFE_BOLD;
    if (face.lfItalic)
        format.dwEffects |= CFE_ITALIC;
    if (face.lfUnderline)
        format.dwEffects |= CFE_UNDERLINE;
    if (face.lfStrikeOut)
        format.dwEffects |= CFE_STRIKEOUT;
    format.wWeight = static_cast<WORD>(face.lfWeight);
    format.crTextColor = GetTextColor();
    lstrcpynW(format.szFaceName, face.lfFaceName, LF_FACESIZE);
    format.bCharSet = face.lfCharSet;
    format.bPitchAndFamily = face.lfPitchAndFamily;
    // MulDiv rounds to the nearest point: 13 pixels at 96 dpi are 9.75 points, so 10 points or 200
    // twips. CenteringLineSpacing cuts the same height to 9 points.
    format.yHeight = MulDiv(std::labs(face.lfHeight), 72, WindowDpi(window)) * 20;
    SendMessageW(window, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    // Wine's rich edit gives typed text the format of the (empty) paragraph
    // mark, not the default one: that mark gets it too (measured).
    SendMessageW(window, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
}

void StyledEditControl::SubscribeEvents() { ProgressBarControl::SubscribeWithMappings(this, mappingPairs_); }

void StyledEditControl::UnsubscribeEvents() { ProgressBarControl::UnsubscribeWithMappings(this, mappingPairs_); }

// The event's first argument replaces the whole text. DdxSave comes last, when the window already
// holds the new text.
void StyledEditControl::OnMappedEvent(const Event& event) {
    HWND window = GetRichEditWindow();
    if (!window)
        return;
    SetWindowTextW(window, event.Arg1.c_str());
    SendMessageW(window, WM_VSCROLL, SB_BOTTOM, 0);
    DdxSave();
}
