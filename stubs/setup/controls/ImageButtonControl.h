#pragma once
// The "ImageButton" control: an image-drawn push button (six state images
// from the strip its Data names) with hover and enable fades, per-control
// text placement and corner scaling, and the push button's default-button
// behaviour; a click starts the control's ControlEvent rows.
#include "stubs/setup/controls/generic/ElementImageHolder.h"
#include "stubs/setup/controls/generic/ImageControl.h"
#include "stubs/setup/nativeui/VisualElement.h"

class ButtonElement;

class ImageButtonControl : public ImageControl, private ElementClickListener {
public:
    static constexpr int kImageCount = 6;
    static constexpr int kFadeLastFrame = 12;

    // Text placement of "TW_IMAGE_BTN_TEXT_ALIGNMENT_<name>".
    struct TextPlacement {
        int horizontal = 1;  // 0 left, 1 centre, 2 right
        int vertical = 4;    // 0 top, 4 middle, 8 bottom
        int offsetX = 0;
        int offsetY = 0;
    };

    ImageButtonControl(ControlHost* host, NativeControl* parent);
    ~ImageButtonControl() override;

    // A button element with the fades at TW_IMAGE_BTN_ANIMATION_FPS, the
    // control's TW_BTN_HIDE_TEXT_, TW_IMAGE_BTN_TEXT_ALIGNMENT_,
    // TW_BTN_NO_CORNER_SCALING_ and TW_BTN_LINEAR_BORDER_SCALING_ settings
    // and the record's tooltip.
    void Create() override;
    // Display text, TextStyle colour and font, high contrast; the Data
    // strip's 6 images (unscaled, mirrored right-to-left); with attribute
    // 0x800000 the elevation shield as the element's icon (and a gray copy
    // for the disabled state) when TwIsElevationReq answers true.
    void Init() override;
    // Already default: true; disabled: false; else the element becomes the
    // default, the dialog gets DM_SETDEFID with the host window's id, the
    // other buttons lose the default, and with takeFocus the host focuses
    // the element. True.
    bool MakeDefault(bool takeFocus) override;
    // The focus moving to another window than the host's ends the default.
    void OnFocus(HWND focusWindow) override;
    bool IsDefault() override;
    void RemoveDefault() override;
    // As if the element had been clicked.
    void Click() override;

    ButtonElement* GetButtonElement() const { return button_; }

    // The fade rate: the decimal value, 35 when empty or below 1 (a negative
    // rate would give a timer of days).
    static int FrameRateFor(const std::wstring& value);
    // Exactly four comma-separated decimals h, v, x, y: h 0 or 2 (else 1),
    // v 0 or 8 (else 4), offsets times fontScale / 12. False otherwise.
    static bool ParseTextPlacement(const std::wstring& value, int fontScale, TextPlacement& placement);

private:
    // Starts the control's rows with the dialog's values saved.
    void OnElementClick(VisualElement* element) override;
    std::wstring ControlProperty(const wchar_t* prefix) const;
    void ShowShieldIfAsked();

    ElementImageHolder images_;
    ButtonElement* button_ = nullptr;
};
