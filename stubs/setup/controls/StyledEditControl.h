#pragma once
// The Edit control when the package sets TW_CONTROL_VISUAL_STYLE: the plain
// edit's styles on a rich-edit window, the TextStyle font as its default
// character format, a single line centred vertically by its line spacing,
// numbers checked by the rich-edit base instead of ES_NUMBER, and its
// EventMapping rows showing text scrolled to the end. The rich path edit and
// the styled masked edit derive from it.
#include "stubs/setup/controls/generic/GenericRichEditControl.h"
#include "stubs/setup/eventsystem/EventHandlerPairs.h"

class StyledEditControl : public GenericRichEditControl {
public:
    StyledEditControl(ControlHost* host, NativeControl* parent);
    // Frees the mapping pairs before the window goes.
    ~StyledEditControl() override;

    // WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_GROUP | WS_TABSTOP |
    // ES_AUTOHSCROLL (0x46030080), no extended style, through the attribute
    // adjustment, then ApplyStyleRules; the rich-edit window on the dialog
    // at the scaled rectangle mapped to the dialog, empty text.
    void Create() override;
    // The rich-edit base's Init; the text limit from the first "{n}"; the
    // default character format from the TextStyle font and colour; a copy of
    // that font as disabled font; for a single line the centring spacing.
    void Init() override;
    void SubscribeEvents() override;
    void UnsubscribeEvents() override;
    bool UsesTextStyleColor() override { return true; }
    // The window text set to Arg1, scrolled to the bottom, then saved.
    void OnMappedEvent(const Event& event) override;

    // The plain edit's attribute rules on a style: PasswordInput (0x200000)
    // ES_PASSWORD; Multiline (0x10000) ES_MULTILINE | ES_AUTOVSCROLL |
    // ES_WANTRETURN; extended 0x10 ES_UPPERCASE, else 0x20 ES_LOWERCASE;
    // 0x40 ES_RIGHT, else 0x80 ES_CENTER; for a multi-line edit only 0x100
    // WS_HSCROLL, 0x200 WS_VSCROLL, 0x8 clears ES_AUTOHSCROLL. The answer is
    // the Integer attribute (0x10): the integer flag, no style bit.
    static bool ApplyStyleRules(int32_t attributes, int32_t exAttributes, DWORD& style);
    // The exact line spacing (twips) that centres one line of a font of
    // lfHeight in a client area of clientHeight pixels at dpi:
    // ((|lfHeight| * 72 / dpi) * 20 + clientHeight * 1440.0 / dpi) * 0.5,
    // the first division integral, the result truncated. 0 for dpi <= 0.
    static LONG CenteringLineSpacing(LONG lfHeight, int clientHeight, int dpi);

    const EventHandlerPairs& GetMappingPairs() const { return mappingPairs_; }

    // Where every styled edit starts.
    static constexpr DWORD kStyledEditStyle = 0x46030080;

protected:
    // The rich-edit window with these styles (already adjusted) on the
    // dialog at the scaled rectangle mapped to the dialog, empty text.
    HWND CreateAtRecord(DWORD style, DWORD exStyle);

private:
    void SetDefaultCharFormat(HFONT font);

    EventHandlerPairs mappingPairs_;
};
