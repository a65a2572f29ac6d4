/*
 * Loads the skin images, measures them into a CustomFrameLayout, and paints and hit-tests the
 * non-client area from it. Initialize comes first, because drawing and margins rest on the
 * measured sizes; Apply then fits the window to those margins. Paint records button and activation
 * states and draws through DrawClipped, and the fades reach the same routine through OnFrame and
 * OnStop, so a tick and a state change are drawn alike. The style flags in layout_ are a snapshot
 * renewed by OnLayoutChanged, while the small icon is asked for again at each hit test and
 * drawing.
 */
#include "stubs/setup/nativeui/CustomFrame.h"
#include "platform/core/PathUtil.h"
#include "platform/ui/GdiScopes.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/BinaryFileCache.h"
#include "stubs/setup/nativeui/CaptionElement.h"
#include "stubs/setup/nativeui/NativeUiSeams.h"
#include "stubs/setup/nativeui/TextStyleCache.h"
#include "stubs/setup/nativeui/VisualElement.h"
#include <dwmapi.h>
#include <utility>

namespace {

const wchar_t kPropertyPrefix[] = L"TW_CF_";

// A plain decimal (digits only, at most 9 of them); false for anything else.
bool ParseDecimal(const std::wstring& text, int& value) {
    // Nine digits give at most 999,999,999, which fits an int, so the loop below cannot overflow.
    // A sign, a blank or a decimal point fails the whole text: "12" gives 12, "-1" gives false and
    // leaves value untouched.
    if (text.empty() || text.size() > 9) return false;
    int result = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        result = result * 10 + (c - L'0');
    }
    value = result;
    return true;
}

SIZE ImageSize(const SkinImage& image) {
    const RECT source = image.GetSourceRect();
    return SIZE{source.right - source.left, source.bottom - source.top};
}

}  // namespace

CustomFrame::CustomFrame(MsiDbSupport& dbSupport, TextStyleCache* textStyles, FrameAnimationTimer* timer, HWND window,
                         std::wstring skinName, bool dragFromAnyPoint)
    : dbSupport_(dbSupport),
      textStyles_(textStyles),
      timer_(timer),
      window_(window),
      skinName_(std::move(skinName)),
      minimizeAnimation_(kFadeFrameRate, kFadeSteps, false, timer, this),
      closeAnimation_(kFadeFrameRate, kFadeSteps, false, timer, this) {
    layout_.dragFromAnyPoint = dragFromAnyPoint;
    layout_.buttonSpacing = 1;
    layout_.buttonX = 0;
    layout_.buttonY = 0;
    layout_.titleInset = 4;
    for (size_t part : {kSysCloseDown, kSysCloseHot, kSysCloseNormal, kSysCloseInactive, kSysMinDown, kSysMinHot,
                        kSysMinNormal, kSysMinInactive})
        parts_[part].SetMagentaColorKey();
    for (SkinImage& image : maximizeImages_) image.SetMagentaColorKey();
    // The style flags need window_, which the initializer list has set by now. A virtual call in a
    // constructor runs this class's version, even when a derived class overrides it.
    OnLayoutChanged();
}

void CustomFrame::Initialize(int dpi) {
    LoadImages();
    // The order matters: measuring needs the loaded images, and the placement percentages are
    // taken of the measured caption and border heights.
    MeasureParts(dpi);
    ReadPlacementProperties();
}

std::wstring CustomFrame::GetPartProperty(const std::wstring& partName) const {
    std::wstring value = dbSupport_.GetProperty(kPropertyPrefix + skinName_ + partName);
    // With skin name "Main" and part "X" this asks for TW_CF_MainX, then TW_CF_X. Without a skin
    // name both names are the same, so the second lookup is skipped.
    if (value.empty() && !skinName_.empty()) value = dbSupport_.GetProperty(kPropertyPrefix + partName);
    return value;
}

void CustomFrame::LoadImages() {
    for (size_t part = 0; part < kCustomFramePartCount; ++part) {
        const std::wstring binaryName = GetPartProperty(CustomFramePartNames[part]);
        if (binaryName.empty()) continue;
        const std::wstring path = GetBinaryFilePath(binaryName);
        if (path.empty()) continue;
        BitmapPtr image = LoadImageFromFile(PathUtil::AddLongPathPrefix(path).c_str());
        // GDI+ hands back an object even for a file it cannot read.
        if (image && image->GetLastStatus() == Gdiplus::Ok) parts_[part].SetImage(std::move(image));
    }
}

