#pragma once
// The GroupBox control without visual style or text-style prefix: a plain
// group-box "BUTTON" frame with the control's text, which control conditions
// can expand and collapse.
#include "stubs/setup/controls/generic/GenericButtonControl.h"

class GroupBoxControl : public GenericButtonControl {
public:
    GroupBoxControl(ControlHost* host, NativeControl* parent);

    // WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | BS_GROUPBOX,
    // WS_EX_TRANSPARENT, through the attribute adjustment, at the scaled
    // rectangle mapped to the dialog.
    void Create() override;
    bool IsTransparent() override { return true; }
    // True when one of the control's ControlCondition actions is "Expand" or
    // "Collapse" (exact).
    bool IsCollapsible() override;
};
