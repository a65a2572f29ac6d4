/*
 * Supplies the default behaviour of a dialog's control: settings come from its record, colour and
 * font from the host's text-style cache, and window work goes to its own HWND. Init stores the
 * style name, Data text and initial value that the getters and Reset use later, so it has to run
 * after SetRecord and before them. SubscribeEvents then puts the control on the host's dispatcher
 * and, if conditions call for it, its condition handler on the UI-wide one. From there OnEvent
 * turns load, save, reset and property-change events into calls of virtual methods that leaf
 * classes override. A missing host, record or database gives empty, zero or null results in the
 * getters.
 */
#include "stubs/setup/nativeui/NativeControl.h"

#include "platform/ui/ReflectNotifications.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/SplitStylePrefix.h"
#include "stubs/setup/nativeui/TextStyleCache.h"
#include "stubs/setup/nativeui/UiState.h"

namespace {

constexpr int32_t kAttributeEnabled = 0x2;
constexpr int32_t kAttributeIndirect = 0x8;
constexpr int32_t kAttributeRtlReading = 0x20;
constexpr int32_t kAttributeRightAligned = 0x40;
constexpr int32_t kAttributeLeftScroll = 0x80;

// Writes the masked bits both ways, so a bit the caller passed in is also cleared when on is
// false. With mask 0x40, 0x50 becomes 0x10 when off and stays 0x50 when on.
void SetBits(DWORD& bits, DWORD mask, bool on) { bits = on ? (bits | mask) : (bits & ~mask); }

}  // namespace

NativeControl::NativeControl(ControlHost* host, NativeControl* parent) : host_(host), parent_(parent) {}

NativeControl::~NativeControl() {
    // A control freed without UnsubscribeEvents must not stay on a list.
    if (subscribed_) {
        // The UI-wide dispatcher was given the address of conditionHandler_, a member, so it has
        // to be off that list before the members are destroyed.
        RemoveConditionSubscription();
        Unsubscribe(host_ ? host_->GetDispatcher() : nullptr);
    }
    // Runs this class's map, not the leaf's: leaves that need their own
    // handling of the last messages destroy the window themselves.
    if (GetHwnd())
        DestroyWindow();
}

bool NativeControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         LRESULT& result) {
    // A step runs only if those before it returned false, so the balloon tip sees a message before
    // it can be reflected to a child.
    if (balloonTip_.ProcessWindowMessage(window, message, wParam, lParam, result))
        return true;
    if (ReflectNotifications(window, message, wParam, lParam, result))
        return true;
    // A reflected message nobody took answers as its original would.
    return DefaultReflectionHandler(window, message, wParam, lParam, result);
}

void NativeControl::AdjustCreateStyles(DWORD& style, DWORD& exStyle) {
    const int32_t attributes = GetAttributes();
    // The attribute means enabled while the window style means disabled, hence the inverted test.
    // Attributes of 0x22 clear WS_DISABLED and set WS_EX_RTLREADING; attributes of 0, which is
    // also the answer without a record, create the window disabled.
    SetBits(style, WS_DISABLED, (attributes & kAttributeEnabled) == 0);
    SetBits(exStyle, WS_EX_RTLREADING, (attributes & kAttributeRtlReading) != 0);
    SetBits(exStyle, WS_EX_RIGHT, (attributes & kAttributeRightAligned) != 0);
    SetBits(exStyle, WS_EX_LEFTSCROLLBAR, (attributes & kAttributeLeftScroll) != 0);
}

HWND NativeControl::GetWindow() { return GetHwnd(); }

HWND NativeControl::GetDisplayWindow() { return GetHwnd(); }

