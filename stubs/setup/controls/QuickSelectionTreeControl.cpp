/*
 * Shows features as a tree whose marks and icons follow the states in model_. DdxLoad loads the
 * images and has the model load the tree; InsertFeatureItem makes an item and enters it in the
 * model's item map. A space or a click on a box goes to ToggleCheck, which sets the mark and sends
 * kCheckChanged to the own window. OnCheckChanged then requests the state and publishes the item's
 * details through OnItemChanged, and RefreshStates recomputes the mapped items. A change of
 * selection publishes and refreshes in the same way, without a request.
 */
#include "stubs/setup/controls/QuickSelectionTreeControl.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/core/ResourceModule.h"
#include "platform/ui/GdiScopes.h"
#include "platform/ui/WindowMessages.h"
#include "resources/resource.h"
#include "stubs/setup/controls/generic/VisualStyleBorder.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/FeatureTableCache.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/DpiScaling.h"
#include "stubs/setup/nativeui/GdiplusSession.h"
#include "stubs/setup/nativeui/ImageOperations.h"
#include "stubs/setup/nativeui/UxThemeLibrary.h"
#include <msi.h>

namespace {

// Stops the build when the resource number and the class's constant drift apart.
static_assert(IDB_QUICK_TREE_ICONS == QuickSelectionTreeControl::kIconsBitmapId, "the item icons' bitmap");

// These are state image indexes, which count from 1; 0 means an item without a box.
constexpr int kUnchecked = 1;
constexpr int kChecked = 2;
constexpr int kPartlyChecked = 3;
constexpr int kAbsentBit = 1 << INSTALLSTATE_ABSENT;

MsiDbSupport* DbOf(ControlHost* host) { return host ? host->GetDbSupport() : nullptr; }
EventDispatcher* DispatcherOf(ControlHost* host) { return host ? host->GetDispatcher() : nullptr; }

const UxThemeLibrary& ThemeLibrary() {
    // Created at the first use and shared by all controls of this class.
    static const UxThemeLibrary library;
    return library;
}

// Bitmap 10125 scaled for the screen (GDI+ when it runs, else as loaded:
// the image list cuts it).
ScopedBitmap LoadScaledIcons() {
    ScopedBitmap strip(static_cast<HBITMAP>(LoadImageW(GetResourceModule(), MAKEINTRESOURCEW(IDB_QUICK_TREE_ICONS),
                                                       IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    if (!strip || !GdiplusSession::Instance())
        return strip;
    BitmapPtr image = CreateBitmapFromHbitmap(strip.Get());
    BitmapPtr scaled = image ? CreateDpiScaledBitmap(image.get()) : nullptr;
    HBITMAP flat = nullptr;
    // GetHBITMAP makes a new bitmap that the returned holder owns, and the loaded strip is freed
    // on the way out. When any step of the scaling fails, the strip itself is returned.
    if (scaled && scaled->GetHBITMAP(Gdiplus::Color(0, 0, 0, 0), &flat) == Gdiplus::Ok && flat)
        return ScopedBitmap(flat);
    return strip;
}

}  // namespace

QuickSelectionTreeControl::QuickSelectionTreeControl(ControlHost* host, NativeControl* parent)
    : GenericTreeViewControl(host, parent),
      model_(DbOf(host), DispatcherOf(host)),
      checkImages_(std::make_unique<CheckBoxImageSource>(host, CheckBoxImageSource::Target::Tree)),
      publisher_(DbOf(host), DispatcherOf(host)) {}

QuickSelectionTreeControl::~QuickSelectionTreeControl() {
    // The source takes its list back only from a live window; the tree never
    // owns the others, which must outlive it.
    checkImages_.reset();
    if (GetHwnd())
        DestroyWindow();
}

HWND QuickSelectionTreeControl::OwnerWindow() {
    HWND window = GetHwnd();
    return host_ ? host_->GetWindow() : (window ? GetParent(window) : nullptr);
}

bool QuickSelectionTreeControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                     LRESULT& result) {
    switch (message) {
    case WM_KEYDOWN:
        // Space is consumed here even with nothing selected, so the tree's own handling of the key
        // does not run as well.
        if (wParam != VK_SPACE)
            break;
        try {
            if (HTREEITEM item = SelectedItem())
                ToggleCheck(item);
        }
        TW_CATCH_AND_PRESENT(OwnerWindow())
        result = 0;
        return true;
    case kCheckChanged:
        OnCheckChanged(reinterpret_cast<HTREEITEM>(wParam));
        result = 0;
        return true;
    case OCM_NOTIFY: {
        if (!lParam)
            break;
        const NMHDR& header = *reinterpret_cast<const NMHDR*>(lParam);
        if (header.hwndFrom != window)
            break;
        // Each click of the own window counts as handled, though only one on a box changes
        // anything.
        if (header.code == static_cast<UINT>(NM_CLICK)) {
            try {
                OnClick();
            }
            TW_CATCH_AND_PRESENT(OwnerWindow())
            result = 0;
            return true;
        }
        if (header.code == TVN_SELCHANGEDW) {
            try {
                OnSelectionChanged();
            }
            TW_CATCH_AND_PRESENT(OwnerWindow())
            result = 0;
            return true;
        }
        break;
    }
    default:
        break;
    }
    return GenericTreeViewControl::ProcessWindowMessage(window, message, wParam, lParam, result);
}

void QuickSelectionTreeControl::OnClick() {
    HWND window = GetHwnd();
    // NM_CLICK carries no position, so it is taken from the message being handled, in screen
    // coordinates. The casts to short keep the sign: on a monitor left of the primary one, 0xFFF6
    // must become -10 and not 65526.
    const DWORD position = GetMessagePos();
    TVHITTESTINFO hit = {};
    hit.pt = POINT{static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
    ScreenToClient(window, &hit.pt);
    const auto item = reinterpret_cast<HTREEITEM>(SendMessageW(window, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (item && (hit.flags & TVHT_ONITEMSTATEICON))
        ToggleCheck(item);
}

void QuickSelectionTreeControl::Create() {
    if (GetHwnd())
        return;
    DWORD style = kStyle;
    DWORD exStyle = 0;
    AdjustCreateStyles(style, exStyle);
    const RECT rect = GetCreateRect();
    HWND window = GenericTreeViewControl::Create(host_ ? host_->GetWindow() : nullptr, L"QuickSelectionTree", &rect,
                                                 style, exStyle);
    // LoadImagesAndTree passes the window again before it loads the tree.
    model_.SetTree(window, this);
}

void QuickSelectionTreeControl::Init() {
    GenericTreeViewControl::Init();
    FeatureTableCache::ApplyLevelConditions(GetDbSupport());
}

void QuickSelectionTreeControl::UnsubscribeEvents() {
    NativeControl::UnsubscribeEvents();
    model_.ClearSelectionProperties();
}

bool QuickSelectionTreeControl::DdxLoad() {
    LoadImagesAndTree();
    if (HWND window = GetHwnd()) {
        // Moving the caret to the root raises TVN_SELCHANGED, so the first item's details are
        // published by the same path as a later selection.
        if (HTREEITEM root = TreeView_GetRoot(window))
            SendMessageW(window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root));
    }
    return true;
}

void QuickSelectionTreeControl::LoadImagesAndTree() {
    HWND window = GetHwnd();
    if (window) {
        const int state = IsWindowEnabled(window) ? ControlVisualStyle::Normal : ControlVisualStyle::Disabled;
        const COLORREF fill = visual_style_border::PartColor(&GetVisualStyle(), ControlVisualStyle::Fill, state);
        // The themed boxes are only the fallback for when the picture's cannot be loaded.
        if (!checkImages_->Load(window, fill))
            CreateThemedCheckImages();
        LoadItemImages(fill);
    }
    // The model needs the window and this control before LoadTree, which fills the tree. The image
    // lists are set by then, so the image indexes given to new items have pictures to refer to.
    model_.SetTree(window, this);
    model_.LoadTree();
}

void QuickSelectionTreeControl::LoadItemImages(COLORREF fill) {
    HWND window = GetHwnd();
    // A list made from the package's picture is kept for the control's life, so a later load has
    // nothing to do here.
    if (binaryItemImages_)
        return;
    if (BitmapPtr picture = checkImages_->LoadImage(L"TW_TREE_ITEMS_IMAGES")) {
        binaryItemImages_.Reset(CheckBoxImageSource::MakeStateImages(*picture, fill));
        if (binaryItemImages_) {
            SendMessageW(window, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(binaryItemImages_.Get()));
            return;
        }
    }
    ScopedBitmap icons = LoadScaledIcons();
    if (!icons)
        return;
    // A list built on an earlier load is used again, as the tree may still be showing it.
    if (!resourceItemImages_) {
        BITMAP info = {};
        if (!GetObjectW(icons.Get(), sizeof(info), &info) || info.bmHeight <= 0)
            return;
        const int side = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
        // The cells are squares as high as the strip, and the list cuts the strip by that width:
        // one 16 high and 48 wide would give three icons. Black becomes the transparent colour.
        ScopedImageList list(ImageList_Create(side, side, ILC_COLOR32 | ILC_MASK, 3, 1));
        if (!list || ImageList_AddMasked(list.Get(), icons.Get(), RGB(0, 0, 0)) < 0)
            return;
        resourceItemImages_ = std::move(list);
    }
    SendMessageW(window, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(resourceItemImages_.Get()));
}

void QuickSelectionTreeControl::CreateThemedCheckImages() {
    HWND window = GetHwnd();
    try {
        ClientDC dc(window);
        HIMAGELIST list = nullptr;
        if (!ThemeLibrary().CreateCheckBoxImageList(dc, list, ScaleForDpi(kIconSize), GetSysColor(COLOR_WINDOW)))
            return;
        // The tree gets the new list before Reset frees the one held so far, so it never draws
        // from a destroyed list. From then on the member owns the new one.
        SendMessageW(window, TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(list));
        themedCheckImages_.Reset(list);
    }
    TW_CATCH_AND_PRESENT(window ? GetParent(window) : nullptr)
}

HTREEITEM QuickSelectionTreeControl::InsertFeatureItem(FeatureRecord& feature, HTREEITEM parent,
                                                       HTREEITEM insertAfter) {
    HWND window = GetHwnd();
    if (!window)
        return nullptr;
    TVINSERTSTRUCTW insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = insertAfter;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_STATE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<wchar_t*>(feature.Title.c_str());
    // Bit 1 of Display asks for an expanded item: 3 opens it, 2 leaves it closed.
    insert.item.state = (feature.Display & 1) ? TVIS_EXPANDED : 0;
    insert.item.stateMask = (feature.Display & 1) ? TVIS_EXPANDED : 0;
    // The item keeps the record's address and no copy, so the record must stay in place as long as
    // the item exists.
    insert.item.lParam = reinterpret_cast<LPARAM>(&feature);
    const int state = model_.EffectiveState(feature);
    // Must agree with IconOfFeature, which picks the icon on each refresh. No check mark is set
    // here; RefreshStates supplies it.
    insert.item.iImage = insert.item.iSelectedImage =
        state == INSTALLSTATE_ABSENT || state == INSTALLSTATE_UNKNOWN ? 1 : 0;
    const auto item =
        reinterpret_cast<HTREEITEM>(SendMessageW(window, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    if (!item)
        return nullptr;
    // RefreshStates visits only the items in this map, so one left out would keep its first icon
    // and get no mark.
    model_.ItemMap()[feature.Feature] = item;
    return item;
}

HTREEITEM QuickSelectionTreeControl::SelectedItem() const {
    HWND window = GetHwnd();
    return window ? TreeView_GetSelection(window) : nullptr;
}

int QuickSelectionTreeControl::CheckStateOf(HTREEITEM item) const {
    HWND window = GetHwnd();
    if (!window || !item)
        return 0;
    const auto state = static_cast<UINT>(
        SendMessageW(window, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_STATEIMAGEMASK));
    // The index sits in bits 12 to 15: 0x2000 >> 12 gives 2, checked. The 0 returned above without
    // a window or item equals "no box".
    return static_cast<int>((state >> 12) & 0xF);
}

int QuickSelectionTreeControl::CheckStateOfFeature(int state) {
    // Advertised and run-from-source features count as checked too. Absent, unknown and any other
    // value fall to unchecked.
    switch (state) {
    case INSTALLSTATE_ADVERTISED:
    case INSTALLSTATE_LOCAL:
    case INSTALLSTATE_SOURCE: return kChecked;
    case FeatureSelectionModel::kPartlyLocal: return kPartlyChecked;
    default: return kUnchecked;
    }
}

int QuickSelectionTreeControl::IconOfFeature(int state) {
    // A partly local feature shows icon 0, like a wholly local one; only its check mark tells them
    // apart.
    return state == INSTALLSTATE_ABSENT || state == INSTALLSTATE_UNKNOWN ? 1 : 0;
}

void QuickSelectionTreeControl::RefreshStates() {
    HWND window = GetHwnd();
    if (!window)
        return;
    for (const auto& entry : model_.ItemMap()) {
        const HTREEITEM item = entry.second;
        const FeatureRecord* feature = model_.ItemFeature(item);
        if (!feature)
            continue;
        int state = model_.EffectiveState(*feature);
        // Only a local feature can become partly checked. With one child local and the other
        // absent, the second fails the test, and the parent gets mark 3 with icon 0.
        if (state == INSTALLSTATE_LOCAL) {
            for (HTREEITEM child = model_.FirstChild(item); child; child = model_.NextSibling(child)) {
                if (!model_.IsLocalSubtree(child)) {
                    state = FeatureSelectionModel::kPartlyLocal;
                    break;
                }
            }
        }
        TVITEMW data = {};
        data.mask = TVIF_HANDLE | TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        data.hItem = item;
        // Confines the change to the check mark, so selection and expansion stay as they are.
        data.stateMask = TVIS_STATEIMAGEMASK;
        data.state = INDEXTOSTATEIMAGEMASK(CheckStateOfFeature(state));
        data.iImage = data.iSelectedImage = IconOfFeature(state);
        SendMessageW(window, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    }
}

void QuickSelectionTreeControl::ToggleCheck(HTREEITEM item) {
    HWND window = GetHwnd();
    if (!window || !item)
        return;
    const int check = CheckStateOf(item);
    int next = 0;
    if (check == kChecked) {
        const FeatureRecord* feature = model_.ItemFeature(item);
        MsiDbSupport* db = GetDbSupport();
        int valid = 0;
        // A feature that cannot be absent keeps its mark, and nothing is sent. When the valid
        // states cannot be read, unchecking goes ahead.
        if (feature && db && db->GetFeatureValidStates(feature->Feature, valid) && !(valid & kAbsentBit))
            return;
        next = kUnchecked;
    } else if (check == kUnchecked || check == kPartlyChecked) {
        // A partly checked item becomes wholly checked first; it takes a second toggle to uncheck
        // it.
        next = kChecked;
    }
    TVITEMW data = {};
    data.mask = TVIF_HANDLE | TVIF_STATE;
    data.hItem = item;
    data.stateMask = TVIS_STATEIMAGEMASK;
    data.state = INDEXTOSTATEIMAGEMASK(next);
    SendMessageW(window, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    // Sent only after the mark is set, because OnCheckChanged reads the new state back from the
    // tree.
    SendMessageW(window, kCheckChanged, reinterpret_cast<WPARAM>(item), 0);
}

void QuickSelectionTreeControl::OnCheckChanged(HTREEITEM item) {
    FeatureRecord* feature = model_.ItemFeature(item);
    if (!feature)
        return;
    const int check = CheckStateOf(item);
    const int requested = check == kChecked || check == kPartlyChecked ? INSTALLSTATE_LOCAL : INSTALLSTATE_ABSENT;
    model_.SetFeatureStateAll(*feature, requested);
    model_.SetProperty(L"TwRefreshCost", std::wstring());
    // Called directly because selecting an item that is already selected raises no TVN_SELCHANGED,
    // and its details would then go unpublished.
    OnItemChanged(item, *feature);
    // Selecting another item handles its change at once (TVN_SELCHANGED).
    SendMessageW(GetHwnd(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    // Comes last, so the marks show what the model now holds and not merely what ToggleCheck set.
    // Parents and children of the item are brought up to date as well.
    RefreshStates();
}

void QuickSelectionTreeControl::OnSelectionChanged() {
    const HTREEITEM item = SelectedItem();
    // Without a selection there is no feature to describe, so only this event goes out.
    if (!item) {
        model_.Publish(Event(EventIds::SelectionNoItems));
        return;
    }
    if (FeatureRecord* feature = model_.ItemFeature(item)) {
        OnItemChanged(item, *feature);
        RefreshStates();
    }
}

void QuickSelectionTreeControl::OnItemChanged(HTREEITEM item, FeatureRecord& feature) {
    model_.PublishSelectionSize(item, feature);
    model_.PublishSelectionAction(feature);
    model_.Publish(Event(EventIds::SelectionDescription, feature.Description));
    MsiDbSupport* db = GetDbSupport();
    const std::wstring path = db && !feature.Directory_.empty() ? db->GetProperty(feature.Directory_) : std::wstring();
    // With no database, no directory or an empty value, no path event goes out and the path
    // property keeps its former value.
    if (!path.empty()) {
        model_.Publish(Event(EventIds::SelectionPath, path, feature.Directory_));
        model_.SetProperty(L"MsiSelectionTreeSelectedPath", path);
    }
    // Published only while the product is not installed, and also when the path is empty.
    if (db && !db->IsInstalled())
        model_.PublishSelectionPathOn(feature, path);
    model_.PublishSelectionProperties(item, feature);
    // Nothing sets Loaded for this control: its rows never run.
    if (IsLoaded() && record_)
        publisher_.StartPublishing(record_->GetDialog(), record_->GetName(), true);
}

bool QuickSelectionTreeControl::Reset() {
    // The order matters: the states are restored first, then the old selection's properties are
    // cleared, and OnSelectionChanged publishes those of the selected item anew. Clearing last
    // would wipe what was just published.
    model_.RestoreInitialState();
    model_.ClearSelectionProperties();
    OnSelectionChanged();
    return true;
}
