/*
 * Draws a group box through an element that the image-control base hosts. Create builds the
 * element and hands it over, keeping a bare pointer that Init then needs. Init reads the visual
 * style and replaces the provisional frame colour if the style has one.
 */
#include "stubs/setup/controls/StyledGroupBoxControl.h"

#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/GroupBoxElement.h"
#include "stubs/setup/nativeui/ThemeSupport.h"

namespace {

constexpr int32_t kAttributeRightAligned = 0x40;

// Alpha is dropped and red and blue trade places: 0xFF112233 becomes the COLORREF 0x00332211.
COLORREF ArgbToColorRef(uint32_t argb) {
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

}  // namespace

StyledGroupBoxControl::StyledGroupBoxControl(ControlHost* host, NativeControl* parent)
    : ImageControl(host, parent) {}

void StyledGroupBoxControl::Create() {
    RECT rect = {};
    if (!PrepareElement(rect))
        return;
    auto element = std::make_unique<GroupBoxElement>();
    element->SetBorderColor(kDefaultFrameColor);
    if (record_)
        element->SetTooltipText(record_->GetTooltip());
    if (GetAttributes() & kAttributeRightAligned)
        element->SetStyle(element->GetStyle() | kElementStyleFar);
    // Taken before the move, which leaves the local pointer empty.
    box_ = element.get();
    AttachElement(std::move(element), rect);
}

void StyledGroupBoxControl::Init() {
    ImageControl::Init();
    if (!box_)
        return;
    visualStyle_.Load(GetDbSupport());
    uint32_t argb = 0;
    if (visualStyle_.GetColor(ControlVisualStyle::Border, ControlVisualStyle::Normal, argb))
        box_->SetBorderColor(ArgbToColorRef(argb));
    box_->SetText(textStyle_.GetDisplayText());
    box_->SetTextColor(GetTextColor());
    box_->SetFont(GetFont());
    box_->SetHighContrast(IsHighContrastOn(), false);
}
