#pragma once
// IProgressTaskbar over ITaskbarList3 (Windows 7 and later). Without the
// interface (older systems, no COM on the thread) every call does nothing.
// Made and used on one thread.
#include "platform/ui/GdiScopes.h"
#include "stubs/setup/prerequisites/IProgressTaskbar.h"

class TaskbarListProgress : public IProgressTaskbar {
public:
    TaskbarListProgress();
    // Leaves the button without progress when a state was ever set.
    ~TaskbarListProgress() override;
    TaskbarListProgress(const TaskbarListProgress&) = delete;
    TaskbarListProgress& operator=(const TaskbarListProgress&) = delete;

    void SetWindow(HWND window) override { window_ = window; }
    void SetState(TBPFLAG state) override;
    void SetValue(uint64_t done, uint64_t total) override;

private:
    ComPtr<ITaskbarList3> list_;
    HWND window_ = nullptr;
    bool active_ = false;
};
