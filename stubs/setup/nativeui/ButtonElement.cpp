/*
 * Turns mouse, keyboard and enable changes into a visual state and paints it from images or,
 * failing those, in system colours. The input handlers go through SetVisualState, which drives the
 * hover fade, while SetEnabled drives the enable fade. Each frame of a running fade only
 * invalidates the element; Draw then reads the animation's current frame and mixes two images by
 * it. Attach gives both animations the host's timer, and OnHostGone takes it away again.
 */
#include "stubs/setup/nativeui/ButtonElement.h"
#include "stubs/setup/nativeui/DpiScaling.h"
#include "stubs/setup/nativeui/DrawElementText.h"
#include "stubs/setup/nativeui/ElementHost.h"
#include "platform/ui/GdiScopes.h"
#include <algorithm>

namespace {

constexpr int kTransitionFrames = 8;

void DrawPiece(Gdiplus::Graphics& graphics, Gdiplus::Bitmap* image, int x, int y, int width, int height, int srcX,
               int srcY, int srcWidth, int srcHeight, Gdiplus::InterpolationMode mode) {
    // Empty pieces are normal in a nine-slice: with corners of 10 on a button 20 wide, the middle
    // column is 20 - 2 * 10 = 0 wide.
    if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return;
    Gdiplus::ImageAttributes attributes;
    // Mirrored wrapping lets the bicubic filter read image pixels beyond the edge; without it the
    // filter mixes in transparency and the image's borders fade.
    attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    graphics.SetInterpolationMode(mode);
    graphics.DrawImage(image, Gdiplus::Rect(x, y, width, height), srcX, srcY, srcWidth, srcHeight,
                       Gdiplus::UnitPixel, &attributes);
}

// Four corners unscaled, edges stretched along their length, centre both ways.
void DrawNineSlice(HDC dc, Gdiplus::Bitmap* image, const RECT& rect, int corner, bool nearestBorders) {
    Gdiplus::Graphics graphics(dc);
    int w = rect.right - rect.left, h = rect.bottom - rect.top;
    int iw = static_cast<int>(image->GetWidth()), ih = static_cast<int>(image->GetHeight());
    // Capping the corner at half of each side keeps opposite corners from overlapping. A corner of
    // 12 on a 40 x 16 target with a 30 x 30 image gives min(12, 20, 8, 15, 15) = 8.
    int c = std::min({corner, w / 2, h / 2, iw / 2, ih / 2});
    // Nearest neighbour keeps thin border lines sharp when they are stretched; the centre is
    // bicubic in both cases.
    auto border = nearestBorders ? Gdiplus::InterpolationModeNearestNeighbor
                                 : Gdiplus::InterpolationModeHighQualityBicubic;
    auto centre = Gdiplus::InterpolationModeHighQualityBicubic;
    int l = rect.left, t = rect.top;
    DrawPiece(graphics, image, l, t, c, c, 0, 0, c, c, border);
    DrawPiece(graphics, image, l + w - c, t, c, c, iw - c, 0, c, c, border);
    DrawPiece(graphics, image, l, t + h - c, c, c, 0, ih - c, c, c, border);
    DrawPiece(graphics, image, l + w - c, t + h - c, c, c, iw - c, ih - c, c, c, border);
    DrawPiece(graphics, image, l + c, t, w - 2 * c, c, c, 0, iw - 2 * c, c, border);
    DrawPiece(graphics, image, l + c, t + h - c, w - 2 * c, c, c, ih - c, iw - 2 * c, c, border);
    DrawPiece(graphics, image, l, t + c, c, h - 2 * c, 0, c, c, ih - 2 * c, border);
    DrawPiece(graphics, image, l + w - c, t + c, c, h - 2 * c, iw - c, c, c, ih - 2 * c, border);
    DrawPiece(graphics, image, l + c, t + c, w - 2 * c, h - 2 * c, c, c, iw - 2 * c, ih - 2 * c, centre);
}

COLORREF Blend(COLORREF from, COLORREF to, float progress) {
    // The difference is signed, so a channel can fall as well as rise: 200 to 100 at 0.25 gives
    // 200 - 25 = 175. Progress has to stay within 0 to 1 for the result to fit a byte.
    auto mix = [progress](int a, int b) { return static_cast<BYTE>(a + (b - a) * progress); };
    return RGB(mix(GetRValue(from), GetRValue(to)), mix(GetGValue(from), GetGValue(to)),
               mix(GetBValue(from), GetBValue(to)));
}

}  // namespace

