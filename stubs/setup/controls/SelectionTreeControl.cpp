/*
 * Shows features as a tree whose icons carry their installation states, and turns clicks, Space
 * and menu commands into state requests. ProcessWindowMessage takes the input: an icon click or
 * Space opens a popup menu for the item, and the menu's choice comes back as WM_COMMAND to
 * OnMenuCommand. That path and a selection change both publish through model_, run the rows
 * through publisher_ and then refresh the icons. Each item's lParam points at its FeatureRecord,
 * while the model's item map leads from the feature's name back to the item. DdxLoad fills the
 * window that Create made, and suppression_ tells the UI thread when a selection comes from that
 * load.
 */
#include "stubs/setup/controls/SelectionTreeControl.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/core/ResourceModule.h"
#include "platform/core/ScopedGeneric.h"
#include "platform/ui/WindowMessages.h"
#include "resources/resource.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/FeatureTableCache.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/DpiScaling.h"
#include "stubs/setup/nativeui/GdiplusSession.h"
#include "stubs/setup/nativeui/ImageOperations.h"
#include <windowsx.h>
#include <msi.h>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Where the menu opens, left of the item's text rectangle: under the icon.
constexpr int kMenuOffsetX = 35;
static_assert(IDB_SELECTION_TREE_ICONS == SelectionTreeControl::kIconsBitmapId, "the state icons' bitmap");
// More icon changes than this are drawn together (see RedrawOff).
constexpr size_t kChangesDrawnOneByOne = 8;

// Frees the popup on each way out of ShowContextMenu, including the early returns and an exception
// while the menu is being filled.
struct MenuTraits {
    using Handle = HMENU;
    static Handle Invalid() { return nullptr; }
    static void Release(Handle menu) { DestroyMenu(menu); }
};
using ScopedMenu = ScopedGeneric<MenuTraits>;

// Drawing held back while many items change: the tree view lays out and
// repaints after every change otherwise (under Wine 1,000 insertions took
// 30 s, 1.5 s with it; measured). A few icon changes are drawn at once, so
// that a selection change does not repaint the whole tree.
class RedrawOff {
public:
    explicit RedrawOff(HWND window) : window_(window) {
        if (window_)
            SendMessageW(window_, WM_SETREDRAW, FALSE, 0);
    }
    // Turning redraw on again does not repaint what was skipped meanwhile, so the whole client
    // area is invalidated afterwards.
    ~RedrawOff() {
        if (!window_)
            return;
        SendMessageW(window_, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(window_, nullptr, TRUE);
    }
    // A copy's destructor would switch drawing on again while the first holder still expects it
    // off.
    RedrawOff(const RedrawOff&) = delete;
    RedrawOff& operator=(const RedrawOff&) = delete;

private:
    HWND window_;
};

MsiDbSupport* DbOf(ControlHost* host) { return host ? host->GetDbSupport() : nullptr; }
EventDispatcher* DispatcherOf(ControlHost* host) { return host ? host->GetDispatcher() : nullptr; }

}  // namespace

SelectionTreeControl::SelectionTreeControl(ControlHost* host, NativeControl* parent)
    : GenericTreeViewControl(host, parent),
      model_(DbOf(host), DispatcherOf(host)),
      publisher_(DbOf(host), DispatcherOf(host)) {}

// Members are destroyed only after this body, so the model and the icon list still exist while
// DestroyWindow sends its last messages.
SelectionTreeControl::~SelectionTreeControl() {
    // The tree paints with the icon list and its items point into the
    // cache: both must outlive the window.
    if (GetHwnd())
        DestroyWindow();
}

// The dialog window, or the tree's own parent when there is no host; null when there is neither.
HWND SelectionTreeControl::OwnerWindow() {
    HWND window = GetHwnd();
    return host_ ? host_->GetWindow() : (window ? GetParent(window) : nullptr);
}

