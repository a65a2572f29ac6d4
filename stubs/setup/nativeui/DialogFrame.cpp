/*
 * Answers the dialog window's frame messages through a painter that can be replaced at run time.
 * ProcessWindowMessage is the entry: under a custom painter it measures, hit-tests and paints the
 * frame itself, and under the system painter it returns false for those messages so that default
 * handling goes on. The constructor makes a first painter without a window, SetWindow makes it
 * again with one, and Apply has no effect before that. Activation, caption hiding and the caption
 * element are kept here rather than in the painter, so they survive each replacement. The timer
 * list decides which WM_TIMER ids may be treated as animation addresses.
 */
#include "stubs/setup/nativeui/DialogFrame.h"
#include "platform/ui/GdiScopes.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/CaptionElement.h"
#include "stubs/setup/nativeui/CustomFrame.h"
#include "stubs/setup/nativeui/NativeUiSeams.h"
#include "stubs/setup/nativeui/SystemFramePolicy.h"
#include "stubs/setup/nativeui/VisualElement.h"
#include "stubs/setup/nativeui/WindowStyleGuard.h"
#include <windowsx.h>
#include <algorithm>
#include <cwchar>

namespace {

// The top corners' staircase and the rounded bottom corners, as offsets
// from the corner inward.
const POINT kTopCorner[] = {{0, 6}, {0, 5}, {1, 5}, {1, 4}, {1, 3}, {2, 3}, {2, 2},
                            {3, 2}, {3, 1}, {4, 1}, {5, 1}, {5, 0}, {6, 0}};
// Both ends lie 6 pixels from the corner, as in the top table, so the straight edges join without
// a step.
const POINT kBottomCorner[] = {{0, 6}, {1, 5}, {1, 4}, {2, 3}, {3, 2}, {4, 1}, {5, 1}, {6, 0}};

}  // namespace

DialogFrame::DialogFrame(MsiDbSupport* dbSupport, TextStyleCache* textStyles)
    : textStyles_(textStyles), dbSupport_(dbSupport) {
    frameType_ = ReadNumber(L"TW_CF_TYPE");
    // An unknown type falls back to the system frame, so CreatePainter only has to tell 0, 1 and 2
    // apart.
    if (frameType_ < 0 || frameType_ > 2)
        frameType_ = 0;
    roundBottomCorners_ = ReadNumber(L"TW_CF_ROUND_BOTTOM_CORNERS") == 1;
    sharpCorners_ = ReadNumber(L"TW_CF_SHARP_CORNERS") == 1;
    dragFromAnyPoint_ = ReadNumber(L"TW_CF_DRAG_FROM_ANY_POINT") == 1;
    CreatePainter();
}

DialogFrame::~DialogFrame() {
    // The painter's fades stop through Stop while the list still exists.
    painter_.reset();
    // The list can still hold timers of animations the painter does not own. The window may
    // already be destroyed here, and then its timers went with it.
    if (window_ && IsWindow(window_))
        for (UINT_PTR id : timers_) KillTimer(window_, id);
}

// The whole text must be a number: "1" gives 1, while "1x" gives 0 because parsing stops at the x.
// A missing database, an unset property and malformed text all look like 0 to the caller.
int DialogFrame::ReadNumber(const wchar_t* property) const {
    if (!dbSupport_)
        return 0;
    const std::wstring text = dbSupport_->GetProperty(property);
    if (text.empty())
        return 0;
    wchar_t* end = nullptr;
    const long value = std::wcstol(text.c_str(), &end, 10);
    return end && *end == L'\0' ? static_cast<int>(value) : 0;
}

std::wstring DialogFrame::GetSkinName(const std::wstring& name) const {
    if (name.empty() || !dbSupport_)
        return std::wstring();
    return dbSupport_->GetProperty(L"TW_CF_" + name);
}

