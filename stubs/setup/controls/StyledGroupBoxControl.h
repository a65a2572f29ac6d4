#pragma once
// The image-drawn group box (a "GroupBox" row under a visual style or with
// a text-style prefix): caption and frame in the style's border colour.
// Not collapsible.
#include "stubs/setup/controls/generic/ImageControl.h"
#include "stubs/setup/nativeui/ControlVisualStyle.h"

class GroupBoxElement;

class StyledGroupBoxControl : public ImageControl {
public:
    // The frame's colour until the style is read.
    static constexpr COLORREF kDefaultFrameColor = 0xCCCCCC;

    StyledGroupBoxControl(ControlHost* host, NativeControl* parent);

    // A group-box element with the record's tooltip; the caption far with
    // RightAligned (0x40).
    void Create() override;
    // The style's normal border colour for the frame; display text,
    // TextStyle colour and font, and the high-contrast state.
    void Init() override;
    bool IsCollapsible() override { return false; }

private:
    GroupBoxElement* box_ = nullptr;
    ControlVisualStyle visualStyle_;
};