void NativeControl::Init() {
    MsiDbSupport* db = GetDbSupport();
    textStyle_.Parse(GetText(), db, HasImage(), HasText());

    // Cleared first, so that a repeated Init, or Data that formats to nothing, leaves no text or
    // style of the earlier run behind.
    dataText_.clear();
    dataStyleName_.clear();
    const std::wstring data = GetData();
    if (!data.empty() && db) {
        const std::wstring formatted = db->FormatText(data);
        if (!formatted.empty()) {
            // A prefix is looked for in Data only when the control has text and that text named no
            // style. Otherwise the formatted Data is kept whole, braces included.
            if (HasText() && textStyle_.GetStyleName().empty()) {
                std::wstring style;
                std::wstring rest;
                // False means there is no prefix and the whole string is text. True with a style
                // name stores the two parts separately.
                if (!SplitStylePrefix(formatted, style, rest)) {
                    dataText_ = formatted;
                } else if (!style.empty()) {
                    dataStyleName_ = style;
                    dataText_ = rest;
                }
                // "{" without a usable prefix: no data text.
            } else {
                dataText_ = formatted;
            }
        }
    }

    // With Indirect set this is already the resolved name, so the value kept for Reset is that of
    // the property pointed at.
    const std::wstring property = GetPropertyName();
    initialValue_ = db && !property.empty() ? db->GetProperty(property) : std::wstring();
}

void NativeControl::SubscribeEvents() {
    const UiState& ui = GetUiState();
    if (ui.hasControlConditions) {
        conditionHandler_.SetControl(this);
        // The conditions take effect right here. The handler is put on the list for later property
        // changes only if ApplyAll returns true.
        if (conditionHandler_.ApplyAll() && ui.dispatcher) {
            ui.dispatcher->Subscribe(EventIds::TwPropertyChanged, &conditionHandler_);
            conditionDispatcher_ = ui.dispatcher;
        }
    }
    Subscribe(host_ ? host_->GetDispatcher() : nullptr);
    // Set even when there was no dispatcher to join, so the destructor's cleanup depends on the
    // call having run and not on what it found.
    subscribed_ = true;
}

void NativeControl::UnsubscribeEvents() {
    // With conditions on, the handler leaves the UI-wide dispatcher whether or
    // not it was added (nothing happens then).
    const UiState& ui = GetUiState();
    if (!conditionDispatcher_ && ui.hasControlConditions && ui.dispatcher)
        conditionDispatcher_ = ui.dispatcher;
    RemoveConditionSubscription();
    Unsubscribe(host_ ? host_->GetDispatcher() : nullptr);
    subscribed_ = false;
}

void NativeControl::RemoveConditionSubscription() {
    // Whether or not it was added while the run has conditions; once the
    // run's state is cleared, from where it was added.
    EventDispatcher* dispatcher = conditionDispatcher_;
    if (!dispatcher && GetUiState().hasControlConditions)
        dispatcher = GetUiState().dispatcher;
    if (dispatcher)
        dispatcher->Unsubscribe(EventIds::TwPropertyChanged, &conditionHandler_);
    conditionDispatcher_ = nullptr;
}

// Loading and reacting to a property change end in the same UpdateFromProperty, so a leaf that
// shows a property needs to override only that.
bool NativeControl::DdxLoad() { return UpdateFromProperty(); }

bool NativeControl::DdxSave() { return false; }

// The value goes out as an event and is not written to the database here. Without a dispatcher
// nothing is published, and the result is still true.
bool NativeControl::Reset() {
    EventDispatcher* dispatcher = host_ ? host_->GetDispatcher() : nullptr;
    if (dispatcher)
        dispatcher->Publish(Event(EventIds::SetProperty, GetPropertyName(), initialValue_));
    return true;
}

bool NativeControl::UpdateFromProperty() { return false; }

// Text set before the window exists is dropped, not kept for its creation.
void NativeControl::SetText(const std::wstring& text) {
    if (GetHwnd())
        SetWindowTextW(GetHwnd(), text.c_str());
}

// Keeps only the pointer and never frees it, so the record has to live as long as the getters may
// be called.
void NativeControl::SetRecord(ControlRecord* record) { record_ = record; }

ControlRecord* NativeControl::GetRecord() { return record_; }

int32_t NativeControl::GetAttributes() { return record_ ? record_->GetAttributes() : 0; }

int32_t NativeControl::GetExAttributes() { return record_ ? record_->GetExAttributes() : 0; }

