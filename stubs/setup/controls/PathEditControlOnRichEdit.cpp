/*
 * Joins the styled edit window to the plain path edit's load: Create makes the window, and
 * UpdateFromProperty passes this control to the path check both path edits share.
 */
#include "stubs/setup/controls/PathEditControlOnRichEdit.h"

#include "stubs/setup/controls/PathEditControl.h"

PathEditControlOnRichEdit::PathEditControlOnRichEdit(ControlHost* host, NativeControl* parent)
    : StyledEditControl(host, parent) {}

void PathEditControlOnRichEdit::Create() {
    DWORD style = kStyledEditStyle;
    DWORD exStyle = 0;
    AdjustCreateStyles(style, exStyle);
    CreateAtRecord(style, exStyle);
}

bool PathEditControlOnRichEdit::UpdateFromProperty() { return PathEditControl::UpdatePathFromProperty(*this); }