ButtonElement::ButtonElement()
    : hover_(FrameAnimation::kDefaultFrameRate, kTransitionFrames, false, nullptr, this),
      enable_(FrameAnimation::kDefaultFrameRate, kTransitionFrames, false, nullptr, this) {}

ButtonElement::~ButtonElement() { OnHostGone(); }

void ButtonElement::OnHostGone() {
    // With the listeners off, Stop cannot reach Invalidate through OnStop. They are put back at
    // the end so that a later Attach finds fades that redraw again.
    hover_.SetListener(nullptr);
    enable_.SetListener(nullptr);
    hover_.Stop();
    enable_.Stop();
    hover_.SetTimer(nullptr);
    enable_.SetTimer(nullptr);
    hover_.SetListener(this);
    enable_.SetListener(this);
}

bool ButtonElement::Attach(ElementHost* host, const RECT& rect, bool visible, bool enabled) {
    // A null host leaves the animations with the timers they had.
    if (host) {
        hover_.SetTimer(host->GetTimer());
        enable_.SetTimer(host->GetTimer());
    }
    return VisualElement::Attach(host, rect, visible, enabled);
}

int ButtonElement::HitTest(POINT point, bool& claimed) {
    // The two results are independent: claimed says whether the point is inside, even for a hidden
    // element, and the return value depends on visibility alone.
    claimed = Contains(point);
    return IsVisible() ? kElementHitClient : kElementHitTransparent;
}

// Gives the fade's position from the current frame alone, so callers need not know its direction:
// frame 2 of a last frame 8 is 0.25. A last frame of 0 counts as finished, which avoids dividing
// by zero.
float ButtonElement::Progress(const FrameAnimation& animation) {
    return animation.GetLastFrame() > 0
               ? static_cast<float>(animation.GetCurrentFrame()) / static_cast<float>(animation.GetLastFrame())
               : 1.0f;
}

// Requests no redraw, so a new image shows at the next paint. With an index out of range the slots
// stay as they are.
void ButtonElement::SetImage(int index, BitmapPtr image) {
    if (index >= 0 && index < kImageCount)
        images_[index] = std::move(image);
}

void ButtonElement::SetVisualState(int state) {
    // Mouse moves ask for the same state again and again; returning here keeps them from
    // restarting the fade.
    if (state == state_)
        return;
    // The fade mixes the normal and hot images, so playing it after a press would flash the normal
    // image. From pressed, the hot image appears at once.
    if (state == kStateHot && state_ != kStatePressed) {
        hover_.PlayForward();
    } else if (state == kStateNormal && state_ == kStateHot) {
        hover_.PlayBackward();
    } else if (hover_.IsRunning()) {
        // StateImage prefers a running fade to the state's own image, so the fade has to end here
        // for a pressed button to look pressed.
        hover_.Stop();
    }
    state_ = state;
    Invalidate();
}

void ButtonElement::OnMouseDown(int, int, int button) {
    if (button != kElementLeft)
        return;
    // A plain button only looks pressed here and clicks on release. A toggle acts on the press
    // itself, and clicks only when it goes in: the first press latches and clicks, the second
    // returns it to hot without a click.
    if (!toggle_) {
        SetVisualState(kStatePressed);
    } else if (state_ == kStatePressed) {
        SetVisualState(kStateHot);
    } else {
        SetVisualState(kStatePressed);
        Click();
    }
}

void ButtonElement::OnMouseUp(int, int, int button) {
    if (button != kElementLeft || toggle_)
        return;
    // The state changes before the click, so the listener already finds the button released.
    SetVisualState(kStateHot);
    Click();
}