void CustomFrame::MeasureParts(int dpi) {
    // One image stands for several parts: the top middle image's height is the thickness of the
    // top and bottom borders, the left image's width that of both sides. The normal button images
    // set the size for every state of their button.
    layout_.Measure(ImageSize(parts_[kFrameCaption]), ImageSize(parts_[kFrameTopMid]), ImageSize(parts_[kFrameLeft]),
                    ImageSize(parts_[kSysCloseNormal]), ImageSize(parts_[kSysMinNormal]), dpi);
}

void CustomFrame::ReadPlacementProperties() {
    // Must be read before the two percentages below, because GetPercentProperty chooses its base
    // by this flag. Any text that is not empty sets it, even "0".
    layout_.buttonsFromFrameTop = !dbSupport_.GetProperty(L"TW_CF_SYS_BTNS_YPOS_FROM_FRAME").empty();
    int spacing = 0;
    // Spacing is in pixels, from 0 to 24, and is not scaled for DPI; 25 or text that is no number
    // falls back to 1.
    layout_.buttonSpacing =
        ParseDecimal(dbSupport_.GetProperty(L"TW_CF_SYS_BTNS_SPACING"), spacing) && spacing <= 24 ? spacing : 1;
    layout_.buttonX = GetPercentProperty(L"TW_CF_SYS_BTNS_XPOS", 0);
    layout_.buttonY = GetPercentProperty(L"TW_CF_SYS_BTNS_YPOS", 4);
}

int CustomFrame::GetPercentProperty(const std::wstring& name, int defaultValue) const {
    int percent = 0;
    if (!ParseDecimal(dbSupport_.GetProperty(name), percent) || percent > 29) percent = defaultValue;
    const int base = layout_.captionHeight + (layout_.buttonsFromFrameTop ? layout_.topBorderHeight : 0);
    // With a caption of 30 and a top border of 5, a value of 20 gives 6 pixels, or 7 when placed
    // from the frame top. The division drops the fraction, so 4 percent of a 24 pixel caption is
    // 0.
    return percent * base / 100;
}

bool CustomFrame::OnLayoutChanged() {
    const LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrW(window_, GWL_EXSTYLE);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. A test for not zero would take a
    // window with only a thin border for one with a caption.
    layout_.hasCaption = (style & WS_CAPTION) == WS_CAPTION;
    layout_.hasMinimizeBox = (style & WS_MINIMIZEBOX) != 0;
    layout_.hasMaximizeBox = (style & WS_MAXIMIZEBOX) != 0;
    layout_.rightToLeftLayout = (exStyle & WS_EX_LAYOUTRTL) != 0;
    layout_.smallIconWidth = GetSystemMetrics(SM_CXSMICON);
    layout_.smallIconHeight = GetSystemMetrics(SM_CYSMICON);
    return layout_.hasMaximizeBox;
}

RECT CustomFrame::GetPartRect(int part) const {
    return layout_.GetPartRect(part, GetWindowWidth());
}

LRESULT CustomFrame::HitTest(POINT point, bool& handled) {
    // The layout claims the icon's rectangle only while hasSmallIcon is set, so the flag has to be
    // current before it is asked.
    RefreshSmallIcon();
    const LRESULT code = layout_.HitTest(point, GetWindowWidth(), handled);
    if (handled)
        return code;
    // The caption element is asked only when the layout claims nothing; a null or different kind
    // of element fails the cast and leaves the point to the client area.
    if (auto* caption = dynamic_cast<CaptionElement*>(captionElement_)) {
        // The element lies in the client area; the point is relative to the window.
        RECT windowRect = {};
        GetWindowRect(window_, &windowRect);
        // Adding the window's screen origin gives a screen point: with the window at (100, 50),
        // the point (20, 40) becomes (120, 90), which ScreenToClient then converts.
        POINT client = {point.x + windowRect.left, point.y + windowRect.top};
        ScreenToClient(window_, &client);
        const RECT rect = caption->GetRectInDialog();
        if (PtInRect(&rect, client)) {
            handled = true;
            return HTCAPTION;
        }
    }
    return code;
}