void DialogFrame::CreatePainter() {
    const NativeUiSeams& seams = GetNativeUiSeams();
    // Type 1 is custom whatever the composition state, and type 2 is custom only while composition
    // is off or the system is older than Vista. Without a database the system painter is the only
    // choice, because the custom one takes it by reference.
    const bool system = frameType_ == 0 || !dbSupport_ ||
                        (frameType_ == 2 && seams.windowsVistaOrLater() && seams.compositionEnabled());
    // The old painter goes first: its fades stop and leave the timer list.
    painter_.reset();
    if (system) {
        painter_ = std::make_unique<SystemFramePolicy>(window_);
    } else {
        auto custom =
            std::make_unique<CustomFrame>(*dbSupport_, textStyles_, this, window_, skinName_, dragFromAnyPoint_);
        custom->Initialize(seams.screenDpi());
        painter_ = std::move(custom);
    }
    ++painterCount_;
    // A new painter knows nothing of earlier calls, so the remembered settings are handed over
    // each time.
    if (hideCaption_)
        painter_->HideCaptionIconAndText();
    if (captionElement_)
        painter_->SetCaptionElement(captionElement_);
}

// The painter receives its window only when it is constructed, so storing the handle alone would
// leave it working on the old one. Nothing is applied yet; the caller does that through Apply.
void DialogFrame::SetWindow(HWND window) {
    window_ = window;
    CreatePainter();
}

void DialogFrame::SetDialogName(const std::wstring& name) {
    if (name == dialogName_)
        return;
    dialogName_ = name;
    std::wstring skin = GetSkinName(name);
    // Two dialogs that share a skin keep the same painter, so running fades are not cut off when
    // the name changes.
    if (skin == skinName_)
        return;
    skinName_ = std::move(skin);
    CreatePainter();
    if (window_)
        Apply();
}

void DialogFrame::Apply() {
    if (!window_ || !painter_)
        return;
    // The painter goes first, so the region is measured from the window as the painter leaves it.
    painter_->Apply();
    UpdateRegion();
}

// The corner tables run from the side edge to the horizontal edge, so every second corner is
// walked backwards to keep the outline in one direction. For a 100 x 50 window with round bottoms
// the corners run (0,6) to (6,0), (94,0) to (100,6), (100,44) to (94,50) and (6,50) to (0,44). The
// last point is not joined to the first here, since CreatePolygonRgn closes the shape.
std::vector<POINT> DialogFrame::BuildCornerPolygon(int width, int height, bool roundBottom) {
    std::vector<POINT> points;
    for (const POINT& p : kTopCorner) points.push_back({p.x, p.y});
    for (size_t i = std::size(kTopCorner); i-- > 0;) points.push_back({width - kTopCorner[i].x, kTopCorner[i].y});
    if (roundBottom) {
        for (const POINT& p : kBottomCorner) points.push_back({width - p.x, height - p.y});
        for (size_t i = std::size(kBottomCorner); i-- > 0;)
            points.push_back({kBottomCorner[i].x, height - kBottomCorner[i].y});
    } else {
        points.push_back({width, height});
        points.push_back({0, height});
    }
    return points;
}

