/*
 * Shows either a still picture or an animated GIF in one STATIC window. Init loads the file and
 * chooses by its raw format: a still is drawn into bitmap_ and handed to the window, while a GIF
 * goes to an AnimatedImage that subclasses the window. The stored format and animation_ then
 * decide whether the control serves as a background and whether animation events have an effect.
 */
#include "stubs/setup/controls/BitmapControl.h"

#include "platform/core/PathUtil.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/nativeui/AnimatedImage.h"
#include "stubs/setup/nativeui/BinaryFileCache.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/GdiplusSession.h"
#include "stubs/setup/nativeui/SkinImage.h"
#include "stubs/setup/nativeui/ThemeSupport.h"
#include <vector>

namespace {

constexpr int32_t kAttributeFixedSize = 0x100000;

bool IsGif(const GUID& format) { return IsEqualGUID(format, kImageFormatGif) != FALSE; }

// Empty pieces are kept: "a;;b" gives "a", "" and "b", and an empty text gives one empty piece.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
    std::vector<std::wstring> pieces;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        pieces.push_back(text.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start));
        if (at == std::wstring::npos)
            return pieces;
        start = at + 1;
    }
}

}  // namespace

BitmapControl::BitmapControl(ControlHost* host, NativeControl* parent) : GenericStaticControl(host, parent) {}

BitmapControl::~BitmapControl() {
    // The base's clean-up walks only its own ids.
    if (animationDispatcher_)
        animationDispatcher_->Unsubscribe(EventIds::AnimationCommand, this);
    // The animation subclasses the window, so it is released while that window still exists.
    animation_.reset();
    if (GetHwnd())
        DestroyWindow();
}

void BitmapControl::Create() {
    CreateStaticChild(record_ ? record_->GetName() : std::wstring(), SS_BITMAP | SS_CENTERIMAGE, 0);
}

void BitmapControl::Init() {
    NativeControl::Init();
    // In high contrast no picture is loaded at all, and IsBackgroundSource answers false to match.
    if (IsHighContrastOn())
        return;
    HWND window = GetHwnd();
    const std::wstring& name = textStyle_.GetImageName();
    const std::wstring path =
        name.empty() ? std::wstring() : PathUtil::Normalize(PathUtil::AddLongPathPrefix(GetBinaryFilePath(name)));
    const std::wstring longPath = PathUtil::AddLongPathPrefix(path);

    BitmapPtr image;
    if (!path.empty() && GdiplusSession::Instance())
        image = LoadImageFromFile(longPath.c_str());
    // A missing or broken picture also clears the format and bitmap of an earlier Init, so the
    // other methods do not act on old values.
    if (!image || image->GetLastStatus() != Gdiplus::Ok) {
        imageFormat_ = GUID{};
        bitmap_.Reset();
        return;
    }
    // Read now, because image is moved into the SkinImage or released further down.
    image->GetRawFormat(&imageFormat_);

    if (!IsGif(imageFormat_)) {
        SkinImage skin(std::move(image));
        if (window && (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL)) {
            // The right-to-left overlay is used when the package holds it.
            const std::wstring overlayPath = GetBinaryFilePath(L"rtlo" + name);
            BitmapPtr overlay;
            if (!overlayPath.empty()) {
                overlay = LoadImageFromFile(PathUtil::AddLongPathPrefix(overlayPath).c_str());
                // An overlay that loads with an error is dropped, and the picture is then mirrored
                // without one.
                if (overlay && overlay->GetLastStatus() != Gdiplus::Ok)
                    overlay.reset();
            }
            skin.DrawMirrored(overlay.get());
        }
        ScopedBitmap bitmap;
        // The fixed-size attribute keeps the picture's natural size; otherwise it is drawn to the
        // window's client area.
        const bool drawn = (GetAttributes() & kAttributeFixedSize) ? skin.DrawNatural(bitmap)
                                                                    : skin.DrawToClient(bitmap, window);
        bitmap_ = drawn ? std::move(bitmap) : ScopedBitmap();
        // The message only lends the handle to the window, so bitmap_ must keep it alive while it
        // is shown. After a failed drawing the handle is null and the window shows no picture.
        if (window)
            SendMessageW(window, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap_.Get()));
        return;
    }

    image.reset();
    // An earlier animation is released before a new one subclasses the same window.
    animation_.reset();
    auto animation = std::make_unique<AnimatedImage>(longPath);
    if (!animation->Load())
        return;
    animation->SetCentered((GetAttributes() & kAttributeFixedSize) != 0);
    // The animation is kept only once it has the window; otherwise animation_ stays null, which
    // OnEvent checks.
    if (window && animation->SubclassWindow(window)) {
        animation_ = std::move(animation);
        animation_->Resume();
    }
}

bool BitmapControl::IsBackgroundSource() {
    if (IsGif(imageFormat_))
        return false;
    return !IsHighContrastOn();
}

bool BitmapControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         LRESULT& result) {
    switch (message) {
    // Each size change registers the control with the host as a background window again; the
    // message does not reach the base class.
    case WM_SIZE:
        if (host_)
            host_->AddBackgroundWindow(this);
        result = 0;
        return true;
    case WM_PRINT:
    case WM_PRINTCLIENT:
        // Wine's STATIC paints but answers 0, which the background capture
        // takes for "nothing painted".
        DefWindowProc(message, wParam, lParam);
        result = 1;
        return true;
    default:
        return GenericStaticControl::ProcessWindowMessage(window, message, wParam, lParam, result);
    }
}

void BitmapControl::Subscribe(EventDispatcher* dispatcher) {
    GenericStaticControl::Subscribe(dispatcher);
    if (!dispatcher)
        return;
    dispatcher->Subscribe(EventIds::AnimationCommand, this);
    // Remembered so that the destructor can unsubscribe when nobody called Unsubscribe before.
    animationDispatcher_ = dispatcher;
}

void BitmapControl::Unsubscribe(EventDispatcher* dispatcher) {
    if (dispatcher) {
        dispatcher->Unsubscribe(EventIds::AnimationCommand, this);
        // Unsubscribing from some other dispatcher must not lose the one that the destructor still
        // has to leave.
        if (dispatcher == animationDispatcher_)
            animationDispatcher_ = nullptr;
    }
    GenericStaticControl::Unsubscribe(dispatcher);
}

bool BitmapControl::OnEvent(const Event& event) {
    if (event.Id != EventIds::AnimationCommand)
        return GenericStaticControl::OnEvent(event);
    // RunCommands uses animation_ without a test of its own, so this check has to stay in front of
    // it. The event counts as handled even without an animation.
    if (IsGif(imageFormat_) && animation_)
        RunCommands(event.Arg1);
    return true;
}

// Commands have the form "name.command", separated by ";". For a control named Logo,
// "Logo.Play;Other.Stop" resumes its animation and skips the second piece. Names and commands are
// case-sensitive.
void BitmapControl::RunCommands(const std::wstring& commands) {
    const std::wstring name = record_ ? record_->GetName() : std::wstring();
    for (const std::wstring& piece : Split(commands, L';')) {
        const std::vector<std::wstring> parts = Split(piece, L'.');
        // A piece without a dot has just one part and is skipped, which keeps parts[1] valid;
        // parts after the second are ignored.
        if (parts.size() < 2 || parts[0] != name)
            continue;
        const std::wstring& command = parts[1];
        if (command == L"Play")
            animation_->Resume();
        else if (command == L"Pause")
            animation_->Pause();
        else if (command == L"Rewind")
            animation_->Restart();
        else if (command == L"Stop")
            animation_->Stop();
    }
}
