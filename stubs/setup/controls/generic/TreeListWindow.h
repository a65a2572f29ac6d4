#pragma once
// A tree with columns made of an existing child window (the container): a
// SysTreeView32 whose items carry texts in further columns, a SysHeader32
// above it with the column titles, a horizontal scroll bar that shifts tree
// and header together and a small header piece above the tree's vertical
// scroll bar. Column 0 is the tree item's own text; the other columns are
// drawn after the tree has painted each item. The tree's notifications that
// this window does not answer go to the owner's TreeListNotifySink.
//
// The tree window is public: the owner sends tree-view messages (insert,
// delete, state images, selection) to it directly. UI thread only.
#include "stubs/setup/controls/generic/TreeListNotifySink.h"
#include "stubs/setup/controls/generic/VisualStyleBorder.h"
#include "platform/ui/WindowBase.h"
#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>
#include <map>
#include <string>
#include <vector>

class TreeListWindow : public WindowBase {
public:
    // owner (not owned, may be null) gets the notifications passed on.
    explicit TreeListWindow(TreeListNotifySink* owner);
    ~TreeListWindow() override;

    // Subclasses window as the container; the first call also makes the
    // children over its client area, themes the tree when a visual theme is
    // active, takes the text margin from comctl32's version and lays out.
    void Attach(HWND window, bool withHeader);

    // Puts a column into the header; the corner piece gets its one column
    // with the first. The header index of the new column.
    int InsertColumn(int index, const std::wstring& title, int width);
    // Column 0 is the item's own text (column 0 then widened to the widest
    // visible label); other columns are kept here and drawn, also beyond
    // the header's columns (never drawn then).
    void SetItemText(HTREEITEM item, int column, const wchar_t* text);
    std::wstring GetItemText(HTREEITEM item, int column) const;
    // point in container coordinates. On a label or right of it: the item,
    // flags TVHT_ONITEMLABEL and the column under x (spans laid end to end,
    // both ends included, the first that holds x wins), or null and
    // TVHT_NOWHERE beyond the last column. Elsewhere the tree's answer with
    // column 0.
    HTREEITEM HitTest(POINT point, UINT& flags, int& column) const;

    // The header's widths read back, their sum kept, the next header change
    // refused, then Layout.
    void UpdateColumnWidths();
    // Places header, corner piece, tree and scroll bar for the container's
    // client size and the horizontal offset (clamped to the overflow).
    void Layout();
    // Column 0 at least width wide from now on (the minimum only grows).
    void EnsureFirstColumnWidth(int width);
    // The rightmost label edge of the visible items from first (null: the
    // first root) and its following siblings, their children included; 0
    // when none.
    int MaxLabelRight(HTREEITEM first) const;
    bool HasVerticalScrollBar() const;
    // The scroll bar's codes: 15 pixels a line, the client width a page.
    void OnHScroll(int code, int thumbPosition);

    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // For the border: the container's own procedure.
    LRESULT CallOriginalWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
        return DefWindowProc(message, wParam, lParam);
    }

    // Item text and tree background of the owner's choice. While the
    // container is disabled, labels and cells are drawn in COLOR_GRAYTEXT
    // instead of any text colour.
    void SetCustomTextColor(COLORREF colour) { customText_ = true; textColour_ = colour; }
    void SetCustomBackground(COLORREF colour) { customBackground_ = true; backgroundColour_ = colour; }
    VisualStyleBorder<TreeListWindow>& GetBorder() { return border_; }

    HWND GetTree() const { return tree_.GetHwnd(); }
    HWND GetHeader() const { return header_; }
    HWND GetCornerHeader() const { return corner_; }
    HWND GetScrollBar() const { return scrollBar_; }
    int GetHeaderHeight() const { return headerHeight_; }
    int GetColumnsWidth() const { return columnsWidth_; }
    int GetOffset() const { return offset_; }
    int GetTextMargin() const { return textMargin_; }
    int GetFirstColumnMinimum() const { return firstColumnMinimum_; }
    const std::vector<int>& GetColumnWidths() const { return widths_; }

    static constexpr int kTreeId = 1;
    static constexpr int kHeaderId = 0;
    static constexpr int kCornerId = 2;
    static constexpr int kScrollBarId = 3;
    static constexpr int kLineStep = 15;
    // The tree's click, sent to the container with the point in idFrom.
    static constexpr UINT kClickNotification = WM_LBUTTONDOWN;

private:
    class TreePart : public WindowBase {
    public:
        explicit TreePart(TreeListWindow& owner) : owner_(owner) {}
        bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                  LRESULT& result) override {
            return owner_.ProcessTreeMessage(window, message, wParam, lParam, result);
        }

    private:
        TreeListWindow& owner_;
    };

    void CreateChildren(const RECT& rect);
    void UpdateHeaderHeight(const RECT& rect);
    void OnSettingChange(WPARAM wParam, LPARAM lParam);
    // True when answered (result set); false leaves it to the default.
    bool OnNotify(WPARAM wParam, NMHDR* header, LRESULT& result);
    LRESULT OnTreeCustomDraw(NMTVCUSTOMDRAW& draw);
    void DrawCells(NMTVCUSTOMDRAW& draw);
    bool ProcessTreeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void Paint(HDC dc);
    void RedrawContainer();
    int ClientWidth() const;
    void ForEachChild(void (*action)(HWND, WPARAM, LPARAM), WPARAM wParam, LPARAM lParam);

    VisualStyleBorder<TreeListWindow> border_;
    HTHEME treeTheme_ = nullptr;
    TreePart tree_;
    HWND scrollBar_ = nullptr;
    HWND header_ = nullptr;
    HWND corner_ = nullptr;
    TreeListNotifySink* owner_;
    int headerHeight_ = 0;
    int columnsWidth_ = 0;
    int offset_ = 0;
    int textMargin_ = 6;
    int firstColumnMinimum_ = 200;
    bool skipNextChange_ = false;
    std::map<HTREEITEM, std::map<int, std::wstring>> cells_;
    std::vector<int> widths_;
    std::vector<int> formats_;
    bool noHeader_ = false;
    bool customText_ = false;
    COLORREF textColour_ = 0;
    COLORREF disabledTextColour_;
    bool customBackground_ = false;
    COLORREF backgroundColour_ = 0;
};
