#pragma once
// The base of every control drawn by a "BUTTON" window (push button, check
// box, radio buttons, group box, command link): the window's creation, the
// bitmap or icon that replaces a button's text, and the rule by which a
// focused button becomes the dialog's default. Leaves create their window
// with CreateButtonWindow and their own styles.
#include "platform/core/GdiHolders.h"
#include "stubs/setup/nativeui/NativeControl.h"
#include <windows.h>
#include <cstdint>
#include <string>

class GenericButtonControl : public NativeControl {
public:
    GenericButtonControl(ControlHost* host, NativeControl* parent);
    // Destroys the window when it still is one, then frees the icon, the
    // bitmap and the image list.
    ~GenericButtonControl() override;

    // The image list's margins and alignment for an image of that size:
    // no margins, BUTTON_IMAGELIST_ALIGN_CENTER.
    virtual void GetImageListLayout(int width, int height, RECT& margins, UINT& alignment);

    // NativeControl::Init; then, unless HasImage, the style font (when there
    // is one) and the display text.
    void Init() override;
    // For the button's own window: BS_DEFPUSHBUTTON on a push-type button
    // and DM_SETDEFID with its identifier to the dialog. Nothing otherwise.
    void OnFocus(HWND focusWindow) override;

    // A "BUTTON" child of parent without identifier at rect (null: all
    // zeros) with the parent's font, subclassed into this object. The
    // window, or null (nothing left behind) when the control has one or it
    // cannot be made or subclassed.
    HWND CreateButtonWindow(HWND parent, const std::wstring& text, const RECT* rect, DWORD style, DWORD exStyle);
    // Shows the image file on the button: with Bitmap (0x40000) the picture
    // (own size with FixedSize 0x100000, else stretched to the client area;
    // none when it cannot be loaded), else with Icon (0x80000) the icon
    // (LoadIconFile sizes; on Windows XP with visual styles through the
    // six-state image list). Frees the previous image first.
    void SetButtonImage(const std::wstring& path, int32_t attributes);
    // The held icon, grayed for the disabled state, as a six-state image
    // list of width x height sent with BCM_SETIMAGELIST. Nothing without an
    // icon.
    void SetIconImageList(int width, int height);

    HBITMAP GetButtonBitmap() const { return bitmap_.Get(); }
    HICON GetButtonIcon() const { return icon_.Get(); }
    HIMAGELIST GetImageList() const { return imageList_.Get(); }

protected:
    // Button type bits of the window set or cleared through BM_SETSTYLE
    // (redrawing), so the button's own state follows.
    void SetButtonType(DWORD type);
    // The window's type bits (BS_TYPEMASK).
    DWORD GetButtonType() const;
    // The dialog window of the host, or null.
    HWND GetDialogWindow() const;

private:
    void SetStyleBits(DWORD set, DWORD clear);

    ScopedBitmap bitmap_;
    ScopedIcon icon_;
    ScopedImageList imageList_;
};
