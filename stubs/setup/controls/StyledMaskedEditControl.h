#pragma once
// The MaskedEdit control when the package sets TW_CONTROL_VISUAL_STYLE: the
// styled edit whose typed characters pass the template of the control's
// text (EditMaskFilter, the selection read with EM_EXGETSEL); a refused one
// is swallowed, with a beep and for a wrong kind of character an error
// balloon.
#include "stubs/setup/controls/StyledEditControl.h"
#include "stubs/setup/controls/generic/EditMaskFilter.h"

class StyledMaskedEditControl : public StyledEditControl {
public:
    StyledMaskedEditControl(ControlHost* host, NativeControl* parent);

    // The styled edit's creation, then the template from the formatted text.
    void Create() override;
    // Hides a shown balloon, then the styled edit's unsubscription.
    void UnsubscribeEvents() override;
    // WM_KEYUP: EditMaskFilter::OnKeyUp, then on. WM_CHAR: a character the
    // filter refuses ends here with 0. Then the rich-edit base's map.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    EditMaskFilter& GetMaskFilter() { return filter_; }

private:
    EditMaskFilter filter_{true};
};
