/*
 * Shows prerequisites as a tree with columns and check boxes in one of two modes, which the
 * constructor fixes in setupMode_: rows come either from the setup options, with items carrying
 * indices, or from the feature table, with items carrying FeatureRecord addresses. Init attaches
 * the tree, and DdxLoad then rebuilds the items, the map from row to item and the columns. Clicks
 * and the Space key run through OnNotify, ToggleCheck and OnCheckChanged, which selects a
 * prerequisite or requests feature states and then updates all rows, since one choice may affect
 * others.
 */
#include "stubs/setup/controls/ColumnsTreeControl.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/ui/GdiScopes.h"
#include "stubs/setup/bootstrapper/SetupOptions.h"
#include "stubs/setup/controls/EnsureCosting.h"
#include "stubs/setup/controls/PropertyNameCollector.h"
#include "stubs/setup/controls/PublishServingMessages.h"
#include "stubs/setup/controls/generic/VisualStyleBorder.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/FeatureTableCache.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/UxThemeLibrary.h"
#include <msi.h>

namespace {

// These are state image numbers of the tree. kGreyed is an offset added to one of the others: 2 +
// 4 = 6 is checked and greyed, a state ToggleCheck does not change.
constexpr int kUnchecked = 1;
constexpr int kChecked = 2;
constexpr int kPartlyChecked = 3;
constexpr int kGreyed = 4;
constexpr UINT kRedrawNow = RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE;

const wchar_t* const kOperatingSystemProperties[] = {L"VersionNT",    L"VersionNT64",           L"ServicePackLevel",
                                                     L"WindowsBuild", L"ServicePackLevelMinor", L"MsiNTProductType"};

MsiDbSupport* DbOf(ControlHost* host) { return host ? host->GetDbSupport() : nullptr; }
EventDispatcher* DispatcherOf(ControlHost* host) { return host ? host->GetDispatcher() : nullptr; }

bool IsOperatingSystemProperty(const std::wstring& name) {
    for (const wchar_t* known : kOperatingSystemProperties) {
        if (name == known)
            return true;
    }
    return false;
}

// Empty pieces are kept so that positions still match the columns: "a,,b" gives "a", "" and "b".
// An empty text gives one empty piece, not none.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
    std::vector<std::wstring> pieces;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos)
            return pieces;
        start = end + 1;
    }
}

// Created on first use and kept until the process ends, so all controls share one instance.
const UxThemeLibrary& ThemeLibrary() {
    static const UxThemeLibrary library;
    return library;
}

}  // namespace

ColumnsTreeControl::ColumnsTreeControl(ControlHost* host, NativeControl* parent)
    : GenericListViewControl(host, parent),
      db_(DbOf(host)),
      dispatcher_(DispatcherOf(host)),
      checkImages_(std::make_unique<CheckBoxImageSource>(host, CheckBoxImageSource::Target::Tree)),
      treeList_(this) {
    if (!db_)
        return;
    installedText_ = db_->GetUiText(L"PrereqInstalled");
    installActionText_ = db_->GetUiText(L"PrereqInstallAction");
    mandatoryActionText_ = db_->GetUiText(L"PrereqMandatoryInstallAction");
    skipActionText_ = db_->GetUiText(L"PrereqSkipAction");
    const std::wstring keys = db_->GetProperty(L"TwPrerequisitesColums");
    // Without this test an absent property would still add one column, because Split returns one
    // empty piece for an empty text. The order of the keys is the order of the columns.
    if (!keys.empty()) {
        for (const std::wstring& key : Split(keys, L','))
            AddColumnTemplate(key);
    }
    // Decides for the life of the control what an item's lParam means, so it must not change once
    // there are items.
    setupMode_ = !db_->GetProperty(L"TW_BOOTSTRAPPER").empty();
}

ColumnsTreeControl::~ColumnsTreeControl() {
    // The source takes its list back only from a live window; the themed
    // list must outlive the tree.
    checkImages_.reset();
    // Members are destroyed after this body, so destroying the window here makes the tree go while
    // themedCheckImages_ still holds its images.
    if (HWND window = GetListWindow()) {
        if (IsWindow(window))
            ::DestroyWindow(window);
    }
}

void ColumnsTreeControl::AddColumnTemplate(const std::wstring& key) { templates_.push_back(ColumnTemplate::Read(db_, key)); }

