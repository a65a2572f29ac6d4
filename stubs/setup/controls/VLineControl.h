#pragma once
// The VLine control: a Line control whose STATIC line is vertical, with the
// text "VLine".
#include "stubs/setup/controls/LineControl.h"

class VLineControl : public LineControl {
public:
    VLineControl(ControlHost* host, NativeControl* parent);

    // SS_ETCHEDVERT | SS_SUNKEN, "VLine".
    void Create() override;
};
