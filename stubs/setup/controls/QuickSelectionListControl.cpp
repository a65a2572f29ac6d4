/*
 * Fills a flat list with top-level features and turns check changes into feature requests. DdxLoad
 * first rebuilds the records and index sets, then FillRows makes one item per record, so an item's
 * index is also its index in rows_, checked_ and checkAll_. A click beside a box or the check-all
 * event calls SetRowChecked, and the change returns as LVN_ITEMCHANGED, where OnCheckChanged
 * updates checked_, requests the state and publishes the counts. A suppression scope and two
 * counters keep changes made by the code itself from being handled twice.
 */
#include "stubs/setup/controls/QuickSelectionListControl.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/ui/WindowMessages.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/FeatureTableCache.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/IconCache.h"
#include <msi.h>
#include <algorithm>

namespace {

// State images count from 1 and sit in bits 12 to 15: unchecked is 0x1000, checked is 0x2000, and
// 0 means no box.
constexpr UINT kUncheckedMark = INDEXTOSTATEIMAGEMASK(1);
constexpr UINT kCheckedMark = INDEXTOSTATEIMAGEMASK(2);
// Valid states come as a mask with one bit per INSTALLSTATE value. ABSENT is 2, so its bit is 4; a
// mask of 8 (LOCAL alone) lacks it, and the feature cannot be absent.
constexpr int kAbsentBit = 1 << INSTALLSTATE_ABSENT;
constexpr int32_t kLargeIcons = 0x400000;
constexpr int32_t kHugeIcons = 0x200000;

MsiDbSupport* DbOf(ControlHost* host) { return host ? host->GetDbSupport() : nullptr; }
EventDispatcher* DispatcherOf(ControlHost* host) { return host ? host->GetDispatcher() : nullptr; }

}  // namespace

QuickSelectionListControl::QuickSelectionListControl(ControlHost* host, NativeControl* parent)
    : GenericListViewControl(host, parent),
      model_(DbOf(host), DispatcherOf(host)),
      checkImages_(std::make_unique<CheckBoxImageSource>(host, CheckBoxImageSource::Target::List)) {}

QuickSelectionListControl::~QuickSelectionListControl() {
    // The list shares its image lists: this control owns them, and the
    // source gives its own back only to a live window.
    checkImages_.reset();
    if (HWND window = GetHwnd()) {
        // Keeps notifications raised while the rows go from requesting feature states.
        SuppressionScope suppress(*this);
        SendMessageW(window, LVM_DELETEALLITEMS, 0, 0);
        DestroyWindow();
    }
}

HWND QuickSelectionListControl::DialogWindow() {
    HWND window = GetHwnd();
    return host_ ? host_->GetWindow() : (window ? GetParent(window) : nullptr);
}

// The installed state decides whether a row is listed, the effective one whether it starts
// checked. A feature installed LOCAL with ABSENT requested is listed and checked under 0x1000, but
// not listed under 0x800. The order of the tests settles what happens when several mode bits are
// set.
QuickSelectionListControl::RowChoice QuickSelectionListControl::ChooseRow(int32_t exAttributes, int installed,
                                                                          int effective) {
    if (exAttributes & kModeNotInstalled)
        return {installed != INSTALLSTATE_LOCAL, effective == INSTALLSTATE_LOCAL};
    if (exAttributes & kModeInstalledRemove)
        return {installed == INSTALLSTATE_LOCAL, effective == INSTALLSTATE_ABSENT};
    if (exAttributes & kModeNoCheckBoxes)
        return {installed == INSTALLSTATE_LOCAL, false};
    return {true, effective == INSTALLSTATE_LOCAL};
}

int QuickSelectionListControl::RequestedState(int32_t exAttributes, bool checked) {
    const bool removing = (exAttributes & kModeInstalledRemove) != 0;
    // In remove mode a check mark means removal, so the answer flips: checked gives true != true,
    // hence ABSENT, and unchecked gives LOCAL. In the other modes checked gives false != true,
    // hence LOCAL.
    return (removing != checked) ? INSTALLSTATE_LOCAL : INSTALLSTATE_ABSENT;
}

