/*
 * Combines a checked flag, an indeterminate flag and a separate mouse state into one image index.
 * The mouse handlers move the state and run a single fade between normal and hot, while Toggle
 * changes the flags and tells the listener. Draw takes either the fade's mix or a stored image
 * from CurrentImage, then sets the text beside the box. The fade runs on the timer that Attach
 * takes from the host.
 */
#include "stubs/setup/nativeui/CheckBoxElement.h"
#include "stubs/setup/nativeui/DpiScaling.h"
#include "stubs/setup/nativeui/DrawElementText.h"
#include "stubs/setup/nativeui/ElementHost.h"
#include "platform/ui/GdiScopes.h"
#include <algorithm>

namespace {
constexpr int kTransitionFrames = 12;
constexpr int kTextGap = 5;
constexpr int kFallbackBox = 13;
}  // namespace

CheckBoxElement::CheckBoxElement()
    : transition_(FrameAnimation::kDefaultFrameRate, kTransitionFrames, false, nullptr, this) {}

CheckBoxElement::~CheckBoxElement() { OnHostGone(); }

void CheckBoxElement::OnHostGone() {
    // Stop would otherwise call back into Invalidate. The listener returns at the end so that the
    // fade still redraws after another Attach.
    transition_.SetListener(nullptr);
    transition_.Stop();
    transition_.SetTimer(nullptr);
    transition_.SetListener(this);
}

bool CheckBoxElement::Attach(ElementHost* host, const RECT& rect, bool visible, bool enabled) {
    if (host)
        transition_.SetTimer(host->GetTimer());
    if (!enabled)
        state_ = kStateDisabled;
    return VisualElement::Attach(host, rect, visible, enabled);
}

int CheckBoxElement::HitTest(POINT point, bool& claimed) {
    claimed = Contains(point);
    return IsVisible() ? kElementHitClient : kElementHitTransparent;
}

void CheckBoxElement::SetImage(int index, BitmapPtr image) {
    if (index >= 0 && index < kImageCount)
        images_[index] = std::move(image);
}

// Unlike Toggle, this does not tell the listener, so code can set the box without causing a click.
void CheckBoxElement::SetChecked(bool checked) {
    if (checked_ == checked)
        return;
    checked_ = checked;
    Invalidate();
}

void CheckBoxElement::SetIndeterminate(bool indeterminate) {
    if (indeterminate_ == indeterminate)
        return;
    indeterminate_ = indeterminate;
    Invalidate();
}

void CheckBoxElement::Toggle() {
    checked_ = !checked_;
    // Both flags are final before the listener is called, so it reads the new value. An
    // indeterminate box also flips the checked flag beneath it.
    indeterminate_ = false;
    Invalidate();
    if (listener_)
        listener_->OnElementClick(this);
}

void CheckBoxElement::OnMouseDown(int, int, int button) {
    if (button != kElementLeft)
        return;
    // CurrentImage puts a running fade before the state's image, so the fade has to end for the
    // pressed look to show.
    if (transition_.IsRunning())
        transition_.Stop();
    state_ = kStatePressed;
    Invalidate();
}

void CheckBoxElement::OnMouseUp(int, int, int button) {
    if (button != kElementLeft)
        return;
    // The fade begins at the normal image, so after a press it is skipped and the box goes
    // straight to hot.
    if (state_ == kStatePressed)
        transition_.Stop();
    else if (animate_)
        transition_.PlayForward();
    state_ = kStateHot;
    Toggle();
}

void CheckBoxElement::OnMouseMove(int, int, bool) {
    // Further moves over a hot box must not restart the fade.
    if (state_ == kStateHot)
        return;
    if (state_ == kStatePressed)
        transition_.Stop();
    else if (animate_)
        transition_.PlayForward();
    state_ = kStateHot;
    Invalidate();
}

void CheckBoxElement::OnMouseLeave() {
    // Only a hot box fades back; a pressed one changes at once.
    if (state_ == kStateHot && animate_)
        transition_.PlayBackward();
    state_ = IsEnabled() ? kStateNormal : kStateDisabled;
    Invalidate();
}

void CheckBoxElement::OnKeyDown(UINT key, LPARAM) {
    if (key == VK_SPACE && listener_)
        Toggle();
}

void CheckBoxElement::SetEnabled(bool enabled) {
    transition_.Stop();
    int state = enabled ? kStateNormal : kStateDisabled;
    // Comparing the state too catches a hot box that is enabled again: it returns to normal and
    // needs a redraw.
    bool changed = state != state_ || enabled != IsEnabled();
    state_ = state;
    VisualElement::SetEnabled(enabled);
    if (changed)
        Invalidate();
}