void CustomFrame::RefreshSmallIcon() {
    // The icon can be set or cleared at any time, so it is asked for at each use.
    layout_.hasSmallIcon = SendMessageW(window_, WM_GETICON, ICON_SMALL, 0) != 0 ||
                           GetClassLongPtrW(window_, GCLP_HICONSM) != 0;
}

int CustomFrame::GetWindowWidth() const {
    RECT rect = {};
    GetWindowRect(window_, &rect);
    return rect.right - rect.left;
}

CustomFrame::~CustomFrame() {
    // The fades' timers carry their addresses; no tick may reach them after
    // this, and no listener call may draw a half-destroyed frame.
    minimizeAnimation_.SetListener(nullptr);
    closeAnimation_.SetListener(nullptr);
    minimizeAnimation_.Stop();
    closeAnimation_.Stop();
}

void CustomFrame::Apply() {
    // The margins read below depend on hasCaption, so the flags are renewed before anything is
    // computed.
    OnLayoutChanged();
    RECT windowRect = {};
    RECT clientRect = {};
    GetWindowRect(window_, &windowRect);
    GetClientRect(window_, &clientRect);
    const RECT margins = GetMargins();
    const int windowWidth = windowRect.right - windowRect.left;
    const int windowHeight = windowRect.bottom - windowRect.top;
    // What the window already spends on non-client area is its width less the client width. With
    // margins of 8 + 8, a window of 400 and a client area of 394, growX is 16 - 6 = 10 and the
    // window becomes 410 wide. A negative result is ignored: the window is never shrunk here.
    const int growX = (margins.left + margins.right) - (windowWidth - clientRect.right);
    const int growY = (margins.top + margins.bottom) - (windowHeight - clientRect.bottom);
    if (growX > 0 || growY > 0)
        SetWindowPos(window_, nullptr, 0, 0, windowWidth + (growX > 0 ? growX : 0),
                     windowHeight + (growY > 0 ? growY : 0), SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE);
    // SetWindowPos sends its messages before it returns, so window code may have run in between;
    // the flags are read again before the frame is refreshed.
    OnLayoutChanged();
    // DWM exists only from Vista on. Its non-client rendering is switched off so that the system
    // does not draw its own frame in place of the skin.
    if (GetNativeUiSeams().windowsVistaOrLater()) {
        const DWORD policy = DWMNCRP_DISABLED;
        GetNativeUiSeams().dwmSetWindowAttribute(window_, DWMWA_NCRENDERING_POLICY, &policy, sizeof(policy));
    }
    // Before Vista too: without a size change nothing else makes the system
    // ask for the new margins.
    SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    ReadTitleStyle();
    minimizeAnimation_.SetTimer(timer_);
    closeAnimation_.SetTimer(timer_);
}

std::wstring CustomFrame::TitleStyleName(const std::wstring& value) {
    if (value.empty() || value[0] != L'{')
        return value;
    // "{\Name}" or "{&Name}": the name runs from the third character to the
    // one before the last; a shorter value has none.
    if (value.size() < 3)
        return std::wstring();
    // For "{\Name}", seven characters long, this takes four characters from index 2, "Name". A
    // value of exactly three characters gives an empty name.
    return value.substr(2, value.size() - 3);
}

void CustomFrame::ReadTitleStyle() {
    if (titleStyleRead_)
        return;
    // Set before the null check, so the question is settled at the first call even without a text
    // style cache; the title then keeps the default GUI font and colour 0, black.
    titleStyleRead_ = true;
    if (!textStyles_)
        return;
    const std::wstring name = TitleStyleName(dbSupport_.GetProperty(L"TW_CF_TITLE_TEXT_STYLE"));
    // The frame never deletes this font, so the handle has to stay valid for as long as titles are
    // drawn with it.
    titleFont_ = textStyles_->GetFont(name);
    titleColor_ = textStyles_->GetColor(name);
}

void CustomFrame::SetCaptionElement(VisualElement* element) {
    // Only the pointer is kept, without ownership, and HitTest uses it later: the element must
    // live until it is replaced here or the frame is gone. Null is accepted and takes the element
    // away.
    captionElement_ = element;
    if (auto* caption = dynamic_cast<CaptionElement*>(element))
        caption->SetGlass(false);
}