void ButtonElement::OnMouseMove(int, int, bool leftDown) {
    // A latched toggle keeps its pressed look while the mouse moves over it; OnMouseLeave has the
    // same guard.
    if (toggle_ && state_ == kStatePressed)
        return;
    // A plain button looks pressed again when the mouse returns with the left button held. A
    // toggle goes hot instead, as its pressed state means latched, not held.
    SetVisualState(leftDown && !toggle_ ? kStatePressed : kStateHot);
}

void ButtonElement::OnMouseLeave() {
    if (toggle_ && state_ == kStatePressed)
        return;
    SetVisualState(kStateNormal);
}

void ButtonElement::OnKeyDown(UINT key, LPARAM) {
    if (key != VK_RETURN && key != VK_SPACE)
        return;
    // No key release is handled, so a plain button clicks without changing its look. A toggle
    // latches first, so that the listener finds it pressed.
    if (toggle_)
        SetVisualState(kStatePressed);
    Click();
}

void ButtonElement::SetFocused(bool focused, bool redraw) {
    // Set before the base call, so that a redraw made there already uses the default images.
    default_ = focused;
    VisualElement::SetFocused(focused, redraw);
}

void ButtonElement::SetEnabled(bool enabled) {
    // Calling the base version drops the focus but leaves default_ alone, which this class's own
    // SetFocused would clear.
    if (!enabled)
        VisualElement::SetFocused(false, false);
    // The first call sets the starting state, so it is applied without a fade; only later changes
    // are animated.
    if (!enableSeen_) {
        enableSeen_ = true;
        VisualElement::SetEnabled(enabled);
        Invalidate();
        return;
    }
    // Without this return, repeating the current value would start the fade again.
    if (enabled == IsEnabled())
        return;
    // Forward means from disabled to enabled. StateImage and DrawContent rely on this by passing
    // the disabled image or colour first.
    if (enabled)
        enable_.PlayForward();
    else
        enable_.PlayBackward();
    VisualElement::SetEnabled(enabled);
}

void ButtonElement::SetPressed(bool pressed) { SetVisualState(pressed ? kStatePressed : kStateNormal); }

void ButtonElement::Click() {
    if (listener_)
        listener_->OnElementClick(this);
}

bool ButtonElement::SetCursor() {
    // Until SetCursorChoice has been called the button sets no cursor, and false tells the caller
    // so.
    if (!setsCursor_)
        return false;
    ::SetCursor(LoadCursorW(nullptr, cursor_ == 1 ? IDC_HAND : IDC_ARROW));
    return true;
}

void ButtonElement::OnPosted(LPARAM argument) {
    // The argument is only compared, not dereferenced, so a message meant for a listener that has
    // since been replaced is dropped.
    if (listener_ && argument == reinterpret_cast<LPARAM>(listener_))
        listener_->OnElementClick(this);
}

void ButtonElement::SetDefault(bool isDefault) {
    // This covers clearing as well as setting: a disabled or hidden button keeps the flag it had.
    if (!IsEnabled() || !IsVisible())
        return;
    default_ = isDefault;
    Invalidate();
}

