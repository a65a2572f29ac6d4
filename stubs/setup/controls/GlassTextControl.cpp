/*
 * Shows the text style's display text in a TextElement and refreshes it when a property changes.
 * Create builds the element and keeps a raw pointer to it, Init fills in text, colour and font,
 * and UpdateFromProperty later replaces the text alone. Both users of the pointer accept null, the
 * state that an early return from Create leaves.
 */
#include "stubs/setup/controls/GlassTextControl.h"

#include "stubs/setup/controls/ProgressBarControl.h"
#include "stubs/setup/nativeui/TextElement.h"

namespace {

constexpr int32_t kAttributeRightAligned = 0x40;
constexpr int32_t kAttributeNoPrefix = 0x20000;
constexpr int32_t kAttributeNoWrap = 0x40000;

}  // namespace

GlassTextControl::GlassTextControl(ControlHost* host, NativeControl* parent) : ImageControl(host, parent) {}

UINT GlassTextControl::FormatFor(int32_t attributes) {
    // Word breaking stays set whatever the attributes say: 0x60000 gives DT_WORDBREAK with both
    // DT_NOPREFIX and DT_END_ELLIPSIS.
    UINT format = DT_WORDBREAK;
    if (attributes & kAttributeNoPrefix)
        format |= DT_NOPREFIX;
    if (attributes & kAttributeNoWrap)
        format |= DT_END_ELLIPSIS;
    return format;
}

void GlassTextControl::Create() {
    RECT rect = {};
    if (!PrepareElement(rect))
        return;
    auto element = std::make_unique<TextElement>();
    const int32_t attributes = GetAttributes();
    element->SetFormat(FormatFor(attributes));
    if (attributes & kAttributeRightAligned)
        element->SetStyle(element->GetStyle() | kElementStyleFar);
    // Taken before the move, which leaves the unique_ptr empty.
    textElement_ = element.get();
    AttachElement(std::move(element), rect);
}

void GlassTextControl::Init() {
    ImageControl::Init();
    if (!textElement_)
        return;
    textElement_->SetText(textStyle_.GetDisplayText());
    textElement_->SetTextColor(GetTextColor());
    textElement_->SetFont(GetFont());
}

void GlassTextControl::SubscribeEvents() { ProgressBarControl::SubscribeWithMappings(this, mappingPairs_); }

void GlassTextControl::UnsubscribeEvents() { ProgressBarControl::UnsubscribeWithMappings(this, mappingPairs_); }

bool GlassTextControl::UpdateFromProperty() {
    const std::wstring text = GetText();
    const std::wstring name = GetPropertyName();
    // The brackets are part of the search, so for a property P the text "Size: [P]" passes, while
    // "Size: P" and "[PX]" do not.
    if (text.empty() || name.empty() || text.find(L"[" + name + L"]") == std::wstring::npos)
        return false;
    // Property changes come on the publishing thread; the element is the UI thread's.
    RunOnHostThread([this, &text] {
        // The captured text is a local of the caller, so this has to finish before
        // UpdateFromProperty returns.
        textStyle_.Parse(text, GetDbSupport(), HasImage(), HasText());
        if (textElement_)
            textElement_->SetText(textStyle_.GetDisplayText());
    });
    return true;
}