BitmapPtr CheckBoxElement::CurrentImage(Gdiplus::Bitmap*& plain) const {
    // Rows start at 0, 4 and 8, and the state is added to them: a checked, hot box uses 4 + 1 = 5.
    // Without image 8 an indeterminate box falls back to the row its checked flag selects.
    int row = indeterminate_ && images_[8] ? 8 : checked_ ? 4 : 0;
    plain = nullptr;
    if (transition_.IsRunning() && images_[row] && images_[row + 1]) {
        float progress = transition_.GetLastFrame() > 0
                             ? static_cast<float>(transition_.GetCurrentFrame()) / transition_.GetLastFrame()
                             : 1.0f;
        return OverlayBitmap(images_[row].get(), images_[row + 1].get(), progress);
    }
    // A disabled element uses column 3 whatever state_ holds. An empty slot gives null, and Draw
    // then uses DrawFrameControl.
    plain = images_[row + (IsEnabled() ? state_ : kStateDisabled)].get();
    return nullptr;
}

void CheckBoxElement::Draw(HDC dc) {
    if (!IsVisible())
        return;
    // A negative key state means Tab is down during this paint. Once seen, the flag stays set, and
    // the focus rectangle may show from then on.
    if (GetHost() && GetKeyState(VK_TAB) < 0)
        tabSeen_ = true;
    RECT rect = GetRect();
    Gdiplus::Bitmap* plain = nullptr;
    BitmapPtr blended = CurrentImage(plain);
    Gdiplus::Bitmap* image = blended ? blended.get() : plain;
    int width = image ? static_cast<int>(image->GetWidth()) : kFallbackBox;
    int height = image ? static_cast<int>(image->GetHeight()) : kFallbackBox;
    ScaleSizeForDpi(width, height);
    // The far style is applied before mirroring, so in a mirrored host the box ends up on the
    // opposite side.
    bool atFar = (GetStyle() & kElementStyleFar) != 0;
    int x = atFar ? rect.right - width : rect.left;
    int y = rect.top + (rect.bottom - rect.top - height) / 2;
    RECT box = MirrorForHost({x, y, x + width, y + height});
    if (image) {
        Gdiplus::Graphics graphics(dc);
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        graphics.DrawImage(image, Gdiplus::Rect(box.left, box.top, width, height), 0, 0,
                           static_cast<int>(image->GetWidth()), static_cast<int>(image->GetHeight()),
                           Gdiplus::UnitPixel);
    } else {
        UINT state = (indeterminate_ ? DFCS_BUTTON3STATE | DFCS_CHECKED : DFCS_BUTTONCHECK) |
                     (checked_ ? DFCS_CHECKED : 0) | (IsEnabled() ? 0 : DFCS_INACTIVE) |
                     (state_ == kStatePressed ? DFCS_PUSHED : 0);
        DrawFrameControl(dc, &box, DFC_BUTTON, state);
    }

    HFONT font = GetFont();
    SelectGuard selectFont(dc, font);
    UINT format = DT_WORDBREAK | (IsRightToLeft() ? DT_RTLREADING : 0);
    // A width of 200 with a box of 13 leaves 182 for wrapping; the clamp stops a very narrow
    // element from giving a negative width.
    int textWidth = std::max(0, static_cast<int>(rect.right - rect.left) - width - kTextGap);
    RECT measure = {0, 0, textWidth, rect.bottom - rect.top};
    DrawTextExW(dc, const_cast<wchar_t*>(GetText().c_str()), -1, &measure, format | DT_CALCRECT, nullptr);
    int tw = measure.right, th = measure.bottom;
    // For a far box at x = 187, text 50 wide starts at 187 - 5 - 50 = 132 and ends 5 before the
    // box.
    int tx = atFar ? x - kTextGap - tw : x + width + kTextGap;
    int ty = rect.top + (rect.bottom - rect.top - th) / 2;
    RECT text = MirrorForHost({tx, ty, tx + tw, ty + th});
    DrawElementText(dc, GetText(), text, format, font, IsEnabled() ? GetTextColor() : GetDisabledTextColor(),
                    false);
    if (tabSeen_ && IsFocused() && IsEnabled()) {
        RECT focus = text;
        InflateRect(&focus, 1, 1);
        ::SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawFocusRect(dc, &focus);
    }
}
