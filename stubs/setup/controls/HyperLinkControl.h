#pragma once
// The Hyperlink control: the control's text holds one anchor,
// <a href="url">caption</a>, with optional text around it; the caption is
// shown as a link (all of it when it has no "<a>" of its own) and activating
// it opens the URL with the shell, then publishes the control's ControlEvent
// rows whether or not the URL opened.
#include "stubs/setup/controls/generic/GenericLinkTextControl.h"
#include <string>

class HyperLinkControl : public GenericLinkTextControl {
public:
    HyperLinkControl(ControlHost* host, NativeControl* parent);

    // A "STATIC" window without text or identifier, WS_CHILD |
    // WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_GROUP | WS_TABSTOP through the
    // attribute adjustment, at the scaled rectangle mapped to the dialog, on
    // the dialog window; subclassed by this control and then by the link
    // window part (which adds SS_NOTIFY).
    void Create() override;
    // The base Init, then the URL and the caption of the display text
    // (ParseLinkMarkup), the caption made a link when it has no "<a>", every
    // "&" doubled with NoPrefix (0x20000), shown through SetMarkup; the URL
    // becomes the link window's target.
    void Init() override;
    // A new label: the break count is free again, then SetMarkup as it is.
    void SetText(const std::wstring& text) override;
    // Opens the URL (when there is one) through the installer seams'
    // ShellExecute, then starts publishing the control's rows with the
    // dialog's values saved. Exceptions are presented with the dialog as
    // owner.
    void Navigate() override;

    bool CanDisable() override { return true; }
    bool HasTooltip() override { return true; }
    bool HasText() override { return true; }
    bool IsTransparent() override;

    const std::wstring& GetUrl() const { return url_; }
    const std::wstring& GetCaption() const { return caption_; }

    // The markup Init shows for a caption: "<a>" + caption + "</a>" when the
    // caption has no "<a>", every "&" doubled when noPrefix.
    static std::wstring MakeCaptionMarkup(const std::wstring& caption, bool noPrefix);

    static constexpr int32_t kAttributeTransparent = 0x10000;
    static constexpr int32_t kAttributeNoPrefix = 0x20000;

private:
    std::wstring url_;
    std::wstring caption_;
};
