#pragma once
// The base of the controls that take their font from their text style.
#include "stubs/setup/nativeui/NativeControl.h"

class StaticControlBase : public NativeControl {
public:
    StaticControlBase(ControlHost* host, NativeControl* parent);

    // NativeControl::Init, then WM_SETFONT (redrawing) with GetFont to the
    // own window. Without a style font (GetFont null) the window keeps its
    // own font.
    void Init() override;
};