// The dialog is preferred as owner of error messages; without a host the parent of the container
// window serves, and null if there is no window either.
HWND ColumnsTreeControl::OwnerWindow() {
    HWND window = GetListWindow();
    return host_ ? host_->GetWindow() : (window ? GetParent(window) : nullptr);
}

void ColumnsTreeControl::Create() {
    if (GetListWindow())
        return;
    DWORD style = kStyle;
    DWORD exStyle = (GetAttributes() & kAttributeSunken) ? WS_EX_STATICEDGE : 0;
    AdjustCreateStyles(style, exStyle);
    CreateListViewWindow(host_ ? host_->GetWindow() : nullptr, L"", GetCreateRect(), style, exStyle);
}

void ColumnsTreeControl::Init() {
    GenericListViewControl::Init();
    HWND window = GetListWindow();
    if (!window)
        return;
    // The list view stays as the container; its own handling must not see
    // the tree-list window's messages.
    UnsubclassWindow();
    treeList_.Attach(window, !GetTextStyle().GetNumbers().empty());
    HWND tree = treeList_.GetTree();
    HFONT font = GetFont();
    if (tree && font)
        SendMessageW(tree, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    ControlVisualStyle& style = GetVisualStyle();
    if (style.HasCustomColors()) {
        treeList_.SetCustomBackground(
            visual_style_border::PartColor(&style, ControlVisualStyle::Fill, ControlVisualStyle::Normal));
        treeList_.GetBorder().SetVisualStyle(&style);
        // SWP_FRAMECHANGED makes the window work out its non-client area again, so the border set
        // just above takes effect without any move or resize.
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_NOCHILDREN | RDW_INVALIDATE);
    }
    // Cells are drawn with DrawTextW in the text style's colour, never themed.
    treeList_.SetCustomTextColor(GetTextColor());
    if (tree) {
        // The font is asked back from the tree instead of reusing the local one, so the headers
        // match the tree even when no font was set above.
        const LRESULT treeFont = SendMessageW(tree, WM_GETFONT, 0, 0);
        for (HWND header : {treeList_.GetHeader(), treeList_.GetCornerHeader()}) {
            if (header)
                SendMessageW(header, WM_SETFONT, static_cast<WPARAM>(treeFont), TRUE);
        }
    }
    LoadStateImages();
}

void ColumnsTreeControl::LoadStateImages() {
    HWND tree = treeList_.GetTree();
    if (!tree)
        return;
    // The fill colour is picked by the enabled state at this moment, and the images are flattened
    // onto it; a later Enable does not make them anew.
    const int state = IsWindowEnabled(GetListWindow()) ? ControlVisualStyle::Normal : ControlVisualStyle::Disabled;
    const COLORREF fill = visual_style_border::PartColor(&GetVisualStyle(), ControlVisualStyle::Fill, state);
    if (!checkImages_->Load(tree, fill))
        CreateThemedCheckImages();
}

void ColumnsTreeControl::CreateThemedCheckImages() {
    HWND tree = treeList_.GetTree();
    try {
        ClientDC dc(tree);
        HIMAGELIST list = nullptr;
        // Not scaled for the screen: the tree's rows keep their height.
        if (!ThemeLibrary().CreateCheckBoxImageList(dc, list, kCheckBoxSize, GetSysColor(COLOR_WINDOW)))
            return;
        // A tree view does not destroy its state image list, so the holder keeps ownership. The
        // tree gets the new list before the holder takes it over.
        SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(list));
        themedCheckImages_.Reset(list);
    }
    TW_CATCH_AND_PRESENT(OwnerWindow())
}

bool ColumnsTreeControl::DdxLoad() {
    HWND tree = treeList_.GetTree();
    if (!tree)
        return true;
    // Deleting the root's items makes every HTREEITEM in the maps invalid, so both maps are
    // cleared before anything is looked up or inserted again.
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    itemMap_.clear();
    prerequisiteMap_.clear();
    if (setupMode_)
        LoadSetupPrerequisites();
    else
        LoadPackagePrerequisites();
    // Comes after the items because inserting them measures their labels, and the first column
    // must not be narrower than the widest one measured.
    SetupColumns();
    treeList_.Layout();
    RedrawWindow(tree, nullptr, nullptr, kRedrawNow);
    return true;
}

