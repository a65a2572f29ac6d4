/*
 * Shows a property in a Windows combo box and publishes SetProperty events when the user picks an
 * item or types. Loading puts the reader's items into the window with pointers to them as item
 * data; a choice goes back through that pointer to the item's Value, which is published instead of
 * the text shown. Two counters break the loops: loading_ marks changes the control makes itself,
 * and saving_ marks its own event on the way back. With custom colours the control also paints
 * itself, and hooks on the edit box and list feed focus and hover into one shared fade.
 */
#include "stubs/setup/controls/ComboBoxControl.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/ui/GdiScopes.h"
#include "platform/ui/WindowMessages.h"
#include "stubs/setup/controls/ComboBoxPainter.h"
#include "stubs/setup/controls/generic/GenericEditControl.h"
#include "stubs/setup/controls/generic/VisualStyleBorder.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/GdiplusSession.h"
#include <gdiplus.h>
#include <utility>
#include <vector>

namespace {

// Raises a counter for a scope.
class CounterScope {
public:
    explicit CounterScope(std::atomic<int>& counter) : counter_(counter) { ++counter_; }
    ~CounterScope() { --counter_; }
    CounterScope(const CounterScope&) = delete;
    CounterScope& operator=(const CounterScope&) = delete;

private:
    // Held by reference, so the counter must outlive the scope. Nested scopes add up: the count
    // returns to 0 when the outermost one ends.
    std::atomic<int>& counter_;
};

// Returns an empty string for a null window or one without text. The buffer has one character more
// than the length for the terminator, and the final resize cuts it to what was really copied, as
// the text may have become shorter between the two calls.
std::wstring WindowTextOf(HWND window) {
    const int length = window ? GetWindowTextLengthW(window) : 0;
    if (length <= 0)
        return std::wstring();
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, &text[0], length + 1);
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

// CB_GETLBTEXT takes no buffer size, so the length is asked for first and one character is added
// for the terminator. An invalid index gives CB_ERR and so an empty string.
std::wstring ItemTextOf(HWND combo, int index) {
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR || length <= 0)
        return std::wstring();
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT copied =
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(copied == CB_ERR ? 0 : static_cast<size_t>(copied));
    return text;
}

// What a window's children send it about themselves.
bool IsChildNotification(UINT message) {
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_PARENTNOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_COMPAREITEM:
    case WM_DELETEITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
        return true;
    default:
        // The WM_CTLCOLOR messages have consecutive numbers, so one range test covers the edit box
        // and list colours along with the other kinds.
        return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
    }
}

// Windows ends the tracking once it has sent WM_MOUSELEAVE, so the mouse move handlers ask for it
// again on each move.
void TrackLeave(HWND window) {
    TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, window, 0};
    TrackMouseEvent(&track);
}

}  // namespace

// The edit box of an editable combo: hover and focus reach the combo.
class ComboBoxControl::EditHook : public WindowBase {
public:
    explicit EditHook(ComboBoxControl* owner) : owner_(owner) {}

    bool ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT&) override {
        try {
            switch (message) {
            case WM_MOUSEMOVE:
                owner_->OnEditMouseMove();
                break;
            case WM_MOUSELEAVE:
                owner_->OnEditMouseLeave();
                break;
            case WM_SETFOCUS:
            case WM_KILLFOCUS:
                // The border colour depends on the focus, which may be in this edit box instead of
                // the combo. The redraw is only requested here, and the colour is worked out when
                // the paint arrives.
                owner_->RedrawFrames();
                break;
            default:
                break;
            }
        }
        TW_CATCH_AND_PRESENT(owner_->GetDialogWindow())
        // The edit box goes on with every message.
        return false;
    }

    // True from a mouse move in the edit box until the cursor leaves it. The combo gets
    // WM_MOUSELEAVE when the cursor moves onto this child, and OnMouseLeave reads the flag to
    // ignore that.
    bool hovered = false;

private:
    ComboBoxControl* owner_;
};

// The drop-down list: the themed border, and the end of its capture (the
// list closes) for the hover fade.
class ComboBoxControl::ListHook : public WindowBase {
public:
    ListHook(ComboBoxControl* owner, ControlVisualStyle* style)
        : owner_(owner), border_(this, 1, ControlVisualStyle::Hover) {
        // The style belongs to the combo control, so this hook must go before the control's
        // visualStyle_ does.
        border_.SetVisualStyle(style);
    }

