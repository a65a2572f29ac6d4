/*
 * Turns a ControlClass value into its printable name through a table indexed by the enumerator's
 * number, so the table and the enumeration must list the classes in the same order.
 */
#include "stubs/setup/nativeui/ControlClass.h"

#include <cstddef>

namespace {

// In the order of the enumeration.
const wchar_t* const kNames[] = {
    L"None",
    L"TextControl",
    L"StyledEditControl",
    L"EditControl",
    L"PushButtonControl",
    L"CommandLinkButtonControl",
    L"CheckBoxControl",
    L"RadioButtonGroupControl",
    L"StyledGroupBoxControl",
    L"GroupBoxControl",
    L"PathEditControlOnRichEdit",
    L"PathEditControl",
    L"StyledMaskedEditControl",
    L"MaskedEditControl",
    L"ScrollableTextControl",
    L"BitmapControl",
    L"IconControl",
    L"LineControl",
    L"VLineControl",
    L"ComboBoxControl",
    L"ListBoxControl",
    L"ListViewControl",
    L"CheckListControl",
    L"VolumeCostListControl",
    L"VolumeSelectComboControl",
    L"SelectionTreeControl",
    L"QuickSelectionTreeControl",
    L"QuickSelectionListControl",
    L"ProgressBarControl",
    L"HyperLinkControl",
    L"RadioButtonControl",
    L"HtmlHostControl",
    L"ColumnsTreeControl",
    L"InstancesListControl",
    L"TabControl",
    L"DirectUIHostControl",
    L"ImageButtonControl",
    L"ImageCheckBoxControl",
    L"GlassIconControl",
    L"GlassTextControl",
    L"StyledProgressBarControl",
    L"ImageAnimationControl",
};
// Stops the build when a class is added to only one of the two lists. Two names in swapped places
// still compile and would give wrong names.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<size_t>(ControlClass::Count), "one name a class");

}  // namespace

const wchar_t* ControlClassName(ControlClass controlClass) {
    const int index = static_cast<int>(controlClass);
    // Count and integers cast from outside the range get "None" instead of an index past the
    // table. TextControl, for example, is 1 and reads kNames[1].
    if (index < 0 || index >= static_cast<int>(ControlClass::Count))
        return kNames[0];
    return kNames[index];
}