void ColumnsTreeControl::SetupColumns() {
    const std::vector<int32_t>& numbers = GetTextStyle().GetNumbers();
    const std::vector<std::wstring> titles = Split(GetTextStyle().GetDisplayText(), L',');
    HWND header = treeList_.GetHeader();
    HWND corner = treeList_.GetCornerHeader();
    for (size_t i = 0; i < numbers.size(); ++i) {
        const int index = static_cast<int>(i);
        // On a reload the old column is deleted before its successor is inserted at the same
        // index. On the first load there is nothing to delete, the message returns 0 and the rest
        // of the test is skipped. The corner header loses its item only when the main header has
        // become empty.
        if (header && SendMessageW(header, HDM_DELETEITEM, i, 0) && SendMessageW(header, HDM_GETITEMCOUNT, 0, 0) == 0 &&
            corner)
            SendMessageW(corner, HDM_DELETEITEM, 0, 0);
        treeList_.UpdateColumnWidths();
        int width = numbers[i];
        // Only the first column has a lower limit, as it holds the tree's labels: a configured 100
        // becomes 140 when the measured minimum is 140.
        if (index == 0 && width < treeList_.GetFirstColumnMinimum())
            width = treeList_.GetFirstColumnMinimum();
        // The widths decide how many columns there are. A column without a title gets an empty
        // one, and surplus titles are ignored.
        treeList_.InsertColumn(index, i < titles.size() ? titles[i] : std::wstring(), width);
    }
}

// Null means that the feature is no prerequisite, which callers use as a test. If several rows
// name the feature, the first one counts.
const PrerequisiteRow* ColumnsTreeControl::FindPrerequisiteRow(const std::wstring& feature) const {
    for (const PrerequisiteRow& row : FeatureTableCache::PrerequisiteRows()) {
        if (row.Feature_ == feature)
            return &row;
    }
    return nullptr;
}

// Finds the nearest ancestor that is itself a prerequisite and skips plain features between them.
// With A as a prerequisite, B a plain child of A and C a prerequisite under B, the result for C is
// A.
const FeatureRecord* ColumnsTreeControl::FindPrerequisiteAncestor(const FeatureRecord& feature) const {
    // Capped: a cyclic Feature_Parent chain must end.
    const FeatureRecord* current = &feature;
    for (size_t steps = FeatureTableCache::FeatureCount(); steps > 0; --steps) {
        if (current->Feature_Parent.empty())
            return nullptr;
        current = FeatureTableCache::FindFeature(current->Feature_Parent);
        if (!current)
            return nullptr;
        if (FindPrerequisiteRow(current->Feature))
            return current;
    }
    return nullptr;
}

// Places features under their anchors whatever order they come in. If child C is listed before its
// anchor A, the first pass puts C off and places A, and the second pass finds A in itemMap_ and
// places C.
void ColumnsTreeControl::LoadPackagePrerequisites() {
    // The flags live in the shared feature cache and outlast this control's items, so a reload
    // would find everything placed already without this.
    FeatureTableCache::ClearPlacedFlags();
    // Passes end when none is asked for again, or when one places nothing
    // (an anchor that never gets an item).
    for (bool again = true; again;) {
        again = false;
        bool placedAny = false;
        for (FeatureRecord* feature : FeatureTableCache::OrderedFeatures()) {
            if (feature->Placed)
                continue;
            const PrerequisiteRow* row = FindPrerequisiteRow(feature->Feature);
            if (!row)
                continue;
            // A hidden feature is marked as placed but gets no item. A prerequisite anchored at it
            // is put off in each pass, until a pass places nothing and the loop ends; it is then
            // not shown at all.
            const bool shown = feature->Display != 0 && feature->Level != 0;
            if (itemMap_.count(feature->Feature) || !shown) {
                feature->Placed = placedAny = true;
                continue;
            }
            const FeatureRecord* anchor = FindPrerequisiteAncestor(*feature);
            HTREEITEM parent = TVI_ROOT;
            if (anchor) {
                const auto found = itemMap_.find(anchor->Feature);
                if (found == itemMap_.end()) {
                    again = true;
                    continue;
                }
                parent = found->second;
            }
            InsertPackageItem(*feature, parent, *row);
            // Marked even when no item could be inserted, so that the feature is not tried again
            // in the next pass.
            feature->Placed = placedAny = true;
        }
        if (!placedAny)
            break;
    }
}