void DialogFrame::UpdateRegion() {
    if (!window_)
        return;
    // GetWindowRgn copies into a region that must already exist, and it returns ERROR when the
    // window has none.
    ScopedRegion present(CreateRectRgn(0, 0, 0, 0));
    const bool hasRegion = present && GetWindowRgn(window_, present.Get()) != ERROR;
    if (!IsCustom()) {
        // A null region removes the shape a custom painter left behind. It is skipped when there
        // is none, which saves a redraw.
        if (hasRegion)
            SetWindowRgn(window_, nullptr, TRUE);
        return;
    }
    RECT windowRect = {};
    GetWindowRect(window_, &windowRect);
    const int width = windowRect.right - windowRect.left;
    const int height = windowRect.bottom - windowRect.top;
    ScopedRegion region;
    if (IsZoomed(window_)) {
        MONITORINFO monitor = {sizeof(monitor)};
        if (!GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor))
            return;
        RECT work = monitor.rcWork;
        // Window regions are measured from the window's own top-left corner. A maximised window at
        // (-8,-8) on a work area of (0,0)-(1920,1040) gets (8,8)-(1928,1048), which cuts off the
        // overhang.
        OffsetRect(&work, -windowRect.left, -windowRect.top);
        region.Reset(CreateRectRgnIndirect(&work));
    } else if (sharpCorners_) {
        region.Reset(CreateRectRgn(0, 0, width, height));
    } else {
        const std::vector<POINT> points = BuildCornerPolygon(width, height, roundBottomCorners_);
        region.Reset(CreatePolygonRgn(points.data(), static_cast<int>(points.size()), WINDING));
    }
    if (!region)
        return;
    // The same region again would only redraw the frame; the new one is
    // dropped (the holder deletes it).
    if (hasRegion && EqualRgn(present.Get(), region.Get()))
        return;
    // On success the system owns the region and it must not be deleted here; on failure the holder
    // still deletes it.
    if (SetWindowRgn(window_, region.Get(), TRUE))
        region.Detach();
}

void DialogFrame::HideCaptionIconAndText() {
    hideCaption_ = true;
    if (painter_)
        painter_->HideCaptionIconAndText();
}

void DialogFrame::OnLayoutChanged() {
    if (!painter_)
        return;
    painter_->OnLayoutChanged();
    UpdateRegion();
}

void DialogFrame::SetCaptionElement(VisualElement* element) {
    captionElement_ = element;
    if (painter_)
        painter_->SetCaptionElement(element);
}

bool DialogFrame::UsesSystemFrame() const { return !painter_ || painter_->UsesSystemFrame(); }

// Starting an animation again keeps one list entry, and SetTimer with a known id replaces the
// running timer and its interval. The null callback makes ticks arrive as WM_TIMER in
// ProcessWindowMessage.
void DialogFrame::Start(UINT intervalMs, FrameAnimation* animation) {
    const UINT_PTR id = reinterpret_cast<UINT_PTR>(animation);
    if (std::find(timers_.begin(), timers_.end(), id) == timers_.end())
        timers_.push_back(id);
    if (window_)
        ::SetTimer(window_, id, intervalMs, nullptr);
}

void DialogFrame::Stop(FrameAnimation* animation) {
    const UINT_PTR id = reinterpret_cast<UINT_PTR>(animation);
    auto found = std::find(timers_.begin(), timers_.end(), id);
    if (found == timers_.end())
        return;
    // KillTimer does not take back a WM_TIMER already in the queue. With the id gone from the list
    // such a late tick is ignored instead of stepping an animation that may no longer exist.
    timers_.erase(found);
    if (window_)
        KillTimer(window_, id);
}

void DialogFrame::PaintPart(int part, int state, bool force) {
    if (!window_ || !painter_)
        return;
    WindowDC dc(window_);
    if (dc.IsValid())
        painter_->Paint(dc, part, state, force);
}

LRESULT DialogFrame::CallHidden(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Without WS_VISIBLE the system changes its state but draws no caption.
    WindowStyleGuard style(window);
    SetWindowLongPtrW(window, GWL_STYLE, style.GetStyle() & ~static_cast<LONG_PTR>(WS_VISIBLE));
    return DefWindowProcW(window, message, wParam, lParam);
}