// A blend while a transition runs (owned, returned); otherwise the plain image
// in 'plain' (not owned).
BitmapPtr ButtonElement::StateImage(Gdiplus::Bitmap*& plain) const {
    plain = nullptr;
    Gdiplus::Bitmap* normal = images_[kNormal].get();
    Gdiplus::Bitmap* hot = images_[kHot].get();
    // Picks the two ends of the hover fade. A default button uses its default images, but one that
    // has only the default normal image still fades to the ordinary hot one.
    if (default_ && images_[kDefaultNormal]) {
        normal = images_[kDefaultNormal].get();
        if (images_[kDefaultHot])
            hot = images_[kDefaultHot].get();
    }
    // The hover fade wins when both are running. A fade lacking one of its two images is passed
    // over, and the plain image is chosen below.
    if (hover_.IsRunning() && normal && hot)
        return OverlayBitmap(normal, hot, Progress(hover_));
    if (enable_.IsRunning() && images_[kDisabled] && normal)
        return OverlayBitmap(images_[kDisabled].get(), normal, Progress(enable_));
    if (!IsEnabled()) {
        plain = images_[kDisabled].get();
    } else if (default_ && state_ == kStateNormal && images_[kDefaultNormal]) {
        plain = images_[kDefaultNormal].get();
    } else if (default_ && state_ == kStateHot && images_[kDefaultHot]) {
        plain = images_[kDefaultHot].get();
    } else {
        // Pressed has no default variant, so a default button shares the ordinary image. An empty
        // slot leaves plain null, which sends DrawBackground to system colours.
        plain = images_[state_ == kStatePressed ? kPressed : state_ == kStateHot ? kHot : kNormal].get();
    }
    return nullptr;
}

