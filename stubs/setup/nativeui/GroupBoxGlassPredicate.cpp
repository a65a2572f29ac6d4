/*
 * Decides whether a group box record is image-drawn, from a package property or from a style name
 * in its text.
 */
#include "stubs/setup/nativeui/GroupBoxGlassPredicate.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/TextStylePrefix.h"

bool GroupBoxGlassPredicate::operator()(const ControlRecord& record, MsiDbSupport* dbSupport) const {
    if (record.GetType() != L"GroupBox" || !dbSupport)
        return false;
    // Any non-empty value settles the answer for the whole package, without parsing the text.
    if (!dbSupport->GetProperty(L"TW_CONTROL_VISUAL_STYLE").empty())
        return true;
    TextStylePrefix prefix;
    prefix.Parse(record.GetText(), dbSupport, false, true);
    return !prefix.GetStyleName().empty();
}