void CustomFrame::HideCaptionIconAndText() { captionHidden_ = true; }

int CustomFrame::GetState(int part) const {
    switch (part) {
    case kMinimizePart: return minimizeState_;
    case kMaximizePart: return maximizeState_;
    case kClosePart: return closeState_;
    case kFramePart: return activation_;
    default: return kNormal;
    }
}

FrameAnimation* CustomFrame::GetAnimation(int part) {
    if (part == kMinimizePart)
        return &minimizeAnimation_;
    if (part == kClosePart)
        return &closeAnimation_;
    return nullptr;
}

// Changes a button's state and picks its fade. Normal to hot plays forward and hot to inactive
// plays backward, but hot to pressed, or pressed to anything, starts no fade and shows the new
// image at once. Returns false, leaving a running fade alone, when the state stays the same.
bool CustomFrame::SetButtonState(int& current, FrameAnimation& animation, int state) {
    if (current == state)
        return false;
    const int previous = current;
    // Stopped while current still holds the old state: a redraw triggered by the stop then shows
    // the old state, and the caller draws the new one.
    animation.Stop();
    current = state;
    const bool previousIdle = previous == kNormal || previous == kInactive;
    const bool nextIdle = state == kNormal || state == kInactive;
    if (previousIdle && state == kHot)
        animation.PlayForward();
    else if (previous == kHot && nextIdle)
        animation.PlayBackward();
    return true;
}

void CustomFrame::Paint(HDC dc, int part, int state, bool force) {
    bool changed = false;
    int rectPart = -1;
    switch (part) {
    case kMinimizePart:
        // A button the window does not have keeps its stored state, and rectPart stays -1.
        if (!layout_.hasMinimizeBox)
            break;
        changed = SetButtonState(minimizeState_, minimizeAnimation_, state);
        rectPart = CustomFrameLayout::kMinimizeButton;
        break;
    case kClosePart:
        if (!layout_.hasCaption)
            break;
        changed = SetButtonState(closeState_, closeAnimation_, state);
        rectPart = CustomFrameLayout::kCloseButton;
        break;
    case kMaximizePart:
        if (!layout_.hasMaximizeBox)
            break;
        changed = maximizeState_ != state;
        maximizeState_ = state;
        rectPart = CustomFrameLayout::kMaximizeButton;
        break;
    case kFramePart:
        if (state != activation_) {
            activation_ = state;
            // A fade towards or from hot means nothing in the other activation.
            minimizeAnimation_.Stop();
            closeAnimation_.Stop();
            // The activation value is stored as the buttons' own state, which replaces any hot or
            // pressed state they had.
            closeState_ = minimizeState_ = maximizeState_ = state;
            changed = true;
        }
        break;
    default:
        break;
    }
    if (!changed && !force)
        return;
    // The frame part ends here, and so does a forced call for an absent button or an unknown part:
    // all of them draw the whole frame.
    if (rectPart < 0) {
        DrawClipped(dc, nullptr);
        return;
    }
    RECT clip = GetPartRect(rectPart);
    InflateRect(&clip, 1, 1);
    DrawClipped(dc, &clip);
}

void CustomFrame::OnFrame(FrameAnimation* animation) {
    RedrawButton(animation == &minimizeAnimation_ ? kMinimizePart : kClosePart);
}

// A fade that ran out and one that was interrupted are treated alike: the button is drawn once
// more, so that it does not stay at the last blended picture.
void CustomFrame::OnStop(FrameAnimation* animation, bool) {
    RedrawButton(animation == &minimizeAnimation_ ? kMinimizePart : kClosePart);
}

void CustomFrame::RedrawButton(int part) {
    if (!window_)
        return;
    // A fade step arrives without a DC, so one for the whole window is taken here; the part
    // rectangles are in window coordinates and fit it directly.
    WindowDC dc(window_);
    if (!dc.IsValid())
        return;
    RECT clip = GetPartRect(part == kMinimizePart ? CustomFrameLayout::kMinimizeButton : CustomFrameLayout::kCloseButton);
    InflateRect(&clip, 1, 1);
    DrawClipped(dc, &clip);
}