// If the record names CHOICE and CHOICE holds INSTALLDIR, the result is CHOICE without the
// Indirect bit and INSTALLDIR with it. It is resolved anew at each call, so it can change while
// the dialog is open.
std::wstring NativeControl::GetPropertyName() {
    if (!record_)
        return std::wstring();
    const std::wstring& property = record_->GetProperty();
    if ((GetAttributes() & kAttributeIndirect) == 0)
        return property;
    MsiDbSupport* db = GetDbSupport();
    return db && !property.empty() ? db->GetProperty(property) : std::wstring();
}

bool NativeControl::StaysHidden() { return false; }

bool NativeControl::CanDisable() { return true; }

// Asks the window itself, so a style changed after creation counts.
bool NativeControl::IsTabStop() {
    return GetHwnd() && (GetWindowLongW(GetHwnd(), GWL_STYLE) & WS_TABSTOP) != 0;
}

bool NativeControl::HasTooltip() { return true; }

std::wstring NativeControl::GetTooltip() {
    MsiDbSupport* db = GetDbSupport();
    if (!record_ || !db || record_->GetTooltip().empty())
        return std::wstring();
    return db->FormatText(record_->GetTooltip());
}

bool NativeControl::HasTextStyle() { return HasText() && !GetStyleName().empty(); }

bool NativeControl::HasText() { return true; }

bool NativeControl::UsesTextStyleColor() { return false; }

bool NativeControl::HasImage() { return false; }

std::wstring NativeControl::GetText() { return record_ ? record_->GetText() : std::wstring(); }

std::wstring NativeControl::GetData() { return record_ ? record_->GetData() : std::wstring(); }

COLORREF NativeControl::GetTextColor() {
    TextStyleCache* cache = host_ ? host_->GetTextStyleCache() : nullptr;
    // Without a cache the colour is 0, which is black as a COLORREF.
    return cache ? cache->GetColor(GetStyleName()) : 0;
}

HFONT NativeControl::GetFont() {
    TextStyleCache* cache = host_ ? host_->GetTextStyleCache() : nullptr;
    return cache ? cache->GetFont(GetStyleName()) : nullptr;
}

bool NativeControl::IsBackgroundSource() { return false; }

bool NativeControl::IsTransparent() { return false; }

bool NativeControl::MakeDefault(bool) { return false; }

void NativeControl::OnFocus(HWND) {}

bool NativeControl::IsDefault() { return host_ && host_->GetDefaultControl() == this; }

void NativeControl::RemoveDefault() {}

// Empties the caller's vector, so records collected from another control do not linger in it.
void NativeControl::GetChildRecords(std::vector<ControlRecord*>& records) { records.clear(); }

void NativeControl::AddChild(NativeControl*) {}

LRESULT NativeControl::OnChildCommand(NativeControl*, UINT) { return 0; }

// With Indirect set the comparison is with the resolved name: the event has to name the property
// pointed at, not the one that holds its name.
bool NativeControl::OnPropertyChanged(const std::wstring& property) {
    // Exact: a name differing in letter case is another property.
    if (property != GetPropertyName())
        return false;
    return UpdateFromProperty();
}

void NativeControl::OnMappedEvent(const Event& event) { SetText(event.Arg1); }

ProgressSink* NativeControl::GetProgressSink() { return nullptr; }

void NativeControl::Enable(bool enable) { EnableWindow(GetHwnd(), enable ? TRUE : FALSE); }

void NativeControl::Show(bool show) { ShowWindow(GetHwnd(), show ? SW_SHOW : SW_HIDE); }

void NativeControl::Animate(bool) {}

// IsWindowVisible also requires the ancestors to be shown, so a control in a hidden dialog counts
// as not visible.
bool NativeControl::IsVisible() { return IsWindowVisible(GetHwnd()) != FALSE; }

bool NativeControl::IsEnabled() { return IsWindowEnabled(GetHwnd()) != FALSE; }

// RDW_UPDATENOW paints before the call returns instead of waiting for the message loop.
void NativeControl::Redraw() { RedrawWindow(GetHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW); }

