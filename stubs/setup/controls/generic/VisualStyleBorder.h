#pragma once
// The themed frame and text colours that a control with a system window
// (list view, tree view, combo box, tree list) carries in its message map.
// With a ControlVisualStyle attached that has custom colours, the window's
// standard border becomes a one-colour frame of the border width (the scroll
// bars stay where the window's own procedure puts them) and custom draw fills
// the background and colours the text; without them the window keeps its
// standard frame and colours.
//
// One template for every host: Host is the control class carrying the piece
// and must offer
//   LRESULT CallOriginalWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
// (the procedure the subclass replaced, i.e. the system window's own), and,
// for ProcessCustomDraw only,
//   bool HasTextStyle();  COLORREF GetTextColor();
// CustomDraw is the notification's structure (NMLVCUSTOMDRAW for lists,
// NMTVCUSTOMDRAW for trees): clrText and clrTextBk after its nmcd.
//
// Handler order in a host's map: ProcessWindowMessage (the border), then
// ProcessCustomDraw, then the host's standard reflection handling. Each
// handler catches what it throws and presents it with the window's parent as
// owner; the message then counts as handled with result 0.
#include "platform/core/ExceptionPresenter.h"
#include "platform/ui/WindowMessages.h"
#include "stubs/setup/nativeui/ControlVisualStyle.h"
#include <windows.h>
#include <commctrl.h>
#include <cstdint>

// The parts of the border that do not depend on the host.
namespace visual_style_border {

// ARGB 0xAARRGGBB as the GDI colour of its red, green and blue (alpha
// dropped).
COLORREF ArgbToColorRef(uint32_t argb);
// The style's colour of part in state as a GDI colour; black when the style
// answers none or is null.
COLORREF PartColor(ControlVisualStyle* style, int part, int state);
// After the window's own WM_NCCALCSIZE: rect is its new client rectangle,
// oldLeft and oldRight the edges the window rectangle had. The standard
// border's width (the smaller of the two side insets, compared unsigned) is
// replaced by borderWidth on every side; a scroll bar's reservation stays.
void ReplaceStandardBorder(RECT& rect, LONG oldLeft, LONG oldRight, int borderWidth);
// A frame of width pixels in colour along the edges of the whole window
// (window DC; the inside is clipped out). Nothing for width < 1.
void DrawFrame(HWND window, COLORREF colour, int width);
// Fills rect of dc with colour (opaque text output of no characters), the
// dc's background colour put back.
void FillWithColor(HDC dc, const RECT& rect, COLORREF colour);

}  // namespace visual_style_border

template <class Host, class CustomDraw = NMLVCUSTOMDRAW>
class VisualStyleBorder {
public:
    // host is not owned and outlives the piece; state is the ControlVisualStyle
    // state used while the window is enabled (0 normal, 1 hover).
    explicit VisualStyleBorder(Host* host, int borderWidth = 1, int state = ControlVisualStyle::Normal)
        : host_(host), borderWidth_(borderWidth), state_(state) {}

    // The colour set (not owned); null detaches it and the piece does nothing.
    void SetVisualStyle(ControlVisualStyle* style) { style_ = style; }
    ControlVisualStyle* GetVisualStyle() const { return style_; }
    int GetBorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int width) { borderWidth_ = width; }
    int GetState() const { return state_; }
    // The combo box's hover state; the caller redraws the frame.
    void SetState(int state) { state_ = state; }
    // A visual style is attached and has custom colours.
    bool IsStyled() const { return style_ && style_->HasCustomColors(); }

    // WM_NCCALCSIZE and WM_NCPAINT while styled (else not handled), and
    // WM_ENABLE (the frame invalidated, the message left to the others).
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        try {
            switch (message) {
            case WM_NCCALCSIZE:
                if (!IsStyled() || lParam == 0)
                    return false;
                result = OnNcCalcSize(wParam, lParam);
                return true;
            case WM_NCPAINT:
                if (!IsStyled())
                    return false;
                host_->CallOriginalWindowProc(message, wParam, lParam);
                DrawBorder(window);
                result = 0;
                return true;
            case WM_ENABLE:
                RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
                return false;
            default:
                return false;
            }
        }
        TW_CATCH_AND_PRESENT(GetParent(window))
        result = 0;
        return true;
    }

    // The reflected NM_CUSTOMDRAW (OCM_NOTIFY) that window itself sent.
    bool ProcessCustomDraw(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        if (message != OCM_NOTIFY || lParam == 0)
            return false;
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->hwndFrom != window || header->code != static_cast<UINT>(NM_CUSTOMDRAW))
            return false;
        try {
            result = OnCustomDraw(window, reinterpret_cast<CustomDraw*>(lParam));
        }
        TW_CATCH_AND_PRESENT(GetParent(window))
        return true;
    }

    // The frame in the border colour of the state (disabled while the window
    // is), black when the style has none.
    void DrawBorder(HWND window) {
        const int state = IsWindowEnabled(window) ? state_ : ControlVisualStyle::Disabled;
        visual_style_border::DrawFrame(window, visual_style_border::PartColor(style_, ControlVisualStyle::Border, state),
                                       borderWidth_);
    }

    // The fill colour, normal or disabled, black when none.
    COLORREF GetFillColor(HWND window) {
        const int state = IsWindowEnabled(window) ? ControlVisualStyle::Normal : ControlVisualStyle::Disabled;
        return visual_style_border::PartColor(style_, ControlVisualStyle::Fill, state);
    }

    // The custom-draw answer: CDRF_DODEFAULT when neither styled nor with a
    // text style; else the prepaint fill and the item text colours, answering
    // CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT.
    LRESULT OnCustomDraw(HWND window, CustomDraw* draw) {
        const bool styled = IsStyled();
        if (!styled && !host_->HasTextStyle())
            return CDRF_DODEFAULT;
        const LRESULT answer = CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
        const DWORD stage = draw->nmcd.dwDrawStage;
        if (stage == CDDS_PREPAINT) {
            if (styled)
                visual_style_border::FillWithColor(draw->nmcd.hdc, draw->nmcd.rc, GetFillColor(window));
        } else if (stage == CDDS_ITEMPREPAINT || stage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
            draw->clrText = host_->GetTextColor();
            if (styled && !IsWindowEnabled(window))
                draw->clrText = visual_style_border::PartColor(style_, ControlVisualStyle::Text,
                                                               ControlVisualStyle::Disabled);
            if (styled)
                draw->clrTextBk = GetFillColor(window);
        }
        return answer;
    }

private:
    LRESULT OnNcCalcSize(WPARAM wParam, LPARAM lParam) {
        // Both forms of the parameter start with the window rectangle.
        RECT* rect = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]
                            : reinterpret_cast<RECT*>(lParam);
        const LONG oldLeft = rect->left;
        const LONG oldRight = rect->right;
        host_->CallOriginalWindowProc(WM_NCCALCSIZE, wParam, lParam);
        visual_style_border::ReplaceStandardBorder(*rect, oldLeft, oldRight, borderWidth_);
        return 0;
    }

    Host* host_;
    ControlVisualStyle* style_ = nullptr;
    int borderWidth_;
    int state_;
};