void CustomFrame::DrawFrame(HDC dc) { DrawClipped(dc, nullptr); }

void CustomFrame::DrawClipped(HDC dc, const RECT* clip) {
    if (!window_ || !dc)
        return;
    RECT windowRect = {};
    GetWindowRect(window_, &windowRect);
    const int width = windowRect.right - windowRect.left;
    const int height = windowRect.bottom - windowRect.top;
    if (width <= 0 || height <= 0)
        return;
    RefreshSmallIcon();

    // The DC belongs to the caller. Saving it here and restoring it at the end undoes the clipping
    // set in between.
    const int saved = SaveDC(dc);
    RECT client = {};
    GetClientRect(window_, &client);
    const RECT margins = GetMargins();
    // In window coordinates the client area begins at the left and top margins. Cutting it out
    // keeps the final copy from overwriting the dialog's contents.
    ExcludeClipRect(dc, margins.left, margins.top, margins.left + client.right, margins.top + client.bottom);
    if (clip)
        IntersectClipRect(dc, clip->left, clip->top, clip->right, clip->bottom);

    // The whole frame is composed in memory even for a single button, and the clip region limits
    // only the copy at the end. Overlapping parts therefore never show half drawn.
    MemoryDC memory(dc);
    ScopedBitmap bitmap(CreateCompatibleBitmap(dc, width, height));
    if (memory.IsValid() && bitmap) {
        // The guard's scope ends before the bitmap is destroyed; GDI does not delete a bitmap that
        // is still selected into a DC.
        SelectGuard selected(memory, bitmap.Get());
        RECT all = {0, 0, width, height};
        FillRect(memory, &all, GetSysColorBrush(COLOR_3DFACE));
        // Borders go first, since the buttons, icon and title lie on top of them.
        DrawBorders(memory, width, height);
        if (layout_.hasCaption) {
            if (layout_.hasMinimizeBox)
                DrawButton(memory, kMinimizePart);
            if (layout_.hasMaximizeBox)
                DrawButton(memory, kMaximizePart);
            DrawButton(memory, kClosePart);
            if (!captionHidden_)
                DrawIconAndTitle(memory, width);
        }
        BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    }
    RestoreDC(dc, saved);
}

const SkinImage& CustomFrame::BorderImage(CustomFramePart activePart) const {
    // Relies on the order of CustomFramePart: each inactive border image must directly follow its
    // active one. Callers pass the active part only.
    const SkinImage& inactive = parts_[activePart + 1];
    return activation_ == kInactive && inactive.GetImage() ? inactive : parts_[activePart];
}

void CustomFrame::DrawBorders(HDC dc, int width, int height) const {
    const int top = layout_.topBorderHeight;
    const int side = layout_.sideBorderWidth;
    const int band = top + (layout_.hasCaption ? layout_.captionHeight : 0);
    const SkinImage& topLeft = BorderImage(kFrameTopLeft);
    const SkinImage& topRight = BorderImage(kFrameTopRight);
    const RECT leftSource = topLeft.GetSourceRect();
    const RECT rightSource = topRight.GetSourceRect();
    const int topLeftWidth = leftSource.right - leftSource.left;
    const int topRightWidth = rightSource.right - rightSource.left;
    // With a width of 400 and top corners 20 and 30 wide, the middle starts at 20 and is 350 wide.
    // The corners span the whole band, caption included, so the caption image fills only this
    // middle stretch.
    const int middle = width - topLeftWidth - topRightWidth;

    topLeft.Draw(dc, 0, 0, topLeftWidth, band);
    topRight.Draw(dc, width - topRightWidth, 0, topRightWidth, band);
    BorderImage(kFrameTopMid).Draw(dc, topLeftWidth, 0, middle, top);
    if (layout_.hasCaption)
        BorderImage(kFrameCaption).Draw(dc, topLeftWidth, top, middle, layout_.captionHeight);
    BorderImage(kFrameBottomLeft).Draw(dc, 0, height - top, side, top);
    // The sides fill what the band and the bottom border leave: with height 300, top 5 and caption
    // 25 they start at 30 and run 265 pixels, ending at 295 where the bottom border begins.
    BorderImage(kFrameLeft).Draw(dc, 0, band, side, height - band - top);
    BorderImage(kFrameBottomRight).Draw(dc, width - side, height - top, side, top);
    BorderImage(kFrameRight).Draw(dc, width - side, band, side, height - band - top);
    BorderImage(kFrameBottomMid).Draw(dc, side, height - top, width - 2 * side, top);
}

