/*
 * Fills a combo box with the drive roots its attributes admit and keeps the selected entry and a
 * property in step. Init builds the list and then selects from the property, in that order because
 * the selection searches the entries. A pick by the user comes back as a reflected command and
 * runs through OnSelChange to StoreSelection, which publishes the selected text instead of writing
 * the property itself. While the host is busy the pick is undone from the property.
 */
#include "stubs/setup/controls/VolumeSelectComboControl.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/core/ListLogicalDrives.h"
#include "platform/ui/WindowMessages.h"
#include "stubs/setup/controls/generic/GenericEditControl.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/VolumeInfo.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include <vector>

namespace {

// What a window's children send it about themselves.
bool IsChildNotification(UINT message) {
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_PARENTNOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_COMPAREITEM:
    case WM_DELETEITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
        return true;
    default:
        // The WM_CTLCOLOR messages have consecutive numbers from MSGBOX to STATIC, so one range
        // test covers the edit, list box, button, dialog and scroll bar variants between them.
        return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
    }
}

}  // namespace

VolumeSelectComboControl::VolumeSelectComboControl(ControlHost* host, NativeControl* parent)
    : StaticControlBase(host, parent) {}

bool VolumeSelectComboControl::SelectsDriveType(uint32_t attributes, UINT driveType) {
    switch (driveType) {
    case DRIVE_REMOVABLE:
        // GetDriveTypeW reports floppy drives as removable too, so the two kinds cannot be told
        // apart here and either bit admits the drive.
        return (attributes & (VolumeRemovable | VolumeFloppy)) != 0;
    case DRIVE_FIXED:
        return (attributes & VolumeFixed) != 0;
    case DRIVE_REMOTE:
        return (attributes & VolumeRemote) != 0;
    case DRIVE_CDROM:
        return (attributes & VolumeCdRom) != 0;
    case DRIVE_RAMDISK:
        return (attributes & VolumeRamDisk) != 0;
    default:
        return false;
    }
}

bool VolumeSelectComboControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                    LRESULT& result) {
    // The reflected command carries the sender's handle in lParam; the comparison keeps out a
    // command from some other control.
    if (message == OCM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE && reinterpret_cast<HWND>(lParam) == window) {
        try {
            OnSelChange();
        }
        TW_CATCH_AND_PRESENT(host_ ? host_->GetWindow() : GetParent(window))
        result = 0;
        return true;
    }
    // The drop-down list tells the combo itself of a choice (LBN_SELCHANGE):
    // reflected back to the list, the combo would never notify it.
    if (IsChildNotification(message))
        return false;
    return StaticControlBase::ProcessWindowMessage(window, message, wParam, lParam, result);
}

void VolumeSelectComboControl::Create() {
    if (GetHwnd())
        return;
    DWORD style = kStyle;
    DWORD exStyle = 0;
    AdjustCreateStyles(style, exStyle);
    RECT rect = {};
    if (record_)
        record_->GetScaledRect(rect);
    if (parent_)
        parent_->MapToDialog(rect);
    GenericEditControl::CreateComboBoxWindow(*this, host_ ? host_->GetWindow() : nullptr, L"VolumeSelectCombo", &rect,
                                             style, exStyle);
}

void VolumeSelectComboControl::Init() {
    StaticControlBase::Init();
    HWND window = GetHwnd();
    if (!window)
        return;
    // Emptied first, so a second Init does not list the drives twice.
    SendMessageW(window, CB_RESETCONTENT, 0, 0);
    std::vector<std::wstring> drives;
    ListLogicalDrives(drives);
    const uint32_t attributes = static_cast<uint32_t>(GetAttributes());
    for (const std::wstring& root : drives) {
        if (SelectsDriveType(attributes, GetDriveTypeW(root.c_str())))
            SendMessageW(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(root.c_str()));
    }
    UpdateFromProperty();
}

bool VolumeSelectComboControl::UpdateFromProperty() {
    HWND window = GetHwnd();
    MsiDbSupport* db = GetDbSupport();
    if (!window)
        return true;
    const std::wstring value = db ? db->GetProperty(GetPropertyName()) : std::wstring();
    // Selecting by message sends no CBN_SELCHANGE, so a property change shown here is not
    // published back. The search from -1 starts at the first entry: "c:" finds "C:\", while
    // "C:\Temp" begins no entry and leaves the selection as it was.
    if (value.empty())
        SendMessageW(window, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    else
        SendMessageW(window, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.c_str()));
    return true;
}

void VolumeSelectComboControl::OnSelChange() { StoreSelection(); }

std::wstring VolumeSelectComboControl::GetSelectedText() const {
    HWND window = GetHwnd();
    if (!window)
        return std::wstring();
    const LRESULT index = SendMessageW(window, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR)
        return std::wstring();
    const LRESULT length = SendMessageW(window, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR || length < 0)
        return std::wstring();
    // CB_GETLBTEXTLEN leaves out the terminator that CB_GETLBTEXT writes: "C:\" reports 3 and
    // needs 4 characters.
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(window, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    return std::wstring(text.data());
}

void VolumeSelectComboControl::StoreSelection() {
    if (!host_)
        return;
    // The combo has already changed its selection when the notification arrives, so refusing the
    // pick means selecting the property's drive again.
    if (host_->IsBusy()) {
        UpdateFromProperty();
        return;
    }
    EventDispatcher* dispatcher = host_->GetDispatcher();
    if (dispatcher)
        dispatcher->Publish(Event(EventIds::SetProperty, GetPropertyName(), GetSelectedText()));
}
