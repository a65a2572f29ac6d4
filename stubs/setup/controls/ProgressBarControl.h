#pragma once
// The ProgressBar control: a "msctls_progress32" window without control
// identifier, smooth unless Progress95 (0x10000), a marquee from creation
// with the TW_ControlEx bit 0x400 and else ranged 0 to 100 at position 0.
// Its EventMapping rows move it through the Progress handler.
#include "stubs/setup/controls/generic/GenericProgressBarControl.h"
#include "stubs/setup/eventsystem/EventHandlerPairs.h"

class ProgressBarControl : public GenericProgressBarControl {
public:
    ProgressBarControl(ControlHost* host, NativeControl* parent);

    // WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN through the attribute
    // adjustment, PBS_SMOOTH unless Progress95, at the scaled rectangle
    // mapped to the dialog, text "ProgressBar", on the dialog window,
    // subclassed into this object. Nothing when it already has a window or
    // the window cannot be made.
    void Create() override;
    // SubscribeWithMappings / UnsubscribeWithMappings over the own pairs.
    void SubscribeEvents() override;
    void UnsubscribeEvents() override;

    bool CanDisable() override { return true; }
    bool HasTooltip() override { return false; }
    bool HasText() override { return false; }

    // What every control with mapped events shares (this one, the HTML host,
    // the push button's unsubscription): the base NativeControl subscription
    // of control (its conditions, its data-exchange events), then
    // SubscribeControl for its EventMapping pairs into pairs. Unsubscribing
    // undoes the base part first, then releases the pairs. Null control:
    // nothing.
    static void SubscribeWithMappings(NativeControl* control, EventHandlerPairs& pairs);
    static void UnsubscribeWithMappings(NativeControl* control, EventHandlerPairs& pairs);

    const EventHandlerPairs& GetMappingPairs() const { return mappingPairs_; }

    static constexpr int32_t kAttributeProgress95 = 0x10000;
    static constexpr int32_t kExAttributeMarquee = 0x400;

private:
    EventHandlerPairs mappingPairs_;
};
