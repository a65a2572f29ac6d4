/*
 * Filters typing in a styled edit against a template. Create parses the template from the
 * formatted control text, ProcessWindowMessage asks the filter about key messages before the base
 * sees them, and UnsubscribeEvents takes down the filter's balloon.
 */
#include "stubs/setup/controls/StyledMaskedEditControl.h"

#include "platform/core/ExceptionPresenter.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"

StyledMaskedEditControl::StyledMaskedEditControl(ControlHost* host, NativeControl* parent)
    : StyledEditControl(host, parent) {}

void StyledMaskedEditControl::Create() {
    StyledEditControl::Create();
    MsiDbSupport* db = GetDbSupport();
    filter_.ParseTemplate(db && record_ ? db->FormatText(record_->GetText()) : std::wstring());
}

void StyledMaskedEditControl::UnsubscribeEvents() {
    if (balloonTip_.IsShown() && GetHwnd())
        balloonTip_.Hide(GetHwnd());
    // Cleared even when the window is already gone and Hide could not be called.
    balloonTip_.SetShown(false);
    StyledEditControl::UnsubscribeEvents();
}

bool StyledMaskedEditControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                   LRESULT& result) {
    try {
        if (message == WM_KEYUP) {
            filter_.OnKeyUp(window);
        } else if (message == WM_CHAR) {
            // A refused character must not reach the base, which would insert it. Accepted ones
            // and key releases fall through to it.
            if (!filter_.OnChar(*this, window, static_cast<wchar_t>(wParam))) {
                result = 0;
                return true;
            }
        }
    }
    TW_CATCH_AND_PRESENT(host_ ? host_->GetWindow() : nullptr)
    return StyledEditControl::ProcessWindowMessage(window, message, wParam, lParam, result);
}
