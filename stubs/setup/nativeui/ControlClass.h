#pragma once
// The control classes the factory can choose for a Control row, one value a
// class (or variant of a class), in the order of the factory's type table.
enum class ControlClass {
    None,  // no control is built for the row
    TextControl,
    StyledEditControl,
    EditControl,
    PushButtonControl,
    CommandLinkButtonControl,
    CheckBoxControl,
    RadioButtonGroupControl,
    StyledGroupBoxControl,
    GroupBoxControl,
    PathEditControlOnRichEdit,
    PathEditControl,
    StyledMaskedEditControl,
    MaskedEditControl,
    ScrollableTextControl,
    BitmapControl,
    IconControl,
    LineControl,
    VLineControl,
    ComboBoxControl,
    ListBoxControl,
    ListViewControl,
    CheckListControl,
    VolumeCostListControl,
    VolumeSelectComboControl,
    SelectionTreeControl,
    QuickSelectionTreeControl,
    QuickSelectionListControl,
    ProgressBarControl,
    HyperLinkControl,
    RadioButtonControl,
    HtmlHostControl,
    ColumnsTreeControl,
    InstancesListControl,
    TabControl,
    DirectUIHostControl,
    ImageButtonControl,
    ImageCheckBoxControl,
    GlassIconControl,
    GlassTextControl,
    StyledProgressBarControl,
    ImageAnimationControl,
    Count
};

// The enumerator's name ("TextControl", ...); "None" for None and for values
// out of range.
const wchar_t* ControlClassName(ControlClass controlClass);