    // For the border: the list's own procedure.
    LRESULT CallOriginalWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
        return DefWindowProc(message, wParam, lParam);
    }

    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        if (message == WM_CAPTURECHANGED) {
            try {
                owner_->OnListCaptureLost();
            }
            TW_CATCH_AND_PRESENT(owner_->GetDialogWindow())
        }
        // The border gets the message even after the capture handling above, so the list's own
        // processing isn't cut off.
        return border_.ProcessWindowMessage(window, message, wParam, lParam, result);
    }

private:
    ComboBoxControl* owner_;
    VisualStyleBorder<ListHook> border_;
};

// A null host is accepted: the item reader then gets no database, and the other methods test host_
// or the database before using them.
ComboBoxControl::ComboBoxControl(ControlHost* host, NativeControl* parent)
    : StaticControlBase(host, parent),
      itemReader_(host ? host->GetDbSupport() : nullptr),
      fade_(kFadeFrameRate, kFadeFrames, false) {}

ComboBoxControl::~ComboBoxControl() {
    // The listener is detached first, and the fade stops while the window still exists, because
    // killing its timer needs the window handle.
    fade_.SetListener(nullptr);
    fade_.Stop();
    if (GetHwnd())
        DestroyWindow();
    // The hooks give their windows back (when those still are theirs).
    editHook_.reset();
    // Both hooks point at this control, and the list hook also at visualStyle_, so they are
    // released here while all members are still alive.
    listHook_.reset();
}

// A second call does nothing while the window exists. Without a record the rectangle stays empty,
// and with a parent control it is mapped to dialog coordinates, since the dialog is the window's
// real parent.
void ComboBoxControl::Create() {
    if (GetHwnd())
        return;
    DWORD style = kComboStyle;
    DWORD exStyle = 0;
    AdjustCreateStyles(style, exStyle);
    const int32_t attributes = GetAttributes();
    // Decided once, before the window is made: saving, updating and painting all branch on this
    // flag, so it has to agree with the CBS style chosen on the next line.
    listOnly_ = (attributes & kAttributeComboList) != 0;
    style |= listOnly_ ? CBS_DROPDOWNLIST : CBS_DROPDOWN;
    // Without Sorted the items are listed alphabetically, with it in Order.
    if ((attributes & kAttributeSorted) == 0)
        style |= CBS_SORT;
    RECT rect = {};
    if (record_)
        record_->GetScaledRect(rect);
    if (parent_)
        parent_->MapToDialog(rect);
    GenericEditControl::CreateComboBoxWindow(*this, GetDialogWindow(), L"ComboBox", &rect, style, exStyle);
}

void ComboBoxControl::Init() {
    StaticControlBase::Init();
    visualStyle_.Load(GetDbSupport());
    // Without custom colours the flag stays false, ProcessOwnMessage passes no message to the
    // styled handlers, and Windows draws the combo.
    styled_ = visualStyle_.HasCustomColors();
    HWND window = GetHwnd();
    if (!window)
        return;
    const std::vector<int32_t>& numbers = GetTextStyle().GetNumbers();
    // The first number of the text style limits the typed text, so 50 there allows 50 characters.
    // The message goes straight to the edit box, and a list-only combo has none to limit.
    if (!listOnly_ && !numbers.empty()) {
        const COMBOBOXINFO info = GetInfo();
        if (info.hwndItem)
            SendMessageW(info.hwndItem, EM_LIMITTEXT, static_cast<WPARAM>(numbers.front()), 0);
    }
    if (styled_) {
        fade_.SetTimer(this);
        fade_.SetListener(this);
        // SWP_FRAMECHANGED makes Windows work out the frame again without moving or resizing the
        // window, and the redraw after it has the border painted in the style's colours.
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    }
}

