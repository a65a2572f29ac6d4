#pragma once
// Applies a control's ControlCondition actions (Show, Hide, Enable, Disable,
// Default, Expand, Collapse, Animate, AnimateReverse) when the control is set
// up, when it reloads, and when a property its conditions name changes. One
// handler is a member of every control; the control registers it with the
// dispatcher itself, so Subscribe and Unsubscribe here do nothing.
#include "stubs/setup/eventsystem/ControlConditionEntry.h"
#include "stubs/setup/eventsystem/EventSubscriber.h"
#include <string>
#include <vector>

class NativeControl;

class ControlConditionHandler : public EventSubscriber {
public:
    ControlConditionHandler() = default;
    ~ControlConditionHandler() override = default;
    ControlConditionHandler(const ControlConditionHandler&) = delete;
    ControlConditionHandler& operator=(const ControlConditionHandler&) = delete;

    // The control served; set when the control subscribes its events.
    void SetControl(NativeControl* control) { control_ = control; }
    NativeControl* GetControl() const { return control_; }

    // A copy of the control's entries in the process-wide map (key: the
    // record's dialog, "#", its name); empty without a control, a record or
    // entries. A copy, so that no lock is held while the entries are applied.
    std::vector<ControlConditionEntry> FindConditions() const;
    // Applies every entry in order; false when conditions are off for the
    // run or the control has none.
    bool ApplyAll();
    // Applies one action when its condition is true in the UI's session (an
    // empty condition is true; one that cannot be evaluated is false); a false
    // condition undoes nothing. Actions are compared exactly; unknown ones do
    // nothing, and Expand and Collapse reach the dialog's collapsible groups
    // only for a collapsible control.
    void ApplyAction(const std::wstring& condition, const std::wstring& action);

    // TwPropertyChanged: applies the entries whose property names hold Arg1
    // exactly; true (also when conditions are off or there are none). False
    // for every other id.
    bool OnEvent(const Event& event) override;
    void Unsubscribe(EventDispatcher*) override {}
    void Subscribe(EventDispatcher*) override {}
    std::wstring GetName() const override { return L"ControlConditionHandler"; }

private:
    NativeControl* control_ = nullptr;
};
