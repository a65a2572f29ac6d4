/*
 * Maps a control class to the function that builds its control. GetControlCreator searches one
 * constant table and hands back a function pointer; nothing is constructed until that function is
 * called with a ControlCreation. Most rows point at an instance of the Make template, which passes
 * on just the host and the parent, while ScrollableTextControl and TabControl bring Make functions
 * of their own. A null result stands both for the None row and for a value without a row, so it
 * has to be tested before the call.
 */
#include "stubs/setup/nativeui/ControlCreators.h"

#include "stubs/setup/controls/BitmapControl.h"
#include "stubs/setup/controls/CheckBoxControl.h"
#include "stubs/setup/controls/ColumnsTreeControl.h"
#include "stubs/setup/controls/CheckListControl.h"
#include "stubs/setup/controls/ComboBoxControl.h"
#include "stubs/setup/controls/DirectUIHostControl.h"
#include "stubs/setup/controls/GlassIconControl.h"
#include "stubs/setup/controls/GlassTextControl.h"
#include "stubs/setup/controls/ImageAnimationControl.h"
#include "stubs/setup/controls/ImageButtonControl.h"
#include "stubs/setup/controls/ImageCheckBoxControl.h"
#include "stubs/setup/controls/StyledGroupBoxControl.h"
#include "stubs/setup/controls/StyledProgressBarControl.h"
#include "stubs/setup/controls/CommandLinkButtonControl.h"
#include "stubs/setup/controls/GroupBoxControl.h"
#include "stubs/setup/controls/RadioButtonControl.h"
#include "stubs/setup/controls/RadioButtonGroupControl.h"
#include "stubs/setup/controls/EditControl.h"
#include "stubs/setup/controls/HyperLinkControl.h"
#include "stubs/setup/controls/HtmlHostControl.h"
#include "stubs/setup/controls/InstancesListControl.h"
#include "stubs/setup/controls/IconControl.h"
#include "stubs/setup/controls/LineControl.h"
#include "stubs/setup/controls/ListBoxControl.h"
#include "stubs/setup/controls/ListViewControl.h"
#include "stubs/setup/controls/MaskedEditControl.h"
#include "stubs/setup/controls/PathEditControl.h"
#include "stubs/setup/controls/ProgressBarControl.h"
#include "stubs/setup/controls/PushButtonControl.h"
#include "stubs/setup/controls/PathEditControlOnRichEdit.h"
#include "stubs/setup/controls/QuickSelectionListControl.h"
#include "stubs/setup/controls/QuickSelectionTreeControl.h"
#include "stubs/setup/controls/ScrollableTextControl.h"
#include "stubs/setup/controls/SelectionTreeControl.h"
#include "stubs/setup/controls/StyledEditControl.h"
#include "stubs/setup/controls/StyledMaskedEditControl.h"
#include "stubs/setup/controls/TabControl.h"
#include "stubs/setup/controls/TextControl.h"
#include "stubs/setup/controls/VLineControl.h"
#include "stubs/setup/controls/VolumeCostListControl.h"
#include "stubs/setup/controls/VolumeSelectComboControl.h"
#include "stubs/setup/nativeui/NativeControl.h"

