/*
 * Keeps three things in step: the state of the button window, the property behind it and the
 * events a click publishes. The control sets the box through SetCheckState, which notes the state
 * in shownState_ before it tells the window; OnClicked later compares that note with the window to
 * learn what the box showed before the click. Two flags mark a select-all box: NoteControlEvent
 * sets selectAll_ by name and changes what a click means, while the first matching event sets
 * selectAllDriven_ and from then on UpdateFromProperty does nothing.
 */
#include "stubs/setup/controls/CheckBoxControl.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/core/PathUtil.h"
#include "platform/ui/WindowMessages.h"
#include "stubs/setup/controls/ProgressBarControl.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/BinaryFileCache.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include <cstdlib>

namespace {

constexpr int32_t kAttributeRtlReading = 0x20;
constexpr int32_t kAttributeRightAligned = 0x40;
constexpr int32_t kAttributeBitmap = 0x40000;
constexpr int32_t kAttributeIcon = 0x80000;

constexpr DWORD kCheckBoxStyle =
    WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_GROUP | WS_TABSTOP | BS_MULTILINE | BS_AUTO3STATE;
static_assert(kCheckBoxStyle == 0x46032006, "check box style");

}  // namespace

CheckBoxControl::CheckBoxControl(ControlHost* host, NativeControl* parent)
    : GenericButtonControl(host, parent), checkBoxRow_(host ? host->GetDbSupport() : nullptr) {}

void CheckBoxControl::Create() {
    DWORD style = kCheckBoxStyle;
    DWORD exStyle = 0;
    AdjustCreateStyles(style, exStyle);
    RECT rect = {};
    if (record_)
        record_->GetScaledRect(rect);
    // The window is created on the dialog window even when the control sits in a parent control,
    // so the rectangle has to be converted to dialog coordinates before it is used.
    if (parent_)
        parent_->MapToDialog(rect);
    CreateButtonWindow(GetDialogWindow(), std::wstring(), &rect, style, exStyle);
}

void CheckBoxControl::Init() {
    GenericButtonControl::Init();
    if (record_)
        checkBoxRow_.Read(record_->GetProperty());
    if (HasImage()) {
        const std::wstring& name = textStyle_.GetImageName();
        const std::wstring path =
            name.empty() ? std::wstring() : PathUtil::AddLongPathPrefix(GetBinaryFilePath(name));
        // Unlike the push button, the icon-size attributes hold at every DPI.
        SetButtonImage(path, GetAttributes());
    }
}

void CheckBoxControl::SubscribeEvents() { ProgressBarControl::SubscribeWithMappings(this, mappingPairs_); }

void CheckBoxControl::UnsubscribeEvents() { ProgressBarControl::UnsubscribeWithMappings(this, mappingPairs_); }

bool CheckBoxControl::UpdateFromProperty() {
    if (selectAllDriven_)
        return true;
    // A missing database or an empty property name counts as an empty value and leaves the box
    // unchecked. The test is for emptiness only, so a property holding "0" checks the box.
    MsiDbSupport* db = GetDbSupport();
    const std::wstring property = GetPropertyName();
    const std::wstring value = db && !property.empty() ? db->GetProperty(property) : std::wstring();
    SetCheckState(value.empty() ? BST_UNCHECKED : BST_CHECKED);
    return true;
}

bool CheckBoxControl::HasText() { return (GetAttributes() & (kAttributeBitmap | kAttributeIcon)) == 0; }

bool CheckBoxControl::HasImage() { return (GetAttributes() & (kAttributeBitmap | kAttributeIcon)) != 0; }

void CheckBoxControl::OnMappedEvent(const Event& event) {
    if (event.Id != EventIds::TwAllItemsChecked)
        return;
    // The flag goes up before the state is shown: a property update that starts in between on
    // another thread then returns at once instead of overwriting the count's state.
    selectAllDriven_ = true;
    SetCheckState(SelectAllState(event.Param1, event.Param2));
}