// Rebuilds the list in three steps: empty the window, reload the items, then add them with their
// pointers. The property is shown last, once there are items to select from. The result is true
// even when there is no window or record.
bool ComboBoxControl::DdxLoad() {
    HWND window = GetHwnd();
    MsiDbSupport* db = GetDbSupport();
    if (!window || !record_)
        return true;
    {
        // While this count is up, OnSelChange and the edit change handler ignore notifications, so
        // refilling the list publishes nothing.
        CounterScope loading(loading_);
        // Empty first: from here on no item data points at the items freed below.
        SendMessageW(window, CB_RESETCONTENT, 0, 0);
        // The texts are copies, but the pointers lead into the reader's own vector and are good
        // only until its next load.
        std::vector<std::pair<std::wstring, const ListItem*>> entries;
        {
            // The lock must end with this block: CopyValue takes the same mutex further down, and
            // a std::mutex can't be locked twice by one thread.
            std::lock_guard<std::mutex> guard(itemsLock_);
            // The record's own Property, not the one Indirect names.
            itemReader_.Load(record_->GetProperty());
            for (const ListItem& item : itemReader_.GetItems())
                entries.emplace_back(item.Text, &item);
        }
        // The items are complete before any of them becomes item data.
        for (size_t i = 0; i < entries.size(); ++i) {
            std::wstring display = db ? db->FormatText(entries[i].first) : entries[i].first;
            // An item without text is listed by its value: an empty Text with the Value "10" shows
            // "10".
            if (display.empty()) {
                std::wstring value;
                if (CopyValue(entries[i].second, value))
                    display = db ? db->FormatText(value) : value;
            }
            // In a sorted combo the returned index may differ from i: after "b", adding "a"
            // returns 0, not 1. The item data must go to the returned index or it would end up on
            // another row. A negative result means nothing was added.
            const LRESULT index = SendMessageW(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(display.c_str()));
            if (index >= 0)
                SendMessageW(window, CB_SETITEMDATA, static_cast<WPARAM>(index),
                             reinterpret_cast<LPARAM>(entries[i].second));
        }
    }
    UpdateFromProperty();
    return true;
}

// Publishes what the edit box holds. A list-only combo has nothing to save here, because
// OnSelChange publishes its choice at once.
bool ComboBoxControl::DdxSave() {
    HWND window = GetHwnd();
    if (listOnly_ || !window || !host_)
        return true;
    // The property already holds the chosen Value; the edit box still shows
    // the item's text.
    if (showPending_.load())
        return true;
    // Raised around the publish, so an UpdateFromProperty that the event sets off returns early
    // and doesn't rewrite the text, and move the caret, while the user types.
    CounterScope saving(saving_);
    EventDispatcher* dispatcher = host_->GetDispatcher();
    if (dispatcher)
        dispatcher->Publish(Event(EventIds::SetProperty, GetPropertyName(), WindowTextOf(window)));
    return true;
}

