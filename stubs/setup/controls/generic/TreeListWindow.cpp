/*
 * Builds a tree with columns from a subclassed container and its child windows: a tree, a header,
 * a small header above the vertical scroll bar, and a horizontal scroll bar. Attach creates them,
 * so it comes before columns and texts. Header changes pass through OnNotify to
 * UpdateColumnWidths, and Layout turns the widths into window positions. Scrolling sideways shifts
 * the header and tree windows by offset_, which HitTest adds back. The tree holds the first
 * column's texts; cells_ holds the others, which DrawCells paints after the tree has drawn an
 * item. Notifications not answered here go to the owner.
 */
#include "stubs/setup/controls/generic/TreeListWindow.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/core/Holders.h"
#include "platform/core/SystemLibrary.h"
#include "platform/ui/GdiScopes.h"
#include "platform/ui/ReflectNotifications.h"
#include "stubs/setup/controls/generic/GetTreeItemText.h"
#include "stubs/setup/nativeui/ThemeSupport.h"
#include <shlwapi.h>
#include <cstring>

namespace {

using SetWindowThemeFunction = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
using GetWindowThemeFunction = HTHEME(WINAPI*)(HWND);
using DrawThemeTextFunction = HRESULT(WINAPI*)(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, DWORD, LPCRECT);

// Kept for the process, released at exit.
const LibraryHandle& GetUxThemeModule() {
    static const LibraryHandle module(LoadSystemLibrary(L"UxTheme.dll"));
    return module;
}

// Looked up once, on the first call. This entry and the two below are tested for null before use,
// so a system without the function falls back to unthemed drawing.
SetWindowThemeFunction SetWindowThemeEntry() {
    static const auto entry = GetUxThemeModule().GetFunction<SetWindowThemeFunction>("SetWindowTheme");
    return entry;
}

GetWindowThemeFunction GetWindowThemeEntry() {
    static const auto entry = GetUxThemeModule().GetFunction<GetWindowThemeFunction>("GetWindowTheme");
    return entry;
}

DrawThemeTextFunction DrawThemeTextEntry() {
    static const auto entry = GetUxThemeModule().GetFunction<DrawThemeTextFunction>("DrawThemeText");
    return entry;
}

// 9 from comctl32 6 on, 6 before. With the program's manifest Wine's
// comctl32 still reports 5.81 (measured): 6 there.
int TextMarginOfComctl32() {
    // Any failure on the way gives the older margin. A reported 5.82 also gives 6, since only the
    // major version is compared.
    LibraryHandle comctl32(LoadSystemLibrary(L"comctl32.dll"));
    const auto getVersion = comctl32.GetFunction<DLLGETVERSIONPROC>("DllGetVersion");
    if (!getVersion)
        return 6;
    DLLVERSIONINFO info = {};
    info.cbSize = sizeof(info);
    if (FAILED(getVersion(&info)))
        return 6;
    return info.dwMajorVersion > 5 ? 9 : 6;
}

constexpr UINT kRedrawNow = RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE;
constexpr DWORD kCellFormat = DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;

}  // namespace

// The owner may be null: OnNotify then leaves the notifications it has not answered itself to the
// container's default handling.
TreeListWindow::TreeListWindow(TreeListNotifySink* owner)
    : border_(this, 1, 0), tree_(*this), owner_(owner), disabledTextColour_(GetSysColor(COLOR_GRAYTEXT)) {}

TreeListWindow::~TreeListWindow() = default;

// May be called again on an attached window: the existing tree ends the call early, so nothing is
// created twice and only noHeader_ changes. A failed subclassing also returns early, without
// children; a failure to create the tree throws from CreateChildren.
void TreeListWindow::Attach(HWND window, bool withHeader) {
    noHeader_ = !withHeader;
    if (!GetHwnd() && !SubclassWindow(window))
        return;
    if (GetTree())
        return;
    RECT client = {};
    GetClientRect(window, &client);
    CreateChildren(client);
    if (IsVisualThemeActive(true) && SetWindowThemeEntry()) {
        // The theme class must be set before the theme handle is fetched, because GetWindowTheme
        // answers the handle of the class in force. treeTheme_ is what DrawCells later uses for
        // themed cell text.
        SetWindowThemeEntry()(GetTree(), L"explorer", nullptr);
        SendMessageW(GetTree(), TVM_SETEXTENDEDSTYLE, TVS_EX_DOUBLEBUFFER, TVS_EX_DOUBLEBUFFER);
        if (GetWindowThemeEntry())
            treeTheme_ = GetWindowThemeEntry()(GetTree());
    }
    textMargin_ = TextMarginOfComctl32();
    // The header height has to be known before UpdateColumnWidths, which ends in Layout and places
    // the tree below the header.
    UpdateHeaderHeight(client);
    offset_ = 0;
    UpdateColumnWidths();
}