void CheckBoxControl::NoteControlEvent(const std::wstring& eventName) {
    if (eventName == L"TwAllItemsChecked")
        selectAll_ = true;
}

bool CheckBoxControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                           LRESULT& result) {
    if (message == WM_PAINT && UsesTextStyleColor() && !HasImage()) {
        const int32_t attributes = GetAttributes();
        // The button paints only the box afterwards: the label area is validated.
        painter_.Paint(window, (attributes & kAttributeRightAligned) != 0, (attributes & kAttributeRtlReading) != 0);
    }
    if (message == OCM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        OnClicked();
        result = 0;
        return true;
    }
    return GenericButtonControl::ProcessWindowMessage(window, message, wParam, lParam, result);
}

void CheckBoxControl::OnClicked() {
    try {
        if (!host_ || !GetHwnd())
            return;
        // The auto button has changed its own state by now, but shownState_ is untouched by that,
        // so it still tells what the user saw when clicking.
        const int before = shownState_.load();
        int state = GetCheckState();
        if (host_->IsBusy()) {
            SetCheckState(UndoneState(state));
            return;
        }
        // The button cycles from unchecked to checked to indeterminate. A click on a checked box
        // therefore arrives here as indeterminate and is moved on to unchecked, which makes the
        // box act as a two-state one for the user.
        if (state == BST_INDETERMINATE) {
            state = BST_UNCHECKED;
            SetCheckState(state);
        } else if (selectAll_ && before == BST_INDETERMINATE && state == BST_UNCHECKED) {
            // The button's own cycle goes from indeterminate to unchecked,
            // which would clear the list the user meant to complete.
            state = BST_CHECKED;
            SetCheckState(state);
        }
        // Needed for the click from unchecked to checked, where neither branch above ran: the
        // window is right already, only the note of it is out of date.
        shownState_ = state;
        EventDispatcher* dispatcher = host_->GetDispatcher();
        // The property's event is published before the control's own rows are started, so rows
        // that depend on the property come after its change was announced.
        if (dispatcher) {
            const std::wstring value = state == BST_CHECKED ? checkBoxRow_.GetValue() : std::wstring();
            dispatcher->Publish(Event(EventIds::SetProperty, GetPropertyName(), value));
        }
        if (record_) {
            EventPublisher publisher(host_->GetDbSupport(), dispatcher);
            // Refused while a run of the same dialog goes on.
            publisher.StartPublishingWithSave(record_->GetDialog(), record_->GetName());
        }
        if (selectAll_ && dispatcher)
            dispatcher->Publish(Event(EventIds::CheckAllItems, static_cast<int32_t>(state)));
    }
    TW_CATCH_AND_PRESENT(GetDialogWindow())
}

// BST_UNCHECKED is 0, BST_CHECKED 1 and BST_INDETERMINATE 2. A click on a checked box leaves 2,
// and |2 - 1| = 1 checks it again; a click on an unchecked one leaves 1, and |1 - 1| = 0 clears
// it.
int CheckBoxControl::UndoneState(int state) { return std::abs(state - 1); }

// Equality is tested first: 3 of 3 is checked, 0 of 3 unchecked, 1 of 3 indeterminate, and an
// empty list with 0 of 0 counts as checked.
int CheckBoxControl::SelectAllState(int32_t checked, int32_t all) {
    if (checked == all)
        return BST_CHECKED;
    return checked == 0 ? BST_UNCHECKED : BST_INDETERMINATE;
}

int CheckBoxControl::GetCheckState() const {
    return GetHwnd() ? static_cast<int>(SendMessageW(GetHwnd(), BM_GETCHECK, 0, 0)) : BST_UNCHECKED;
}

void CheckBoxControl::SetCheckState(int state) {
    // Noted even without a window, so the note may be ahead of the window but is never left behind
    // by a call here.
    shownState_ = state;
    if (GetHwnd())
        SendMessageW(GetHwnd(), BM_SETCHECK, static_cast<WPARAM>(state), 0);
}
