/*
 * Keeps the common state of an element drawn in a host's window and reports changes to that host.
 * Attach stores the placement and registers the element; from then on setters such as SetEnabled
 * and SetVisible call Invalidate, which passes a clipped area to the host, and the destructor
 * unregisters. The host pointer is borrowed: if the host goes first, ForgetHost must be called, or
 * the destructor would reach a dead object. SetRect, SetFont and SetTextColor store without
 * repainting, so their caller has to see to that.
 */
#include "stubs/setup/nativeui/VisualElement.h"
#include "stubs/setup/nativeui/ElementHost.h"
#include <cwctype>

VisualElement::VisualElement() : disabledTextColor_(GetSysColor(COLOR_GRAYTEXT)) {}

VisualElement::~VisualElement() {
    if (host_) {
        if (!tooltipText_.empty())
            host_->RemoveTooltip(this);
        host_->RemoveElement(this);
    }
}

bool VisualElement::Attach(ElementHost* host, const RECT& rect, bool visible, bool enabled) {
    host_ = host;
    rect_ = rect;
    visible_ = visible;
    enabled_ = enabled;
    if (!host_)
        return false;
    HWND window = host_->GetWindow();
    // The bit is added to style_, so a later SetStyle, which replaces the whole value, drops it
    // unless it is passed again.
    if (window && (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL))
        style_ |= kElementStyleRightToLeft;
    host_->AddElement(this);
    if (!tooltipText_.empty())
        host_->AddTooltip(this);
    host_->UpdateVisibility();
    return host_->AnyVisible();
}

ElementHost* VisualElement::GetHost() const { return host_; }

void VisualElement::SetText(const std::wstring& text) {
    // With multiLine_ set, "One\nTwo\n" gives text_ "One" and the further lines "Two" and "", as a
    // final line feed adds an empty line. SetMultiLine does not split text already stored, so it
    // must come before SetText.
    size_t lf = multiLine_ ? text.find(L'\n') : std::wstring::npos;
    furtherLines_.clear();
    if (lf == std::wstring::npos) {
        text_ = text;
    } else {
        text_ = text.substr(0, lf);
        size_t start = lf + 1;
        for (;;) {
            size_t next = text.find(L'\n', start);
            furtherLines_.push_back(text.substr(start, next == std::wstring::npos ? next : next - start));
            if (next == std::wstring::npos)
                break;
            start = next + 1;
        }
    }
    mnemonic_ = 0;
    // For "R&&D &Save" the doubled ampersand is skipped and the mnemonic is S. The bound i + 1
    // leaves out a trailing ampersand, which has no letter after it. The further lines are not
    // searched.
    for (size_t i = 0; i + 1 < text_.size(); ++i) {
        if (text_[i] != L'&')
            continue;
        if (text_[i + 1] == L'&') {
            ++i;  // a literal ampersand
            continue;
        }
        mnemonic_ = static_cast<wchar_t>(towupper(text_[i + 1]));
        break;
    }
    if (visible_)
        Invalidate();
}

const std::wstring& VisualElement::GetText() const { return text_; }
void VisualElement::SetMultiLine(bool multiLine) { multiLine_ = multiLine; }
const std::vector<std::wstring>& VisualElement::GetFurtherLines() const { return furtherLines_; }
wchar_t VisualElement::GetMnemonic() const { return mnemonic_; }
void VisualElement::SetTextColor(COLORREF colour) { textColor_ = colour; }
COLORREF VisualElement::GetTextColor() const { return textColor_; }
void VisualElement::SetFont(HFONT font) { font_ = font; }
HFONT VisualElement::GetFont() const { return font_; }
void VisualElement::SetStyle(DWORD style) { style_ = style; }
DWORD VisualElement::GetStyle() const { return style_; }
void VisualElement::SetRect(const RECT& rect) { rect_ = rect; }
RECT VisualElement::GetRect() const { return rect_; }
SIZE VisualElement::GetSize() const { return {rect_.right - rect_.left, rect_.bottom - rect_.top}; }
void VisualElement::OnMouseDown(int, int, int) {}
void VisualElement::OnMouseUp(int, int, int) {}
void VisualElement::OnMouseMove(int, int, bool) {}
void VisualElement::OnMouseLeave() {}
void VisualElement::OnMouseWheel(int, int, WPARAM) {}
void VisualElement::OnKeyDown(UINT, LPARAM) {}
void VisualElement::OnChar(WPARAM, LPARAM) {}

