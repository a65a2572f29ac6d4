#pragma once
// The MaskedEdit control on the plain edit window: typed characters pass
// the template of the control's text (EditMaskFilter); a refused one is
// swallowed, with a beep and for a wrong kind of character an error
// balloon.
#include "stubs/setup/controls/generic/EditMaskFilter.h"
#include "stubs/setup/controls/generic/GenericEditControl.h"

class MaskedEditControl : public GenericEditControl {
public:
    MaskedEditControl(ControlHost* host, NativeControl* parent);

    // The plain edit's style through the attribute adjustment; then the
    // template from the formatted text.
    void Create() override;
    // Hides a shown balloon, then the base unsubscription.
    void UnsubscribeEvents() override;

    // WM_KEYUP: EditMaskFilter::OnKeyUp, then on. WM_CHAR: a character the
    // filter refuses ends here with 0. Then the GenericEditControl map.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    EditMaskFilter& GetMaskFilter() { return filter_; }

private:
    EditMaskFilter filter_;
};
