/*
 * Loads an icon file from the Binary table and shows it in a STATIC window. Create makes the
 * window with a provisional style; Init loads the icon, corrects the style and hands the icon
 * over. The control keeps ownership of the icon, so the window has to be destroyed before the
 * members are.
 */
#include "stubs/setup/controls/IconControl.h"

#include "platform/core/PathUtil.h"
#include "stubs/setup/controls/generic/LoadIconFile.h"
#include "stubs/setup/nativeui/BinaryFileCache.h"

namespace {

constexpr int32_t kAttributeFixedSize = 0x100000;

}  // namespace

IconControl::IconControl(ControlHost* host, NativeControl* parent) : GenericStaticControl(host, parent) {}

IconControl::~IconControl() {
    // The STATIC window does not own the icon: it goes first.
    if (GetHwnd())
        DestroyWindow();
}

void IconControl::Create() { CreateStaticChild(L"Icon", SS_ICON | SS_CENTERIMAGE, 0); }

void IconControl::Init() {
    NativeControl::Init();
    const std::wstring& name = textStyle_.GetImageName();
    const std::wstring path = name.empty() ? std::wstring() : PathUtil::AddLongPathPrefix(GetBinaryFilePath(name));
    int width = 0;
    int height = 0;
    LoadIconFile(icon_, path, GetAttributes(), GetHwnd(), width, height);
    requested_ = SIZE{width, height};
    HWND window = GetHwnd();
    if (!window)
        return;
    // Create set SS_CENTERIMAGE, so both sizing bits are cleared before one is chosen; otherwise a
    // stretched icon would keep the centring bit too.
    DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & ~(SS_REALSIZECONTROL | SS_CENTERIMAGE);
    style |= (GetAttributes() & kAttributeFixedSize) ? SS_CENTERIMAGE : SS_REALSIZECONTROL;
    SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(style));
    SendMessageW(window, STM_SETICON, reinterpret_cast<WPARAM>(icon_.Get()), 0);
}