HTREEITEM ColumnsTreeControl::InsertPackageItem(FeatureRecord& feature, HTREEITEM parent, const PrerequisiteRow& row) {
    int check = 0;
    const PrerequisiteCells cells = ComputePackageCells(row, feature, check);
    // Windows Installer takes an odd Display value as expanded and an even one as collapsed: 3
    // opens the item, 4 leaves it closed.
    const HTREEITEM item = InsertPrerequisiteItem((feature.Display & 1) != 0, parent, cells, check);
    if (!item)
        return nullptr;
    TVITEMW data = {};
    data.mask = TVIF_HANDLE | TVIF_PARAM;
    data.hItem = item;
    // The item refers to the cached record itself, so the record has to stay where it is for as
    // long as the item exists. ItemFeature reads the address back.
    data.lParam = reinterpret_cast<LPARAM>(&feature);
    SendMessageW(treeList_.GetTree(), TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    itemMap_[feature.Feature] = item;
    return item;
}

HTREEITEM ColumnsTreeControl::InsertPrerequisiteItem(bool expanded, HTREEITEM parent, const PrerequisiteCells& cells,
                                                     int check) {
    HWND tree = treeList_.GetTree();
    // Without a first template there is no item: nothing else may be set on
    // a null item (it would land on the root's first child).
    if (!tree || !db_ || templates_.empty() || templates_[0].Default.empty())
        return nullptr;
    // One record serves all columns: its fields hold the cells, and only field 0, the template, is
    // replaced before each formatting.
    ScopedMsiHandle record = cells.MakeRecord();
    if (!record)
        return nullptr;
    HTREEITEM item = nullptr;
    for (size_t i = 0; i < templates_.size(); ++i) {
        // A column without a template stays blank but keeps its index, so the texts after it do
        // not move to the left.
        if (templates_[i].Default.empty())
            continue;
        MsiRecordSetStringW(record.Get(), 0, templates_[i].Choose(cells.MinVersion, cells.MaxVersion).c_str());
        const std::wstring text = db_->FormatRecord(record.Get());
        if (i == 0) {
            TVINSERTSTRUCTW insert = {};
            insert.hParent = parent;
            insert.hInsertAfter = TVI_LAST;
            insert.item.mask = TVIF_TEXT | TVIF_STATE;
            insert.item.pszText = const_cast<wchar_t*>(text.c_str());
            insert.item.state = expanded ? TVIS_EXPANDED : 0;
            insert.item.stateMask = TVIS_EXPANDED;
            item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
            if (!item)
                return nullptr;
        } else {
            treeList_.SetItemText(item, static_cast<int>(i), text.c_str());
        }
    }
    // The state image first: Wine moves a label right only once its item
    // has one, so a label measured before would end under column 1.
    SetCheckState(item, check);
    RECT label = {};
    // Fails for an item that is not visible, such as one under a collapsed parent; its label then
    // does not widen the first column.
    if (TreeView_GetItemRect(tree, item, &label, TRUE))
        treeList_.EnsureFirstColumnWidth(label.right);
    return item;
}

bool ColumnsTreeControl::IsMandatory(const PrerequisiteRow& row) { return row.Options.find(L'm') != std::wstring::npos; }

// Maps an effective state to a state image number. Absent and unknown give 1 even for a mandatory
// row, kPartlyLocal gives 3, and anything else gives 2, or 2 + 4 = 6 when mandatory. kPartlyLocal
// is not an installer state but is set by RefreshPackageItems.
int ColumnsTreeControl::CheckStateOfFeature(int state, bool mandatory) {
    if (state == INSTALLSTATE_ABSENT || state == INSTALLSTATE_UNKNOWN)
        return kUnchecked;
    if (state == kPartlyLocal)
        return kPartlyChecked;
    return mandatory ? kChecked + kGreyed : kChecked;
}

// Derives the cells from the properties named in the row's condition and from the feature's state.
// The check value reflects this feature alone, without its children; RefreshPackageItems works
// that part out itself.
PrerequisiteCells ColumnsTreeControl::ComputePackageCells(const PrerequisiteRow& row, const FeatureRecord& feature,
                                                          int& check) {
    PrerequisiteCells cells;
    cells.DisplayName = row.DisplayName;
    if (!db_) {
        check = kUnchecked;
        return cells;
    }
    for (const std::wstring& name : PropertyNameCollector::Collect(row.MissingCondition)) {
        // These describe the system and not the prerequisite. Without the test, a condition with
        // VersionNT in it could show a value such as 603 as the version found.
        if (IsOperatingSystemProperty(name))
            continue;
        const std::wstring value = db_->GetProperty(name);
        // The first property with a value other than "1" is taken as the version found, and its
        // own range replaces one remembered from an earlier name. A bare "1" says only that
        // something is present and gives no version to show.
        if (!value.empty() && value != L"1") {
            cells.Found = value;
            cells.MinVersion = db_->GetProperty(name + L"TwVerMin");
            cells.MaxVersion = db_->GetProperty(name + L"TwVerMax");
            break;
        }
        // Until a version is found, the first name that has a range supplies it, so a prerequisite
        // that is not there can still show what is required.
        if (cells.MinVersion.empty() && cells.MaxVersion.empty()) {
            cells.MinVersion = db_->GetProperty(name + L"TwVerMin");
            cells.MaxVersion = db_->GetProperty(name + L"TwVerMax");
        }
    }
    // The condition is true when the prerequisite is missing, and a row without a condition counts
    // as missing.
    const bool missing = row.MissingCondition.empty() || db_->EvaluateCondition(row.MissingCondition);
    const int state = EffectiveState(feature);
    const bool mandatory = IsMandatory(row);
    check = CheckStateOfFeature(state, mandatory);
    if (!missing) {
        cells.Status = installedText_;
        // Present, but no version is known: the column shows the installed text instead of staying
        // empty.
        if (cells.Found.empty())
            cells.Found = cells.Status;
    }
    // An install text needs both a feature set to local and a missing prerequisite. One that is
    // already present shows the skip text even if its box is checked.
    if (state == INSTALLSTATE_LOCAL && missing)
        cells.Action = mandatory ? mandatoryActionText_ : installActionText_;
    else
        cells.Action = skipActionText_;
    return cells;
}

// Recomputes every row after a change and not just the one clicked, because a request for one
// feature can alter the state of others. The first column's text is left as it was inserted.
void ColumnsTreeControl::RefreshPackageItems() {
    HWND tree = treeList_.GetTree();
    if (!tree || !db_)
        return;
    for (const auto& entry : itemMap_) {
        const HTREEITEM item = entry.second;
        FeatureRecord* feature = ItemFeature(item);
        const PrerequisiteRow* row = feature ? FindPrerequisiteRow(feature->Feature) : nullptr;
        if (!row)
            continue;
        // The check value from the cells is dropped, since it does not know about children; the
        // state is worked out again below.
        int unused = 0;
        PrerequisiteCells cells = ComputePackageCells(*row, *feature, unused);
        int state = EffectiveState(*feature);
        if (state == INSTALLSTATE_LOCAL) {
            // A local feature with a child that is not local throughout is shown as partly
            // checked: parent local and one child absent gives image 3. One such child is enough,
            // so the search stops there.
            for (HTREEITEM child = TreeView_GetChild(tree, item); child; child = TreeView_GetNextSibling(tree, child)) {
                if (!IsLocalSubtree(child)) {
                    state = kPartlyLocal;
                    break;
                }
            }
        }
        SetCheckState(item, CheckStateOfFeature(state, IsMandatory(*row)));
        cells.DisplayName = feature->Title;
        ScopedMsiHandle record = cells.MakeRecord();
        if (!record)
            continue;
        for (size_t i = 1; i < templates_.size(); ++i) {
            if (templates_[i].Default.empty())
                continue;
            MsiRecordSetStringW(record.Get(), 0, templates_[i].Choose(cells.MinVersion, cells.MaxVersion).c_str());
            treeList_.SetItemText(item, static_cast<int>(i), db_->FormatRecord(record.Get()).c_str());
        }
    }
    InvalidateRect(tree, nullptr, TRUE);
}

// A requested action takes precedence over what is installed: installed absent but requested local
// gives local. The installed state counts only while no action is known, and a failed query gives
// unknown, which is shown as unchecked.
int ColumnsTreeControl::EffectiveState(const FeatureRecord& feature) {
    int installed = INSTALLSTATE_UNKNOWN;
    int action = INSTALLSTATE_UNKNOWN;
    if (!db_ || !db_->GetFeatureState(feature.Feature, installed, action))
        return INSTALLSTATE_UNKNOWN;
    return action == INSTALLSTATE_UNKNOWN ? installed : action;
}

// True only if the item and everything below it is local. An item without a feature record counts
// as not local and so makes its parents partly checked.
bool ColumnsTreeControl::IsLocalSubtree(HTREEITEM item) {
    HWND tree = treeList_.GetTree();
    const FeatureRecord* feature = ItemFeature(item);
    if (!feature || EffectiveState(*feature) != INSTALLSTATE_LOCAL)
        return false;
    for (HTREEITEM child = TreeView_GetChild(tree, item); child; child = TreeView_GetNextSibling(tree, child)) {
        if (!IsLocalSubtree(child))
            return false;
    }
    return true;
}

FeatureRecord* ColumnsTreeControl::ItemFeature(HTREEITEM item) const {
    HWND tree = treeList_.GetTree();
    // Setup-mode items carry prerequisite numbers.
    if (!tree || !item || setupMode_)
        return nullptr;
    TVITEMW data = {};
    data.mask = TVIF_HANDLE | TVIF_PARAM;
    data.hItem = item;
    if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data)))
        return nullptr;
    return reinterpret_cast<FeatureRecord*>(data.lParam);
}

