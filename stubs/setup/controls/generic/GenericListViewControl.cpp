/*
 * Runs a list view window for derived controls and keeps its selected rows in step with one
 * installer property. CreateListViewWindow makes, themes and subclasses the window; Init then adds
 * colours, font and background, skipping the window's steps when there is none. A user's selection
 * enters at OnItemSelected and goes through StartItemEvents and StoreSelection to the property;
 * UpdateFromProperty goes the other way and selects rows by comparing values. The suppression
 * counter keeps the second path from setting off the first. Both paths rely on GetRowValue, which
 * a derived class overrides to give its rows values.
 */
#include "stubs/setup/controls/generic/GenericListViewControl.h"

#include "platform/core/GdiHolders.h"
#include "platform/core/Holders.h"
#include "platform/core/OsVersion.h"
#include "platform/core/StringUtil.h"
#include "platform/core/SystemLibrary.h"
#include "platform/ui/GdiScopes.h"
#include "platform/ui/ReflectNotifications.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/BackgroundBrushCache.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include <algorithm>
#include <vector>

namespace {

using SetWindowThemeFunction = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);

void SetBits(DWORD& bits, DWORD mask, bool on) { bits = on ? (bits | mask) : (bits & ~mask); }

}  // namespace

GenericListViewControl::GenericListViewControl(ControlHost* host, NativeControl* parent)
    : NativeControl(host, parent), border_(this, 1, ControlVisualStyle::Normal) {}

GenericListViewControl::~GenericListViewControl() {
    // The window outlives this part (NativeControl destroys it): the border
    // must not read the colour set that goes with this object.
    border_.SetVisualStyle(nullptr);
}

bool GenericListViewControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                  LRESULT& result) {
    if (border_.ProcessWindowMessage(window, message, wParam, lParam, result))
        return true;
    if (border_.ProcessCustomDraw(window, message, wParam, lParam, result))
        return true;
    if (GetBalloonTip().ProcessWindowMessage(window, message, wParam, lParam, result))
        return true;
    // No reflection of the list's own children: its header's notifications
    // (column widths) and its label edit's commands belong to the list view.
    return DefaultReflectionHandler(window, message, wParam, lParam, result);
}

void GenericListViewControl::AdjustCreateStyles(DWORD& style, DWORD& exStyle) {
    NativeControl::AdjustCreateStyles(style, exStyle);
    // The Windows Installer attribute Sorted asks for the order given in the table, so it is the
    // clear bit that makes the list sort by text itself.
    if ((GetAttributes() & kAttributeSorted) == 0)
        style |= LVS_SORTASCENDING;
    const int32_t ex = GetExAttributes();
    if (ex & kExAttributeNoBorder)
        SetBits(style, WS_BORDER, false);
    if (ex & kExAttributeMultiSelect)
        SetBits(style, LVS_SINGLESEL, false);
}

RECT GenericListViewControl::GetCreateRect() {
    RECT rect = {};
    if (record_)
        record_->GetScaledRect(rect);
    if (parent_)
        parent_->MapToDialog(rect);
    return rect;
}

