/*
 * Turns the stored condition rows of one control into calls on that control. ApplyAll runs the
 * control's whole list, while OnEvent picks the rows that name the changed property; both hand
 * each row to ApplyAction, which evaluates the condition at that moment. The rows come from the
 * shared map through FindConditions, so a row added later is seen on the next call without any
 * registration here.
 */
#include "stubs/setup/eventsystem/ControlConditionHandler.h"

#include "stubs/setup/eventsystem/ControlConditionMap.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/CollapsibleGroups.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/NativeControl.h"
#include "stubs/setup/nativeui/UiState.h"

std::vector<ControlConditionEntry> ControlConditionHandler::FindConditions() const {
    if (!control_)
        return {};
    const ControlRecord* record = control_->GetRecord();
    if (!record)
        return {};
    return ControlConditionMap::Instance().Find(ControlConditionMap::MakeKey(record->GetDialog(), record->GetName()));
}

bool ControlConditionHandler::ApplyAll() {
    if (!GetUiState().hasControlConditions)
        return false;
    const std::vector<ControlConditionEntry> entries = FindConditions();
    if (entries.empty())
        return false;
    // List order decides the outcome when several conditions are true: a true "Show" row followed
    // by a true "Hide" row leaves the control hidden.
    for (const ControlConditionEntry& entry : entries)
        ApplyAction(entry.condition, entry.action);
    return true;
}

void ControlConditionHandler::ApplyAction(const std::wstring& condition, const std::wstring& action) {
    MsiDbSupport* dbSupport = GetUiState().dbSupport;
    if (!control_ || !dbSupport || !dbSupport->EvaluateCondition(condition))
        return;

    if (action == L"Show") {
        // Returning here also skips the default-button step, so a control that has to stay hidden
        // does not take the default look back.
        if (control_->StaysHidden())
            return;
        control_->Show(true);
        // A hidden default button lost its default look; it takes it back.
        if (control_->IsDefault())
            control_->MakeDefault(false);
    } else if (action == L"Hide") {
        if (!control_->StaysHidden())
            control_->Show(false);
    } else if (action == L"Enable") {
        control_->Enable(true);
        if (control_->IsDefault())
            control_->MakeDefault(false);
    } else if (action == L"Disable") {
        control_->Enable(false);
    } else if (action == L"Default") {
        control_->MakeDefault(false);
    } else if (action == L"Animate") {
        if (!control_->StaysHidden())
            control_->Animate(true);
    } else if (action == L"AnimateReverse") {
        if (!control_->StaysHidden())
            control_->Animate(false);
    } else if (action == L"Expand" || action == L"Collapse") {
        if (!control_->IsCollapsible())
            return;
        ControlHost* host = control_->GetHost();
        // The groups are reached through the host, which may be null; the group is addressed by
        // the control's own record name.
        CollapsibleGroups* groups = host ? host->GetCollapsibleGroups() : nullptr;
        const ControlRecord* record = control_->GetRecord();
        if (groups && record)
            groups->SetExpanded(record->GetName(), action == L"Expand");
    }
    // Every other text does nothing.
}

bool ControlConditionHandler::OnEvent(const Event& event) {
    if (event.Id != EventIds::TwPropertyChanged)
        return false;
    if (!GetUiState().hasControlConditions)
        return true;
    for (const ControlConditionEntry& entry : FindConditions()) {
        // A row naming both A and B runs when either changes, but its whole condition is still
        // evaluated in ApplyAction.
        if (entry.propertyNames.count(event.Arg1) != 0)
            ApplyAction(entry.condition, entry.action);
    }
    return true;
}
