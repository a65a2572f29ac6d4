/*
 * Passes the control interface on to one visual element that a parent's element host draws. A leaf
 * first calls PrepareElement for the host and rectangle, then hands its element to AttachElement;
 * Init can colour the element only after that. Until an element is attached, setters do nothing
 * and state queries answer false.
 */
#include "stubs/setup/controls/generic/ImageControl.h"

#include "stubs/setup/controls/generic/ElementHostOwner.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/ElementHost.h"
#include "stubs/setup/nativeui/VisualElement.h"
#include <cwchar>

namespace {

constexpr int32_t kAttributeVisible = 0x1;
constexpr int32_t kAttributeEnabled = 0x2;

}  // namespace

ImageControl::ImageControl(ControlHost* host, NativeControl* parent) : NativeControl(host, parent) {}

ImageControl::~ImageControl() {
    // The element forgets a host that went first.
    if (element_ && element_->GetHost())
        element_->GetHost()->RemoveElement(element_.get());
    element_.reset();
}

HWND ImageControl::GetWindow() { return nullptr; }

HWND ImageControl::GetDisplayWindow() { return elementHost_ ? elementHost_->GetWindow() : nullptr; }

void ImageControl::Init() {
    NativeControl::Init();
    MsiDbSupport* db = GetDbSupport();
    const std::wstring colour = db ? db->GetProperty(L"TW_COLOR_DISABLED_TEXT") : std::wstring();
    // The property is read as a decimal number with red in the lowest byte: "255" gives pure red.
    // Text that does not start with a number gives 0, black.
    if (!colour.empty() && element_)
        element_->SetDisabledTextColor(static_cast<COLORREF>(std::wcstoul(colour.c_str(), nullptr, 10)));
}

void ImageControl::SetText(const std::wstring& text) {
    if (element_)
        element_->SetText(text);
}

void ImageControl::Enable(bool enable) {
    if (element_)
        element_->SetEnabled(enable);
}

void ImageControl::Show(bool show) {
    if (!element_)
        return;
    // The element's flag must change before the host is asked to update, since the host's
    // visibility follows its elements.
    element_->SetVisible(show);
    if (element_->GetHost())
        element_->GetHost()->UpdateVisibility();
}

bool ImageControl::IsVisible() { return element_ && element_->IsVisible(); }

bool ImageControl::IsEnabled() { return element_ && element_->IsEnabled(); }

void ImageControl::Redraw() {
    if (element_)
        element_->Invalidate();
}

bool ImageControl::PrepareElement(RECT& rect) {
    // The cast gives null both for a missing parent and for one that hosts no elements. Past the
    // check below, parent_ is therefore known to be set.
    owner_ = dynamic_cast<ElementHostOwner*>(parent_);
    elementHost_ = owner_ ? owner_->GetElementHost() : nullptr;
    if (!elementHost_ || !record_)
        return false;
    record_->GetScaledRect(rect);
    parent_->MapFromParent(rect);
    return true;
}

void ImageControl::AttachElement(std::unique_ptr<VisualElement> element, const RECT& rect) {
    const int32_t attributes = GetAttributes();
    // Attributes of 0x3 give a visible, enabled element; 0x1 gives a visible but disabled one.
    AttachElement(std::move(element), rect, (attributes & kAttributeVisible) != 0,
                  (attributes & kAttributeEnabled) != 0);
}

void ImageControl::AttachElement(std::unique_ptr<VisualElement> element, const RECT& rect, bool visible,
                                 bool enabled) {
    if (!element || !elementHost_)
        return;
    // The host may keep the plain pointer: moving the unique_ptr afterwards changes the owner, not
    // the element's address.
    element->Attach(elementHost_, rect, visible, enabled);
    element_ = std::move(element);
}

void ImageControl::RunOnHostThread(const std::function<void()>& work) {
    // Without an owner the work is dropped, not run on the calling thread.
    if (owner_)
        owner_->RunOnHostThread(work);
}
