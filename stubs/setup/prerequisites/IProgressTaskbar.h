#pragma once
// The taskbar button of the setup's top-level window as the progress dialogs
// drive it. Called on the dialog's thread only.
#include <windows.h>
#include <shobjidl.h>
#include <cstdint>

class IProgressTaskbar {
public:
    virtual ~IProgressTaskbar() = default;
    // The window whose button shows the progress.
    virtual void SetWindow(HWND window) = 0;
    virtual void SetState(TBPFLAG state) = 0;
    virtual void SetValue(uint64_t done, uint64_t total) = 0;
};