HWND GenericListViewControl::CreateListViewWindow(HWND parent, const wchar_t* text, const RECT& rect, DWORD style,
                                                  DWORD exStyle) {
    if (GetHwnd())
        return nullptr;
    HWND window = CreateWindowExW(exStyle, WC_LISTVIEWW, text ? text : L"", style | WS_CHILD, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return nullptr;
    ApplyExplorerTheme(window);
    if (parent) {
        const LRESULT font = SendMessageW(parent, WM_GETFONT, 0, 0);
        // WM_SETFONT passes no ownership: the font stays the parent's and has to outlive its use
        // here. Init replaces it when the control has a font of its own.
        SendMessageW(window, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    }
    if (!SubclassWindow(window)) {
        ::DestroyWindow(window);
        return nullptr;
    }
    listWindow_ = window;
    return window;
}

void GenericListViewControl::ApplyExplorerTheme(HWND window) {
    if (!window || !IsWindowsVistaOrLater())
        return;
    // Kept for the process: every list of every dialog uses it.
    static const LibraryHandle library(LoadSystemLibrary(L"UxTheme.dll"));
    static const SetWindowThemeFunction setWindowTheme =
        library.GetFunction<SetWindowThemeFunction>("SetWindowTheme");
    if (!setWindowTheme)
        return;
    setWindowTheme(window, L"explorer", nullptr);
    SendMessageW(window, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_DOUBLEBUFFER, LVS_EX_DOUBLEBUFFER);
}

void GenericListViewControl::Init() {
    NativeControl::Init();
    visualStyle_.Load(GetDbSupport());
    border_.SetVisualStyle(&visualStyle_);
    HWND window = GetHwnd();
    if (window && visualStyle_.HasCustomColors()) {
        // The window was measured before the colours were known. SWP_FRAMECHANGED makes Windows
        // send WM_NCCALCSIZE again without moving or resizing it, and the redraw then paints the
        // new frame at once.
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_NOCHILDREN);
    }
    if (window) {
        if (HFONT font = GetFont())
            SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    ApplyBackgroundImage();
}

void GenericListViewControl::ApplyBackgroundImage() {
    HWND list = GetHwnd();
    if (!list || (GetExAttributes() & kExAttributeBackgroundImage) == 0)
        return;
    BackgroundBrushCache* brushes = host_ ? host_->GetBackgroundBrushCache() : nullptr;
    HWND parent = GetParent(list);
    if (!brushes || !parent)
        return;
    // A background image and double buffering do not mix in the list view.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_DOUBLEBUFFER, 0);
    RECT rect = {};
    GetWindowRect(parent, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return;
    ScopedBitmap bitmap;
    {
        ClientDC parentDc(parent);
        if (!parentDc.IsValid())
            return;
        MemoryDC memory(parentDc);
        bitmap.Reset(CreateCompatibleBitmap(parentDc, width, height));
        if (!memory.IsValid() || !bitmap)
            return;
        // The guard must let go of the bitmap before the list receives it, since GDI lets a bitmap
        // be selected into only one device context at a time; the inner block ends for that.
        SelectGuard select(memory, bitmap.Get());
        // Turns the parent's screen rectangle into list client coordinates. With a 400 by 300
        // parent at (100, 100) and the list's client corner at (120, 150), it becomes (-20, -50,
        // 380, 250), so pixel (0, 0) of the bitmap matches the list's corner and the fill reaches
        // across the list.
        MapWindowPoints(nullptr, list, reinterpret_cast<POINT*>(&rect), 2);
        if (HBRUSH brush = brushes->GetBrush(memory, list))
            FillRect(memory, &rect, brush);
    }
    // Without a transparent text background each item would paint a solid box over the picture.
    SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(CLR_NONE));
    LVBKIMAGEW image = {};
    image.ulFlags = LVBKIF_SOURCE_HBITMAP | LVBKIF_STYLE_TILE;
    image.hbm = bitmap.Get();
    if (SendMessageW(list, LVM_SETBKIMAGEW, 0, reinterpret_cast<LPARAM>(&image)))
        bitmap.Detach();  // the list owns it now
}

bool GenericListViewControl::HasTextStyle() {
    return NativeControl::HasTextStyle() || (GetExAttributes() & kExAttributeBackgroundImage) != 0;
}

std::wstring GenericListViewControl::GetValueSeparator() {
    std::wstring data = GetData();
    return data.empty() ? std::wstring(L",") : data;
}

int GenericListViewControl::GetRowCount() const {
    HWND window = GetHwnd();
    return window ? static_cast<int>(SendMessageW(window, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

// A result of 0 means no window, a failed query or a row whose stored value is 0; callers cannot
// tell these apart.
LPARAM GenericListViewControl::GetRowParam(int row) const {
    HWND window = GetHwnd();
    if (!window)
        return 0;
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!SendMessageW(window, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
        return 0;
    return item.lParam;
}

bool GenericListViewControl::GetRowValue(int, std::wstring&) { return false; }

bool GenericListViewControl::UpdateFromProperty() {
    // Selecting rows makes the list notify its parent during the call. With the counter up
    // OnItemSelected returns at once, so the property just read is not written back and no events
    // start.
    SuppressionScope suppress(*this);
    MsiDbSupport* db = GetDbSupport();
    const std::wstring property = GetPropertyName();
    const std::vector<std::wstring> pieces =
        StringUtil::Split(db && !property.empty() ? db->GetProperty(property) : std::wstring(), GetValueSeparator());
    const int count = GetRowCount();
    for (int row = 0; row < count; ++row) {
        std::wstring value;
        bool select = false;
        if (GetRowValue(row, value)) {
            // With property "a,c" and the default separator the pieces are a and c, so rows worth
            // a, b and c end up selected, cleared, selected. Each row is set either way, which
            // removes selections the property no longer holds.
            const std::wstring formatted = db ? db->FormatText(value) : value;
            select = std::find(pieces.begin(), pieces.end(), formatted) != pieces.end();
        }
        SelectItem(row, select);
    }
    return true;
}

bool GenericListViewControl::IsItemSelected(int row) {
    HWND window = GetHwnd();
    return window && (SendMessageW(window, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) &
                      LVIS_SELECTED) != 0;
}

void GenericListViewControl::SelectItem(int row, bool select) {
    HWND window = GetHwnd();
    if (!window)
        return;
    if (select)
        SendMessageW(window, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    LVITEMW item = {};
    // Only the selected bit is in the mask, so focus and check state survive. A row of -1 would
    // address every item.
    item.stateMask = LVIS_SELECTED;
    item.state = select ? LVIS_SELECTED : 0;
    SendMessageW(window, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

void GenericListViewControl::OnItemSelected() {
    if (IsSuppressed())
        return;
    StartItemEvents(true);
}

void GenericListViewControl::PublishItemEvents() { StartItemEvents(false); }

void GenericListViewControl::StartItemEvents(bool store) {
    if (!host_ || !record_)
        return;
    // A busy host takes no new run, so the list is put back to what the property says instead of
    // showing a choice that was never stored.
    if (host_->IsBusy()) {
        UpdateFromProperty();
        return;
    }
    if (store)
        StoreSelection();
    EventPublisher publisher(host_->GetDbSupport(), host_->GetDispatcher());
    publisher.StartPublishing(record_->GetDialog(), record_->GetName(), true);
}

void GenericListViewControl::StoreSelection() {
    // The values are copied out before anything is published: a reload on
    // the publisher's thread may replace the rows' records.
    std::vector<std::wstring> values;
    const int count = GetRowCount();
    for (int row = 0; row < count; ++row) {
        std::wstring value;
        if (IsItemSelected(row) && GetRowValue(row, value))
            values.push_back(std::move(value));
    }
    const std::wstring separator = GetValueSeparator();
    std::wstring joined;
    for (size_t i = 0; i < values.size(); ++i) {
        // The separator goes between values: a and c give "a,c", one value stands alone.
        // UpdateFromProperty splits at the same separator, so a value must not contain it.
        if (i)
            joined += separator;
        joined += values[i];
    }
    EventDispatcher* dispatcher = host_ ? host_->GetDispatcher() : nullptr;
    if (dispatcher)
        dispatcher->Publish(Event(EventIds::SetProperty, GetPropertyName(), joined));
}
