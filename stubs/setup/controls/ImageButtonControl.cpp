/*
 * Creates a button element with two fades, fills it with text, font, state images and an optional
 * elevation shield, and turns clicks into published control events. Create reads the per-control
 * settings from installer properties and passes the element to AttachElement, keeping a raw
 * pointer that Init needs. A click on the element arrives through the listener, and Click calls
 * the same handler, so both end in OnElementClick. The default-button state lives in the element,
 * where MakeDefault, OnFocus and RemoveDefault change it.
 */
#include "stubs/setup/controls/ImageButtonControl.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/core/GdiHolders.h"
#include "platform/core/LoadScaledIcon.h"
#include "platform/core/StringUtil.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ButtonElement.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/ElementHost.h"
#include "stubs/setup/nativeui/ImageOperations.h"
#include "stubs/setup/nativeui/InstallerUnits.h"
#include "stubs/setup/nativeui/NativeUiSeams.h"
#include "stubs/setup/nativeui/ResetDefaultButtons.h"
#include "stubs/setup/nativeui/ThemeSupport.h"
#include <cwchar>

namespace {

constexpr int32_t kAttributeElevationShield = 0x800000;

}  // namespace

ImageButtonControl::ImageButtonControl(ControlHost* host, NativeControl* parent)
    : ImageControl(host, parent), images_(host) {}

ImageButtonControl::~ImageButtonControl() {
    // The element was handed over in Create, so it has to drop its pointer to this control before
    // the control is gone.
    if (button_)
        button_->SetClickListener(nullptr);
    images_.ClearImages();
}

int ImageButtonControl::FrameRateFor(const std::wstring& value) {
    // Text without leading digits parses as 0 and falls back to the default rate, while trailing
    // text is ignored: "60fps" gives 60.
    const long rate = value.empty() ? 0 : std::wcstol(value.c_str(), nullptr, 10);
    return rate < 1 ? FrameAnimation::kDefaultFrameRate : static_cast<int>(rate);
}

// On false the placement is left untouched, so a caller keeps the values it passed in. With
// fontScale 16, "2,8,6,-3" gives right, bottom and the offsets 6 * 16 / 12 = 8 and -3 * 16 / 12 =
// -4.
bool ImageButtonControl::ParseTextPlacement(const std::wstring& value, int fontScale, TextPlacement& placement) {
    if (value.empty())
        return false;
    const std::vector<std::wstring> pieces = StringUtil::SplitEx(value, L",");
    if (pieces.size() != 4)
        return false;
    int numbers[4] = {};
    for (int i = 0; i < 4; ++i)
        numbers[i] = static_cast<int>(std::wcstol(pieces[i].c_str(), nullptr, 10));
    placement.horizontal = numbers[0] == 0 || numbers[0] == 2 ? numbers[0] : 1;
    placement.vertical = numbers[1] == 0 || numbers[1] == 8 ? numbers[1] : 4;
    // The multiplication comes first to keep precision, and the division truncates towards zero: 5
    // at scale 15 is 75 / 12 = 6.
    placement.offsetX = numbers[2] * fontScale / 12;
    placement.offsetY = numbers[3] * fontScale / 12;
    return true;
}

// The property name is the prefix followed by the control's name, so a control "Next" reads
// TW_BTN_HIDE_TEXT_Next. Without a database or record the answer is empty, which the callers treat
// as not set.
std::wstring ImageButtonControl::ControlProperty(const wchar_t* prefix) const {
    MsiDbSupport* db = GetDbSupport();
    if (!db || !record_)
        return std::wstring();
    return db->GetProperty(prefix + record_->GetName());
}

void ImageButtonControl::Create() {
    RECT rect = {};
    if (!PrepareElement(rect))
        return;
    auto element = std::make_unique<ButtonElement>();
    MsiDbSupport* db = GetDbSupport();
    const int rate = FrameRateFor(db ? db->GetProperty(L"TW_IMAGE_BTN_ANIMATION_FPS") : std::wstring());
    for (FrameAnimation* fade : {&element->GetHoverTransition(), &element->GetEnableTransition()}) {
        fade->SetFrameRate(rate);
        fade->SetLastFrame(kFadeLastFrame);
        fade->SetLoop(false);
    }
    element->SetClickListener(this);
    if (!ControlProperty(L"TW_BTN_HIDE_TEXT_").empty())
        element->SetContentShown(false);
    TextPlacement placement;
    // The result can be ignored: a missing or malformed value leaves the centred, middle placement
    // without offsets.
    ParseTextPlacement(ControlProperty(L"TW_IMAGE_BTN_TEXT_ALIGNMENT_"), GetInstallerUnitScale(), placement);
    element->SetAlignment(placement.horizontal);
    element->SetPlacement(placement.vertical);
    element->SetMargins(placement.offsetX, placement.offsetY);
    const std::wstring corner = ControlProperty(L"TW_BTN_NO_CORNER_SCALING_");
    const long cornerSize = corner.empty() ? 0 : std::wcstol(corner.c_str(), nullptr, 10);
    // Border scaling depends on a corner size, so its property is looked up only when that size is
    // positive.
    if (cornerSize > 0) {
        element->SetCornerSize(static_cast<int>(cornerSize));
        element->SetBorderScaling(!ControlProperty(L"TW_BTN_LINEAR_BORDER_SCALING_").empty());
    }
    if (record_)
        element->SetTooltipText(record_->GetTooltip());
    button_ = element.get();
    AttachElement(std::move(element), rect);
}