void CustomFrame::DrawButton(HDC dc, int part) {
    if (part == kMaximizePart) {
        // Reserved images that no property fills: drawn only if ever given.
        static const CustomFrameMaximizeImage byState[] = {kSysMaxNormal, kSysMaxInactive, kSysMaxHot, kSysMaxDown};
        const RECT rect = GetPartRect(CustomFrameLayout::kMaximizeButton);
        const int state = maximizeState_ >= 0 && maximizeState_ <= kPressed ? maximizeState_ : kNormal;
        maximizeImages_[byState[state]].Draw(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        return;
    }
    const bool minimize = part == kMinimizePart;
    // Indexed by state, so the order must stay normal, inactive, hot, pressed. A state outside
    // that range is drawn as normal instead of reading past the table.
    const CustomFramePart byState[] = {minimize ? kSysMinNormal : kSysCloseNormal,
                                       minimize ? kSysMinInactive : kSysCloseInactive,
                                       minimize ? kSysMinHot : kSysCloseHot, minimize ? kSysMinDown : kSysCloseDown};
    const int rawState = minimize ? minimizeState_ : closeState_;
    const int state = rawState >= 0 && rawState <= kPressed ? rawState : kNormal;
    FrameAnimation& animation = minimize ? minimizeAnimation_ : closeAnimation_;
    const RECT rect =
        GetPartRect(minimize ? CustomFrameLayout::kMinimizeButton : CustomFrameLayout::kCloseButton);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;

    // The last frame is the divisor below, so a fade without frames skips the blending.
    if (animation.IsRunning() && animation.GetLastFrame() > 0) {
        // The blend runs from the idle image of the current activation to the hot one: frame 3 of
        // 12 gives 0.25. Should the blend or its drawing fail, the plain state image below is
        // drawn instead.
        const SkinImage& idle = parts_[activation_ == kInactive ? byState[kInactive] : byState[kNormal]];
        const float progress =
            static_cast<float>(animation.GetCurrentFrame()) / static_cast<float>(animation.GetLastFrame());
        if (SkinImage::CrossFade(fade_, progress, idle, parts_[byState[kHot]]) &&
            fade_.Draw(dc, rect.left, rect.top, width, height))
            return;
    }
    parts_[byState[state]].Draw(dc, rect.left, rect.top, width, height);
}

void CustomFrame::DrawIconAndTitle(HDC dc, int width) {
    if (layout_.hasSmallIcon) {
        HICON icon = reinterpret_cast<HICON>(SendMessageW(window_, WM_GETICON, ICON_SMALL, 0));
        // The same order as in RefreshSmallIcon: the window's own icon wins over the class icon.
        // The handle is fetched anew because the layout stores only whether there is one.
        if (!icon)
            icon = reinterpret_cast<HICON>(GetClassLongPtrW(window_, GCLP_HICONSM));
        const RECT rect = GetPartRect(CustomFrameLayout::kIcon);
        if (icon)
            DrawIconEx(dc, rect.left, rect.top, icon, rect.right - rect.left, rect.bottom - rect.top, 0, nullptr,
                       DI_NORMAL);
    }
    const int length = GetWindowTextLengthW(window_);
    if (length <= 0)
        return;
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    // The buffer has room for the terminating null. The text is then cut to the count really
    // copied, since the announced length may be larger than the text.
    text.resize(static_cast<size_t>(GetWindowTextW(window_, &text[0], length + 1)));
    RECT rect = layout_.GetTitleRect(width);
    HFONT font = titleFont_ ? titleFont_ : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    SelectGuard selected(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, titleColor_);
    // DT_NOPREFIX shows an "&" in the title as it is. The rectangle ends where the button row
    // starts, so the ellipsis cuts a long title there.
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
    if (GetWindowLongPtrW(window_, GWL_EXSTYLE) & WS_EX_RTLREADING)
        format |= DT_RTLREADING;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, format);
}
