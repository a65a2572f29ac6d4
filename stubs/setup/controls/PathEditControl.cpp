#include "stubs/setup/controls/PathEditControl.h"

#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/InstallerUiSeams.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"
#include "stubs/setup/nativeui/ControlHost.h"

namespace {

constexpr int kErrorPathUnavailable = 1314;

// GetFocus answers only for the calling thread's windows; the load can run
// on the installer thread.
bool HasFocus(HWND window) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && info.hwndFocus == window;
}

}  // namespace

PathEditControl::PathEditControl(ControlHost* host, NativeControl* parent) : GenericEditControl(host, parent) {}

void PathEditControl::Create() {
    DWORD style = 0;
    DWORD exStyle = 0;
    GetPlainStyles(style, exStyle);
    CreateEditAt(style, exStyle);
}

bool PathEditControl::UpdateFromProperty() { return UpdatePathFromProperty(*this); }

bool PathEditControl::UpdatePathFromProperty(EditControlBase& control) {
    // Our own text coming back as a property change.
    if (control.IsSaving())
        return true;
    ControlHost* host = control.GetHost();
    MsiDbSupport* db = host ? host->GetDbSupport() : nullptr;
    EventDispatcher* dispatcher = host ? host->GetDispatcher() : nullptr;
    const std::wstring property = control.GetPropertyName();
    const std::wstring value = db && !property.empty() ? db->GetProperty(property) : std::wstring();
    const bool accepted = dispatcher && dispatcher->Publish(Event(EventIds::CheckTargetPath, value, std::wstring()));
    if (!accepted) {
        ShowPathUnavailable(control, value);
        return true;
    }
    // The base load reads the same value and keeps its EN_CHANGE from saving.
    control.EditControlBase::UpdateFromProperty();
    HWND window = control.GetHwnd();
    if (window && HasFocus(window))
        SendMessageW(window, EM_SETSEL, 0, -1);
    return true;
}

void PathEditControl::ShowPathUnavailable(NativeControl& control, const std::wstring& path) {
    ControlHost* host = control.GetHost();
    MsiDbSupport* db = host ? host->GetDbSupport() : nullptr;
    std::wstring text;
    std::wstring caption;
    if (db) {
        caption = db->GetProperty(L"ProductName");
        // A record with an empty field 0 formats as "1: ... 2: ..."; a
        // missing row gives an empty message instead.
        const std::wstring message = db->GetErrorText(kErrorPathUnavailable);
        ScopedMsiHandle record(message.empty() ? 0 : MsiCreateRecord(2));
        if (record) {
            MsiRecordSetStringW(record.Get(), 0, message.c_str());
            MsiRecordSetStringW(record.Get(), 2, path.c_str());
            text = db->FormatRecord(record.Get());
        }
    }
    GetInstallerUiSeams().messageBox(host ? host->GetWindow() : nullptr, text.c_str(), caption.c_str(),
                                     MB_ICONERROR);
}