void ImageButtonControl::Init() {
    ImageControl::Init();
    if (!button_)
        return;
    button_->SetText(textStyle_.GetDisplayText());
    button_->SetTextColor(GetTextColor());
    button_->SetFont(GetFont());
    button_->SetHighContrast(IsHighContrastOn(), false);
    ButtonElement* element = button_;
    // Captures the element itself, so delivering an image does not go through this control.
    images_.SetSink([element](int index, BitmapPtr image) { element->SetImage(index, std::move(image)); },
                    element->IsRightToLeft());
    images_.LoadImageFile(dataText_, kImageCount, false);
    if (GetAttributes() & kAttributeElevationShield)
        ShowShieldIfAsked();
}

void ImageButtonControl::ShowShieldIfAsked() {
    EventDispatcher* dispatcher = host_ ? host_->GetDispatcher() : nullptr;
    // The tests run in this order, so the elevation request is published even on a system where
    // the Windows test then rules the shield out.
    if (!dispatcher || !dispatcher->Publish(Event(EventIds::TwIsElevationReq)) ||
        !GetNativeUiSeams().windowsVistaOrLater())
        return;
    ScopedIcon icon(LoadScaledIcon(nullptr, IDI_SHIELD, false, 0));
    BitmapPtr shield = icon ? CreateBitmapFromIcon(icon.Get()) : nullptr;
    if (!shield)
        return;
    // Mirrored before the gray copy is made, so both icons face the same way.
    if (button_->IsRightToLeft())
        MirrorBitmapHorizontally(shield.get());
    // The gray copy has to come first, because the next call moves the shield away.
    button_->SetImage(ButtonElement::kDisabledIcon, CreateGrayscaleBitmap(shield.get()));
    button_->SetImage(ButtonElement::kIcon, std::move(shield));
}

bool ImageButtonControl::MakeDefault(bool takeFocus) {
    if (!button_)
        return false;
    // Tested before the enabled state, so a button that is already the default answers true even
    // when disabled, and takeFocus has no effect then.
    if (button_->IsDefault())
        return true;
    if (!button_->IsEnabled())
        return false;
    button_->SetDefault(true);
    HWND window = GetDisplayWindow();
    // The dialog manager keeps its own default id for the Enter key, so the parent window has to
    // be told as well as the element.
    if (window)
        SendMessageW(::GetParent(window), DM_SETDEFID, static_cast<WPARAM>(GetDlgCtrlID(window)), 0);
    ResetDefaultButtons(this);
    if (takeFocus && GetElementHost())
        GetElementHost()->SetFocusTo(button_);
    return true;
}

void ImageButtonControl::OnFocus(HWND focusWindow) {
    // A null window and the display window itself leave the default alone, so focus moving between
    // elements of one host does not end it here.
    if (button_ && focusWindow && focusWindow != GetDisplayWindow())
        button_->SetDefault(false);
}

bool ImageButtonControl::IsDefault() { return button_ && button_->IsDefault(); }

void ImageButtonControl::RemoveDefault() {
    if (button_ && button_->IsDefault())
        button_->SetDefault(false);
}

void ImageButtonControl::Click() {
    if (button_)
        OnElementClick(button_);
}

void ImageButtonControl::OnElementClick(VisualElement*) {
    try {
        // The record names the dialog and control whose rows are to be started, so nothing can be
        // published without it.
        if (!host_ || !record_)
            return;
        EventPublisher publisher(host_->GetDbSupport(), host_->GetDispatcher());
        publisher.StartPublishingWithSave(record_->GetDialog(), record_->GetName());
    }
    TW_CATCH_AND_PRESENT(host_ ? host_->GetWindow() : nullptr)
}
