/*
 * Checks typed characters against a template before the edit base sees them. Create parses the
 * template into filter_, which ProcessWindowMessage then asks about each WM_CHAR.
 */
#include "stubs/setup/controls/MaskedEditControl.h"

#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlRecord.h"

MaskedEditControl::MaskedEditControl(ControlHost* host, NativeControl* parent) : GenericEditControl(host, parent) {}

void MaskedEditControl::Create() {
    DWORD style = 0;
    DWORD exStyle = 0;
    GetPlainStyles(style, exStyle);
    CreateEditAt(style, exStyle);
    MsiDbSupport* db = GetDbSupport();
    // Without a database or a record the filter gets an empty template.
    filter_.ParseTemplate(db && record_ ? db->FormatText(record_->GetText()) : std::wstring());
}

void MaskedEditControl::UnsubscribeEvents() {
    if (balloonTip_.IsShown() && GetHwnd())
        balloonTip_.Hide(GetHwnd());
    // Cleared even when the window is already gone and there was nothing to hide.
    balloonTip_.SetShown(false);
    GenericEditControl::UnsubscribeEvents();
}

bool MaskedEditControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                             LRESULT& result) {
    if (message == WM_KEYUP) {
        filter_.OnKeyUp(window);
    } else if (message == WM_CHAR) {
        // Returning true here keeps a refused character from the base and so from the edit's text.
        if (!filter_.OnChar(*this, window, static_cast<wchar_t>(wParam))) {
            result = 0;
            return true;
        }
    }
    return GenericEditControl::ProcessWindowMessage(window, message, wParam, lParam, result);
}
