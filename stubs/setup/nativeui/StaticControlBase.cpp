#include "stubs/setup/nativeui/StaticControlBase.h"

StaticControlBase::StaticControlBase(ControlHost* host, NativeControl* parent) : NativeControl(host, parent) {}

void StaticControlBase::Init() {
    NativeControl::Init();
    // WM_SETFONT with null would switch the window to the system font.
    HFONT font = GetFont();
    if (GetHwnd() && font)
        SendMessageW(GetHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}
