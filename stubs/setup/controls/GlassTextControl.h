#pragma once
// The "GlassText" control: an image-drawn text (plain off the glass, glowing
// on it) in its TextStyle's font and colour. A text that shows its own
// property ("[P]") follows the property's changes.
#include "stubs/setup/controls/generic/ImageControl.h"
#include "stubs/setup/eventsystem/EventHandlerPairs.h"

class TextElement;

class GlassTextControl : public ImageControl {
public:
    GlassTextControl(ControlHost* host, NativeControl* parent);

    // A word-wrapping text element; NoPrefix (0x20000) adds DT_NOPREFIX,
    // NoWrap (0x40000) DT_END_ELLIPSIS, RightAligned (0x40) right alignment.
    void Create() override;
    // Display text, TextStyle colour and font to the element.
    void Init() override;
    // The base subscriptions and the EventMapping pairs; undone in reverse.
    void SubscribeEvents() override;
    void UnsubscribeEvents() override;
    // False unless the Text names the property in brackets; then the text is
    // formatted again and shown. True.
    bool UpdateFromProperty() override;
    bool HasTooltip() override { return false; }
    bool UsesTextStyleColor() override { return true; }

    // The DrawText format of the attributes.
    static UINT FormatFor(int32_t attributes);

private:
    TextElement* textElement_ = nullptr;
    EventHandlerPairs mappingPairs_;
};
