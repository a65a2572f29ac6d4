#pragma once
// The CheckBox control: a three-state "BUTTON" window bound to a property.
// Checked writes the Value of the property's CheckBox row, unchecked empties
// the property; a click never leaves the box indeterminate. As the
// select-all box of a quick-selection list (a TwAllItemsChecked mapping) it
// shows the list's checked count instead of its property and asks the list
// to check or clear every item when clicked.
#include "stubs/setup/controls/generic/ButtonLabelPainter.h"
#include "stubs/setup/controls/generic/GenericButtonControl.h"
#include "stubs/setup/eventsystem/EventHandlerPairs.h"
#include "stubs/setup/nativeui/CheckBoxTableReader.h"
#include <atomic>

class CheckBoxControl : public GenericButtonControl {
public:
    CheckBoxControl(ControlHost* host, NativeControl* parent);

    // WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_GROUP | WS_TABSTOP |
    // BS_MULTILINE | BS_AUTO3STATE through the attribute adjustment, at the
    // scaled rectangle mapped to the dialog, empty text.
    void Create() override;
    // Text and font (or the Binary image named by the text, the attributes'
    // icon sizes kept at every resolution), then the CheckBox row of the
    // record's property, read with the name bound.
    void Init() override;
    // The base subscriptions and the EventMapping pairs; undone in reverse.
    void SubscribeEvents() override;
    void UnsubscribeEvents() override;
    // Checked for a non-empty property, unchecked for an empty one; once a
    // TwAllItemsChecked event has set the box, nothing changes. True.
    bool UpdateFromProperty() override;

    bool HasText() override;
    bool HasImage() override;
    bool UsesTextStyleColor() override { return true; }
    bool IsTransparent() override { return true; }
    // TwAllItemsChecked (Param1 checked items, Param2 all items): checked
    // when both are equal, else unchecked for none, else indeterminate; from
    // then on the property no longer drives the box. Other events: nothing.
    void OnMappedEvent(const Event& event) override;
    // "TwAllItemsChecked" makes the box a select-all box.
    void NoteControlEvent(const std::wstring& eventName) override;

    // WM_PAINT draws the label first (box on the right with RightAligned,
    // right-to-left with RTLRO) unless the box shows an image; a reflected
    // BN_CLICKED goes to OnClicked (answer 0).
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // The window has moved to its next state already. While the dialog is
    // busy publishing the click is undone; otherwise indeterminate becomes
    // unchecked, a select-all box shown indeterminate before the click
    // becomes checked (all items), SetProperty is published (the row's Value when checked,
    // else ""), the control's rows start on a publisher thread with the
    // dialog's values saved, and a select-all box publishes CheckAllItems
    // with the state (0, 1). Exceptions are presented with the dialog as
    // owner.
    void OnClicked();

    // The state a busy dialog puts back after a click moved the box to
    // state: |state - 1| (checked to unchecked, the others to checked).
    static int UndoneState(int state);
    // The state a TwAllItemsChecked count shows (BST_* values).
    static int SelectAllState(int32_t checked, int32_t all);

    const CheckBoxTableReader& GetCheckBoxRow() const { return checkBoxRow_; }
    bool IsSelectAllBox() const { return selectAll_; }
    bool IsSelectAllDriven() const { return selectAllDriven_; }

private:
    int GetCheckState() const;
    void SetCheckState(int state);

    ButtonLabelPainter painter_;
    CheckBoxTableReader checkBoxRow_;
    EventHandlerPairs mappingPairs_;
    // Set by a TwAllItemsChecked event; from then on the property is ignored.
    // (Events may come on a publisher thread.)
    std::atomic<bool> selectAllDriven_{false};
    // Set when the control's mappings name TwAllItemsChecked.
    bool selectAll_ = false;
    // The state last shown (set by the control or left by a click).
    std::atomic<int> shownState_{BST_UNCHECKED};
};