bool SelectionTreeControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                LRESULT& result) {
    switch (message) {
    case WM_LBUTTONDOWN: {
        // A failed handler counts as handled.
        bool handled = true;
        try {
            handled = OnLButtonDown(lParam);
        }
        TW_CATCH_AND_PRESENT(OwnerWindow())
        if (handled) {
            result = 0;
            return true;
        }
        // A click beside the icon goes on to the base, so the tree's ordinary selecting and
        // expanding still work.
        break;
    }
    case WM_KEYDOWN:
        if (wParam != VK_SPACE)
            break;
        try {
            // The key's WM_CHAR is queued already: Wine's menu loop takes a
            // space as "run the focused entry" and, with none focused, closes
            // the menu at once (measured).
            MSG pending;
            // The first peek leaves the message in the queue, so a pending character other than a
            // space is not lost.
            if (PeekMessageW(&pending, window, WM_CHAR, WM_CHAR, PM_NOREMOVE) && pending.wParam == L' ')
                PeekMessageW(&pending, window, WM_CHAR, WM_CHAR, PM_REMOVE);
            if (HTREEITEM item = SelectedItem())
                ShowMenuAtItem(item);
        }
        TW_CATCH_AND_PRESENT(OwnerWindow())
        result = 0;
        // Space is consumed even when no item is selected or the menu did not open.
        return true;
    case WM_COMMAND:
        // A zero lParam tells a menu command from a child control's notification, which carries
        // its window handle there. Other ids go to the base.
        if (lParam == 0 && LOWORD(wParam) >= kFirstMenuCommand && LOWORD(wParam) <= kLastMenuCommand) {
            try {
                OnMenuCommand(LOWORD(wParam));
            }
            TW_CATCH_AND_PRESENT(OwnerWindow())
            result = 0;
            return true;
        }
        break;
    case OCM_NOTIFY:
        if (lParam) {
            const NMHDR& header = *reinterpret_cast<const NMHDR*>(lParam);
            // Notifications sent by another window, or with another code, are left to the base.
            if (header.hwndFrom == window && header.code == TVN_SELCHANGEDW) {
                try {
                    OnSelectionChanged();
                }
                TW_CATCH_AND_PRESENT(OwnerWindow())
                result = 0;
                return true;
            }
        }
        break;
    default:
        break;
    }
    return GenericTreeViewControl::ProcessWindowMessage(window, message, wParam, lParam, result);
}