// Brings the window in line with the property. An editable combo shows the property's value as it
// is, even when it belongs to an item with another text; a list-only combo looks for the item with
// that value.
bool ComboBoxControl::UpdateFromProperty() {
    // Our own SetProperty coming back: the window already shows it.
    if (saving_.load() > 0)
        return true;
    HWND window = GetHwnd();
    MsiDbSupport* db = GetDbSupport();
    if (!window || !db)
        return true;
    const std::wstring value = db->GetProperty(GetPropertyName());
    // Setting the text of the edit box can raise a change notification, which would otherwise save
    // the value straight back.
    CounterScope loading(loading_);
    if (!listOnly_) {
        SetWindowTextW(window, value.c_str());
        return true;
    }
    const LRESULT count = SendMessageW(window, CB_GETCOUNT, 0, 0);
    for (int index = 0; index < count; ++index) {
        std::wstring itemValue;
        // The item's value is formatted before the comparison, the property's value is not. The
        // comparison is exact, case included, and with duplicate values the first row in list
        // order wins.
        if (GetItemValue(index, itemValue) && db->FormatText(itemValue) == value) {
            SendMessageW(window, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
            break;
        }
    }
    // No item has the value: the selection stays as it was.
    return true;
}

// Returns false, with value untouched, for a negative index, a missing row or a row without item
// data.
bool ComboBoxControl::GetItemValue(int index, std::wstring& value) {
    HWND window = GetHwnd();
    if (!window || index < 0)
        return false;
    // Fetched without the lock: from another thread this waits for the UI
    // thread, which may be waiting for the lock.
    const LRESULT data = SendMessageW(window, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    if (data == CB_ERR || data == 0)
        return false;
    return CopyValue(reinterpret_cast<const ListItem*>(data), value);
}

bool ComboBoxControl::CopyValue(const ListItem* item, std::wstring& value) {
    std::lock_guard<std::mutex> guard(itemsLock_);
    // Item data read before a reload may be stale: only a current item counts.
    const std::vector<ListItem>& items = itemReader_.GetItems();
    // The pointer is only compared until it is known to lie inside the current array. With three
    // items, the addresses of items 0 to 2 pass and the one just past the end does not.
    if (items.empty() || item < items.data() || item >= items.data() + items.size())
        return false;
    value = item->Value;
    return true;
}

bool ComboBoxControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                           LRESULT& result) {
    // Stays true when an exception left the try block. The message then counts as handled with
    // result 0, so a half-processed message isn't run a second time by the base.
    bool failed = true;
    bool handled = false;
    try {
        handled = ProcessOwnMessage(window, message, wParam, lParam, result);
        failed = false;
    }
    TW_CATCH_AND_PRESENT(GetDialogWindow())
    if (failed) {
        result = 0;
        return true;
    }
    if (handled)
        return true;
    // The edit box and the list talk to the combo itself (EN_CHANGE,
    // LBN_SELCHANGE, their colours): the base would reflect them back to
    // them, and the combo would never notify its own choices.
    if (IsChildNotification(message))
        return false;
    return StaticControlBase::ProcessWindowMessage(window, message, wParam, lParam, result);
}

// Handles the combo's own notifications, sent back to it by its parent as OCM_COMMAND, then the
// posted text update and the fade timer. What is left goes to the styled handlers if custom
// colours are in use.
bool ComboBoxControl::ProcessOwnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                        LRESULT& result) {
    if (message == OCM_COMMAND && reinterpret_cast<HWND>(lParam) == window) {
        const UINT code = HIWORD(wParam);
        if (code == CBN_SELCHANGE) {
            OnSelChange();
            result = 0;
            return true;
        }
        if (code == CBN_EDITCHANGE) {
            // Every keystroke sets the property; the save counter keeps the
            // change from coming back into the edit box.
            if (loading_.load() == 0)
                DdxSave();
            result = 0;
            return true;
        }
        return false;
    }
    if (message == kMsgShowPropertyValue) {
        OnShowPropertyValue();
        result = 0;
        return true;
    }
    // The timer's id is the address of the animation, as set in Start, which keeps it apart from
    // other timers on this window.
    if (message == WM_TIMER && wParam == reinterpret_cast<WPARAM>(&fade_)) {
        fade_.Step();
        result = 0;
        return true;
    }
    return styled_ && ProcessStyledMessage(window, message, wParam, lParam, result);
}

// Publishes the chosen item's Value first and the control's own events after it, so that those
// events already find the new property value.
void ComboBoxControl::OnSelChange() {
    // A selection or text the control sets itself is no choice of the user's.
    if (loading_.load() > 0 || !host_)
        return;
    if (host_->IsBusy()) {
        // The dialog is publishing: the choice is put back.
        UpdateFromProperty();
        // The combo writes the item's text into its edit box after this notification, which would
        // undo a text set now. A posted message arrives later and has the last word.
        if (!listOnly_)
            PostShowPropertyValue();
        return;
    }
    const LRESULT index = SendMessageW(GetHwnd(), CB_GETCURSEL, 0, 0);
    if (index == CB_ERR)
        return;
    // A copy: a reload on another thread may free the item meanwhile.
    std::wstring value;
    if (!GetItemValue(static_cast<int>(index), value))
        return;
    EventDispatcher* dispatcher = host_->GetDispatcher();
    if (dispatcher)
        dispatcher->Publish(Event(EventIds::SetProperty, GetPropertyName(), value));
    if (!listOnly_)
        PostShowPropertyValue();
    if (record_) {
        EventPublisher publisher(host_->GetDbSupport(), dispatcher);
        publisher.StartPublishing(record_->GetDialog(), record_->GetName(), true);
    }
}

void ComboBoxControl::PostShowPropertyValue() {
    // Set before posting, so that DdxSave can't store the item's text in between. If the post
    // fails, no message will come to clear the flag, and leaving it set would block every later
    // save.
    showPending_.store(true);
    if (!PostMessageW(GetHwnd(), kMsgShowPropertyValue, 0, 0))
        showPending_.store(false);
}

void ComboBoxControl::OnShowPropertyValue() {
    MsiDbSupport* db = GetDbSupport();
    if (!db || !GetHwnd()) {
        showPending_.store(false);
        return;
    }
    // Read again instead of being carried in the message, so a change made since the choice is
    // shown too.
    const std::wstring value = db->GetProperty(GetPropertyName());
    CounterScope loading(loading_);
    SetWindowTextW(GetHwnd(), value.c_str());
    // Cleared last, when the edit box shows the value again and may be saved. The early return
    // above clears it as well, for the same reason as a failed post.
    showPending_.store(false);
}

