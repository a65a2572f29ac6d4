#pragma once
// The "GlassIcon" control: an image-drawn icon whose Binary entry the
// control's text names, at a fixed size (FixedSize with an icon size) or at
// the size of its rectangle.
#include "stubs/setup/controls/generic/ImageControl.h"

class IconElement;

class GlassIconControl : public ImageControl {
public:
    GlassIconControl(ControlHost* host, NativeControl* parent);

    // An icon element, visible as the attributes say and enabled.
    void Create() override;
    // The icon of the Binary entry loaded at the element's size.
    void Init() override;
    bool HasText() override { return false; }
    bool HasImage() override { return true; }

    // The fixed square size of the attributes: 48, 32 or 16 with FixedSize
    // (0x100000) and IconSize32 (0x400000) / IconSize16 (0x200000); 0
    // (the rectangle's size) otherwise.
    static int FixedIconSize(int32_t attributes);

private:
    IconElement* icon_ = nullptr;
};
