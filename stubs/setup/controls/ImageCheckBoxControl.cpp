/*
 * Runs a check box element whose state comes from a property, from a click or from a select-all
 * count. Create attaches the element and Init reads the CheckBox row and loads the images.
 * UpdateFromProperty and OnMappedEvent both go through SetCheckState, which brings state_ and the
 * element into step on the host's thread. A click goes the other way: the element has changed
 * already, and OnElementClick copies its state and publishes it.
 */
#include "stubs/setup/controls/ImageCheckBoxControl.h"

#include "platform/core/ExceptionPresenter.h"
#include "stubs/setup/controls/ProgressBarControl.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/CheckBoxElement.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"

namespace {

constexpr int32_t kAttributeRightAligned = 0x40;

}  // namespace

ImageCheckBoxControl::ImageCheckBoxControl(ControlHost* host, NativeControl* parent)
    : ImageControl(host, parent), images_(host), checkBoxRow_(host ? host->GetDbSupport() : nullptr) {}

ImageCheckBoxControl::~ImageCheckBoxControl() {
    // Cleared first, so the element no longer points at this control while it is being destroyed.
    if (box_)
        box_->SetClickListener(nullptr);
    images_.ClearImages();
}

void ImageCheckBoxControl::Create() {
    RECT rect = {};
    if (!PrepareElement(rect))
        return;
    auto element = std::make_unique<CheckBoxElement>();
    element->SetChecked(false);
    element->SetClickListener(this);
    if (record_)
        element->SetTooltipText(record_->GetTooltip());
    if (GetAttributes() & kAttributeRightAligned)
        element->SetStyle(element->GetStyle() | kElementStyleFar);
    box_ = element.get();
    AttachElement(std::move(element), rect);
}

void ImageCheckBoxControl::Init() {
    ImageControl::Init();
    // Read before the element test, so the row is loaded even when Create attached no element.
    if (record_)
        checkBoxRow_.Read(record_->GetProperty());
    if (!box_)
        return;
    box_->SetText(textStyle_.GetDisplayText());
    box_->SetTextColor(GetTextColor());
    box_->SetFont(GetFont());
    CheckBoxElement* element = box_;
    images_.SetSink([element](int index, BitmapPtr image) { element->SetImage(index, std::move(image)); },
                    element->IsRightToLeft());
    images_.LoadImageFile(dataText_, kImageCount, false);
}

void ImageCheckBoxControl::SubscribeEvents() { ProgressBarControl::SubscribeWithMappings(this, mappingPairs_); }

void ImageCheckBoxControl::UnsubscribeEvents() { ProgressBarControl::UnsubscribeWithMappings(this, mappingPairs_); }

bool ImageCheckBoxControl::UpdateFromProperty() {
    if (selectAllDriven_)
        return false;
    MsiDbSupport* db = GetDbSupport();
    const std::wstring property = GetPropertyName();
    const std::wstring value = db && !property.empty() ? db->GetProperty(property) : std::wstring();
    // Any non-empty text checks the box, so a property holding "0" shows as checked.
    SetCheckState(value.empty() ? 0 : 1);
    return true;
}

void ImageCheckBoxControl::OnMappedEvent(const Event& event) {
    if (event.Id != EventIds::TwAllItemsChecked)
        return;
    // Set before the state changes, so a later property update cannot overwrite the count's
    // result. Nothing in this class sets it back.
    selectAllDriven_ = true;
    SetCheckState(SelectAllState(event.Param1, event.Param2));
}

void ImageCheckBoxControl::Click() {
    if (box_)
        OnElementClick(box_);
}

// The zero test comes first, so 0 of 0 is unchecked rather than checked. 3 of 3 gives 1 and 2 of 5
// gives 2.
int ImageCheckBoxControl::SelectAllState(int32_t checked, int32_t all) {
    if (checked == 0)
        return 0;
    return checked == all ? 1 : 2;
}

void ImageCheckBoxControl::OnElementClick(VisualElement*) {
    try {
        if (!host_ || !box_)
            return;
        state_ = box_->IsChecked() ? 1 : 0;
        if (host_->IsBusy()) {
            // state_ has just taken the clicked value, so SetCheckState sees a difference and
            // redraws. A click on an unchecked box makes state_ 1, and this call returns it to 0.
            SetCheckState(state_ == 1 ? 0 : 1);
            return;
        }
        EventDispatcher* dispatcher = host_->GetDispatcher();
        if (dispatcher) {
            // Unchecking publishes an empty value, which UpdateFromProperty reads back as
            // unchecked.
            const std::wstring value = state_ == 1 ? checkBoxRow_.GetValue() : std::wstring();
            // Published before the control's rows start, so the rows run after the property change
            // has been sent.
            dispatcher->Publish(Event(EventIds::SetProperty, GetPropertyName(), value));
        }
        if (record_) {
            EventPublisher publisher(host_->GetDbSupport(), dispatcher);
            publisher.StartPublishingWithSave(record_->GetDialog(), record_->GetName());
        }
        // Unlike the window-drawn box, whether or not it is a select-all box.
        if (dispatcher)
            dispatcher->Publish(Event(EventIds::CheckAllItems, static_cast<int32_t>(state_)));
    }
    TW_CATCH_AND_PRESENT(host_ ? host_->GetWindow() : nullptr)
}

void ImageCheckBoxControl::SetCheckState(int state) {
    RunOnHostThread([this, state] {
        if (!box_)
            return;
        // Compared before state_ is overwritten; afterwards the two would be equal and the redraw
        // would be skipped.
        const bool changed = state != state_;
        state_ = state;
        box_->SetChecked(state == 1);
        box_->SetIndeterminate(state == 2);
        if (changed)
            box_->Invalidate();
    });
}
