#pragma once
// The Bitmap control: a STATIC window showing a picture of the package's
// Binary table, stretched to the window (own size with FixedSize 0x100000),
// mirrored in a right-to-left dialog, or, for a GIF, played by an
// AnimatedImage that event 5052 (TwGifCommand) pauses, plays, rewinds and
// stops. Nothing is shown under high contrast. A still picture is the
// background of the transparent controls over it.
#include "platform/core/GdiHolders.h"
#include "stubs/setup/controls/generic/GenericStaticControl.h"
#include <windows.h>
#include <memory>
#include <string>

class AnimatedImage;

class BitmapControl : public GenericStaticControl {
public:
    BitmapControl(ControlHost* host, NativeControl* parent);
    // Leaves 5052, gives the window back from the animation and destroys
    // it, then frees the picture.
    ~BitmapControl() override;

    // SS_BITMAP | SS_CENTERIMAGE, the control's name as text.
    void Create() override;
    // NativeControl::Init, then the picture (see the header comment); a
    // picture that cannot be loaded leaves the format all zero and shows
    // nothing.
    void Init() override;

    bool HasTooltip() override { return true; }
    bool HasText() override { return false; }
    bool UsesTextStyleColor() override { return false; }
    bool HasImage() override { return true; }
    bool IsTransparent() override { return true; }
    // False for a GIF, else the opposite of high contrast.
    bool IsBackgroundSource() override;

    // WM_SIZE registers the window again as a background (answer 0);
    // WM_PRINT and WM_PRINTCLIENT are painted by STATIC and answered 1; the
    // rest goes on to the base.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // The base ids (5007, 5004, 5012, 5032), then 5052; Unsubscribe the
    // other way round.
    void Subscribe(EventDispatcher* dispatcher) override;
    void Unsubscribe(EventDispatcher* dispatcher) override;
    // 5052: the commands of the event's first argument ("Name.Play;...",
    // pieces for this control's exact name: Play, Pause, Rewind, Stop) on a
    // GIF; always handled. Other ids go to the base. Any thread.
    bool OnEvent(const Event& event) override;
    std::wstring GetName() const override { return L"BitmapControl"; }

    // The raw format of the loaded picture; all zero when none is loaded.
    const GUID& GetImageFormat() const { return imageFormat_; }
    HBITMAP GetBitmap() const { return bitmap_.Get(); }
    AnimatedImage* GetAnimation() const { return animation_.get(); }

private:
    void RunCommands(const std::wstring& commands);

    GUID imageFormat_ = {};
    ScopedBitmap bitmap_;
    std::unique_ptr<AnimatedImage> animation_;
    EventDispatcher* animationDispatcher_ = nullptr;
};
