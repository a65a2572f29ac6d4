/*
 * Creates the frame as a transparent group-box button on the dialog window and tells from the
 * control's conditions whether it can collapse. IsCollapsible works before event subscription too,
 * because it binds the condition handler to this control itself when nothing has done so yet.
 */
#include "stubs/setup/controls/GroupBoxControl.h"

#include "stubs/setup/nativeui/ControlRecord.h"

namespace {

constexpr DWORD kGroupBoxStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | BS_GROUPBOX;
static_assert(kGroupBoxStyle == 0x46000007, "group box style");

}  // namespace

GroupBoxControl::GroupBoxControl(ControlHost* host, NativeControl* parent) : GenericButtonControl(host, parent) {}

void GroupBoxControl::Create() {
    DWORD style = kGroupBoxStyle;
    DWORD exStyle = WS_EX_TRANSPARENT;
    AdjustCreateStyles(style, exStyle);
    RECT rect = {};
    if (record_)
        record_->GetScaledRect(rect);
    // The window is created on the dialog, not on the parent control, so a rectangle relative to
    // the parent has to be converted first.
    if (parent_)
        parent_->MapToDialog(rect);
    CreateButtonWindow(GetDialogWindow(), std::wstring(), &rect, style, exStyle);
}

bool GroupBoxControl::IsCollapsible() {
    // The handler learns its control when the control subscribes; the
    // collapsible sections may ask before that.
    ControlConditionHandler& conditions = GetConditionHandler();
    if (!conditions.GetControl())
        conditions.SetControl(this);
    for (const ControlConditionEntry& entry : conditions.FindConditions()) {
        if (entry.action == L"Expand" || entry.action == L"Collapse")
            return true;
    }
    return false;
}