void VisualElement::SetFocused(bool focused, bool redraw) {
    focused_ = focused;
    if (redraw)
        Invalidate();
}

bool VisualElement::IsFocused() const { return focused_; }
void VisualElement::SetTabStop(bool tabStop) { tabStop_ = tabStop; }
bool VisualElement::IsTabStop() const { return tabStop_; }

void VisualElement::SetEnabled(bool enabled) {
    // Done before the early return, so the focus flag is dropped even when the element is disabled
    // already.
    if (!enabled)
        focused_ = false;
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    Invalidate();
}

bool VisualElement::IsEnabled() const { return enabled_; }

void VisualElement::SetVisible(bool visible) {
    if (visible_ == visible)
        return;
    visible_ = visible;
    if (host_ && !tooltipText_.empty()) {
        if (visible)
            host_->AddTooltip(this);
        else
            host_->RemoveTooltip(this);
    }
    // Needed on hiding too, so that the area the element covered is painted again.
    Invalidate();
}

bool VisualElement::IsVisible() const { return visible_; }
void VisualElement::SetPressed(bool) {}
void VisualElement::Click() {}
void VisualElement::SetContentShown(bool shown) { contentShown_ = shown; }
bool VisualElement::IsContentShown() const { return contentShown_; }
bool VisualElement::SetCursor() { return false; }
void VisualElement::OnPosted(LPARAM) {}

void VisualElement::SetCue(int which, bool shown) {
    // 0 picks the focus cue, any other value the accelerator cue; the reference lets the test and
    // the store below act on the chosen flag.
    bool& cue = which == 0 ? focusCues_ : acceleratorCues_;
    if (cue == shown)
        return;
    cue = shown;
    Invalidate();
}

void VisualElement::SetDefault(bool) {}
bool VisualElement::IsDefault() const { return false; }

void VisualElement::SetHighContrast(bool highContrast, bool redraw) {
    highContrast_ = highContrast;
    if (redraw)
        Invalidate();
}

bool VisualElement::IsHighContrast() const { return highContrast_; }

void VisualElement::Invalidate() {
    if (!host_)
        return;
    // The area grows by one pixel on the left and right, so 10 to 50 becomes 9 to 51. An element
    // wholly outside the client area asks for no repaint.
    RECT area = rect_;
    area.left -= 1;
    area.right += 1;
    RECT client = host_->GetClientRect();
    RECT clipped;
    if (IntersectRect(&clipped, &area, &client))
        host_->Invalidate(clipped);
}

void VisualElement::SetTooltipText(const std::wstring& text) {
    // This runs while tooltipText_ still holds the old text, because an empty text means there is
    // no tooltip to remove.
    if (host_ && !tooltipText_.empty())
        host_->RemoveTooltip(this);
    tooltipText_ = text;
    if (host_ && visible_ && !tooltipText_.empty())
        host_->AddTooltip(this);
}

void VisualElement::ForgetHost() {
    // OnHostGone runs while host_ is still set; clearing the pointer afterwards keeps the
    // destructor from calling the host.
    OnHostGone();
    host_ = nullptr;
    focused_ = false;
}

RECT VisualElement::MirrorForHost(const RECT& rect) const {
    if (!IsRightToLeft() || !host_)
        return rect;
    // The host's DC is not mirrored (the memory DC has a plain layout), so
    // right-to-left placement is done by hand.
    LONG width = host_->GetClientRect().right;
    // In a client area 400 wide, 10 to 110 becomes 290 to 390. The right edge yields the new left
    // one, so the width is kept and left stays below right.
    return {width - rect.right, rect.top, width - rect.left, rect.bottom};
}