// Every path returns true, even when nothing could be painted, so the system does not draw its own
// frame over the custom one.
bool DialogFrame::OnNcPaint(HWND window, HRGN update) {
    WindowDC dc(window);
    if (!dc.IsValid())
        return true;
    // The update region comes in screen coordinates; 0 and 1 mean all.
    if (reinterpret_cast<UINT_PTR>(update) > 1) {
        RECT windowRect = {};
        GetWindowRect(window, &windowRect);
        // The clip starts as the whole window in window coordinates. For a window at (100,200), an
        // update of (110,210)-(150,230) becomes (10,10)-(50,30).
        ScopedRegion clip(CreateRectRgn(0, 0, windowRect.right - windowRect.left, windowRect.bottom - windowRect.top));
        if (clip) {
            ScopedRegion moved(CreateRectRgn(0, 0, 0, 0));
            // The update region belongs to the sender of the message, so a copy is moved rather
            // than the region itself.
            if (!moved || CombineRgn(moved.Get(), update, nullptr, RGN_COPY) == ERROR)
                return true;
            OffsetRgn(moved.Get(), -windowRect.left, -windowRect.top);
            if (CombineRgn(clip.Get(), clip.Get(), moved.Get(), RGN_AND) == NULLREGION)
                return true;
            // SelectClipRgn copies the region, so the holder may delete it when this block ends.
            SelectClipRgn(dc, clip.Get());
        }
    }
    painter_->Paint(dc, FramePainter::kFramePart, IdleState(), true);
    return true;
}

void DialogFrame::OnNcMouseMove(LRESULT hit) {
    const int idle = IdleState();
    // GetAsyncKeyState reports physical buttons, so with swapped buttons the primary one is the
    // right.
    const int primary = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    const int hot = (GetAsyncKeyState(primary) & 0x8000) ? FramePainter::kPressed : FramePainter::kHot;
    if (hit == HTMINBUTTON) {
        PaintPart(FramePainter::kMinimizePart, hot, false);
        // The pointer can go straight from one button to the other without a leave message, so the
        // neighbour is put back to idle on each move.
        PaintPart(FramePainter::kClosePart, idle, false);
    } else if (hit == HTCLOSE) {
        PaintPart(FramePainter::kClosePart, hot, false);
        PaintPart(FramePainter::kMinimizePart, idle, false);
    } else {
        PaintPart(FramePainter::kMinimizePart, idle, false);
        PaintPart(FramePainter::kClosePart, idle, false);
        return;
    }
    // A leave request is used up once it is delivered, so each move over a button asks again.
    // Without it a button would stay lit after the pointer left the window.
    TRACKMOUSEEVENT track = {sizeof(track), TME_NONCLIENT | TME_LEAVE, window_, HOVER_DEFAULT};
    TrackMouseEvent(&track);
}

// Presses outside the two buttons return false, which leaves dragging and sizing to default
// handling. Swallowing the press on a button keeps the system from running its own button
// tracking, so the command is sent here on release.
bool DialogFrame::OnNcButton(UINT message, LRESULT hit, LRESULT& result) {
    int part = 0;
    if (hit == HTMINBUTTON)
        part = FramePainter::kMinimizePart;
    else if (hit == HTCLOSE)
        part = FramePainter::kClosePart;
    else
        return false;
    result = 0;
    if (message == WM_NCLBUTTONDOWN) {
        PaintPart(part, FramePainter::kPressed, false);
        return true;
    }
    PaintPart(part, FramePainter::kHot, false);
    SendMessageW(window_, WM_SYSCOMMAND, part == FramePainter::kMinimizePart ? SC_MINIMIZE : SC_CLOSE, 0);
    return true;
}

// The dialog is hidden while its frame changes kind, so the intermediate states are not seen. A
// dialog that was hidden before stays hidden.
void DialogFrame::OnCompositionChanged() {
    const bool visible = IsWindowVisible(window_) != FALSE;
    if (visible)
        ShowWindow(window_, SW_HIDE);
    CreatePainter();
    Apply();
    if (auto* caption = dynamic_cast<CaptionElement*>(captionElement_))
        caption->ExtendGlassAgain();
    if (visible)
        ShowWindow(window_, SW_SHOW);
}