void ButtonElement::DrawBackground(HDC dc, const RECT& rect) {
    Gdiplus::Bitmap* plain = nullptr;
    // blended owns the mixed image and must live until the drawing is done, because image may
    // point to it.
    BitmapPtr blended = IsHighContrast() ? nullptr : StateImage(plain);
    Gdiplus::Bitmap* image = blended ? blended.get() : plain;
    if (IsHighContrast() || !image) {
        RECT box = {rect.left, rect.top, rect.right - 1, rect.bottom - 1};
        int face = !IsEnabled() ? COLOR_WINDOW : (default_ || state_ == kStateHot) ? COLOR_BTNHIGHLIGHT
                                                                                   : COLOR_BTNFACE;
        FillRect(dc, &box, GetSysColorBrush(face));
        FrameRect(dc, &box, GetSysColorBrush(IsEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        return;
    }
    if (cornerSize_ <= 0) {
        Gdiplus::Graphics graphics(dc);
        DrawPiece(graphics, image, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, 0,
                  static_cast<int>(image->GetWidth()), static_cast<int>(image->GetHeight()),
                  Gdiplus::InterpolationModeHighQualityBicubic);
    } else {
        DrawNineSlice(dc, image, rect, cornerSize_, scaleBorders_);
    }
}

// Lays everything out in unmirrored coordinates and mirrors each rectangle just before drawing it,
// so the alignment code needs no right-to-left cases.
void ButtonElement::DrawContent(HDC dc, const RECT& rect) {
    HFONT font = GetFont();
    // The font has to be selected before the measuring call, which uses the DC's current font.
    SelectGuard selectFont(dc, font);
    RECT measure = {0, 0, rect.right - rect.left, rect.bottom - rect.top};
    // Measures the first line only. Its width places the icon beside the text, and its height is
    // the step between further lines.
    DrawTextExW(dc, const_cast<wchar_t*>(GetText().c_str()), -1, &measure, DT_CALCRECT | DT_SINGLELINE, nullptr);
    int textWidth = measure.right - measure.left;
    int lineHeight = measure.bottom - measure.top;

    RECT area = rect;
    Gdiplus::Bitmap* icon = images_[IsEnabled() ? kIcon : kDisabledIcon].get();
    if (!icon)
        icon = images_[kIcon].get();
    if (icon) {
        // The cap comes before ScaleSizeForDpi, so 16 is an unscaled size: a 32 x 32 icon in a 100
        // x 30 button enters the scaling as 16 x 16.
        int iconWidth = std::min<int>({16, static_cast<int>(icon->GetWidth()), rect.right - rect.left});
        int iconHeight = std::min<int>({16, static_cast<int>(icon->GetHeight()), rect.bottom - rect.top});
        ScaleSizeForDpi(iconWidth, iconHeight);
        // When centred, icon and text form one group. In a button 100 wide, with a 16 wide icon
        // and 40 wide text, the icon starts at (100 - 56) / 2 = 22 and the text area runs from 38
        // to 78.
        int x = alignment_ == 0   ? rect.left + marginX_
              : alignment_ == 2   ? rect.right - marginX_ - iconWidth - textWidth
                                  : rect.left + (rect.right - rect.left - iconWidth - textWidth) / 2;
        int y = placement_ == 0   ? rect.top + marginY_
              : placement_ == 8   ? rect.bottom - marginY_ - iconHeight
                                  : rect.top + (rect.bottom - rect.top - iconHeight) / 2;
        RECT place = MirrorForHost({x, y, x + iconWidth, y + iconHeight});
        BitmapPtr faded;
        if (enable_.IsRunning() && images_[kIcon] && images_[kDisabledIcon])
            faded = OverlayBitmap(images_[kDisabledIcon].get(), images_[kIcon].get(), Progress(enable_));
        Gdiplus::Graphics graphics(dc);
        Gdiplus::Bitmap* drawn = faded ? faded.get() : icon;
        DrawPiece(graphics, drawn, place.left, place.top, iconWidth, iconHeight, 0, 0,
                  static_cast<int>(drawn->GetWidth()), static_cast<int>(drawn->GetHeight()),
                  Gdiplus::InterpolationModeHighQualityBicubic);
        if (alignment_ == 0)
            area.left = x + iconWidth;
        else if (alignment_ == 2)
            area.right = rect.right;  // the text ends at the margin
        else
            area.left = x + iconWidth, area.right = area.left + textWidth;
    }
    // With a left icon the margin is already part of x, so adding it again would move the text too
    // far.
    if (alignment_ == 0 && !icon)
        area.left += marginX_;
    else if (alignment_ == 2)
        area.right -= marginX_;
    if (placement_ == 0)
        area.top += marginY_;
    else if (placement_ == 8)
        area.bottom -= marginY_;

    UINT format = DT_SINGLELINE | (alignment_ == 0 ? DT_LEFT : alignment_ == 2 ? DT_RIGHT : DT_CENTER) |
                  (placement_ == 0 ? DT_TOP : placement_ == 8 ? DT_BOTTOM : DT_VCENTER);
    // This hides only the underline; the ampersand still counts as a prefix and is not drawn.
    if (!AcceleratorCuesShown())
        format |= DT_HIDEPREFIX;
    if (IsRightToLeft())
        format |= DT_RTLREADING;

    COLORREF colour;
    if (IsHighContrast())
        colour = GetSysColor(IsEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    else if (enable_.IsRunning())
        colour = Blend(GetDisabledTextColor(), GetTextColor(), Progress(enable_));
    else
        colour = IsEnabled() ? GetTextColor() : GetDisabledTextColor();

    const auto& further = GetFurtherLines();
    int block = static_cast<int>(further.size()) * lineHeight;
    // The first line moves up to make room for those below it. Two further lines of 15 make a
    // block of 30, so the shift is 15 when centred, 30 at the bottom and 0 at the top.
    int shift = placement_ == 4 ? block / 2 : placement_ == 8 ? block : 0;
    RECT line = area;
    OffsetRect(&line, 0, -shift);
    RECT first = MirrorForHost(line);
    DrawElementText(dc, GetText(), first, format, font, colour, false);
    for (const std::wstring& text : further) {
        OffsetRect(&line, 0, lineHeight);
        RECT next = MirrorForHost(line);
        DrawElementText(dc, text, next, format, font, colour, false);
    }
}

void ButtonElement::Draw(HDC dc) {
    if (!IsVisible())
        return;
    RECT rect = GetRect();
    // The background gets a mirrored rectangle, but DrawContent gets the plain one because it does
    // its own mirroring.
    DrawBackground(dc, MirrorForHost(rect));
    // High contrast leaves out the images, which could carry the label, so the text is drawn even
    // when content is switched off.
    if (IsContentShown() || IsHighContrast())
        DrawContent(dc, rect);
    if (FocusCuesShown() && IsFocused() && IsEnabled()) {
        RECT focus = MirrorForHost(rect);
        InflateRect(&focus, -2, -2);
        ::SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawFocusRect(dc, &focus);
    }
}
