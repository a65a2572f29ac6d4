/*
 * Lays out and paints a text with one link on up to two lines. SetMarkup stores the label and may
 * fix the break count; CalcLabelRect then measures the link rectangle and, if still open, the
 * count; DoPaint relies on both, so layout has to come before painting. The nested link window
 * forwards its layout, painting and activation to this control's virtual methods, and those read
 * fonts, colours and label back from it. Init supplies the fonts that the measuring depends on.
 */
#include "stubs/setup/controls/generic/GenericLinkTextControl.h"

#include "platform/ui/GdiScopes.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/TextStyleCache.h"
#include <shellapi.h>
#include <algorithm>

namespace {

const wchar_t kLineBreak[] = L"<br/>";
constexpr size_t kLineBreakLength = 5;
const wchar_t kLinkEnd[] = L"</a>";
constexpr size_t kLinkEndLength = 4;

bool IsCut(wchar_t ch) { return ch == L' ' || ch == L'\t' || ch == L'\r' || ch == L'\n'; }

// DT_CALCRECT measures without drawing and writes to the rectangle, which is passed by value so
// the caller's stays unchanged.
int TextHeight(HDC dc, HFONT font, const std::wstring& text, RECT rect, UINT format) {
    SelectGuard selected(dc, font);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_CALCRECT | format);
    return rect.bottom - rect.top;
}

}  // namespace

GenericLinkTextControl::GenericLinkTextControl(ControlHost* host, NativeControl* parent)
    : NativeControl(host, parent), link_(*this) {}

GenericLinkTextControl::~GenericLinkTextControl() { link_.UnsubclassWindow(); }

void GenericLinkTextControl::Init() {
    NativeControl::Init();
    if (TextStyleCache* cache = host_ ? host_->GetTextStyleCache() : nullptr) {
        // No unnamed style: the window's own font stays the normal font.
        link_.SetNormalFont(cache->GetFont(std::wstring()));
        normalTextColor_ = cache->GetColor(std::wstring());
    }
    if (HasTextStyle()) {
        // The style's font as it is: no underline is added.
        link_.SetLinkFont(GetFont());
        // Follows SetLinkFont because the link's width is measured in that font.
        CalcLabelRect();
        const COLORREF color = GetTextColor();
        link_.SetLinkColor(color);
        link_.SetVisitedColor(color);
    } else {
        // Comes after the normal font is set, since the link font is made from it.
        link_.MakeLinkFont();
    }
    link_.SetExtendedStyle(link_.GetExtendedStyle() | HyperLinkWindow::kUseTags | HyperLinkWindow::kNoTooltip);
    link_.SetVisitedColor(link_.GetLinkColor());
}

bool GenericLinkTextControl::SetMarkup(const std::wstring& text) {
    return link_.SetLabel(StripLineBreaks(text, breakCount_));
}

void GenericLinkTextControl::CalcLabelRect() {
    HWND window = GetHwnd();
    if (!window || (link_.GetLabel().empty() && link_.GetHyperLink().empty()))
        return;
    RECT client = {};
    GetClientRect(window, &client);
    link_.SetLinkRect(client);
    std::wstring before;
    std::wstring text;
    std::wstring after;
    // Without tags, or with a label that does not split into three parts, the whole label is the
    // link.
    if (!link_.GetPaintLabel() || !link_.UsesTags() ||
        !HyperLinkWindow::GetLabelParts(link_.GetLabel(), before, text, after)) {
        link_.CalcWholeLabelRect();
        return;
    }
    const UINT format = DT_CALCRECT | link_.GetLineFormat();
    RECT linkRect = client;
    {
        ClientDC dc(window);
        if (!before.empty()) {
            RECT beforeRect = client;
            SelectGuard font(dc, link_.GetNormalFont());
            DrawTextW(dc, before.c_str(), static_cast<int>(before.size()), &beforeRect, format);
            // The link begins where the text before it ends: from a client area starting at 0, a
            // text 60 wide and a link 40 wide give a link rectangle from 60 to 100.
            linkRect.left = beforeRect.right;
        }
        SelectGuard font(dc, link_.GetLinkFont());
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &linkRect, format);
    }
    link_.SetLinkRect(linkRect);
    // A count fixed by markup or measured earlier is kept, also when the width changes later;
    // SetBreakCount(-1) has it measured again.
    if (breakCount_ == -1 && !after.empty()) {
        const int lineHeight = GetLineHeight();
        const RECT rest = {linkRect.right, client.top, client.right, client.bottom};
        ClientDC dc(window);
        // Height stands in for width here: a piece that comes out higher than one line in the
        // strip right of the link has wrapped and does not fit.
        breakCount_ = CountOnLinkLine(after, [&](size_t length) {
            return TextHeight(dc, link_.GetNormalFont(), after.substr(0, length), rest, link_.GetLineFormat()) <=
                   lineHeight;
        });
    }
}

