#pragma once
// The Line control: an etched, sunken horizontal STATIC line with the text
// "Line". No text, font or events beyond the base.
#include "stubs/setup/controls/generic/GenericStaticControl.h"

class LineControl : public GenericStaticControl {
public:
    LineControl(ControlHost* host, NativeControl* parent);

    // SS_ETCHEDHORZ | SS_SUNKEN, "Line".
    void Create() override;
    bool HasTooltip() override { return false; }
    bool HasText() override { return false; }
    bool UsesTextStyleColor() override { return false; }
    bool HasImage() override { return false; }
    bool IsTransparent() override { return false; }
};
