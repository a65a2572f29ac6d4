#pragma once
// The RadioButtonGroup control: owns the group's property and the records of
// its RadioButton rows; the dialog builds one RadioButtonControl per record
// and hands it back through AddChild. Without HasBorder the group's own
// window stays hidden (only the items show); with it, it is a group-box
// frame with the group's text.
#include "stubs/setup/controls/generic/GenericButtonControl.h"
#include "stubs/setup/nativeui/RadioButtonTableReader.h"
#include <vector>

class RadioButtonGroupControl : public GenericButtonControl {
public:
    RadioButtonGroupControl(ControlHost* host, NativeControl* parent);
    // Forgets the items, then destroys the records.
    ~RadioButtonGroupControl() override;

    // WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_GROUP, with
    // HasBorder (0x1000000) BS_GROUPBOX, else BS_OWNERDRAW;
    // WS_EX_CONTROLPARENT | WS_EX_TRANSPARENT; through the attribute
    // adjustment, at the scaled rectangle mapped to the dialog.
    void Create() override;
    // Text and font, then the RadioButton rows of the group's property (name
    // bound), in Order.
    void Init() override;
    // Item i is checked when record i's Value, formatted, equals the
    // property's value exactly; unchecked otherwise. True.
    bool UpdateFromProperty() override;
    // True without HasBorder.
    bool StaysHidden() override;
    bool IsTransparent() override { return true; }
    // The records in Order (the list is emptied first).
    void GetChildRecords(std::vector<ControlRecord*>& records) override;
    // Appends the item; the first one gets WS_GROUP.
    void AddChild(NativeControl* child) override;
    // An item's click (code 0): while the dialog is busy the marks are put
    // back from the property; otherwise SetProperty with the group's
    // property and the item's Value as written (the session formats it).
    // Other codes do nothing. 0.
    LRESULT OnChildCommand(NativeControl* child, UINT code) override;

    const std::vector<NativeControl*>& GetItems() const { return items_; }
    const RadioButtonTableReader& GetReader() const { return reader_; }

    static constexpr int32_t kAttributeHasBorder = 0x1000000;

private:
    RadioButtonTableReader reader_;
    // Not owned: the dialog owns the items. Item i belongs to record i.
    std::vector<NativeControl*> items_;
};
