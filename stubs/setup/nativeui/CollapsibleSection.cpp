/*
 * Folds a group box to its header and back by hiding the windows inside it, resizing it and
 * shifting the windows below. CollectWindows has to run first: it fills members_ and moves_ from
 * the rectangles of that moment, and the later steps work from those lists. SetExpanded asks the
 * host and then either makes the whole change at once or starts the host's animation, which comes
 * back through BeginAnimation, ApplyAnimationOffset and EndAnimation. While snapshot_ holds an
 * image, the window paints that picture in place of its usual content.
 */
#include "stubs/setup/nativeui/CollapsibleSection.h"

#include "platform/ui/GdiScopes.h"
#include "stubs/setup/nativeui/CollapsibleSectionPainter.h"
#include "stubs/setup/nativeui/FrameAnimation.h"

#include <algorithm>
#include <cstdint>

namespace {

// The hidden mark: a property whose value is the section that hid the
// window. Not GWLP_USERDATA: an outer section hiding an inner section's group
// box would overwrite what lives there.
ATOM HiddenMarkAtom() {
    // Added once, on first use; MAKEINTATOM passes the atom where the property functions expect a
    // name.
    static const ATOM atom = GlobalAddAtomW(L"TwCollapsibleSectionHiddenBy");
    return atom;
}

// Reads the window's own style bit. IsWindowVisible also asks the parents and would answer false
// for every control while the dialog itself is hidden.
bool HasVisibleStyle(HWND window) {
    return (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

// Edges may coincide, so two equal rectangles contain each other. CollectWindows tests for the
// outer window first, which makes such a window stretched, not a member.
bool Contains(const RECT& outer, const RECT& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

}  // namespace

CollapsibleSection::CollapsibleSection(CollapsibleSectionHost* host, HWND window, CollapsibleSectionPainter* painter)
    : host_(host), window_(window), parent_(GetParent(window)), painter_(painter) {
    SubclassWindow(window);
}

CollapsibleSection::~CollapsibleSection() {
    // A mark left behind would make HiddenBy return a pointer to a destroyed section. Members may
    // be gone already, hence IsWindow; those still hidden are not shown again here.
    for (HWND member : members_) {
        if (IsWindow(member) && HiddenBy(member) == this)
            RemovePropW(member, MAKEINTATOM(HiddenMarkAtom()));
    }
}

CollapsibleSection* CollapsibleSection::HiddenBy(HWND window) {
    return static_cast<CollapsibleSection*>(GetPropW(window, MAKEINTATOM(HiddenMarkAtom())));
}

void CollapsibleSection::HideAtSetup() {
    hiddenAtSetup_ = true;
    ShowWindow(window_, SW_HIDE);
}

RECT CollapsibleSection::GetRectInDialog(HWND window) const {
    RECT rect = {};
    GetWindowRect(window, &rect);
    // A null source window means screen coordinates, and the two points are the corners of the
    // RECT.
    MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

int CollapsibleSection::GetHeaderHeight() const {
    return painter_ ? painter_->GetHeaderHeight() : 0;
}

int CollapsibleSection::GetExpandedHeight() const {
    // The stored height counts only while folded. An open section is measured afresh, so a size
    // change made while it was open is picked up at the next fold.
    if (!expanded_ && expandedHeight_ > 0)
        return expandedHeight_;
    const RECT rect = GetRectInDialog(window_);
    return rect.bottom - rect.top;
}

int CollapsibleSection::GetPolicy(HWND window) const {
    for (const Mover& mover : moves_) {
        if (mover.window == window)
            return mover.policy;
    }
    return -1;
}

void CollapsibleSection::CollectWindows() {
    members_.clear();
    moves_.clear();
    gap_ = -1;
    const RECT own = GetRectInDialog(window_);
    for (HWND child = ::GetWindow(parent_, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (child == window_ || (painter_ && !painter_->AcceptsWindow(child)))
            continue;
        const RECT rect = GetRectInDialog(child);
        if (Contains(rect, own)) {
            moves_.push_back({child, kStretch});
        } else if (Contains(own, rect)) {
            members_.push_back(child);
        } else if (rect.top >= own.bottom) {
            moves_.push_back({child, host_->GetMovePolicy(child)});
            // The smallest distance wins: with the section's bottom at 200, windows at 212 and 208
            // leave gap_ at 8. It stays -1 when nothing lies below.
            const int gap = rect.top - own.bottom;
            if (gap_ < 0 || gap < gap_)
                gap_ = gap;
        }
    }
}

void CollapsibleSection::ResizeSelf(int height) {
    const RECT rect = GetRectInDialog(window_);
    SetWindowPos(window_, nullptr, 0, 0, rect.right - rect.left, std::max(height, 0),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CollapsibleSection::HideMembers() {
    for (HWND member : members_) {
        if (!IsWindow(member) || !HasVisibleStyle(member))
            continue;  // hidden by someone else: their mark, their show
        SetPropW(member, MAKEINTATOM(HiddenMarkAtom()), this);
        ShowWindow(member, SW_HIDE);
    }
}

void CollapsibleSection::ShowMembers() {
    for (HWND member : members_) {
        // A member that a nested section hid carries that section's mark, so it stays hidden until
        // its own section opens.
        if (!IsWindow(member) || HiddenBy(member) != this)
            continue;
        RemovePropW(member, MAKEINTATOM(HiddenMarkAtom()));
        ShowWindow(member, SW_SHOWNA);
    }
}

void CollapsibleSection::ResizeHost(int d) {
    if (!host_->AdjustsHost() || d == 0)
        return;
    RECT rect = {};
    GetWindowRect(parent_, &rect);
    // The dialog refuses size changes that announce themselves (until it is
    // minimised); ours go past WM_WINDOWPOSCHANGING.
    SetWindowPos(parent_, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top + d,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
}

// Positive d moves down, negative up. With d = -80 a stretched window from 50 to 300 ends at 220,
// and a moved one at 310 goes to 230; kKeep windows are passed over.
void CollapsibleSection::MoveWindows(int d) {
    if (d == 0)
        return;
    RECT dirty = {};
    for (const Mover& mover : moves_) {
        if (mover.policy == kKeep || !IsWindow(mover.window))
            continue;
        const RECT before = GetRectInDialog(mover.window);
        RECT after = before;
        if (mover.policy == kStretch)
            after.bottom += d;
        else
            OffsetRect(&after, 0, d);
        // Read before redraw is switched off, since WM_SETREDRAW with FALSE takes the visible
        // style away and with TRUE sets it. Sending the pair to a hidden window would make it
        // visible.
        const bool visible = HasVisibleStyle(mover.window);
        if (visible)
            SendMessageW(mover.window, WM_SETREDRAW, FALSE, 0);
        SetWindowPos(mover.window, nullptr, after.left, after.top, after.right - after.left,
                     std::max<LONG>(after.bottom - after.top, 0), SWP_NOZORDER | SWP_NOACTIVATE);
        if (visible)
            SendMessageW(mover.window, WM_SETREDRAW, TRUE, 0);
        // Both the place left and the place taken need repainting, as the windows moved with
        // redraw off. The union is invalidated once, after the loop.
        UnionRect(&dirty, &dirty, &before);
        UnionRect(&dirty, &dirty, &after);
    }
    if (!IsRectEmpty(&dirty))
        host_->InvalidateDialogRect(dirty);
}

void CollapsibleSection::TellPainter() {
    if (painter_)
        painter_->OnStateChanged(expanded_, visible_);
}

void CollapsibleSection::SetExpanded(bool expand) {
    if (expand == expanded_)
        return;
    const int header = GetHeaderHeight();
    // Measured while expanded_ still holds the old state, on which GetExpandedHeight depends. With
    // a header of 20 and a full height of 150, change is 130, and the host is told 130 or -130.
    const int full = GetExpandedHeight();
    const int change = full - header;
    if (!host_->OnToggle(this, expand, expand ? change : -change))
        return;
    // Needed to open again: once the box is folded, its window no longer shows the full height.
    if (!expand)
        expandedHeight_ = full;
    // Both are set before the animation starts, because BeginAnimation takes its starting point
    // from change_ and EndAnimation decides by expanded_ whether to show the members.
    change_ = change;
    expanded_ = expand;

    if (FrameAnimation* animation = host_->GetAnimation()) {
        // The manager's listener calls BeginAnimation, the frames and
        // EndAnimation back.
        if (expand) {
            animation->SetCurrentFrame(0);
            animation->PlayForward();
        } else {
            // Folding plays the same frames from the last, fully open, down to 0.
            animation->SetCurrentFrame(animation->GetLastFrame());
            animation->PlayBackward();
        }
        return;
    }
    if (!expand) {
        // Folding shrinks the dialog last and unfolding grows it first, so the windows below have
        // room at each step.
        HideMembers();
        ResizeSelf(header);
        MoveWindows(-change);
        ResizeHost(-change);
    } else {
        ResizeHost(change);
        MoveWindows(change);
        ResizeSelf(full);
        // A section hidden by SetVisible may still be unfolded. Its members then wait for
        // SetVisible to show them.
        if (visible_)
            ShowMembers();
    }
    TellPainter();
}

void CollapsibleSection::SetVisible(bool visible) {
    if (visible == visible_)
        return;
    // The space given up is the current height plus the gap below: 150 open with a gap of 8 shifts
    // the windows by 158, folded to a header of 20 by 28.
    int occupied = expanded_ ? GetExpandedHeight() : GetHeaderHeight();
    if (!moves_.empty() && gap_ > 0)
        occupied += gap_;
    visible_ = visible;
    if (!visible) {
        ShowWindow(window_, SW_HIDE);
        HideMembers();
        MoveWindows(-occupied);
    } else {
        MoveWindows(occupied);
        if (!hiddenAtSetup_ && (!painter_ || painter_->WantsShown()))
            ShowWindow(window_, SW_SHOWNA);
        // Members of a folded section keep their marks and stay hidden until SetExpanded opens it.
        if (expanded_)
            ShowMembers();
    }
    TellPainter();
}

void CollapsibleSection::CaptureSnapshot() {
    const RECT own = GetRectInDialog(window_);
    const int width = own.right - own.left;
    // When opening, the window is still folded, so the height stored at the last fold sizes the
    // image.
    const int height = expandedHeight_ > 0 ? expandedHeight_ : own.bottom - own.top;
    if (width <= 0 || height <= 0)
        return;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, with the first row in memory at the top.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    ScopedBitmap image(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    // Without an image the animation still runs, but the window goes on painting its usual
    // content.
    if (!image.Get() || !bits)
        return;
    {
        ClientDC screen(nullptr);
        MemoryDC dc(screen);
        SelectGuard select(dc, image.Get());
        HBRUSH brush = reinterpret_cast<HBRUSH>(
            SendMessageW(parent_, WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc.Get()), reinterpret_cast<LPARAM>(window_)));
        RECT all = {0, 0, width, height};
        FillRect(dc, &all, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
        for (HWND member : members_) {
            if (!IsWindow(member))
                continue;
            const RECT rect = GetRectInDialog(member);
            POINT previous = {};
            // Moves the origin so that the member paints at its place in the section: a member at
            // 30, 140 in a section at 10, 100 gets the origin 20, 40.
            SetViewportOrgEx(dc, rect.left - own.left, rect.top - own.top, &previous);
            // Hidden members paint too; Wine answers 0 although it painted.
            SendMessageW(member, WM_PRINT, reinterpret_cast<WPARAM>(dc.Get()),
                         PRF_CLIENT | PRF_NONCLIENT | PRF_CHILDREN | PRF_ERASEBKGND);
            SetViewportOrgEx(dc, previous.x, previous.y, nullptr);
        }
        // GDI may batch its drawing, so it is flushed before the pixels are touched directly.
        GdiFlush();
    }
    // GDI leaves the alpha byte 0; the image is opaque.
    auto* pixels = static_cast<uint32_t*>(bits);
    for (int i = 0; i < width * height; ++i)
        pixels[i] |= 0xFF000000u;
    snapshot_ = std::move(image);
}

void CollapsibleSection::BeginAnimation(bool expanding) {
    CaptureSnapshot();
    if (!expanding)
        HideMembers();
    // The start from which the first frame measures its step: 0 when opening, the whole change
    // when folding.
    open_ = expanding ? 0 : change_;
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CollapsibleSection::ApplyAnimationOffset(int open) {
    // Only the difference to the previous frame is applied: going from 40 to 65 moves the windows
    // by 25. The steps add up to the final opening, so rounding in single frames does not
    // accumulate.
    const int d = open - open_;
    open_ = open;
    if (d > 0)
        ResizeHost(d);
    MoveWindows(d);
    ResizeSelf(GetHeaderHeight() + open);
    if (d < 0)
        ResizeHost(d);
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CollapsibleSection::EndAnimation() {
    // Dropped first, so that the repaints below draw the real content and IsAnimating answers
    // false.
    snapshot_.Close();
    if (expanded_ && visible_)
        ShowMembers();
    TellPainter();
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CollapsibleSection::PaintAnimation(HDC dc) {
    RECT client = {};
    GetClientRect(window_, &client);
    HBRUSH brush = reinterpret_cast<HBRUSH>(
        SendMessageW(parent_, WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window_)));
    FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    BITMAP info = {};
    if (!GetObjectW(snapshot_.Get(), sizeof(info), &info))
        return;
    // The snapshot slides with the opening: its bottom edge follows the
    // section's bottom.
    const int top = GetHeaderHeight() + open_ - info.bmHeight;
    MemoryDC source(dc);
    SelectGuard select(source, snapshot_.Get());
    // With a header of 20, 50 open and an image 150 high, top is -80, so the lowest 70 rows of the
    // image fill the window. Fully open, top is 0.
    BitBlt(dc, 0, top, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
}

bool CollapsibleSection::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                              LRESULT& result) {
    switch (message) {
    case WM_ERASEBKGND:
        if (!snapshot_.Get())
            return false;
        // Tells Windows the background is done. PaintAnimation fills the whole client area itself,
        // and a separate erase would flicker between frames.
        result = 1;
        return true;
    case WM_PAINT:
        if (snapshot_.Get()) {
            PaintDC dc(window);
            PaintAnimation(dc);
            result = 0;
            return true;
        }
        return painter_ && painter_->OnMessage(window, message, wParam, lParam, result);
    case WM_SIZE:
    case WM_ENABLE:
    case WM_SETTEXT:
        return painter_ && painter_->OnMessage(window, message, wParam, lParam, result);
    case WM_WINDOWPOSCHANGED:
        if (painter_) {
            auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
            if (!(position->flags & SWP_NOMOVE))
                painter_->OnPositionChanged(*position);
            if ((position->flags & SWP_SHOWWINDOW) && !painter_->WantsShown())
                position->flags &= ~SWP_SHOWWINDOW;
        }
        // Not reported as taken even when the painter was told, because default handling of this
        // message is what sends WM_SIZE and WM_MOVE.
        return false;
    default:
        return false;
    }
}