void NativeControl::MapToDialog(RECT& rect) {
    if (!GetHwnd() || !host_)
        return;
    // The rectangle is passed as its two corner points. For a control whose client area starts at
    // 10,20 in the dialog, 0,0,50,15 becomes 10,20,60,35.
    MapWindowPoints(GetHwnd(), host_->GetWindow(), reinterpret_cast<POINT*>(&rect), 2);
}

void NativeControl::MapFromParent(RECT& rect) {
    if (!GetHwnd())
        return;
    // Starts from the direct parent, which is another control's window when parent_ is set, and
    // not necessarily from the dialog.
    MapWindowPoints(GetParentWindow(), GetHwnd(), reinterpret_cast<POINT*>(&rect), 2);
}

void NativeControl::SendToBottom() {
    if (!GetHwnd())
        return;
    SetWindowPos(GetHwnd(), HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
}

void NativeControl::Click() {}

ControlHost* NativeControl::GetHost() { return host_; }

bool NativeControl::IsCollapsible() { return false; }

NativeControl* NativeControl::GetNext() { return next_; }

void NativeControl::SetNext(NativeControl* next) { next_ = next; }

// Load, save and reset concern one dialog and are filtered by its window. A property change
// carries no such limit, and OnPropertyChanged filters it by name.
bool NativeControl::OnEvent(const Event& event) {
    switch (event.Id) {
    case EventIds::TwDdxLoad:
        if (!IsOwnDialog(event))
            return false;
        // A load also re-evaluates the conditions, before the value is fetched; the answer comes
        // from DdxLoad alone.
        conditionHandler_.ApplyAll();
        return DdxLoad();
    case EventIds::TwDdxSave:
        return IsOwnDialog(event) && DdxSave();
    case EventIds::TwPropertyChanged:
        return OnPropertyChanged(event.Arg1);
    case EventIds::TwDlgReset:
        return IsOwnDialog(event) && Reset();
    default:
        return false;
    }
}

const std::wstring& NativeControl::GetStyleName() const {
    return textStyle_.GetStyleName().empty() ? dataStyleName_ : textStyle_.GetStyleName();
}

// The list ends with 0 and has to stay in step with the cases of OnEvent. It is static because the
// caller gets a pointer to it.
const EventId* NativeControl::GetEventIds() const {
    static const EventId ids[] = {EventIds::TwDdxLoad, EventIds::TwDdxSave, EventIds::TwPropertyChanged,
                                  EventIds::TwDlgReset, 0};
    return ids;
}

MsiDbSupport* NativeControl::GetDbSupport() const { return host_ ? host_->GetDbSupport() : nullptr; }

HWND NativeControl::GetParentWindow() {
    if (parent_)
        return parent_->GetWindow();
    return host_ ? host_->GetWindow() : nullptr;
}

HWND NativeControl::CreateSystemWindow(const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle,
                                       UINT id) {
    if (GetHwnd())
        return nullptr;
    style |= WS_CHILD;
    // Comes after WS_CHILD is added, so an override sees the full style and has the last word on
    // it.
    AdjustCreateStyles(style, exStyle);
    RECT rect = {};
    if (record_)
        record_->GetScaledRect(rect);
    // Windows wants a size, not a second corner: 10,20,110,45 gives a window of 100 by 25 at
    // 10,20. For a child window the menu argument carries the control id. Without a record the
    // rectangle is all zero.
    HWND window = CreateWindowExW(exStyle, className, text ? text : L"", style, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, GetParentWindow(),
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), GetModuleHandleW(nullptr),
                                  nullptr);
    if (!window)
        return nullptr;
    // On failure this object does not hold the window, so the raw handle is destroyed here or it
    // would stay in the dialog.
    if (!SubclassWindow(window)) {
        ::DestroyWindow(window);
        return nullptr;
    }
    return window;
}

// Window handles have 32 significant bits even in a 64-bit process, so the narrowed comparison
// still identifies the dialog. A null dialog matches nothing, not even an event whose Value is 0.
bool NativeControl::IsOwnDialog(const Event& event) const {
    HWND dialog = host_ ? host_->GetWindow() : nullptr;
    // The event carries the dialog window in its 32-bit Value.
    return dialog && event.Value == static_cast<int32_t>(reinterpret_cast<intptr_t>(dialog));
}