void TreeListWindow::CreateChildren(const RECT& rect) {
    HWND container = GetHwnd();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    const int x = rect.left;
    const int y = rect.top;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // The children start with the container's whole rectangle; Layout gives them their real places
    // later.
    auto make = [&](const wchar_t* className, DWORD style, int id) {
        return CreateWindowExW(0, className, L"", style, x, y, width, height, container,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    };
    HWND tree = make(WC_TREEVIEWW, WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_LINESATROOT, kTreeId);
    // The tree is the one child whose failure throws. A tree that was created but could not be
    // subclassed is destroyed first, so no unmanaged child stays in the container.
    if (!tree || !tree_.SubclassWindow(tree)) {
        if (tree)
            ::DestroyWindow(tree);
        TW_THROW_LAST_ERROR();
    }
    header_ = make(WC_HEADERW, WS_CHILD | WS_VISIBLE | HDS_FULLDRAG, kHeaderId);
    // Created hidden: Layout shows it only while the tree has a vertical scroll bar and the header
    // is wanted.
    corner_ = make(WC_HEADERW, WS_CHILD, kCornerId);
    scrollBar_ = make(L"SCROLLBAR", WS_CHILD | WS_VISIBLE | SBS_HORZ | SBS_BOTTOMALIGN, kScrollBarId);
    const LRESULT font = SendMessageW(container, WM_GETFONT, 0, 0);
    for (HWND child : {tree, header_, corner_}) {
        // A zero font means that the container uses the system font, and the children then keep
        // what they have.
        if (child && font)
            SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
    }
}

// Asks the header itself, through HDM_LAYOUT, how tall it wants to be in rect. The height stays 0
// without a header, which makes Layout start the tree at the top edge.
void TreeListWindow::UpdateHeaderHeight(const RECT& rect) {
    headerHeight_ = 0;
    if (noHeader_ || !header_)
        return;
    RECT area = rect;
    WINDOWPOS position = {};
    HDLAYOUT layout = {&area, &position};
    if (SendMessageW(header_, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout)))
        headerHeight_ = position.cy;
}

