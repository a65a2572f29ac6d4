/*
 * Ties a set of radio buttons to one property. Init loads the records, the dialog builds an item
 * from each, and AddChild collects the items. UpdateFromProperty carries the property to the check
 * marks and matches items to records by index; OnChildCommand carries a click back as a
 * SetProperty event and matches by record address. Children must therefore be added in the order
 * GetChildRecords gives, and the records must outlive their use by the items.
 */
#include "stubs/setup/controls/RadioButtonGroupControl.h"

#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"

namespace {

constexpr DWORD kGroupStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_GROUP;
static_assert(kGroupStyle == 0x46020000, "radio group style");
constexpr DWORD kGroupExStyle = WS_EX_CONTROLPARENT | WS_EX_TRANSPARENT;
static_assert(kGroupExStyle == 0x10020, "radio group extended style");

}  // namespace

RadioButtonGroupControl::RadioButtonGroupControl(ControlHost* host, NativeControl* parent)
    : GenericButtonControl(host, parent), reader_(host ? host->GetDbSupport() : nullptr) {}

RadioButtonGroupControl::~RadioButtonGroupControl() {
    items_.clear();
    reader_.Clear();
}

void RadioButtonGroupControl::Create() {
    DWORD style = kGroupStyle | ((GetAttributes() & kAttributeHasBorder) ? BS_GROUPBOX : BS_OWNERDRAW);
    DWORD exStyle = kGroupExStyle;
    AdjustCreateStyles(style, exStyle);
    RECT rect = {};
    if (record_)
        record_->GetScaledRect(rect);
    if (parent_)
        parent_->MapToDialog(rect);
    CreateButtonWindow(GetDialogWindow(), std::wstring(), &rect, style, exStyle);
}

void RadioButtonGroupControl::Init() {
    GenericButtonControl::Init();
    // This destroys the earlier records, so pointers from GetChildRecords hold only until the next
    // Init.
    reader_.Clear();
    if (record_)
        reader_.Load(*record_);
}

bool RadioButtonGroupControl::UpdateFromProperty() {
    MsiDbSupport* db = GetDbSupport();
    const std::wstring property = GetPropertyName();
    const std::wstring value = db && !property.empty() ? db->GetProperty(property) : std::wstring();
    const auto& records = reader_.GetRecords();
    // Stops at the shorter list: with three records and two items added so far, only the first two
    // are marked.
    for (size_t i = 0; i < records.size() && i < items_.size(); ++i) {
        HWND item = items_[i] ? items_[i]->GetWindow() : nullptr;
        if (!item)
            continue;
        // The session formats the Value when it sets the property, so the comparison needs the
        // formatted text too: a Value of [A] with A set to x matches x.
        const std::wstring choice = db ? db->FormatText(records[i]->GetValue()) : records[i]->GetValue();
        // BM_SETCHECK sends no BN_CLICKED, so this cannot loop back into OnChildCommand.
        SendMessageW(item, BM_SETCHECK, choice == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return true;
}

bool RadioButtonGroupControl::StaysHidden() { return (GetAttributes() & kAttributeHasBorder) == 0; }

void RadioButtonGroupControl::GetChildRecords(std::vector<ControlRecord*>& records) {
    records.clear();
    for (const auto& record : reader_.GetRecords())
        records.push_back(record.get());
}

void RadioButtonGroupControl::AddChild(NativeControl* child) {
    if (!child)
        return;
    // WS_GROUP on the first item starts the arrow-key group at it.
    if (items_.empty()) {
        if (HWND window = child->GetWindow())
            SetWindowLongW(window, GWL_STYLE, GetWindowLongW(window, GWL_STYLE) | WS_GROUP);
    }
    items_.push_back(child);
}

LRESULT RadioButtonGroupControl::OnChildCommand(NativeControl* child, UINT code) {
    if (code != 0 || !child)
        return 0;
    // An automatic radio button moves its mark before it reports the click, so a refused click has
    // to be undone on screen.
    if (host_ && host_->IsBusy()) {
        UpdateFromProperty();
        return 0;
    }
    const ControlRecord* chosen = child->GetRecord();
    for (const auto& record : reader_.GetRecords()) {
        if (record.get() != chosen)
            continue;
        if (EventDispatcher* dispatcher = host_ ? host_->GetDispatcher() : nullptr)
            dispatcher->Publish(Event(EventIds::SetProperty, GetPropertyName(), record->GetValue()));
        break;
    }
    return 0;
}