bool DialogFrame::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (!painter_ || window != window_)
        return false;
    switch (message) {
    case WM_SIZE:
        if (IsCustom())
            painter_->OnLayoutChanged();
        // This runs for the system frame too, where it clears a leftover region.
        UpdateRegion();
        result = 0;
        return true;
    case WM_ACTIVATE:
        if (auto* caption = dynamic_cast<CaptionElement*>(captionElement_))
            caption->SetActive(LOWORD(wParam) != WA_INACTIVE);
        // The caption only observes activation; the message still goes on to the next stage.
        return false;
    case WM_SETTEXT:
    case WM_SETICON:
        if (!IsCustom())
            return false;
        // The system stores the new text or icon first, and the frame is painted after that.
        result = CallHidden(window, message, wParam, lParam);
        PaintPart(FramePainter::kFramePart, IdleState(), true);
        return true;
    case WM_NCCALCSIZE: {
        if (!IsCustom())
            return false;
        // The first rectangle is the proposed one for both wParam values.
        const RECT margins = painter_->GetMargins();
        RECT* proposed = reinterpret_cast<RECT*>(lParam);
        // With margins 4, 30, 4, 4 a proposed (100,100)-(500,400) leaves a client area of
        // (104,130)-(496,396). With all margins 0 the client area fills the window.
        if (proposed && (margins.left || margins.top || margins.right || margins.bottom)) {
            proposed->left += margins.left;
            proposed->top += margins.top;
            proposed->right -= margins.right;
            proposed->bottom -= margins.bottom;
        }
        result = 0;
        return true;
    }
    case WM_NCHITTEST: {
        RECT windowRect = {};
        GetWindowRect(window, &windowRect);
        // The coordinates must be read as signed values, because they are negative on a monitor
        // left of or above the primary one.
        const POINT point = {GET_X_LPARAM(lParam) - windowRect.left, GET_Y_LPARAM(lParam) - windowRect.top};
        bool handled = false;
        const LRESULT code = painter_->HitTest(point, handled);
        if (!handled)
            return false;
        result = code;
        return true;
    }
    case WM_NCPAINT:
        if (!IsCustom())
            return false;
        result = 0;
        return OnNcPaint(window, reinterpret_cast<HRGN>(wParam));
    case WM_NCACTIVATE:
        // Recorded before the frame check so that a custom painter made later starts in the right
        // state, and before painting because IdleState reads it.
        active_ = wParam != FALSE;
        if (!IsCustom())
            return false;
        PaintPart(FramePainter::kFramePart, IdleState(), false);
        result = CallHidden(window, message, wParam, 0);
        return true;
    case WM_NCMOUSEMOVE:
        if (IsCustom())
            OnNcMouseMove(static_cast<LRESULT>(wParam));
        return false;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
        return IsCustom() && OnNcButton(message, static_cast<LRESULT>(wParam), result);
    case WM_NCRBUTTONDOWN:
        // The frame kind is not checked here, so the right button press is swallowed under the
        // system frame as well.
        if (!dragFromAnyPoint_)
            return false;
        result = 0;
        return true;
    case WM_NCMOUSELEAVE:
        if (!IsCustom())
            return false;
        PaintPart(FramePainter::kMinimizePart, IdleState(), false);
        PaintPart(FramePainter::kClosePart, IdleState(), false);
        result = 0;
        return true;
    case WM_TIMER:
        // Other timers tick on the same window, and their ids are no addresses, so the id must be
        // found in the list before it is cast. No iterator is kept, since a step may stop its own
        // animation and change the list.
        if (std::find(timers_.begin(), timers_.end(), static_cast<UINT_PTR>(wParam)) == timers_.end())
            return false;
        reinterpret_cast<FrameAnimation*>(wParam)->Step();
        result = 0;
        return true;
    case WM_DWMCOMPOSITIONCHANGED:
        OnCompositionChanged();
        result = 0;
        return true;
    default:
        return false;
    }
}