// Returns true only for a hit on an item's icon; the caller then keeps the click from the tree.
// The signed coordinate macros keep positions left of or above the client area negative.
bool SelectionTreeControl::OnLButtonDown(LPARAM lParam) {
    HWND window = GetHwnd();
    TVHITTESTINFO hit = {};
    hit.pt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const auto item = reinterpret_cast<HTREEITEM>(SendMessageW(window, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (!item || !(hit.flags & TVHT_ONITEMICON))
        return false;
    // The item is selected before the menu opens because OnMenuCommand acts on the selected item,
    // not on the clicked one. If the selection changes, its notification is handled before this
    // call returns, so the selection events precede the menu.
    SendMessageW(window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    ShowMenuAtItem(item);
    return true;
}

void SelectionTreeControl::ShowMenuAtItem(HTREEITEM item) {
    // TVM_GETITEMRECT takes the item in the rectangle's first bytes.
    RECT text = {};
    std::memcpy(&text, &item, sizeof(item));
    // TRUE asks for the rectangle of the text alone. The message fails for an item that is not
    // visible, and then no menu opens. With text starting at x = 60 the menu's left edge is at x =
    // 25.
    if (SendMessageW(GetHwnd(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&text)))
        ShowContextMenu(item, POINT{text.left - kMenuOffsetX, text.bottom});
}

void SelectionTreeControl::Create() {
    if (GetHwnd())
        return;
    DWORD style = kStyle;
    DWORD exStyle = 0;
    AdjustCreateStyles(style, exStyle);
    const RECT rect = GetCreateRect();
    HWND window = GenericTreeViewControl::Create(host_ ? host_->GetWindow() : nullptr, L"SelectionTree", &rect,
                                                 style, exStyle);
    // The model receives this object as its inserter, so loading the tree comes back to
    // InsertFeatureItem for the window work.
    model_.SetTree(window, this);
}

void SelectionTreeControl::Init() {
    GenericTreeViewControl::Init();
    FeatureTableCache::ApplyLevelConditions(GetDbSupport());
}

void SelectionTreeControl::UnsubscribeEvents() {
    NativeControl::UnsubscribeEvents();
    model_.ClearSelectionProperties();
}

// Makes the image list from one bitmap strip. Every failure returns with icons_ still empty: the
// tree then works without images, and the next load tries again.
void SelectionTreeControl::LoadIcons() {
    if (icons_)
        return;
    ScopedBitmap strip(static_cast<HBITMAP>(
        LoadImageW(GetResourceModule(), MAKEINTRESOURCEW(IDB_SELECTION_TREE_ICONS), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    if (!strip)
        return;
    BITMAP info = {};
    // A strip narrower than one icon is refused, which also keeps the count below at 1 or more. A
    // strip 290 pixels wide gives 290 / 29 = 10 icons.
    if (!GetObjectW(strip.Get(), sizeof(info), &info) || info.bmWidth < kIconWidth)
        return;
    const int count = info.bmWidth / kIconWidth;
    const int width = ScaleForDpi(kIconWidth);
    const int height = ScaleForDpi(kIconHeight);
    ScopedBitmap scaled;
    if (GdiplusSession::Instance()) {
        BitmapPtr image = CreateBitmapFromHbitmap(strip.Get());
        BitmapPtr resized = image ? CreateResizedBitmap(image.get(), count * width, height) : nullptr;
        HBITMAP flat = nullptr;
        // GetHBITMAP makes a new bitmap that the caller owns; scaled takes it over and frees it on
        // return.
        if (resized && resized->GetHBITMAP(Gdiplus::Color(0, 0, 0, 0), &flat) == Gdiplus::Ok)
            scaled.Reset(flat);
    }
    // The list starts with room for 3 images and grows as needed. Black pixels of the strip become
    // transparent when it is added.
    ScopedImageList list(ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 3, 1));
    if (!list)
        return;
    // Without GDI+ the strip goes in unscaled; the image list cuts it.
    if (ImageList_AddMasked(list.Get(), scaled ? scaled.Get() : strip.Get(), RGB(0, 0, 0)) < 0)
        return;
    // The list is kept only once it is filled. Adding copied the pixels, so both bitmaps can go at
    // the end of this method.
    icons_ = std::move(list);
}

bool SelectionTreeControl::DdxLoad() {
    HWND window = GetHwnd();
    LoadIcons();
    // The tree view does not take ownership of a list set this way; icons_ goes on owning it.
    if (window && icons_)
        SendMessageW(window, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(icons_.Get()));
    model_.SetTree(window, this);
    {
        // The inner scope ends the hold before the root item is selected, so drawing is on again
        // by then.
        RedrawOff hold(window);
        model_.LoadTree();
    }
    if (window) {
        // SendMessageW returns only after the UI thread has handled the selection change, so
        // OnSelectionChanged reads the raised counter before it is lowered. Posting the message
        // instead would break this.
        ++suppression_;
        if (HTREEITEM root = TreeView_GetRoot(window))
            SendMessageW(window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root));
        --suppression_;
    }
    SetLoaded(true);
    return true;
}

// Adds one item and records it in the model's map. The item keeps the address of the feature, so
// the record must stay in place as long as the item exists; the title is copied by the tree.
HTREEITEM SelectionTreeControl::InsertFeatureItem(FeatureRecord& feature, HTREEITEM parent, HTREEITEM insertAfter) {
    HWND window = GetHwnd();
    if (!window)
        return nullptr;
    TVINSERTSTRUCTW insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = insertAfter;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_STATE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<wchar_t*>(feature.Title.c_str());
    // Bit 0 of Display opens the item at the start: 3 gives an expanded item, 4 a collapsed one.
    insert.item.state = (feature.Display & 1) ? TVIS_EXPANDED : 0;
    insert.item.stateMask = (feature.Display & 1) ? TVIS_EXPANDED : 0;
    insert.item.lParam = reinterpret_cast<LPARAM>(&feature);
    const auto item =
        reinterpret_cast<HTREEITEM>(SendMessageW(window, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    if (!item)
        return nullptr;
    TVITEMW icon = {};
    icon.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    icon.hItem = item;
    // Both images get the same icon, so the tree view does not change it on selection by itself;
    // RefreshIcons sets the selected item's variant.
    icon.iImage = icon.iSelectedImage = FeatureSelectionModel::IconOfState(model_.EffectiveState(feature));
    SendMessageW(window, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&icon));
    // Only an item that was really inserted is entered. A second item for the same feature name
    // would replace the first in the map.
    model_.ItemMap()[feature.Feature] = item;
    return item;
}

HTREEITEM SelectionTreeControl::SelectedItem() const {
    HWND window = GetHwnd();
    return window ? TreeView_GetSelection(window) : nullptr;
}

void SelectionTreeControl::RefreshIcons() {
    HWND window = GetHwnd();
    if (!window)
        return;
    // Only the icons that change are set: each set costs Wine's tree a pass
    // over its visible items (measured).
    const auto changes = model_.IconChanges(SelectedItem());
    std::unique_ptr<RedrawOff> hold;
    // Eight changes are drawn one by one, nine are held back. The holder lives until the method
    // returns, so the repaint follows the last change.
    if (changes.size() > kChangesDrawnOneByOne)
        hold = std::make_unique<RedrawOff>(window);
    for (const auto& change : changes) {
        TVITEMW data = {};
        data.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        data.hItem = change.item;
        data.iImage = data.iSelectedImage = change.icon;
        SendMessageW(window, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    }
}

void SelectionTreeControl::ShowContextMenu(HTREEITEM item, POINT clientPoint) {
    HWND window = GetHwnd();
    const FeatureRecord* feature = model_.ItemFeature(item);
    if (!window || !feature)
        return;
    ScopedMenu menu(CreatePopupMenu());
    if (!menu)
        return;
    BuildContextMenu(*feature, menu.Get());
    // The menu stays empty when the valid states cannot be read, and there is then nothing to
    // show.
    if (GetMenuItemCount(menu.Get()) <= 0)
        return;
    ClientToScreen(window, &clientPoint);
    // Without TPM_RETURNCMD the choice is posted to the tree as WM_COMMAND. It is handled after
    // this menu has been destroyed, so the handler has only the id to go by.
    TrackPopupMenu(menu.Get(), TPM_LEFTBUTTON, clientPoint.x, clientPoint.y, 0, window, nullptr);
}

// The entries depend on the states the installer session allows and on the state the feature has
// now.
bool SelectionTreeControl::BuildContextMenu(const FeatureRecord& feature, HMENU menu) {
    MsiDbSupport* db = GetDbSupport();
    int valid = 0;
    if (!db || !db->GetFeatureValidStates(feature.Feature, valid))
        return false;
    for (const auto& entry : FeatureSelectionModel::MenuEntries(valid, model_.EffectiveState(feature))) {
        // An entry with id 0 stands for a separator.
        if (!entry.id) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        const std::wstring text = FeatureTableCache::LookupUiText(entry.uiTextKey);
        AppendMenuW(menu, MF_STRING | (entry.checked ? MF_CHECKED : MF_UNCHECKED), entry.id, text.c_str());
    }
    return true;
}

void SelectionTreeControl::PublishRows(bool save) {
    if (!record_)
        return;
    // Refused while a run of the dialog is going on: nothing to do then.
    publisher_.StartPublishing(record_->GetDialog(), record_->GetName(), save);
}

// Requests the chosen state for the selected feature, then publishes what follows from it. An item
// without a feature or an unknown id ends the method before anything is published.
void SelectionTreeControl::OnMenuCommand(UINT id) {
    const HTREEITEM item = SelectedItem();
    FeatureRecord* feature = model_.ItemFeature(item);
    if (!feature)
        return;
    // 30002 and 30004 go through SetFeatureStateAll with the record; the other commands request
    // the state for the named feature only.
    switch (id) {
    case 30001: model_.RequestFeatureState(feature->Feature, INSTALLSTATE_LOCAL); break;
    case 30002: model_.SetFeatureStateAll(*feature, INSTALLSTATE_LOCAL); break;
    case 30003: model_.RequestFeatureState(feature->Feature, INSTALLSTATE_SOURCE); break;
    case 30004: model_.SetFeatureStateAll(*feature, INSTALLSTATE_SOURCE); break;
    case 30005: model_.RequestFeatureState(feature->Feature, INSTALLSTATE_ADVERTISED); break;
    case 30006: model_.RequestFeatureState(feature->Feature, INSTALLSTATE_ABSENT); break;
    default: return;
    }
    // The request comes first, so the properties, action and size are worked out after it. The
    // rows run with the save step here, whatever suppression_ holds.
    model_.PublishSelectionProperties(item, *feature);
    PublishRows(true);
    model_.SetProperty(L"TwRefreshCost", std::wstring());
    model_.PublishSelectionAction(*feature);
    model_.PublishSelectionSize(item, *feature);
    MsiDbSupport* db = GetDbSupport();
    const std::wstring path =
        db && !feature->Directory_.empty() ? db->GetProperty(feature->Directory_) : std::wstring();
    // The path is empty when the feature names no directory, and it is still passed on, provided
    // the product is not installed.
    if (db && !db->IsInstalled())
        model_.PublishSelectionPathOn(*feature, path);
    RefreshIcons();
}

// Runs for the tree's notification and directly from Reset. Without a selected item it publishes
// only SelectionNoItems: the rows do not run and the icons stay as they are.
void SelectionTreeControl::OnSelectionChanged() {
    const HTREEITEM item = SelectedItem();
    if (!item) {
        model_.Publish(Event(EventIds::SelectionNoItems));
        return;
    }
    FeatureRecord* feature = model_.ItemFeature(item);
    if (!feature)
        return;
    model_.PublishSelectionSize(item, *feature);
    model_.PublishSelectionAction(*feature);
    model_.Publish(Event(EventIds::SelectionDescription, feature->Description));
    MsiDbSupport* db = GetDbSupport();
    const std::wstring path =
        db && !feature->Directory_.empty() ? db->GetProperty(feature->Directory_) : std::wstring();
    // With an empty path neither the event nor the property is sent, so the property keeps its
    // earlier value.
    if (!path.empty()) {
        model_.Publish(Event(EventIds::SelectionPath, path, feature->Directory_));
        model_.SetProperty(L"MsiSelectionTreeSelectedPath", path);
    }
    if (db && !db->IsInstalled())
        model_.PublishSelectionPathOn(*feature, path);
    model_.PublishSelectionProperties(item, *feature);
    // During the load the counter is 1 and the rows run without the save step; at 0 they run with
    // it.
    PublishRows(suppression_.load() <= 0);
    // The selected item has its own icon variant, so the item that lost the selection and the one
    // that gained it both need a new icon.
    RefreshIcons();
}

// The properties are cleared before the selection is published, because publishing fills them
// again. OnSelectionChanged is called directly since the tree's selection itself does not move and
// so sends no notification.
bool SelectionTreeControl::Reset() {
    model_.RestoreInitialState();
    model_.ClearSelectionProperties();
    OnSelectionChanged();
    return true;
}
