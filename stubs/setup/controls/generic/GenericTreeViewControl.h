#pragma once
// The base of the controls whose own window is a tree view
// ("SysTreeView32"): the tree window with the explorer look, the control's
// colour set and the themed border and text colours (the tree instance of
// VisualStyleBorder). Never built by itself: each leaf's Create() calls
// the five-argument Create, and each leaf fills the items in its DdxLoad.
#include "stubs/setup/controls/generic/VisualStyleBorder.h"
#include "stubs/setup/nativeui/ControlVisualStyle.h"
#include "stubs/setup/nativeui/NativeControl.h"
#include <windows.h>
#include <commctrl.h>
#include <cstdint>

class GenericTreeViewControl : public NativeControl {
public:
    GenericTreeViewControl(ControlHost* host, NativeControl* parent);
    ~GenericTreeViewControl() override;

    using NativeControl::Create;

    // The border's handlers (WM_NCCALCSIZE and WM_NCPAINT while the colour
    // set has custom colours, WM_ENABLE), the reflected NM_CUSTOMDRAW, the
    // balloon tip, then a reflected message nobody took answers as its
    // original would. The tree's own children (label edit, tooltips) are not
    // reflected. Leaves put their own handlers in front.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // NativeControl's adjustment; then TW_ControlEx bit 0x2 clears WS_BORDER.
    void AdjustCreateStyles(DWORD& style, DWORD& exStyle) override;

    // NativeControl::Init; the colour set loaded from the dialog's database
    // support and attached to the border (the frame recomputed and redrawn
    // when it has custom colours); the control's font on the tree.
    void Init() override;
    // Sets Loaded; true. Leaves replace it with their item building.
    bool DdxLoad() override;

    // "explorer" theme and TVS_EX_DOUBLEBUFFER on Windows Vista and later,
    // when UxTheme.dll (System32, loaded once and kept) has SetWindowTheme;
    // nothing otherwise or for a null window.
    static void ApplyTreeExplorerTheme(HWND window);

    // For the border: the tree view's own procedure.
    LRESULT CallOriginalWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
        return DefWindowProc(message, wParam, lParam);
    }

    HWND GetTreeWindow() const { return GetHwnd(); }
    bool IsLoaded() const { return loaded_; }
    ControlVisualStyle& GetVisualStyle() { return visualStyle_; }
    VisualStyleBorder<GenericTreeViewControl, NMTVCUSTOMDRAW>& GetBorder() { return border_; }

    static constexpr int32_t kExAttributeNoBorder = 0x2;

protected:
    // For the leaves' Create(): a "SysTreeView32" child of parent with the
    // given text, rectangle (null: empty), style (WS_CHILD added) and
    // extended style, themed, with the parent's font, subclassed into this
    // control; returns the tree window. The leaves pass their styles through
    // AdjustCreateStyles first. Null, with nothing left behind, when the
    // control has a window already or the window cannot be made or
    // subclassed.
    HWND Create(HWND parent, const wchar_t* text, const RECT* rect, DWORD style, DWORD exStyle);
    // The record's scaled rectangle, mapped to the dialog through the parent
    // control when there is one.
    RECT GetCreateRect();
    void SetLoaded(bool loaded) { loaded_ = loaded; }

private:
    VisualStyleBorder<GenericTreeViewControl, NMTVCUSTOMDRAW> border_;
    bool loaded_ = false;
    ControlVisualStyle visualStyle_;
};
