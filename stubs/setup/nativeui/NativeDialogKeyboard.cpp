// The host's keyboard filter and the disk-space watch.
#include "stubs/setup/nativeui/NativeDialog.h"

#include "platform/core/OsVersion.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/NativeControl.h"
#include <cwchar>

namespace {

constexpr uint32_t kAllVolumeKinds = 0x3F0000;

bool IsFilteredMessage(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= 0x20E);
}

// No focus window gives code 0, which the callers treat as a focus that is not on a button.
LRESULT DialogCode(HWND window) { return window ? SendMessageW(window, WM_GETDLGCODE, 0, 0) : 0; }

bool IsLink(NativeControl* control) {
    ControlRecord* record = control ? control->GetRecord() : nullptr;
    return record && _wcsicmp(record->GetType().c_str(), L"Hyperlink") == 0;
}

}  // namespace

// True for push buttons only; check boxes and radio buttons do not report these two codes.
bool NativeDialog::IsFocusOnButton(HWND focus) const {
    return (DialogCode(focus) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

bool NativeDialog::ShouldClickDefaultOnEnter(HWND focus) const {
    const LRESULT code = DialogCode(focus);
    // A focused push button is clicked by the dialog manager itself, so clicking the default as
    // well would act twice.
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))
        return false;
    if ((code & DLGC_WANTALLKEYS) && !(GetWindowLongW(focus, GWL_STYLE) & ES_WANTRETURN))
        return false;
    return true;
}

// Offers the message to the accelerators, then to the focused top-level control, then to the
// dialog manager. True means it is used up and the loop must not translate or dispatch it.
bool NativeDialog::PreTranslateMessage(MSG* message) {
    HWND dialog = GetHwnd();
    if (!message || !dialog || !IsFilteredMessage(message->message))
        return false;
    if (message->hwnd != dialog && !IsChild(dialog, message->hwnd))
        return false;

    if (accelerators_.Translate(dialog, message))
        return true;

    // The focus's top-level control may take the message first.
    HWND focus = GetFocus();
    HWND child = focus;
    // Climbs from the focus to the dialog's direct child, for example from the edit field inside a
    // combo box to the combo box. A focus outside the dialog fails the parent test below.
    while (child && GetParent(child) && GetParent(child) != dialog)
        child = GetParent(child);
    if (child && GetParent(child) == dialog &&
        SendMessageW(child, WM_FORWARDMSG, 0, reinterpret_cast<LPARAM>(message)) == 1)
        return true;

    // A focused link opens on the WM_CHAR 13 that TranslateMessage makes of
    // Enter; IsDialogMessage would turn the key into the default button's
    // click instead and never translate it.
    if (message->message == WM_KEYDOWN && message->wParam == VK_RETURN && IsLink(FindControlByWindow(focus)))
        return false;

    const bool handled = IsDialogMessageW(dialog, message) != 0;

    const bool isTab = message->message == WM_KEYDOWN && message->wParam == VK_TAB;
    // Runs after IsDialogMessageW because Tab has moved the focus by then. A focused push button
    // is reported to the default control; any other focus has the default elected again without
    // taking the focus.
    if (defaultControl_ && (isTab || message->message == WM_LBUTTONUP)) {
        HWND newFocus = GetFocus();
        if (IsFocusOnButton(newFocus))
            defaultControl_->OnFocus(newFocus);
        else
            ElectDefault(defaultControl_, false);
    }

    if (message->message == WM_KEYDOWN && message->wParam == VK_RETURN && defaultControl_ &&
        defaultControl_->IsEnabled() && ShouldClickDefaultOnEnter(GetFocus()))
        defaultControl_->Click();

    if (IsWindowsXp()) {
        const bool cueKey = (message->message == WM_SYSKEYDOWN && message->wParam == VK_MENU) ||
                            (message->message == WM_KEYDOWN &&
                             (message->wParam == VK_TAB || (message->wParam >= VK_LEFT && message->wParam <= VK_DOWN)));
        if (cueKey) {
            for (HWND box : checkBoxes_)
                InvalidateRect(box, nullptr, TRUE);
        }
    }
    return handled;
}

// Leaves tracking_ false while costing is incomplete, so a later call can try again. Once the
// volumes are read it is set, even if no space is needed and no timer starts.
void NativeDialog::StartDiskSpaceTracking() {
    if (tracking_ || !dbSupport_)
        return;
    if (!volumes_.empty())
        return;
    if (dbSupport_->GetProperty(L"CostingComplete") != L"1")
        return;
    dbSupport_->GetVolumes(volumes_, kAllVolumeKinds, 0);
    tracking_ = true;
    int64_t needed = 0;
    // Summed in 64 bits so that several large volumes cannot overflow the total.
    for (const VolumeInfo& volume : volumes_)
        needed += volume.cost / 2;
    if (needed == 0)
        volumes_.clear();
    else if (GetHwnd())
        SetTimer(GetHwnd(), kDiskSpaceTimerId, 500, nullptr);
}

void NativeDialog::StopDiskSpaceTracking() {
    volumes_.clear();
    if (GetHwnd())
        KillTimer(GetHwnd(), kDiskSpaceTimerId);
}

void NativeDialog::OnDiskSpaceTimer() {
    if (!dbSupport_)
        return;
    for (VolumeInfo& volume : volumes_) {
        // Halving turns the cost into kilobytes: 2048 becomes 1024. A cost of 1 rounds down to 0
        // and the volume is skipped.
        const int32_t neededKb = volume.cost / 2;
        if (neededKb == 0)
            continue;
        uint64_t freeBytes = 0;
        if (!freeSpace_ || !freeSpace_(volume.name, freeBytes))
            continue;  // an unreadable volume says nothing about space
        volume.freeBytes = freeBytes;
        // With 1024 KB needed, 1000000 free bytes are about 976.6 KB and too few, while 1048576
        // bytes are exactly 1024 and enough. The first short volume settles the answer.
        if (static_cast<double>(freeBytes) / 1024.0 < static_cast<double>(neededKb)) {
            dbSupport_->SetProperty(L"OutOfDiskSpace", L"1");
            return;
        }
    }
    // Reached only when no readable volume is short, so the property goes back to 0 once space has
    // been freed.
    dbSupport_->SetProperty(L"OutOfDiskSpace", L"0");
}
