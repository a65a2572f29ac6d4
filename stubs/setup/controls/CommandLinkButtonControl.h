#pragma once
// The CommandLinkButton control: a push button shown as a Windows command
// link (Windows Vista and later: the Help text as its note, BS_DEFCOMMANDLINK
// when default) or, before Vista with visual styles, as a left-aligned
// button with the package's "cmdlinkarrow" icon, the Help text as tooltip
// and the process's shared Tahoma 11 pt font. The TW_ControlEx Data names a
// Binary icon to show instead of the arrow. Its click publishes the
// control's rows as the push button's does.
#include "platform/core/GdiHolders.h"
#include "stubs/setup/controls/generic/GenericButtonControl.h"

class CommandLinkButtonControl : public GenericButtonControl {
public:
    CommandLinkButtonControl(ControlHost* host, NativeControl* parent);
    // Destroys the window before the arrow's image list it shows.
    ~CommandLinkButtonControl() override;

    // The push button's styles (0x46032000) plus BS_COMMANDLINK on Vista and
    // later, or BS_LEFT before Vista with visual styles; through the
    // attribute adjustment, at the scaled rectangle mapped to the dialog.
    void Create() override;
    // Text and font; the Data's Binary icon (or, before Vista with visual
    // styles, the "cmdlinkarrow" icon at the small-icon size); the note
    // (Vista and later) or the Tahoma font (before); then, with
    // ElevationShield, the shield when TwIsElevationReq answers true.
    void Init() override;
    // True only before Windows Vista (later the Help text is the note).
    bool HasTooltip() override;
    bool HasText() override { return false; }
    bool IsTransparent() override { return true; }
    // As the push button's, with BS_DEFCOMMANDLINK on Vista and later.
    bool MakeDefault(bool takeFocus) override;
    // Vista and later: BS_DEFCOMMANDLINK back to BS_COMMANDLINK; before:
    // BS_DEFPUSHBUTTON cleared. Redrawn when changed.
    void RemoveDefault() override;
    // BM_CLICK to the window.
    void Click() override;
    // Margins of ImageMargin(client height, height) left and right, none
    // above and below; BUTTON_IMAGELIST_ALIGN_LEFT.
    void GetImageListLayout(int width, int height, RECT& margins, UINT& alignment) override;

    // A reflected BN_CLICKED goes to OnClicked (answer 0).
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // Starts publishing the control's rows with the dialog's values saved
    // first; returns at once. Exceptions are presented with the dialog as
    // owner.
    void OnClicked();

    // The side margin of an image of imageHeight on a client area of
    // clientHeight: half the difference (toward zero), at most 7.
    static int ImageMargin(int clientHeight, int imageHeight);
    // The font shared by every command link of the process: Tahoma 11 pt at
    // the vertical resolution of the first caller's window, weight 400;
    // made on first use and kept until the process ends.
    static HFONT GetSharedFont(HWND window);

    HICON GetArrowIcon() const { return arrow_.Get(); }

private:
    // Before Vista with visual styles, without a Data icon: the package's
    // "cmdlinkarrow" icon as the button's image.
    void ShowArrow();

    ScopedIcon arrow_;
    ScopedImageList arrowList_;
};