// Painting and colour messages end here. Focus and mouse messages return false after their redraw
// or fade, because the combo still needs them for its normal behaviour.
bool ComboBoxControl::ProcessStyledMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                           LRESULT& result) {
    switch (message) {
    case WM_PAINT:
        OnPaint();
        result = 0;
        return true;
    case WM_ERASEBKGND:
        // WM_PAINT covers the client; an erase would paint over the border
        // that WM_NCPAINT drew along the client's edge.
        result = 1;
        return true;
    case WM_NCPAINT:
        // The default drawing comes first, since it would otherwise cover the border drawn by
        // OnNcPaint.
        result = DefWindowProc(message, wParam, lParam);
        OnNcPaint();
        return true;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        RedrawFrames();
        return false;
    case WM_MOUSEMOVE:
        OnMouseMove();
        return false;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        return false;
    case WM_CTLCOLOREDIT:
        result = OnCtlColorEdit(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        return true;
    case WM_CTLCOLORLISTBOX:
        result = OnCtlColorListBox(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        return true;
    default:
        return false;
    }
}

// Picks the colour of the fill or the border for the current state. A disabled combo has one fixed
// colour; otherwise it is normal or hover, or a blend of both while the fade runs.
uint32_t ComboBoxControl::GetStateColor(int part) {
    HWND window = GetHwnd();
    uint32_t colour = 0xFF000000u;
    if (window && !IsWindowEnabled(window)) {
        visualStyle_.GetColor(part, ControlVisualStyle::Disabled, colour);
        return colour;
    }
    uint32_t normal = 0xFF000000u;
    uint32_t hover = 0xFF000000u;
    visualStyle_.GetColor(part, ControlVisualStyle::Normal, normal);
    visualStyle_.GetColor(part, ControlVisualStyle::Hover, hover);
    const bool focused = IsFocused();
    const bool dropped = IsDropped();
    // Focus lights up the border but not the fill.
    const bool hot = part == ControlVisualStyle::Fill ? (hovered_ || dropped) : (focused || hovered_ || dropped);
    colour = hot ? hover : normal;
    // An open list, and for the border also the focus, holds the hover colour against the fade.
    // When the cursor leaves a focused combo, the fill therefore blends back to normal while the
    // border stays at hover.
    if (fade_.IsRunning() && !dropped && (part == ControlVisualStyle::Fill || !focused))
        colour = ComboBoxPainter::FadeColor(normal, hover, fade_.GetCurrentFrame(), kFadeFrames);
    return colour;
}

void ComboBoxControl::OnPaint() {
    HWND window = GetHwnd();
    // Made before the size check, so that an early return still completes the paint. Otherwise
    // Windows would keep sending WM_PAINT for the same area.
    PaintDC paint(window);
    RECT client = {};
    GetClientRect(window, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    RECT inner = client;
    // The outermost pixel on each side belongs to the border. A client of 100 by 22 leaves 98 by
    // 20 at (1, 1), and one of 2 pixels or less leaves nothing to paint.
    InflateRect(&inner, -1, -1);
    if (!paint.IsValid() || width <= 2 || height <= 2)
        return;
    MemoryDC memory(paint);
    ScopedBitmap bitmap(CreateCompatibleBitmap(paint, width, height));
    if (!memory.IsValid() || !bitmap.IsValid())
        return;
    // Declared after the bitmap, so it is destroyed first and the bitmap is out of the device
    // context before it is deleted.
    SelectGuard selectBitmap(memory, bitmap.Get());

    const COLORREF fill = ComboBoxPainter::ToColorRef(GetStateColor(ControlVisualStyle::Fill));
    visual_style_border::FillWithColor(memory, inner, fill);
    const int32_t attributes = GetAttributes();
    const bool buttonLeft = (attributes & (kAttributeRightAligned | kAttributeRtlReading)) != 0;
    int areaWidth = ComboBoxPainter::kListButtonWidth;
    // The edit box covers the area beside the real button, so an editable combo has to use the
    // button's actual width. A list-only combo is painted whole and can use the fixed one.
    if (!listOnly_) {
        const COMBOBOXINFO info = GetInfo();
        areaWidth = info.rcButton.right - info.rcButton.left;
    }
    const COLORREF text = GetTextColor();
    ComboBoxPainter::DrawChevron(memory, ComboBoxPainter::ChevronOrigin(inner, areaWidth, buttonLeft), text, fill);

    // In an editable combo the edit box draws the text itself. Without a selection the area stays
    // plain.
    if (listOnly_) {
        const LRESULT index = SendMessageW(window, CB_GETCURSEL, 0, 0);
        if (index != CB_ERR) {
            std::wstring itemText = ItemTextOf(window, static_cast<int>(index));
            HFONT font = GetFont();
            if (!font)
                font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
            SelectGuard selectFont(memory, font);
            SetBkMode(memory, TRANSPARENT);
            SetTextColor(memory, text);
            RECT area = ComboBoxPainter::TextArea(inner, areaWidth, buttonLeft);
            // DT_NOPREFIX shows an ampersand in an item as it is, and text too long for the area
            // ends in an ellipsis.
            UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
            format |= (attributes & kAttributeRightAligned) ? DT_RIGHT : DT_LEFT;
            DrawTextW(memory, itemText.c_str(), static_cast<int>(itemText.size()), &area, format);
        }
    }
    // Only the inner part is copied, which leaves the border pixels on the screen alone.
    BitBlt(paint, inner.left, inner.top, inner.right - inner.left, inner.bottom - inner.top, memory, inner.left,
           inner.top, SRCCOPY);
}

// Draws the one-pixel border over the whole window, in coordinates that start at the window's
// corner. Without a GDI+ session a plain GDI frame takes its place.
void ComboBoxControl::OnNcPaint() {
    HWND window = GetHwnd();
    WindowDC dc(window);
    RECT rect = {};
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (!dc.IsValid() || width <= 0 || height <= 0)
        return;
    const uint32_t colour = GetStateColor(ControlVisualStyle::Border);
    if (!GdiplusSession::Instance()) {
        visual_style_border::DrawFrame(window, ComboBoxPainter::ToColorRef(colour), 1);
        return;
    }
    Gdiplus::Graphics graphics(dc.Get());
    // Aliased: a one-pixel line on whole pixels, not blended into two.
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeNone);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeNone);
    Gdiplus::Pen pen(Gdiplus::Color(colour), 1.0f);
    // The right and bottom lines are part of the rectangle, so a window 100 pixels wide needs the
    // width 99 to have its last line on pixel 99.
    graphics.DrawRectangle(&pen, 0, 0, width - 1, height - 1);
}

LRESULT ComboBoxControl::OnCtlColorEdit(HDC dc, HWND edit) {
    // The edit box is hooked at its first colour request, which brings its handle. The hook is
    // then kept, so the subclassing and the font are done once.
    if (!editHook_ && edit) {
        editHook_ = std::make_unique<EditHook>(this);
        editHook_->SubclassWindow(edit);
        if (HFONT font = GetFont()) {
            // Not redrawn from inside its own painting; it paints again soon.
            SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            InvalidateRect(edit, nullptr, TRUE);
        }
    }
    const COLORREF fill = ComboBoxPainter::ToColorRef(GetStateColor(ControlVisualStyle::Fill));
    SetTextColor(dc, GetTextColor());
    SetBkColor(dc, fill);
    // The caller uses the brush after this returns, so it comes from the cache and not from a
    // local object.
    return reinterpret_cast<LRESULT>(GetBrush(fill));
}

LRESULT ComboBoxControl::OnCtlColorListBox(HDC dc, HWND list) {
    if (!listHook_ && list) {
        listHook_ = std::make_unique<ListHook>(this, &visualStyle_);
        // The frame is worked out again only once the hook is in place, so that the hook's border
        // takes part in it.
        if (listHook_->SubclassWindow(list)) {
            SetWindowPos(list, nullptr, 0, 0, 0, 0,
                         SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            RedrawWindow(list, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        }
        if (HFONT font = GetFont())
            SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    // The open list takes the hover fill, matching the combo, which counts as hot while its list
    // is open.
    uint32_t hover = 0xFF000000u;
    visualStyle_.GetColor(ControlVisualStyle::Fill, ControlVisualStyle::Hover, hover);
    const COLORREF fill = ComboBoxPainter::ToColorRef(hover);
    SetTextColor(dc, GetTextColor());
    SetBkColor(dc, fill);
    return reinterpret_cast<LRESULT>(GetBrush(fill));
}

void ComboBoxControl::OnMouseMove() {
    TrackLeave(GetHwnd());
    // Mouse moves keep coming while the cursor is inside; testing the flag starts the fade on the
    // first one only.
    if (!hovered_)
        FadeIn();
    hovered_ = true;
}

void ComboBoxControl::OnMouseLeave() {
    // While the list is open the combo stays lit, and OnListCaptureLost makes up for the skipped
    // fade when it closes.
    if (IsDropped() || (editHook_ && editHook_->hovered))
        return;
    // Onto the edit box the cursor stays inside: no fade out and in again.
    FadeOutUnlessInside();
}

void ComboBoxControl::OnEditMouseMove() {
    if (editHook_)
        TrackLeave(editHook_->GetHwnd());
    if (!hovered_)
        FadeIn();
    hovered_ = true;
    if (editHook_)
        editHook_->hovered = true;
}

void ComboBoxControl::OnEditMouseLeave() {
    if (editHook_)
        editHook_->hovered = false;
    if (!IsDropped())
        FadeOutUnlessInside();
}

void ComboBoxControl::OnListCaptureLost() { FadeOutUnlessInside(); }

// Tests the cursor against the whole window rectangle, edit box and button included. Inside,
// nothing changes and hovered_ stays set. Outside, the fade runs back only if the combo was lit,
// so a second leave doesn't restart it.
void ComboBoxControl::FadeOutUnlessInside() {
    HWND window = GetHwnd();
    POINT cursor = {};
    RECT rect = {};
    if (window && GetCursorPos(&cursor) && GetWindowRect(window, &rect) && PtInRect(&rect, cursor))
        return;
    if (hovered_)
        fade_.PlayBackward();
    hovered_ = false;
    RedrawFrames();
}

void ComboBoxControl::FadeIn() {
    fade_.PlayForward();
    RedrawFrames();
}

void ComboBoxControl::RedrawFrames() {
    HWND window = GetHwnd();
    if (!window)
        return;
    // The edit box is left out here and redrawn separately, with an erase, so that its background
    // is filled again with the current colour.
    RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
    if (editHook_ && editHook_->GetHwnd())
        RedrawWindow(editHook_->GetHwnd(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE);
}

bool ComboBoxControl::IsFocused() {
    HWND focus = GetFocus();
    if (!focus)
        return false;
    if (focus == GetHwnd())
        return true;
    // The focus of an editable combo is normally in its edit box, which has a window handle of its
    // own.
    return !listOnly_ && focus == GetInfo().hwndItem;
}

// The list holds the mouse capture while it is open, so the capture tells the state without a
// separate flag. GetCapture sees the calling thread's windows only, so this belongs on the UI
// thread.
bool ComboBoxControl::IsDropped() {
    HWND list = GetInfo().hwndList;
    return list && GetCapture() == list;
}

// Keeps one brush per colour, including the shades passed through during a fade. The cache owns
// them, so callers must not delete what they get.
HBRUSH ComboBoxControl::GetBrush(COLORREF colour) {
    auto found = brushes_.find(colour);
    if (found != brushes_.end())
        return found->second.Get();
    HBRUSH brush = CreateSolidBrush(colour);
    brushes_.emplace(colour, ScopedBrush(brush));
    return brush;
}

HWND ComboBoxControl::GetDialogWindow() const { return host_ ? host_->GetWindow() : nullptr; }

COMBOBOXINFO ComboBoxControl::GetInfo() const {
    COMBOBOXINFO info = {};
    info.cbSize = sizeof(info);
    if (!GetHwnd() || !GetComboBoxInfo(GetHwnd(), &info)) {
        // A failed call gives a fresh structure with null handles and empty rectangles, and
        // callers can test hwndItem or hwndList without asking for an error.
        COMBOBOXINFO none = {};
        none.cbSize = sizeof(none);
        return none;
    }
    return info;
}

// Without a callback the ticks arrive as WM_TIMER messages, where ProcessOwnMessage recognises the
// animation by its address. Starting the same animation again replaces its timer and doesn't add a
// second one.
void ComboBoxControl::Start(UINT intervalMs, FrameAnimation* animation) {
    if (GetHwnd())
        SetTimer(GetHwnd(), reinterpret_cast<UINT_PTR>(animation), intervalMs, nullptr);
}

// Must use the same id as Start, and does nothing once the window is gone.
void ComboBoxControl::Stop(FrameAnimation* animation) {
    if (GetHwnd())
        KillTimer(GetHwnd(), reinterpret_cast<UINT_PTR>(animation));
}
