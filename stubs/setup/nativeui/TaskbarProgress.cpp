#include "stubs/setup/nativeui/TaskbarProgress.h"

#include "stubs/setup/nativeui/NativeUiSeams.h"

TaskbarProgress::TaskbarProgress() {
    const NativeUiSeams& seams = GetNativeUiSeams();
    if (!seams.windows7OrLater())
        return;
    // Straight into the holder: MinGW's ComPtr::Attach adds a reference
    // (the reference of the creation would leak).
    if (FAILED(seams.createTaskbarList(list_.ReleaseAndGetAddressOf())) || !list_) {
        list_.Reset();
        return;
    }
    // The interface's contract: HrInit before any other call.
    if (FAILED(list_->HrInit()))
        list_.Reset();
}

TaskbarProgress::~TaskbarProgress() {
    if (active_ && list_)
        list_->SetProgressState(window_, TBPF_NOPROGRESS);
}

bool TaskbarProgress::SetValue(int completed) {
    if (!list_)
        return true;
    const ULONGLONG value = static_cast<ULONGLONG>(static_cast<LONGLONG>(completed));
    return SUCCEEDED(list_->SetProgressValue(window_, value, total_));
}

bool TaskbarProgress::ClearState() {
    if (!list_)
        return true;
    return SUCCEEDED(list_->SetProgressState(window_, TBPF_NOPROGRESS));
}
