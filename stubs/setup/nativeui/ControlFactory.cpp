/*
 * Picks a control class from a record's type text and passes a filled ControlCreation to the
 * creator looked up for that class. The choice is a walk over a fixed table that holds two classes
 * per type, and a process-wide switch, read from a property and then kept under a lock, says which
 * of the two applies. A GroupBox with the switch off can still get its styled class when its text
 * carries a style prefix. The ignored line count and the theme flags are worked out just for the
 * classes that use them, after the class is known.
 */
#include "stubs/setup/nativeui/ControlFactory.h"

#include "platform/core/StringUtil.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/NativeControl.h"
#include "stubs/setup/nativeui/NativeUiSeams.h"
#include "stubs/setup/nativeui/TextStylePrefix.h"
#include "stubs/setup/nativeui/ThemeSupport.h"

#include <mutex>

namespace {

// Equals the initial value of ControlCreation::ignoredLines; keep the two in step.
constexpr int kDefaultIgnoredLines = 5;

// The switch's state; a lock and a flag rather than std::once_flag, which
// cannot be reset for the tests.
std::mutex g_switchLock;
// Tells "read and found off" apart from "not read yet", which g_switchOn alone cannot do. Both
// flags are touched only with g_switchLock held.
bool g_switchKnown = false;
bool g_switchOn = false;

// One literal of the type table: the class with the switch off and on.
struct TypeRow {
    // Compared as a whole string, so "edit" does not match "Edit".
    const wchar_t* type;
    // Both columns hold None for a type that is recognised but builds nothing, which gives the
    // same result as an unknown type.
    ControlClass plain;
    ControlClass styled;
};

// In the order the types are tried. GroupBox's plain entry is decided by the
// prefix test in ChooseControlClass.
const TypeRow kTypes[] = {
    {L"Text", ControlClass::TextControl, ControlClass::TextControl},
    {L"Edit", ControlClass::EditControl, ControlClass::StyledEditControl},
    {L"PushButton", ControlClass::PushButtonControl, ControlClass::PushButtonControl},
    {L"CommandLinkButton", ControlClass::CommandLinkButtonControl, ControlClass::CommandLinkButtonControl},
    {L"CheckBox", ControlClass::CheckBoxControl, ControlClass::CheckBoxControl},
    {L"RadioButtonGroup", ControlClass::RadioButtonGroupControl, ControlClass::RadioButtonGroupControl},
    {L"GroupBox", ControlClass::GroupBoxControl, ControlClass::StyledGroupBoxControl},
    {L"PathEdit", ControlClass::PathEditControl, ControlClass::PathEditControlOnRichEdit},
    {L"MaskedEdit", ControlClass::MaskedEditControl, ControlClass::StyledMaskedEditControl},
    {L"ScrollableText", ControlClass::ScrollableTextControl, ControlClass::ScrollableTextControl},
    {L"Bitmap", ControlClass::BitmapControl, ControlClass::BitmapControl},
    {L"Icon", ControlClass::IconControl, ControlClass::IconControl},
    {L"Line", ControlClass::LineControl, ControlClass::LineControl},
    {L"VLine", ControlClass::VLineControl, ControlClass::VLineControl},
    {L"Billboard", ControlClass::None, ControlClass::None},
    {L"ComboBox", ControlClass::ComboBoxControl, ControlClass::ComboBoxControl},
    {L"ListBox", ControlClass::ListBoxControl, ControlClass::ListBoxControl},
    {L"ListView", ControlClass::ListViewControl, ControlClass::ListViewControl},
    {L"CheckList", ControlClass::CheckListControl, ControlClass::CheckListControl},
    {L"DirectoryList", ControlClass::None, ControlClass::None},
    {L"VolumeCostList", ControlClass::VolumeCostListControl, ControlClass::VolumeCostListControl},
    {L"DirectoryCombo", ControlClass::None, ControlClass::None},
    {L"VolumeSelectCombo", ControlClass::VolumeSelectComboControl, ControlClass::VolumeSelectComboControl},
    {L"SelectionTree", ControlClass::SelectionTreeControl, ControlClass::SelectionTreeControl},
    {L"QuickSelectionTree", ControlClass::QuickSelectionTreeControl, ControlClass::QuickSelectionTreeControl},
    {L"QuickSelectionList", ControlClass::QuickSelectionListControl, ControlClass::QuickSelectionListControl},
    {L"ProgressBar", ControlClass::ProgressBarControl, ControlClass::ProgressBarControl},
    {L"Hyperlink", ControlClass::HyperLinkControl, ControlClass::HyperLinkControl},
    {L"RadioButton", ControlClass::RadioButtonControl, ControlClass::RadioButtonControl},
    {L"HtmlHost", ControlClass::HtmlHostControl, ControlClass::HtmlHostControl},
    {L"PrerequisiteSelector", ControlClass::ColumnsTreeControl, ControlClass::ColumnsTreeControl},
    {L"InstancesList", ControlClass::InstancesListControl, ControlClass::InstancesListControl},
    {L"TabHost", ControlClass::TabControl, ControlClass::TabControl},
    {L"DirectUIHost", ControlClass::DirectUIHostControl, ControlClass::DirectUIHostControl},
    {L"ImageButton", ControlClass::ImageButtonControl, ControlClass::ImageButtonControl},
    {L"ImageCheckBox", ControlClass::ImageCheckBoxControl, ControlClass::ImageCheckBoxControl},
    {L"GlassIcon", ControlClass::GlassIconControl, ControlClass::GlassIconControl},
    {L"GlassText", ControlClass::GlassTextControl, ControlClass::GlassTextControl},
    {L"StyledProgressBar", ControlClass::StyledProgressBarControl, ControlClass::StyledProgressBarControl},
    {L"ImageAnimation", ControlClass::ImageAnimationControl, ControlClass::ImageAnimationControl},
};
// Adding or removing a row stops the build here until the count is changed too.
static_assert(sizeof(kTypes) / sizeof(kTypes[0]) == 40, "the factory's 40 types");

// A missing host becomes null database support, which the switch reads as off and ReadIgnoredLines
// answers with its default.
MsiDbSupport* HostDb(ControlHost* host) { return host ? host->GetDbSupport() : nullptr; }

}  // namespace

