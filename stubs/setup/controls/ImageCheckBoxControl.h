#pragma once
// The "ImageCheckBox" control: an image-drawn check box (images from the
// strip its Data names) bound to a property through its CheckBox row, as
// the window-drawn check box. A click publishes SetProperty, starts the
// control's rows and always publishes CheckAllItems with the new state; a
// TwAllItemsChecked event takes the box over from its property.
#include "stubs/setup/controls/generic/ElementImageHolder.h"
#include "stubs/setup/controls/generic/ImageControl.h"
#include "stubs/setup/eventsystem/EventHandlerPairs.h"
#include "stubs/setup/nativeui/CheckBoxTableReader.h"
#include "stubs/setup/nativeui/VisualElement.h"
#include <atomic>

class CheckBoxElement;

class ImageCheckBoxControl : public ImageControl, private ElementClickListener {
public:
    static constexpr int kImageCount = 12;

    ImageCheckBoxControl(ControlHost* host, NativeControl* parent);
    ~ImageCheckBoxControl() override;

    // A check box element, unchecked, with the record's tooltip; far with
    // RightAligned (0x40).
    void Create() override;
    // Display text, TextStyle colour and font; the Data strip's 12 images
    // (unscaled, mirrored right-to-left); the CheckBox row of the property.
    void Init() override;
    // The base subscriptions and the EventMapping pairs; undone in reverse.
    void SubscribeEvents() override;
    void UnsubscribeEvents() override;
    // Checked for a non-empty property, unchecked for an empty one; false
    // once a TwAllItemsChecked event drives the box.
    bool UpdateFromProperty() override;
    // TwAllItemsChecked (Param1 checked, Param2 all): 0 for none, 1 for all,
    // else 2 (indeterminate); the property no longer drives the box.
    void OnMappedEvent(const Event& event) override;
    // As if the element had been clicked.
    void Click() override;

    // 0 unchecked, 1 checked, 2 indeterminate.
    int GetCheckState() const { return state_; }
    bool IsSelectAllDriven() const { return selectAllDriven_; }
    const CheckBoxTableReader& GetCheckBoxRow() const { return checkBoxRow_; }

    // The state a TwAllItemsChecked count shows.
    static int SelectAllState(int32_t checked, int32_t all);

private:
    // After the element moved its check mark: while the dialog publishes the
    // click is undone; otherwise SetProperty, the control's rows (saved
    // first) and CheckAllItems with the state.
    void OnElementClick(VisualElement* element) override;
    // On the host's thread; redraws on a change.
    void SetCheckState(int state);

    ElementImageHolder images_;
    CheckBoxElement* box_ = nullptr;
    CheckBoxTableReader checkBoxRow_;
    EventHandlerPairs mappingPairs_;
    std::atomic<bool> selectAllDriven_{false};
    int state_ = 0;
};
