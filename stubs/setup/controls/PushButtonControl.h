#pragma once
// The PushButton control: a "BUTTON" window whose click publishes the
// control's ControlEvent rows on a publisher thread, which can be the
// dialog's default button, show a Binary image instead of text, carry the
// elevation shield, and follows SelectionPathOn when it has a
// SelectionBrowse row. Its window has no control identifier.
#include "stubs/setup/controls/generic/GenericButtonControl.h"
#include "stubs/setup/eventsystem/EventHandlerPairs.h"

class PushButtonControl : public GenericButtonControl {
public:
    PushButtonControl(ControlHost* host, NativeControl* parent);

    // WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_GROUP | WS_TABSTOP |
    // BS_MULTILINE | BS_PUSHBUTTON through the attribute adjustment, at the
    // scaled rectangle mapped to the dialog, empty text.
    void Create() override;
    // Text and font, or the image (IconSize bits dropped when the screen is
    // not at 96 dpi); then, with ElevationShield (0x800000), the shield when
    // TwIsElevationReq answers true.
    void Init() override;
    // The base subscriptions, then, for the first SelectionBrowse row, a
    // Visible handler for SelectionPathOn (or the ids it derives into).
    void SubscribeEvents() override;
    void UnsubscribeEvents() override;

    bool HasText() override;
    bool HasImage() override;
    bool IsTransparent() override { return true; }
    // False for a disabled button. Otherwise BS_DEFPUSHBUTTON on the own
    // window, DM_SETDEFID to the dialog, RemoveDefault on every other control
    // of the ring, then the focus (takeFocus) or a redraw; true.
    bool MakeDefault(bool takeFocus) override;
    // Clears BS_DEFPUSHBUTTON when set; redraws in any case.
    void RemoveDefault() override;
    // BM_CLICK to the window.
    void Click() override;

    // The reflected BN_CLICKED goes to OnClicked (answer 0); other reflected
    // messages get the default handling.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // Starts publishing the control's rows with the dialog's values saved
    // first; returns at once. Exceptions are presented with the dialog as
    // owner.
    void OnClicked();

    const EventHandlerPairs& GetSelectionBrowsePairs() const { return selectionBrowsePairs_; }

private:
    EventHandlerPairs selectionBrowsePairs_;
};
