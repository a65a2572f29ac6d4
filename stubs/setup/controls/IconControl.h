#pragma once
// The Icon control: a STATIC window showing an icon file of the package's
// Binary table, at a size chosen from the attributes or the window
// (LoadIconFile), centred with FixedSize (0x100000), else stretched to the
// window.
#include "platform/core/GdiHolders.h"
#include "stubs/setup/controls/generic/GenericStaticControl.h"

class IconControl : public GenericStaticControl {
public:
    IconControl(ControlHost* host, NativeControl* parent);
    // Destroys the window, then the icon it shows.
    ~IconControl() override;

    // SS_ICON | SS_CENTERIMAGE, "Icon".
    void Create() override;
    // NativeControl::Init, then the icon of the image name loaded and set
    // (STM_SETICON; null when it cannot be loaded).
    void Init() override;

    bool HasTooltip() override { return true; }
    bool HasText() override { return false; }
    bool UsesTextStyleColor() override { return false; }
    bool HasImage() override { return true; }
    bool IsTransparent() override { return true; }

    HICON GetIcon() const { return icon_.Get(); }
    // The sizes LoadIconFile was asked for (0: the file's own).
    SIZE GetRequestedSize() const { return requested_; }

private:
    ScopedIcon icon_;
    SIZE requested_ = {0, 0};
};
