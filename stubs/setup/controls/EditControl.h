#pragma once
// The Edit control on the plain edit window: password, multi-line, integer,
// letter-case, alignment and scroll-bar styles from the attributes, an
// italic placeholder text (the Data text) while the edit is empty, and
// EventMapping rows whose Text sets the window text and saves it.
#include "platform/core/CueBanner.h"
#include "platform/core/GdiHolders.h"
#include "stubs/setup/controls/generic/GenericEditControl.h"
#include "stubs/setup/eventsystem/EventHandlerPairs.h"
#include <cstdint>
#include <memory>

class EditControl : public GenericEditControl {
public:
    EditControl(ControlHost* host, NativeControl* parent);
    ~EditControl() override;

    // The plain edit's style through the attribute adjustment, then
    // ApplyEditStyles.
    void Create() override;
    // GenericEditControl::Init, then the placeholder.
    void Init() override;
    // SubscribeWithMappings / UnsubscribeWithMappings over the own pairs.
    void SubscribeEvents() override;
    void UnsubscribeEvents() override;
    // The event's first text becomes the window text; with the scroll-to-end
    // flag the caret goes after it and the view to the bottom; then DdxSave.
    void OnMappedEvent(const Event& event) override;

    // WM_PAINT of an enabled, unfocused, empty edit with a placeholder text
    // draws the placeholder and lets the window paint nothing over it; a
    // focus or enabled change of such an edit repaints it. Then the
    // GenericEditControl map.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // The style rules of the attributes (Control table) and the extended
    // attributes, applied to style in their order; scrollToEnd is set for a
    // multi-line edit with a vertical scroll bar, else cleared.
    static void ApplyEditStyles(int32_t attributes, int32_t exAttributes, DWORD& style, bool& scrollToEnd);
    // The placeholder's background for a window colour: each of its red,
    // green and blue bytes lowered by 5 (modulo 256), a 0 byte made 5.
    static COLORREF PlaceholderBackground(COLORREF window);

    bool ScrollsToEnd() const { return scrollToEnd_; }
    const CueBanner* GetPlaceholder() const { return placeholder_.get(); }
    const EventHandlerPairs& GetMappingPairs() const { return mappingPairs_; }

    static constexpr int32_t kAttributeInteger = 0x10;
    static constexpr int32_t kAttributeMultiline = 0x10000;
    static constexpr int32_t kAttributePasswordInput = 0x200000;

private:
    bool scrollToEnd_ = false;
    EventHandlerPairs mappingPairs_;
    ScopedFont placeholderFont_;
    std::unique_ptr<CueBanner> placeholder_;
};
