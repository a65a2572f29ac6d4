/*
 * Forwards progress to a window's taskbar button through a COM object made in the constructor;
 * calls reach it only while both the object and a window are set.
 */
#include "stubs/setup/prerequisites/TaskbarListProgress.h"

#include "platform/core/OsVersion.h"

TaskbarListProgress::TaskbarListProgress() {
    if (!IsWindows7OrLater())
        return;
    // Straight into the holder: MinGW's ComPtr::Attach adds a reference.
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void**>(list_.ReleaseAndGetAddressOf()))) ||
        !list_ || FAILED(list_->HrInit()))
        list_.Reset();
}

TaskbarListProgress::~TaskbarListProgress() {
    if (list_ && active_ && window_)
        list_->SetProgressState(window_, TBPF_NOPROGRESS);
}

void TaskbarListProgress::SetState(TBPFLAG state) {
    // Set before the test, so even a state requested without a window makes the destructor clear
    // the button of a window set later.
    active_ = true;
    if (list_ && window_)
        list_->SetProgressState(window_, state);
}

void TaskbarListProgress::SetValue(uint64_t done, uint64_t total) {
    active_ = true;
    if (list_ && window_)
        list_->SetProgressValue(window_, done, total);
}