// Binds the program's own lookup; the overload below does the work, so both build in the same way.
std::unique_ptr<NativeControl> ControlFactory::CreateControl(ControlRecord* record, ControlHost* host,
                                                             NativeControl* parent) {
    return CreateControl(record, host, parent, &GetControlCreator);
}

std::unique_ptr<NativeControl> ControlFactory::CreateControl(ControlRecord* record, ControlHost* host,
                                                             NativeControl* parent, ControlCreatorLookup creators) {
    // The record is dereferenced for its type further down, so null has to leave first. This path
    // does not fix the switch.
    if (!record)
        return nullptr;
    MsiDbSupport* db = HostDb(host);
    // Read before any type test: the first row of the process fixes it.
    const bool visualStyle = GetVisualStyleSwitch(db);
    const std::wstring& type = record->GetType();
    // The tests run from cheap to costly: the text is parsed only for a GroupBox with the switch
    // off. With the switch on the styled column already gives StyledGroupBoxControl, so the parse
    // could not change the result.
    const bool prefix = type == L"GroupBox" && !visualStyle && HasTextStylePrefix(record->GetText(), db);

    ControlCreation creation;
    creation.controlClass = ChooseControlClass(type, visualStyle, prefix);
    creation.record = record;
    creation.host = host;
    creation.parent = parent;
    // Leaves before the lookup, so a creator lookup is never asked for None.
    if (creation.controlClass == ControlClass::None)
        return nullptr;
    if (creation.controlClass == ControlClass::ScrollableTextControl)
        creation.ignoredLines = ReadIgnoredLines(db);
    // For every other class both flags keep their false defaults, and neither the Windows version
    // nor the theme is queried.
    if (creation.controlClass == ControlClass::TabControl) {
        creation.vistaOrLater = GetNativeUiSeams().windowsVistaOrLater();
        creation.visualThemeActive = IsVisualThemeActive(false);
    }
    // Null can come from two places, a null lookup or a class without a creator, and both end in a
    // null result. An exception from the creator passes through to the caller.
    ControlCreator creator = creators ? creators(creation.controlClass) : nullptr;
    return creator ? creator(creation) : nullptr;
}

// Depends on its arguments alone, so it can be called without a record or a database. For example,
// "Edit" gives StyledEditControl with the switch on and EditControl with it off, while "Billboard"
// gives None either way.
ControlClass ControlFactory::ChooseControlClass(const std::wstring& type, bool visualStyleSwitch,
                                                bool groupBoxHasStylePrefix) {
    for (const TypeRow& row : kTypes) {
        if (type != row.type)
            continue;
        if (visualStyleSwitch)
            return row.styled;
        // Reached only with the switch off. It tests the row's class, not the type text, so any
        // further row with GroupBoxControl as its plain class would follow the prefix too.
        if (row.plain == ControlClass::GroupBoxControl && groupBoxHasStylePrefix)
            return ControlClass::StyledGroupBoxControl;
        return row.plain;
    }
    return ControlClass::None;
}

bool ControlFactory::GetVisualStyleSwitch(MsiDbSupport* dbSupport) {
    // Held across the property read, so a second first caller waits for the answer instead of
    // reading as well. The mutex is not recursive: GetProperty must not lead back here.
    std::lock_guard<std::mutex> guard(g_switchLock);
    if (!g_switchKnown) {
        // Any text at all turns the switch on, even "0". The known flag is set afterwards, so a
        // read that throws leaves the switch unread and the next call tries again.
        g_switchOn = dbSupport && !dbSupport->GetProperty(L"TW_CONTROL_VISUAL_STYLE").empty();
        g_switchKnown = true;
    }
    return g_switchOn;
}

void ControlFactory::ForgetVisualStyleSwitch() {
    std::lock_guard<std::mutex> guard(g_switchLock);
    g_switchKnown = false;
    g_switchOn = false;
}

bool ControlFactory::HasTextStylePrefix(const std::wstring& text, MsiDbSupport* dbSupport) {
    // A test only: the control parses its text again in its own Init.
    TextStylePrefix prefix;
    // Only the style name found by the parse counts here; the prefix object is dropped on return.
    prefix.Parse(text, dbSupport, false, true);
    return !prefix.GetStyleName().empty();
}

int ControlFactory::ReadIgnoredLines(MsiDbSupport* dbSupport) {
    const std::wstring value = dbSupport ? dbSupport->GetProperty(L"TwEulaReadIgnoredLines") : std::wstring();
    // Empty is tested before parsing, because text that is no number parses as 0 and would hide
    // the default: "8" gives 8, "x" gives 0 and an empty value gives 5.
    return value.empty() ? kDefaultIgnoredLines : ParseDecimal(value.c_str());
}