void QuickSelectionListControl::CopyTip(const std::wstring& text, wchar_t* buffer, int size) {
    // A size of 0 must stop here: size - 1 would turn into a huge size_t below. With size 5,
    // "Feature" becomes "Feat" and the NUL goes to index 4.
    if (!buffer || size <= 0)
        return;
    const size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
    std::copy(text.begin(), text.begin() + count, buffer);
    buffer[count] = L'\0';
}

bool QuickSelectionListControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                     LRESULT& result) {
    if (message == OCM_NOTIFY && lParam && reinterpret_cast<NMHDR*>(lParam)->hwndFrom == window) {
        // A failed handler counts as handled.
        bool handled = true;
        try {
            handled = OnOwnNotify(*reinterpret_cast<NMHDR*>(lParam));
        }
        TW_CATCH_AND_PRESENT(DialogWindow())
        if (handled) {
            result = 0;
            return true;
        }
    }
    return GenericListViewControl::ProcessWindowMessage(window, message, wParam, lParam, result);
}

bool QuickSelectionListControl::OnOwnNotify(NMHDR& header) {
    switch (header.code) {
    case LVN_ITEMCHANGED:
        // A plain selection change arrives under this code too. OnCheckChanged ignores it, and
        // ClearSelection then takes the selection away.
        OnCheckChanged(reinterpret_cast<const NMLISTVIEW&>(header));
        ClearSelection();
        return true;
    case NM_DBLCLK:
        PublishItemEvents();
        return true;
    case NM_CLICK:
    case NM_RCLICK:
        return OnClick(reinterpret_cast<const NMITEMACTIVATE&>(header));
    case LVN_GETINFOTIPW:
        OnGetInfoTip(reinterpret_cast<NMLVGETINFOTIPW&>(header));
        return true;
    default:
        return false;
    }
}

void QuickSelectionListControl::Create() {
    if (GetHwnd())
        return;
    DWORD style = kStyle;
    DWORD exStyle = 0;
    AdjustCreateStyles(style, exStyle);
    // Sorting would insert items at indexes other than their rows' and break the link between the
    // list and rows_.
    style &= ~static_cast<DWORD>(LVS_SORTASCENDING);
    const int32_t attributes = GetAttributes();
    // The huge bit counts only together with the large one: 0x600000 gives 48, 0x400000 gives 32,
    // and 0x200000 alone stays at 16.
    if ((attributes & kLargeIcons) && (attributes & kHugeIcons))
        iconSize_ = 48;
    else if (attributes & kLargeIcons)
        iconSize_ = 32;
    else
        iconSize_ = 16;
    // The view type is a number within LVS_TYPEMASK and not a set of flags, so the old one is
    // masked out first.
    if (iconSize_ > 16)
        style = (style & ~static_cast<DWORD>(LVS_TYPEMASK)) | LVS_LIST;
    CreateListViewWindow(host_ ? host_->GetWindow() : nullptr, L"QuickSelectionList", GetCreateRect(), style,
                         exStyle);
}

