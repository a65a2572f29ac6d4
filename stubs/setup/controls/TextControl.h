#pragma once
// The Text control: a STATIC window showing the control's text in its text
// style, sizes written as such with FormatSize (0x80000), refreshed when its
// own property changes and its text names it, and set by its EventMapping
// rows. A Transparent (0x10000) text erases with the dialog's brush, so the
// picture beneath shows through.
#include "stubs/setup/controls/generic/GenericStaticControl.h"
#include "stubs/setup/eventsystem/EventHandlerPairs.h"
#include <string>

class TextControl : public GenericStaticControl {
public:
    TextControl(ControlHost* host, NativeControl* parent);

    // WS_EX_TRANSPARENT, empty text; NoPrefix (0x20000) adds SS_NOPREFIX and
    // NoWrap (0x40000) SS_ENDELLIPSIS after the attribute adjustment.
    void Create() override;
    // NativeControl::Init, the style font, then SetText of the formatted
    // display text.
    void Init() override;
    // The base subscriptions, then the control's EventMapping pairs.
    void SubscribeEvents() override;
    void UnsubscribeEvents() override;
    // When the control's text names "[" + its property + "]": the text parsed
    // and formatted again and shown (FormatSizeText); true. False otherwise.
    bool UpdateFromProperty() override;
    // The window text, then the window invalidated with erasing.
    void SetText(const std::wstring& text) override;
    void Enable(bool enable) override;

    bool IsTabStop() override { return true; }
    bool HasTooltip() override { return false; }
    bool HasText() override { return true; }
    bool UsesTextStyleColor() override { return true; }
    bool HasImage() override { return false; }
    bool IsTransparent() override;

    // WM_ERASEBKGND fills the client area with the brush the parent answers
    // to WM_CTLCOLORSTATIC; the rest goes on to the base.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // Without FormatSize the text itself. With it, every run of decimal
    // digits, read as a count of 512-byte units, becomes FormatSize of half
    // of it in kilobytes; a run too long for a signed 64-bit number stays as
    // it is, and so does everything between the runs.
    std::wstring FormatSizeText(const std::wstring& text);
    static std::wstring FormatSizeRuns(const std::wstring& text);

    const EventHandlerPairs& GetMappingPairs() const { return mappingPairs_; }

private:
    EventHandlerPairs mappingPairs_;
};