void GenericLinkTextControl::DoPaint(HDC dc) {
    HWND window = GetHwnd();
    std::wstring before;
    std::wstring text;
    std::wstring after;
    if (!link_.UsesTags() || !HyperLinkWindow::GetLabelParts(link_.GetLabel(), before, text, after)) {
        link_.PaintWholeLabel(dc);
        return;
    }
    RECT client = {};
    GetClientRect(window, &client);
    SetBkMode(dc, TRANSPARENT);
    const UINT format = link_.GetLineFormat();
    const bool enabled = IsWindowEnabled(window) != FALSE;
    const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
    // A disabled window shows all three parts in grey, whatever colours the style gave.
    const COLORREF normal = enabled ? normalTextColor_ : grey;
    if (!before.empty()) {
        SelectGuard font(dc, link_.GetNormalFont());
        SetTextColor(dc, normal);
        RECT rect = client;
        DrawTextW(dc, before.c_str(), static_cast<int>(before.size()), &rect, format);
    }
    RECT linkRect = link_.GetLinkRect();
    {
        const bool plainUnlessHover = (link_.GetExtendedStyle() & HyperLinkWindow::kUnderlineHover) && !link_.IsHover();
        SelectGuard font(dc, plainUnlessHover ? link_.GetNormalFont() : link_.GetLinkFont());
        SetTextColor(dc, !enabled ? grey : link_.IsVisited() ? link_.GetVisitedColor() : link_.GetLinkColor());
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &linkRect, format);
    }
    if (!after.empty()) {
        SelectGuard font(dc, link_.GetNormalFont());
        SetTextColor(dc, normal);
        RECT onLine = {link_.GetLinkRect().right, link_.GetLinkRect().top, client.right, client.bottom};
        // With the count still open, the text after the link is drawn in one piece, inside the
        // strip to the right of the link.
        if (breakCount_ < 0) {
            DrawTextW(dc, after.c_str(), static_cast<int>(after.size()), &onLine, format);
        } else {
            // SetBreakCount takes any number, so the count is held to the text's length before it
            // is used as an index.
            const size_t kept = std::min(after.size(), static_cast<size_t>(breakCount_));
            // The cut's blank is not drawn: a trailing blank past the right
            // edge makes DrawText (Wine) move the last word that fitted down.
            size_t drawn = kept;
            while (drawn > 0 && IsCut(after[drawn - 1]))
                --drawn;
            DrawTextW(dc, after.c_str(), static_cast<int>(drawn), &onLine, format);
            size_t restStart = kept;
            // With nothing kept on the link's line, the blank that parted link and text would
            // indent the next line: " and more" starts there as "and more". For a larger measured
            // count the blank lies within the kept part.
            if (breakCount_ == 0 && restStart < after.size() && after[restStart] == L' ')
                ++restStart;
            // The rest starts at the left edge of the client area, not under the link, one line
            // height below the top.
            RECT nextLine = {client.left, client.top + GetLineHeight(), client.right, client.bottom};
            DrawTextW(dc, after.c_str() + restStart, static_cast<int>(after.size() - restStart), &nextLine, format);
        }
    }
    if (GetFocus() == window) {
        RECT focus = link_.GetLinkRect();
        DrawFocusRect(dc, &focus);
    }
}

int GenericLinkTextControl::GetLineHeight() {
    HWND window = GetHwnd();
    if (!window || (link_.GetLabel().empty() && link_.GetHyperLink().empty()) || !link_.GetPaintLabel())
        return -1;
    RECT client = {};
    GetClientRect(window, &client);
    ClientDC dc(window);
    const UINT format = link_.GetLineFormat();
    // The larger of both fonts, so that the second line clears the first; CalcLabelRect uses the
    // same height as its limit for one line.
    return std::max(TextHeight(dc, link_.GetNormalFont(), L"NS", client, format),
                    TextHeight(dc, link_.GetLinkFont(), L"NS", client, format));
}

void GenericLinkTextControl::Navigate() { link_.OpenHyperLink(&::ShellExecuteW); }

std::wstring GenericLinkTextControl::StripLineBreaks(const std::wstring& markup, int& breakCount) {
    const size_t lineBreak = markup.find(kLineBreak);
    const size_t linkEnd = markup.find(kLinkEnd);
    if (lineBreak == std::wstring::npos || linkEnd == std::wstring::npos)
        return markup;
    // A break inside the link would give a negative count: the width decides.
    const long long count =
        static_cast<long long>(lineBreak) - static_cast<long long>(linkEnd) - static_cast<long long>(kLinkEndLength);
    // In "<a>x</a> or<br/>y" the break is at 11 and "</a>" at 4, so the count is 11 - 4 - 4 = 3,
    // the length of " or".
    breakCount = count >= 0 ? static_cast<int>(count) : -1;
    std::wstring label;
    label.reserve(markup.size());
    for (size_t at = 0; at < markup.size();) {
        // Later breaks are dropped as well but do not move the count, which comes from the first
        // one.
        if (markup.compare(at, kLineBreakLength, kLineBreak) == 0) {
            at += kLineBreakLength;
            continue;
        }
        label += markup[at++];
    }
    return label;
}

int GenericLinkTextControl::CountOnLinkLine(const std::wstring& after, const std::function<bool(size_t)>& fits) {
    int count = 0;
    // Starts at 1, so a blank right after the link is no cut. For " one two" the cut is at 4: if 4
    // characters fit and all 8 do not, the count is 5, with the blank on the link's line and "two"
    // on the next.
    for (size_t at = 1; at < after.size(); ++at) {
        if (!IsCut(after[at]))
            continue;
        if (!fits(at))
            return count;
        count = static_cast<int>(at) + 1;
    }
    // The last piece has no cut behind it, so the whole length is tested separately.
    return fits(after.size()) ? static_cast<int>(after.size()) : count;
}

// The destructor undoes this with UnsubclassWindow before link_ is destroyed.
bool GenericLinkTextControl::AttachLinkWindow(HWND window) { return link_.Attach(window); }