void QuickSelectionListControl::Init() {
    GenericListViewControl::Init();
    HWND window = GetHwnd();
    if (!window)
        return;
    DWORD extended = LVS_EX_INFOTIP;
    if (!(GetExAttributes() & kModeNoCheckBoxes))
        extended |= LVS_EX_CHECKBOXES;
    // The first argument is the mask of styles to change, so other extended styles stay.
    // LVS_EX_CHECKBOXES makes the list create its own state images, which is why the picture's are
    // loaded afterwards.
    SendMessageW(window, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
    checkImages_->Load(window, GetSysColor(COLOR_WINDOW));
    LVCOLUMNW column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    // A provisional width; DdxLoad sizes the column once the rows are in.
    column.cx = 10;
    column.pszText = const_cast<wchar_t*>(L"");
    SendMessageW(window, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
}

bool QuickSelectionListControl::UpdateFromProperty() { return true; }

bool QuickSelectionListControl::DdxLoad() {
    MsiDbSupport* db = GetDbSupport();
    if (db && IconCache::Instance().GetDatabase() == 0)
        IconCache::Instance().SetDatabase(db->GetSessionHandle());
    HWND window = GetHwnd();
    // Holds to the end of the load: deleting rows and setting the first check marks must not be
    // taken for choices of the user.
    SuppressionScope suppress(*this);
    if (window)
        SendMessageW(window, LVM_DELETEALLITEMS, 0, 0);
    // The sets hold indexes into rows_, so they must be emptied together with it.
    rows_.clear();
    initiallyChecked_.clear();
    checkAll_.clear();
    FeatureTableCache::ClearPlacedFlags();
    for (FeatureRecord* feature : FeatureTableCache::OrderedFeatures()) {
        if (!feature->Placed)
            TryAddFeature(*feature);
    }
    FillRows();
    const std::wstring property = GetPropertyName();
    const std::wstring count = std::to_wstring(rows_.size());
    // The property is written only when the count differs, or when there is no database to compare
    // with.
    if (!property.empty() && (!db || db->GetProperty(property) != count))
        model_.SetProperty(property, count);
    // For the last column, here the only one, this value fills the remaining width of the list.
    if (window)
        SendMessageW(window, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0));
    // The notifications were suppressed during the fill, so checked_ has to be set here before it
    // is counted.
    checked_ = initiallyChecked_;
    PublishCheckedCount();
    return true;
}

void QuickSelectionListControl::FillRows() {
    HWND window = GetHwnd();
    if (!window)
        return;
    ScopedImageList icons;
    if (!rows_.empty()) {
        const int grow = static_cast<int>(rows_.size());
        icons.Reset(ImageList_Create(iconSize_, iconSize_, ILC_COLOR32 | ILC_MASK, grow, grow));
    }
    MsiDbSupport* db = GetDbSupport();
    // When no row yields an icon, the list is given no image list, and the empty one is freed on
    // return.
    bool anyIcon = false;
    for (size_t i = 0; i < rows_.size(); ++i) {
        int image = -1;
        const std::wstring iconName = db ? db->GetProperty(L"TwFeatIco" + rows_[i].Feature) : std::wstring();
        if (icons && !iconName.empty()) {
            if (HICON icon = IconCache::Instance().GetIcon(iconName, iconSize_)) {
                image = ImageList_AddIcon(icons.Get(), icon);
                // ImageList_AddIcon copies the picture, so the icon can go at once.
                DestroyIcon(icon);
                anyIcon = anyIcon || image >= 0;
            }
        }
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<wchar_t*>(rows_[i].Title.c_str());
        item.iImage = image;
        item.lParam = 0;
        const int inserted =
            static_cast<int>(SendMessageW(window, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        // The mark is set in a second step, after the item exists. DdxLoad's suppression keeps it
        // from becoming a request.
        if (inserted >= 0 && initiallyChecked_.count(static_cast<int>(i)))
            SetRowChecked(inserted, true);
    }
    // Set before the old list goes: the list never shows a destroyed one.
    SendMessageW(window, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(anyIcon ? icons.Get() : nullptr));
    icons_ = anyIcon ? std::move(icons) : ScopedImageList();
}

void QuickSelectionListControl::TryAddFeature(FeatureRecord& feature) {
    // A child feature never gets a row. It is marked as placed when its ancestors are not all
    // shown, and otherwise left as it is.
    if (!feature.Feature_Parent.empty()) {
        if (!FeatureTableCache::AncestorsShown(feature))
            feature.Placed = true;
        return;
    }
    // Marked even when Display or Level is 0 and no row follows, so the feature counts as dealt
    // with.
    feature.Placed = true;
    if (feature.Display != 0 && feature.Level != 0)
        AddRow(feature);
}

void QuickSelectionListControl::AddRow(const FeatureRecord& feature) {
    MsiDbSupport* db = GetDbSupport();
    const int32_t mode = GetExAttributes();
    bool checkAll = false;
    int valid = 0;
    // A valid-states mask of 8 has no absent bit: without 0x1000 the feature is left out, with it
    // the row becomes a check-all row. When the query fails, the feature is treated like one that
    // can be absent.
    if (db && db->GetFeatureValidStates(feature.Feature, valid) && !(valid & kAbsentBit) &&
        !(mode & kModeNoCheckBoxes)) {
        if (!(mode & kModeInstalledRemove))
            return;
        checkAll = true;
    }
    int installed = INSTALLSTATE_UNKNOWN;
    int action = INSTALLSTATE_UNKNOWN;
    if (db)
        db->GetFeatureState(feature.Feature, installed, action);
    // A requested action outweighs the installed state: LOCAL with ABSENT requested counts as
    // ABSENT, while an UNKNOWN action leaves LOCAL.
    const int effective = action == INSTALLSTATE_UNKNOWN ? installed : action;
    const RowChoice choice = ChooseRow(mode, installed, effective);
    if (!choice.listed)
        return;
    // Taken before the push, so it is the index the new record gets.
    const int row = static_cast<int>(rows_.size());
    rows_.push_back(feature);
    if (choice.checked)
        initiallyChecked_.insert(row);
    if (checkAll)
        checkAll_.insert(row);
}

bool QuickSelectionListControl::IsRowChecked(int row) const {
    HWND window = GetHwnd();
    return window && (static_cast<UINT>(SendMessageW(window, LVM_GETITEMSTATE, static_cast<WPARAM>(row),
                                                     LVIS_STATEIMAGEMASK)) &
                      LVIS_STATEIMAGEMASK) == kCheckedMark;
}

void QuickSelectionListControl::SetRowChecked(int row, bool checked) {
    HWND window = GetHwnd();
    if (!window)
        return;
    LVITEMW item = {};
    // Limits the change to the check mark. The message is sent, so the list's notification has
    // been handled before this returns; the callers' scopes and counters rely on that.
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = checked ? kCheckedMark : kUncheckedMark;
    SendMessageW(window, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

void QuickSelectionListControl::OnCheckChanged(const NMLISTVIEW& change) {
    if (IsSuppressed() || !(change.uChanged & LVIF_STATE))
        return;
    // Going from unchecked to checked gives 0x1000 ^ 0x2000 = 0x3000. A change of selection or
    // focus alone gives 0 and ends here.
    if (((change.uOldState ^ change.uNewState) & LVIS_STATEIMAGEMASK) == 0)
        return;
    const int row = change.iItem;
    // A change to all items at once, as ClearSelection makes, can be reported with index -1.
    if (row < 0 || static_cast<size_t>(row) >= rows_.size())
        return;
    const bool checked = (change.uNewState & LVIS_STATEIMAGEMASK) == kCheckedMark;
    if (checked && checkAll_.count(row)) {
        {
            // The loop does the bookkeeping and the requests itself. Without suppression each mark
            // would come back here and do both again.
            SuppressionScope suppress(*this);
            for (size_t i = 0; i < rows_.size(); ++i) {
                SetRowChecked(static_cast<int>(i), true);
                checked_.insert(static_cast<int>(i));
                model_.RequestFeatureState(rows_[i].Feature, INSTALLSTATE_ABSENT);
            }
        }
        PublishCheckedCount();
        return;
    }
    if (checked)
        checked_.insert(row);
    else
        checked_.erase(row);
    PublishFeatureState(row, checked);
    // A check-all row cannot stay checked once another row is unchecked. With rows 0 to 2 checked
    // and row 2 a check-all row, unchecking row 0 also unchecks row 2 and leaves {1}.
    if (!checked && !checkAll_.empty() && uncheckGuard_.load() == 0) {
        // Each unchecking comes back here as a notification of its own.
        CounterScope guard(uncheckGuard_);
        for (int other : std::vector<int>(checkAll_.begin(), checkAll_.end())) {
            if (other != row)
                SetRowChecked(other, false);
        }
    }
    PublishCheckedCount();
}

void QuickSelectionListControl::PublishFeatureState(int row, bool checked) {
    model_.RequestFeatureState(rows_[row].Feature, RequestedState(GetExAttributes(), checked));
}

void QuickSelectionListControl::PublishCheckedCount() {
    // While the check-all event is setting rows, their own calls end here and OnEvent publishes
    // the final count.
    if (selectAll_.load() > 0)
        return;
    Event counts(EventIds::TwAllItemsChecked);
    counts.Param1 = static_cast<int32_t>(checked_.size());
    counts.Param2 = static_cast<int32_t>(rows_.size());
    model_.Publish(counts);
    model_.SetProperty(L"TwChecked" + GetPropertyName(), std::to_wstring(checked_.size()));
}

void QuickSelectionListControl::ClearSelection() {
    HWND window = GetHwnd();
    if (!window || clearingSelection_)
        return;
    // Clearing notifies again; the nested notification leaves it to this one.
    clearingSelection_ = true;
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED;
    item.state = 0;
    // Index -1 addresses all items with one message.
    SendMessageW(window, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    clearingSelection_ = false;
}

bool QuickSelectionListControl::OnClick(const NMITEMACTIVATE& click) {
    HWND window = GetHwnd();
    LVHITTESTINFO hit = {};
    hit.pt = click.ptAction;
    const int row = static_cast<int>(SendMessageW(window, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    HWND dialog = DialogWindow();
    // False hands a click on empty space to the list base, while a click on a row ends here. The
    // focus goes to the dialog in both cases.
    if (row < 0 || !(hit.flags & LVHT_ONITEM)) {
        if (dialog)
            SetFocus(dialog);
        return false;
    }
    // The list toggles a click on the box by itself, so toggling it here as well would undo the
    // change. Only clicks on the rest of the row are handled.
    if (!(GetExAttributes() & kModeNoCheckBoxes) && !(hit.flags & LVHT_ONITEMSTATEICON)) {
        const UINT state =
            static_cast<UINT>(SendMessageW(window, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK));
        SetRowChecked(row, (state & LVIS_STATEIMAGEMASK) == kUncheckedMark);
    }
    if (dialog)
        SetFocus(dialog);
    return true;
}

void QuickSelectionListControl::OnGetInfoTip(NMLVGETINFOTIPW& tip) {
    if (tip.iItem < 0 || static_cast<size_t>(tip.iItem) >= rows_.size())
        return;
    CopyTip(rows_[tip.iItem].Description, tip.pszText, tip.cchTextMax);
}

bool QuickSelectionListControl::OnEvent(const Event& event) {
    if (event.Id != EventIds::CheckAllItems)
        return NativeControl::OnEvent(event);
    {
        // The block ends before the count is published, since a raised counter would silence that
        // call too. The rows' notifications still update checked_ and request each state.
        CounterScope counting(selectAll_);
        for (size_t i = 0; i < rows_.size(); ++i)
            SetRowChecked(static_cast<int>(i), event.Value != 0);
    }
    // Once for the whole change: each row's own count would drive the
    // select-all box mid-way.
    PublishCheckedCount();
    return true;
}

const EventId* QuickSelectionListControl::GetEventIds() const {
    // The 0 ends the list. Unsubscribe names the same ids, so a change here needs one there.
    static const EventId ids[] = {EventIds::TwDdxLoad,  EventIds::TwDdxSave,     EventIds::TwPropertyChanged,
                                  EventIds::TwDlgReset, EventIds::CheckAllItems, 0};
    return ids;
}

void QuickSelectionListControl::Unsubscribe(EventDispatcher* dispatcher) {
    if (!dispatcher)
        return;
    dispatcher->Unsubscribe(EventIds::CheckAllItems, this);
    for (EventId id : {EventIds::TwDdxLoad, EventIds::TwDdxSave, EventIds::TwPropertyChanged, EventIds::TwDlgReset})
        dispatcher->Unsubscribe(id, this);
}