namespace {

// The classes that take nothing but the host and the parent.
template <class Control>
std::unique_ptr<NativeControl> Make(const ControlCreation& creation) {
    // The pointer converts to the base on return, so Control must derive from NativeControl and
    // have a constructor that accepts these two arguments; a row naming any other class does not
    // compile. The caller owns the new control.
    return std::make_unique<Control>(creation.host, creation.parent);
}

// Each row names its class, so the rows may stand in any order. This differs from the name table
// of ControlClassName, which is indexed by the enumerator's value.
struct CreatorRow {
    ControlClass controlClass;
    // Null is a valid entry and means that no control is built for the class.
    ControlCreator creator;
};

// One row a class that exists; the leaf classes add theirs here. An
// explicit table, not self-registration: objects of a static library that
// nothing references never run their initialisers.
const CreatorRow kCreators[] = {
    {ControlClass::None, nullptr},
    {ControlClass::TextControl, &Make<TextControl>},
    {ControlClass::PushButtonControl, &Make<PushButtonControl>},
    {ControlClass::BitmapControl, &Make<BitmapControl>},
    {ControlClass::IconControl, &Make<IconControl>},
    {ControlClass::LineControl, &Make<LineControl>},
    {ControlClass::VLineControl, &Make<VLineControl>},
    {ControlClass::ProgressBarControl, &Make<ProgressBarControl>},
    {ControlClass::StyledEditControl, &Make<StyledEditControl>},
    {ControlClass::ScrollableTextControl, &ScrollableTextControl::Make},
    {ControlClass::StyledMaskedEditControl, &Make<StyledMaskedEditControl>},
    {ControlClass::PathEditControlOnRichEdit, &Make<PathEditControlOnRichEdit>},
    {ControlClass::ComboBoxControl, &Make<ComboBoxControl>},
    {ControlClass::ListBoxControl, &Make<ListBoxControl>},
    {ControlClass::CheckListControl, &Make<CheckListControl>},
    {ControlClass::ListViewControl, &Make<ListViewControl>},
    {ControlClass::SelectionTreeControl, &Make<SelectionTreeControl>},
    {ControlClass::QuickSelectionTreeControl, &Make<QuickSelectionTreeControl>},
    {ControlClass::QuickSelectionListControl, &Make<QuickSelectionListControl>},
    {ControlClass::ColumnsTreeControl, &Make<ColumnsTreeControl>},
    {ControlClass::InstancesListControl, &Make<InstancesListControl>},
    {ControlClass::CheckBoxControl, &Make<CheckBoxControl>},
    {ControlClass::RadioButtonGroupControl, &Make<RadioButtonGroupControl>},
    {ControlClass::RadioButtonControl, &Make<RadioButtonControl>},
    {ControlClass::GroupBoxControl, &Make<GroupBoxControl>},
    {ControlClass::CommandLinkButtonControl, &Make<CommandLinkButtonControl>},
    {ControlClass::EditControl, &Make<EditControl>},
    {ControlClass::PathEditControl, &Make<PathEditControl>},
    {ControlClass::MaskedEditControl, &Make<MaskedEditControl>},
    {ControlClass::HyperLinkControl, &Make<HyperLinkControl>},
    {ControlClass::HtmlHostControl, &Make<HtmlHostControl>},
    {ControlClass::VolumeCostListControl, &Make<VolumeCostListControl>},
    {ControlClass::VolumeSelectComboControl, &Make<VolumeSelectComboControl>},
    {ControlClass::DirectUIHostControl, &Make<DirectUIHostControl>},
    {ControlClass::GlassIconControl, &Make<GlassIconControl>},
    {ControlClass::GlassTextControl, &Make<GlassTextControl>},
    {ControlClass::StyledGroupBoxControl, &Make<StyledGroupBoxControl>},
    {ControlClass::StyledProgressBarControl, &Make<StyledProgressBarControl>},
    {ControlClass::ImageButtonControl, &Make<ImageButtonControl>},
    {ControlClass::ImageCheckBoxControl, &Make<ImageCheckBoxControl>},
    {ControlClass::ImageAnimationControl, &Make<ImageAnimationControl>},
    {ControlClass::TabControl, &TabControl::Make},
};

}  // namespace

// A linear search in which the first match wins, so a second row for the same class would never be
// reached. IconControl has the value 16 in the enumeration but is found in the fifth row, which
// gives Make for IconControl.
ControlCreator GetControlCreator(ControlClass controlClass) {
    for (const CreatorRow& row : kCreators) {
        if (row.controlClass == controlClass)
            return row.creator;
    }
    // Reached for Count and for values outside the enumeration. A class added to the enumeration
    // without a row here ends up at this line too: unlike the name table, this one has no
    // compile-time check of its length, so the omission shows only at run time.
    return nullptr;
}
