#pragma once
// One item of a radio button group: an automatic radio "BUTTON" window for
// one RadioButton row (its record), a child of the dialog window placed in
// the group's coordinates. Its attributes are the group's, and its click
// goes to the group, which owns the property.
#include "stubs/setup/controls/generic/ButtonLabelPainter.h"
#include "stubs/setup/controls/generic/GenericButtonControl.h"

class RadioButtonControl : public GenericButtonControl {
public:
    // parent: the group (needed for the placement, the attributes and the
    // click).
    RadioButtonControl(ControlHost* host, NativeControl* parent);

    // WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP |
    // BS_MULTILINE | BS_AUTORADIOBUTTON through the attribute adjustment, on
    // the dialog window at the row's scaled rectangle mapped from the
    // group's window to the dialog.
    void Create() override;
    // Text and font, or the Binary image the text names.
    void Init() override;
    // The group's.
    int32_t GetAttributes() override;
    int32_t GetExAttributes() override;

    bool HasText() override;
    bool HasImage() override;
    bool UsesTextStyleColor() override { return true; }
    bool IsTransparent() override { return true; }

    // WM_PAINT draws the label first (as the check box's); a reflected
    // BN_CLICKED goes to OnClicked (answer 0).
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // The group's OnChildCommand(this, 0). Exceptions are presented with the
    // dialog as owner.
    void OnClicked();

private:
    ButtonLabelPainter painter_;
};
