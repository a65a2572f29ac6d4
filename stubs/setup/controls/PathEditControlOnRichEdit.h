#pragma once
// The PathEdit control when the package sets TW_CONTROL_VISUAL_STYLE: the
// styled edit without the attribute styles, showing a folder path property
// only when CheckTargetPath accepts it (the plain path edit's load).
#include "stubs/setup/controls/StyledEditControl.h"

class PathEditControlOnRichEdit : public StyledEditControl {
public:
    PathEditControlOnRichEdit(ControlHost* host, NativeControl* parent);

    // The styled edit's style (0x46030080), no extended style, through the
    // attribute adjustment, no further rules.
    void Create() override;
    // PathEditControl::UpdatePathFromProperty(*this).
    bool UpdateFromProperty() override;
};