int ColumnsTreeControl::CheckStateOf(HTREEITEM item) const {
    HWND tree = treeList_.GetTree();
    if (!tree || !item)
        return 0;
    const auto state =
        static_cast<UINT>(SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_STATEIMAGEMASK));
    // The image number is in bits 12 to 15, so 0x2000 gives 2. The 0 returned without a tree or
    // item is no valid check state, and ToggleCheck leaves it alone.
    return static_cast<int>((state >> 12) & 0xF);
}

void ColumnsTreeControl::SetCheckState(HTREEITEM item, int check) {
    TVITEMW data = {};
    data.mask = TVIF_HANDLE | TVIF_STATE;
    data.hItem = item;
    // Only the state image bits are written, so expansion and selection survive. Checked and
    // greyed, 6, is stored as 0x6000.
    data.stateMask = TVIS_STATEIMAGEMASK;
    data.state = INDEXTOSTATEIMAGEMASK(check);
    SendMessageW(treeList_.GetTree(), TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&data));
}

LRESULT ColumnsTreeControl::OnNotify(WPARAM, NMHDR* header, bool& handled) {
    HWND tree = treeList_.GetTree();
    handled = false;
    // The tree-list window's own Space notification names no window.
    if (!header || !tree || (header->hwndFrom != tree && header->hwndFrom))
        return 0;
    try {
        if (header->code == static_cast<UINT>(NM_CLICK)) {
            // NM_CLICK carries no position, so the place is taken from the message being handled.
            const DWORD position = GetMessagePos();
            TVHITTESTINFO hit = {};
            // The halves are signed: on a screen to the left of the primary one, 0xFFF6 has to
            // become -10 and not 65526.
            hit.pt = POINT{static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
            ScreenToClient(tree, &hit.pt);
            const auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
            // Only a click on the check image toggles. A click on the label stays unhandled and
            // selects the row as usual.
            if (item && (hit.flags & TVHT_ONITEMSTATEICON)) {
                ToggleCheck(item);
                handled = true;
            }
        } else if (header->code == TVN_KEYDOWN && reinterpret_cast<NMTVKEYDOWN*>(header)->wVKey == VK_SPACE) {
            if (HTREEITEM item = TreeView_GetSelection(tree))
                ToggleCheck(item);
            // Space counts as handled even when no item is selected.
            handled = true;
        }
    }
    TW_CATCH_AND_PRESENT(OwnerWindow())
    return 0;
}

void ColumnsTreeControl::ToggleCheck(HTREEITEM item) {
    HWND tree = treeList_.GetTree();
    if (!tree || !item)
        return;
    const int check = CheckStateOf(item);
    // 1 and 3 become 2, and 2 becomes 1. Greyed states (5 and 6) and 0 are left alone, so a greyed
    // row can be neither switched nor selected by its box.
    int next = 0;
    if (check == kUnchecked || check == kPartlyChecked)
        next = kChecked;
    else if (check == kChecked)
        next = kUnchecked;
    else
        return;
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    SetCheckState(item, next);
    OnCheckChanged(item);
}

void ColumnsTreeControl::OnCheckChanged(HTREEITEM item) {
    const int check = CheckStateOf(item);
    const bool checked = check == kChecked || check == kPartlyChecked;
    if (setupMode_) {
        OnSetupCheckChanged(item, checked);
        return;
    }
    // Windows Installer accepts feature states only after costing, so it is ensured before the
    // first request. The flag is set afterwards: if costing throws, the next click tries again.
    if (!costed_) {
        EnsureCosting(db_, dispatcher_);
        costed_ = true;
    }
    RequestFeatureState(item, checked ? INSTALLSTATE_LOCAL : INSTALLSTATE_ABSENT);
    SendMessageW(treeList_.GetTree(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    RefreshPackageItems();
}

// Passes the state to the item and then to everything below it, parents before children. An item
// without a feature record sends nothing itself, but its children are still visited.
void ColumnsTreeControl::RequestFeatureState(HTREEITEM item, int state) {
    HWND tree = treeList_.GetTree();
    if (const FeatureRecord* feature = ItemFeature(item))
        RequestFeatureState(feature->Feature, state);
    for (HTREEITEM child = TreeView_GetChild(tree, item); child; child = TreeView_GetNextSibling(tree, child))
        RequestFeatureState(child, state);
}

void ColumnsTreeControl::RequestFeatureState(const std::wstring& feature, int state) {
    // The state is sent in both Value and Param3 of the event, with the feature's name as its
    // argument.
    Event request(EventIds::TwSetFeatureState, feature);
    request.Value = state;
    request.Param3 = state;
    PublishServingMessages(dispatcher_, request);
}

// This method and the ones after it act on the container window, which stays in place after Init
// has ended its subclassing; the tree and headers are inside it.
void ColumnsTreeControl::Enable(bool enable) { EnableWindow(GetListWindow(), enable ? TRUE : FALSE); }

void ColumnsTreeControl::Show(bool show) { ShowWindow(GetListWindow(), show ? SW_SHOW : SW_HIDE); }

bool ColumnsTreeControl::IsVisible() { return IsWindowVisible(GetListWindow()) != FALSE; }

bool ColumnsTreeControl::IsEnabled() { return IsWindowEnabled(GetListWindow()) != FALSE; }

bool ColumnsTreeControl::IsTabStop() {
    HWND window = GetListWindow();
    return window && (GetWindowLongW(window, GWL_STYLE) & WS_TABSTOP) != 0;
}

void ColumnsTreeControl::Redraw() { RedrawWindow(GetListWindow(), nullptr, nullptr, kRedrawNow); }

void ColumnsTreeControl::MapToDialog(RECT& rect) {
    // A RECT is laid out as two points, so a count of 2 converts both corners in one call.
    if (GetListWindow() && host_)
        MapWindowPoints(GetListWindow(), host_->GetWindow(), reinterpret_cast<POINT*>(&rect), 2);
}

void ColumnsTreeControl::MapFromParent(RECT& rect) {
    if (GetListWindow())
        MapWindowPoints(GetParentWindow(), GetListWindow(), reinterpret_cast<POINT*>(&rect), 2);
}

// Builds the tree from the setup options, in at most two levels per insertion: a parent is put at
// the root just before its child. If entry 0 has parent 2, entry 2 is inserted first and entry 0
// below it; when the loop reaches 2, InsertSetupItem returns the item it already has.
void ColumnsTreeControl::LoadSetupPrerequisites() {
    SetupOptions* options = db_ ? db_->GetSetupOptions() : nullptr;
    if (!options)
        return;
    const bool onlyMissing = options->General.Options.Find(L'o') >= 0;
    // Entries not meant for this system are left out, and with option 'o' so are those already
    // found.
    auto skipped = [&](int index) {
        const int32_t state = options->Prerequisites[index].State;
        return state == kPrereqNotForSystem || (onlyMissing && state == kPrereqFound);
    };
    for (int i = 0; i < static_cast<int>(options->Prerequisites.size()); ++i) {
        if (skipped(i))
            continue;
        const int parent = options->FindParentPrerequisite(i);
        HTREEITEM parentItem = TVI_ROOT;
        // A child whose parent is left out is not lost but goes to the root, as it does when the
        // parent's item could not be made.
        if (parent >= 0 && !skipped(parent))
            parentItem = InsertSetupItem(*options, TVI_ROOT, parent);
        InsertSetupItem(*options, parentItem ? parentItem : TVI_ROOT, i);
    }
}

HTREEITEM ColumnsTreeControl::InsertSetupItem(SetupOptions& options, HTREEITEM parent, int index) {
    // Each index gets one item at most, so the first insertion decides its place in the tree.
    const auto known = prerequisiteMap_.find(index);
    if (known != prerequisiteMap_.end())
        return known->second;
    int check = 0;
    const PrerequisiteCells cells = ComputeSetupCells(options, index, check);
    const HTREEITEM item = InsertPrerequisiteItem(false, parent, cells, check);
    if (!item)
        return nullptr;
    HWND tree = treeList_.GetTree();
    TVITEMW data = {};
    data.mask = TVIF_HANDLE | TVIF_PARAM;
    data.hItem = item;
    // The index and not an address is stored here, which is why ItemFeature refuses to read items
    // in setup mode.
    data.lParam = index;
    SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    prerequisiteMap_[index] = item;
    // Replaces the state set on insertion with its greyed form: 1 becomes 5 and 2 becomes 6, so
    // the user cannot toggle a mandatory entry.
    if (options.Prerequisites[index].HasOption(L'm'))
        SetCheckState(item, check + kGreyed);
    // Done after the child is in, since a tree view does not expand an item that has no children.
    if (parent != TVI_ROOT)
        SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
    return item;
}

PrerequisiteCells ColumnsTreeControl::ComputeSetupCells(SetupOptions& options, int index, int& check) {
    Prerequisite& prerequisite = options.Prerequisites[index];
    PrerequisiteCells cells;
    cells.DisplayName = prerequisite.Name.Std();
    // With option 'i' the entry is shown as checked and to be installed, whatever its state, and
    // without versions.
    if (prerequisite.HasOption(L'i')) {
        cells.Action = installActionText_;
        check = kChecked;
        return cells;
    }
    check = prerequisite.Selected ? kChecked : kUnchecked;
    if (prerequisite.Criteria.size() == 1) {
        const int32_t type = prerequisite.Criteria[0].SearchType;
        if ((type >= 0 && type <= 4) || type == 12) {
            // Changes the options as well as reading them: an empty result list gets one default
            // entry. Otherwise the values of the first result are joined, so "4.8" and "6.0"
            // become "4.8, 6.0".
            if (prerequisite.Results.empty()) {
                prerequisite.Results.emplace_back();
            } else {
                for (const RcString& value : prerequisite.Results[0].FoundValues)
                    cells.Found += (cells.Found.empty() ? L"" : L", ") + value.Std();
            }
        }
    }
    // The range comes from the first criterion even if there are several, whereas found values are
    // listed only for a single one.
    if (!prerequisite.Criteria.empty()) {
        cells.MinVersion = prerequisite.Criteria[0].VerMin.Std();
        cells.MaxVersion = prerequisite.Criteria[0].VerMax.Std();
    }
    // For a mandatory entry the text does not depend on Selected; for others it follows the
    // selection, and OnSetupCheckChanged later keeps it up to date.
    if (prerequisite.State != kPrereqFound) {
        if (prerequisite.HasOption(L'm'))
            cells.Action = mandatoryActionText_;
        else
            cells.Action = prerequisite.Selected ? installActionText_ : skipActionText_;
    } else {
        cells.Status = installedText_;
        if (cells.Found.empty())
            cells.Found = cells.Status;
        cells.Action = skipActionText_;
    }
    return cells;
}

void ColumnsTreeControl::OnSetupCheckChanged(HTREEITEM item, bool checked) {
    SetupOptions* options = db_ ? db_->GetSetupOptions() : nullptr;
    HWND tree = treeList_.GetTree();
    if (!options || !tree)
        return;
    TVITEMW data = {};
    data.mask = TVIF_HANDLE | TVIF_PARAM;
    data.hItem = item;
    if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data)))
        return;
    const int index = static_cast<int>(data.lParam);
    // The options are read afresh for each click, so the stored index is checked against their
    // present size before it is used.
    if (index < 0 || static_cast<size_t>(index) >= options->Prerequisites.size())
        return;
    options->SelectPrerequisite(index, checked);
    const int lastColumn = static_cast<int>(templates_.size()) - 1;
    // Every row is updated because selecting one prerequisite may have changed the Selected flag
    // of others.
    for (const auto& entry : prerequisiteMap_) {
        const Prerequisite& prerequisite = options->Prerequisites[entry.first];
        // Mandatory rows keep their greyed image and their text; setting 1 or 2 here would make
        // them clickable.
        if (prerequisite.HasOption(L'm'))
            continue;
        SetCheckState(entry.second, prerequisite.Selected ? kChecked : kUnchecked);
        // With no templates lastColumn is -1, and only the check images are updated.
        if (lastColumn >= 0) {
            const std::wstring& text = prerequisite.Selected ? installActionText_ : skipActionText_;
            treeList_.SetItemText(entry.second, lastColumn, text.c_str());
        }
    }
    InvalidateRect(tree, nullptr, TRUE);
}