int TreeListWindow::InsertColumn(int index, const std::wstring& title, int width) {
    if (index < 0)
        index = 0;
    // An index past the end only enlarges the vectors for the moment. With 2 columns and index 5
    // they grow to 6, the header appends the item as its third, and UpdateColumnWidths cuts them
    // back to 3.
    if (widths_.size() < static_cast<size_t>(index) + 1) {
        widths_.resize(index + 1, 0);
        formats_.resize(index + 1, 0);
    }
    formats_[index] = 0;
    HDITEMW item = {};
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    item.pszText = const_cast<wchar_t*>(title.c_str());
    item.cxy = width;
    item.fmt = HDF_LEFT | HDF_STRING;
    const int inserted = static_cast<int>(
        SendMessageW(header_, HDM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
    if (SendMessageW(header_, HDM_GETITEMCOUNT, 0, 0) >= 1 && SendMessageW(corner_, HDM_GETITEMCOUNT, 0, 0) < 1) {
        HDITEMW corner = {};
        corner.mask = HDI_TEXT | HDI_WIDTH;
        corner.pszText = const_cast<wchar_t*>(L"");
        // The single item is wider than the corner window, 22 against 17 pixels for a 17 pixel
        // scroll bar, so its right divider falls outside the visible part.
        corner.cxy = GetSystemMetrics(SM_CXVSCROLL) + 5;
        SendMessageW(corner_, HDM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&corner));
    }
    UpdateColumnWidths();
    return inserted;
}

// Reads the widths back from the header, which is the authority on them, and brings both vectors
// to its item count. It runs after an insertion and after a width change, so that widths_ and
// columnsWidth_ are current before Layout uses them.
void TreeListWindow::UpdateColumnWidths() {
    const int count = header_ ? static_cast<int>(SendMessageW(header_, HDM_GETITEMCOUNT, 0, 0)) : 0;
    widths_.resize(count > 0 ? count : 0, 0);
    formats_.resize(widths_.size(), 0);
    columnsWidth_ = 0;
    for (int i = 0; i < count; ++i) {
        HDITEMW item = {};
        item.mask = HDI_WIDTH;
        SendMessageW(header_, HDM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        widths_[i] = item.cxy;
        columnsWidth_ += item.cxy;
    }
    // Makes OnNotify refuse the next width request from the header, whichever column it concerns.
    // EnsureFirstColumnWidth allows for this by asking twice.
    skipNextChange_ = true;
    Layout();
}

bool TreeListWindow::HasVerticalScrollBar() const {
    HWND tree = GetTree();
    if (!tree)
        return false;
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE;
    // Judged by the scroll range: equal ends mean that there is nothing to scroll.
    return GetScrollInfo(tree, SB_VERT, &info) && info.nMin != info.nMax;
}

int TreeListWindow::ClientWidth() const {
    RECT client = {};
    GetClientRect(GetHwnd(), &client);
    return client.right - client.left;
}

// Recomputes the children's places from the client size, the column widths and offset_. With
// columns of 500 pixels, a vertical bar of 17 and a client width of 400, total is 517 and offset_
// can reach 117. The tree then runs from -117 to 400, the header from -117 to 383, and the corner
// fills the last 17 pixels.
void TreeListWindow::Layout() {
    HWND tree = GetTree();
    if (!tree)
        return;
    RECT client = {};
    GetClientRect(GetHwnd(), &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const int cyH = GetSystemMetrics(SM_CYHSCROLL);
    const int cxV = GetSystemMetrics(SM_CXVSCROLL);
    const bool vertical = HasVerticalScrollBar();
    const int v = vertical ? cxV : 0;
    const int total = columnsWidth_ + v;
    // The upper limit is applied before the lower one: when the columns are narrower than the
    // window, total - width is negative and the second test brings the offset to 0.
    if (offset_ > total - width)
        offset_ = total - width;
    if (offset_ < 0)
        offset_ = 0;
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = total;
    // nPage is unsigned, so a negative width must not reach it.
    info.nPage = static_cast<UINT>(width > 0 ? width : 0);
    info.nPos = offset_;
    SetScrollInfo(scrollBar_, SB_CTL, &info, TRUE);
    int x0 = 0;
    int span = width;
    if (width < total) {
        x0 = GetScrollPos(scrollBar_, SB_CTL);
        span = width + x0;
    }
    // The horizontal bar is also dropped when the window is too low to hold it together with the
    // header. The tree then takes over its height.
    const bool scrollVisible = !(width >= total || height < headerHeight_ + cyH);
    const bool headerVisible = !noHeader_;
    ShowWindow(scrollBar_, scrollVisible ? SW_SHOWNA : SW_HIDE);
    ShowWindow(header_, headerVisible ? SW_SHOWNA : SW_HIDE);
    ShowWindow(corner_, vertical && headerVisible ? SW_SHOWNA : SW_HIDE);
    constexpr UINT kMove = SWP_NOZORDER | SWP_NOACTIVATE;
    SetWindowPos(header_, nullptr, -x0, 0, span - v, headerHeight_, kMove);
    SetWindowPos(corner_, nullptr, width - cxV, 0, cxV, headerHeight_, kMove);
    SetWindowPos(tree, nullptr, -x0, headerHeight_, span, height - headerHeight_ - (scrollVisible ? cyH : 0), kMove);
    SetWindowPos(scrollBar_, nullptr, 0, height - cyH, width - v, cyH, kMove);
    RedrawContainer();
}

void TreeListWindow::RedrawContainer() { RedrawWindow(GetHwnd(), nullptr, nullptr, kRedrawNow); }

// Turns a scroll request into a new offset_, limited to the range that Layout accepts. Codes
// without a case, such as the end of a scroll, leave the offset unchanged and cause no layout.
void TreeListWindow::OnHScroll(int code, int thumbPosition) {
    const int total = columnsWidth_ + (HasVerticalScrollBar() ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    const int width = ClientWidth();
    int offset = offset_;
    switch (code) {
    case SB_LINELEFT: offset -= kLineStep; break;
    case SB_LINERIGHT: offset += kLineStep; break;
    case SB_PAGELEFT: offset -= width; break;
    case SB_PAGERIGHT: offset += width; break;
    case SB_THUMBTRACK: offset = thumbPosition; break;
    case SB_LEFT: offset = 0; break;
    case SB_RIGHT: offset = total - width; break;
    default: break;
    }
    if (offset > total - width)
        offset = total - width;
    if (offset < 0)
        offset = 0;
    if (offset == offset_)
        return;
    offset_ = offset;
    SetScrollPos(GetHwnd(), SB_HORZ, offset_, FALSE);
    Layout();
}

// Takes a point in container coordinates and converts it to the tree's, which is shifted left by
// offset_ and down by the header. Hits on a label or to its right are resolved to a column; other
// hits, such as the expand button, return the tree's own answer with column 0.
HTREEITEM TreeListWindow::HitTest(POINT point, UINT& flags, int& column) const {
    column = 0;
    TVHITTESTINFO hit = {};
    const int x = point.x + offset_;
    hit.pt = POINT{x, point.y - headerHeight_};
    auto item = reinterpret_cast<HTREEITEM>(SendMessageW(GetTree(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    flags = hit.flags;
    if (!(hit.flags & (TVHT_ONITEMLABEL | TVHT_ONITEMRIGHT)))
        return item;
    int left = 0;
    for (size_t i = 0; i < widths_.size(); ++i) {
        // Both edges count, and the left column wins a shared one. With widths 100 and 80, x = 100
        // is column 0, 101 to 180 is column 1, and 181 lies past the last column, which gives no
        // item.
        if (x >= left && x <= left + widths_[i]) {
            column = static_cast<int>(i);
            flags = TVHT_ONITEMLABEL;
            return item;
        }
        left += widths_[i];
    }
    flags = TVHT_NOWHERE;
    return nullptr;
}

void TreeListWindow::SetItemText(HTREEITEM item, int column, const wchar_t* text) {
    if (column == 0) {
        TVITEMW data = {};
        data.mask = TVIF_HANDLE | TVIF_TEXT;
        data.hItem = item;
        data.pszText = const_cast<wchar_t*>(text ? text : L"");
        SendMessageW(GetTree(), TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&data));
        // A longer label may need a wider first column, so the labels are measured again. This
        // walks the tree on each call for column 0; other columns just store their text.
        EnsureFirstColumnWidth(MaxLabelRight(nullptr));
        return;
    }
    cells_[item][column] = text ? text : L"";
}

std::wstring TreeListWindow::GetItemText(HTREEITEM item, int column) const {
    if (column == 0)
        return GetTreeItemText(GetTree(), item);
    const auto row = cells_.find(item);
    if (row == cells_.end())
        return std::wstring();
    const auto cell = row->second.find(column);
    return cell == row->second.end() ? std::wstring() : cell->second;
}

// Finds the right edge of the widest label among first, its later siblings and their descendants;
// null starts at the root. Items for which the tree gives no rectangle, such as those under a
// collapsed parent, do not count.
int TreeListWindow::MaxLabelRight(HTREEITEM first) const {
    HWND tree = GetTree();
    if (!tree)
        return 0;
    if (!first)
        first = TreeView_GetRoot(tree);
    int widest = 0;
    for (HTREEITEM item = first; item; item = TreeView_GetNextSibling(tree, item)) {
        // TVM_GETITEMRECT takes the item in the rectangle's first bytes.
        RECT label = {};
        std::memcpy(&label, &item, sizeof(item));
        if (SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)) && label.right > widest)
            widest = label.right;
        if (HTREEITEM child = TreeView_GetChild(tree, item)) {
            const int inner = MaxLabelRight(child);
            if (inner > widest)
                widest = inner;
        }
    }
    return widest;
}

void TreeListWindow::EnsureFirstColumnWidth(int width) {
    // The minimum only grows here. OnNotify uses it to refuse a drag that would cut off labels, so
    // it is recorded even when the column is already wide enough.
    if (width > firstColumnMinimum_)
        firstColumnMinimum_ = width;
    if (widths_.empty() || widths_[0] >= width)
        return;
    HDITEMW item = {};
    item.mask = HDI_WIDTH;
    item.cxy = width;
    // The first request is the one the skip flag refuses.
    SendMessageW(header_, HDM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    // With the flag set on entry, this second request is the one judged on its width. With the
    // flag clear, the first one is, and the HDN_ITEMCHANGED after its success sets the flag, so
    // this one is refused.
    SendMessageW(header_, HDM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void TreeListWindow::ForEachChild(void (*action)(HWND, WPARAM, LPARAM), WPARAM wParam, LPARAM lParam) {
    for (HWND child : {header_, corner_, GetTree(), scrollBar_}) {
        if (child)
            action(child, wParam, lParam);
    }
}

bool TreeListWindow::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                          LRESULT& result) {
    switch (message) {
    case WM_DESTROY:
        // The handles are cleared after the children are gone, so that later messages skip them.
        // Returning false lets the normal destruction go on.
        ForEachChild([](HWND child, WPARAM, LPARAM) { ::DestroyWindow(child); }, 0, 0);
        header_ = corner_ = scrollBar_ = nullptr;
        return false;
    case WM_SIZE:
        Layout();
        return false;
    case WM_SETFOCUS:
        if (GetTree()) {
            // The container takes no input itself, so the focus moves on to the tree.
            SetFocus(GetTree());
            result = 0;
            return true;
        }
        return false;
    case WM_ENABLE:
        ForEachChild([](HWND child, WPARAM enable, LPARAM) { EnableWindow(child, enable != 0); }, wParam, 0);
        // The texts change colour with the container's state.
        if (GetTree())
            InvalidateRect(GetTree(), nullptr, TRUE);
        return border_.ProcessWindowMessage(window, message, wParam, lParam, result);
    case WM_PAINT:
        // A caller may pass its own device context in wParam; BeginPaint is then not wanted.
        if (wParam) {
            Paint(reinterpret_cast<HDC>(wParam));
        } else {
            PaintDC dc(window);
            Paint(dc);
        }
        result = 0;
        return true;
    case WM_SHOWWINDOW:
        ForEachChild([](HWND child, WPARAM show, LPARAM) { ShowWindow(child, show ? SW_SHOW : SW_HIDE); }, wParam,
                     0);
        // The loop has shown or hidden the children alike. Layout has to follow it to hide again
        // the header, corner or scroll bar that the current state does not want.
        Layout();
        return false;
    case WM_WININICHANGE:
        OnSettingChange(wParam, lParam);
        return false;
    case WM_CANCELMODE:
        ForEachChild([](HWND child, WPARAM, LPARAM) { SendMessageW(child, WM_CANCELMODE, 0, 0); }, 0, 0);
        return false;
    case WM_NOTIFY:
        if (lParam && OnNotify(wParam, reinterpret_cast<NMHDR*>(lParam), result))
            return true;
        return false;
    case WM_HSCROLL:
        // The thumb position travels in 16 bits of the message and is read as signed.
        OnHScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        result = 0;
        return true;
    default:
        break;
    }
    if (border_.ProcessWindowMessage(window, message, wParam, lParam, result))
        return true;
    return DefaultReflectionHandler(window, message, wParam, lParam, result);
}

void TreeListWindow::Paint(HDC dc) {
    if (!dc || !HasVerticalScrollBar())
        return;
    RECT client = {};
    GetClientRect(GetHwnd(), &client);
    // While both scroll bars show, the square where they meet is covered by no child, because
    // Layout ends the horizontal bar before the vertical one. The container paints it itself.
    const RECT corner = {client.right - GetSystemMetrics(SM_CXVSCROLL), client.bottom - GetSystemMetrics(SM_CYHSCROLL),
                         client.right, client.bottom};
    FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
}

void TreeListWindow::OnSettingChange(WPARAM wParam, LPARAM lParam) {
    for (HWND child : {GetTree(), scrollBar_, header_, corner_}) {
        if (child)
            SendMessageW(child, WM_WININICHANGE, wParam, lParam);
    }
    const LPARAM redraw = TRUE;
    for (HWND child : {header_, corner_}) {
        // The header and corner move to the default GUI font here, whatever font CreateChildren
        // gave them; the tree keeps its own. The header height is measured again afterwards
        // because it depends on the font.
        if (child)
            SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), redraw);
    }
    RECT client = {};
    GetClientRect(GetHwnd(), &client);
    UpdateHeaderHeight(client);
    Layout();
}

// Cases that return here keep the notification from the owner; those that break do their own work
// first and then pass it on. The return value tells whether result is the answer.
bool TreeListWindow::OnNotify(WPARAM wParam, NMHDR* header, LRESULT& result) {
    HWND tree = GetTree();
    const bool fromTree = tree && header->hwndFrom == tree;
    const bool fromHeader = header_ && header->hwndFrom == header_;
    switch (header->code) {
    case NM_CUSTOMDRAW:
        if (!fromTree)
            break;
        result = OnTreeCustomDraw(*reinterpret_cast<NMTVCUSTOMDRAW*>(header));
        return true;
    case HDN_ITEMCHANGINGW: {
        if (!fromHeader)
            break;
        const NMHEADERW& change = *reinterpret_cast<const NMHEADERW*>(header);
        if (skipNextChange_) {
            skipNextChange_ = false;
            // TRUE refuses the change, FALSE permits it. Once the flag is used up, only the first
            // column is checked: with a minimum of 120, a drag to 90 is refused and one to 150
            // accepted.
            result = TRUE;
        } else if (change.iItem != 0) {
            result = FALSE;
        } else {
            const bool narrower = change.pitem && (change.pitem->mask & HDI_WIDTH) &&
                                  change.pitem->cxy < firstColumnMinimum_;
            result = narrower ? TRUE : FALSE;
        }
        return true;
    }
    case HDN_ITEMCHANGEDW:
        if (!fromHeader)
            break;
        UpdateColumnWidths();
        InvalidateRect(tree, nullptr, TRUE);
        result = 0;
        return true;
    case TVN_ITEMEXPANDEDW:
        if (fromTree) {
            // Expanding can bring longer labels into view, and expanding or collapsing can add or
            // remove the vertical scroll bar, so both the width and the layout are renewed.
            EnsureFirstColumnWidth(MaxLabelRight(nullptr));
            Layout();
        }
        break;
    case TVN_DELETEITEMW:
        // The cell texts are keyed by the item handle and must go with it, or a later item with
        // the same handle would show them.
        if (fromTree)
            cells_.erase(reinterpret_cast<const NMTREEVIEWW*>(header)->itemOld.hItem);
        break;
    case kClickNotification:
        if (fromTree) {
            TVHITTESTINFO hit = {};
            // ProcessTreeMessage packs the click position into idFrom, in the tree's client
            // coordinates, so no offset is added here.
            const DWORD point = static_cast<DWORD>(header->idFrom);
            hit.pt = POINT{static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
            SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
            if (hit.flags & TVHT_ONITEMSTATEICON)
                RedrawContainer();
        }
        break;
    default:
        break;
    }
    if (!owner_)
        return false;
    bool handled = true;
    const LRESULT answer = owner_->OnNotify(wParam, header, handled);
    if (!handled)
        return false;
    result = answer;
    return true;
}

// Sets the colours anew at whatever stage is reported, then asks step by step for the later ones:
// the return value at prepaint requests the item stages, and that at item prepaint requests the
// item postpaint in which DrawCells runs. Dropping either flag would leave the other columns
// blank.
LRESULT TreeListWindow::OnTreeCustomDraw(NMTVCUSTOMDRAW& draw) {
    if (!GetTree() || !header_)
        return 0;
    // A disabled window's labels and cells are grey, whatever colour the
    // owner chose (the tree keeps its given colour otherwise).
    if (!IsWindowEnabled(GetHwnd()))
        draw.clrText = disabledTextColour_;
    else if (customText_)
        draw.clrText = textColour_;
    if (customBackground_)
        draw.clrTextBk = backgroundColour_;
    switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        if (customBackground_)
            visual_style_border::FillWithColor(draw.nmcd.hdc, draw.nmcd.rc, backgroundColour_);
        return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPREPAINT:
        return CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPOSTPAINT:
        DrawCells(draw);
        return CDRF_DODEFAULT;
    default:
        return CDRF_DODEFAULT;
    }
}

void TreeListWindow::DrawCells(NMTVCUSTOMDRAW& draw) {
    // An empty rectangle means that there is nothing of the item to paint.
    if (IsRectEmpty(&draw.nmcd.rc) || widths_.empty())
        return;
    const auto item = reinterpret_cast<HTREEITEM>(draw.nmcd.dwItemSpec);
    RECT label = {};
    std::memcpy(&label, &item, sizeof(item));
    if (!SendMessageW(GetTree(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)))
        return;
    HDC dc = draw.nmcd.hdc;
    // After the item has painted, the DC holds the system font again (Wine,
    // measured): the cells take the tree's own.
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(GetTree(), WM_GETFONT, 0, 0));
    SelectGuard keepFont(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    const int mode = SetBkMode(dc, TRANSPARENT);
    const bool enabled = IsWindowEnabled(GetHwnd()) != FALSE;
    const COLORREF colour = SetTextColor(dc, enabled ? draw.clrText : disabledTextColour_);
    // Themed text takes the theme's colour: a disabled window draws its own.
    const bool themed = enabled && treeTheme_ && !customText_ && DrawThemeTextEntry() && IsVisualThemeActive(true);
    int x = widths_[0];
    for (size_t i = 1; i < widths_.size(); ++i) {
        // The cell is in tree coordinates, so scrolling needs no correction. With widths 120 and
        // 80 and a margin of 6, the second column's text runs from 127 to 197. A column of 10
        // pixels or less leaves no room at that margin and is skipped.
        RECT cell = {x + 1 + textMargin_, label.top, x + widths_[i] - 3, label.bottom};
        x += widths_[i];
        if (cell.left < 0 || cell.right < 0 || cell.right - cell.left <= 0)
            continue;
        const std::wstring text = GetItemText(item, static_cast<int>(i));
        if (themed)
            DrawThemeTextEntry()(treeTheme_, dc, 0, 0, text.c_str(), -1, kCellFormat, 0, &cell);
        else
            DrawTextW(dc, text.c_str(), -1, &cell, kCellFormat);
    }
    // SetTextColor and SetBkMode answered the previous values, which go back so that the tree's
    // further painting is unaffected.
    SetTextColor(dc, colour);
    SetBkMode(dc, mode);
}

// Handles the tree's own messages before the tree does: true ends the message with result, false
// lets the tree process it as usual.
bool TreeListWindow::ProcessTreeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                        LRESULT& result) {
    switch (message) {
    case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        // TRUE stops further cursor handling, so the arrow stays over the tree.
        result = TRUE;
        return true;
    case WM_KEYDOWN: {
        if (wParam != VK_SPACE)
            return false;
        NMTVKEYDOWN key = {};
        key.hdr.code = TVN_KEYDOWN;
        key.wVKey = VK_SPACE;
        // The space key is reported to the owner by way of OnNotify and then swallowed, so the
        // tree does not act on it. hwndFrom stays null, so the receiver can tell the notification
        // only by its code.
        SendMessageW(GetHwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&key));
        result = 0;
        return true;
    }
    case WM_LBUTTONDOWN: {
        NMHDR click = {};
        click.hwndFrom = window;
        click.idFrom = static_cast<UINT_PTR>(static_cast<DWORD>(lParam));
        click.code = kClickNotification;
        // Sent before the tree handles the press, so the owner hears of the click while the
        // selection is still the old one.
        SendMessageW(GetHwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&click));
        return false;
    }
    case WM_COMMAND:
        // A high word of 1 marks a command from an accelerator key; it is swallowed here, and
        // other commands go on to the tree.
        if (HIWORD(wParam) == 1) {
            result = 0;
            return true;
        }
        return false;
    default:
        return false;
    }
}
