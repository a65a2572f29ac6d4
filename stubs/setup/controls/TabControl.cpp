/*
 * Runs a tab control whose pages are other dialogs of the package, shown and hidden by conditions
 * on one property. Init collects the pages from the control's own ControlEvent rows and adds the
 * tabs; GetChildRecords loads the page dialogs' controls and ties each top-level one to its page.
 * A change by mouse or accelerator first passes PreChange, which may refuse it, and then
 * OnPageChanged, which publishes the new page and starts a thread for the work that has to wait
 * for the dialog's publishing to end. changeCounter_ admits one change at a time, and EndChange
 * releases it.
 */
#include "stubs/setup/controls/TabControl.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/core/ThreadStart.h"
#include "platform/ui/GdiScopes.h"
#include "platform/ui/WaitServingMessages.h"
#include "platform/ui/WindowMessages.h"
#include "stubs/setup/controls/EventRowCollector.h"
#include "stubs/setup/controls/MakeInitPageValue.h"
#include "stubs/setup/controls/TabPageSwitchThread.h"
#include "stubs/setup/eventsystem/ControlConditions.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/eventsystem/InstallerQueries.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/ControlTableReader.h"
#include "stubs/setup/nativeui/DialogRecord.h"
#include "stubs/setup/nativeui/GlassHost.h"
#include "stubs/setup/nativeui/InstallerUnits.h"
#include "stubs/setup/nativeui/UiState.h"
#include <commctrl.h>
#include <msiquery.h>
#include <cmath>
#include <cwctype>

namespace {

constexpr DWORD kTabStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP;
constexpr int32_t kAttributeVisible = 0x1;

// The tab windows' control ids, process-wide.
std::atomic<UINT> g_nextTabId{777};

MsiDbSupport* DbOf(ControlHost* host) { return host ? host->GetDbSupport() : nullptr; }
EventDispatcher* DispatcherOf(ControlHost* host) { return host ? host->GetDispatcher() : nullptr; }

}  // namespace

// The stop event is manual-reset, so once JoinSwitchThread sets it, it stays set until SwitchPage
// resets it for the next thread.
TabControl::TabControl(const ControlCreation& creation)
    : StaticControlBase(creation.host, creation.parent),
      reader_(DbOf(creation.host)),
      dbSupport_(DbOf(creation.host)),
      publisher_(std::make_unique<EventPublisher>(DbOf(creation.host), DispatcherOf(creation.host))),
      vistaOrLater_(creation.vistaOrLater),
      themeActive_(creation.visualThemeActive),
      stopEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

// The thread was given this object's address, so it has to end before the members go.
TabControl::~TabControl() { JoinSwitchThread(); }

std::unique_ptr<NativeControl> TabControl::Make(const ControlCreation& creation) {
    return std::make_unique<TabControl>(creation);
}

// Builds an installer condition: property P and page Main give P = "Main", or P <> "Main" when
// equal is false.
std::wstring TabControl::PageTest(const std::wstring& property, const std::wstring& page, bool equal) {
    return property + (equal ? L" = \"" : L" <> \"") + page + L"\"";
}

// Limits a copied row to its page: "A OR B" with property P and page Main becomes (A OR B) AND P =
// "Main".
std::wstring TabControl::CopiedRowCondition(const std::wstring& condition, const std::wstring& property,
                                            const std::wstring& page) {
    // Unparenthesised, "A OR B" would hold on every page once A does; an
    // empty condition would leave a bare " AND ...", which never evaluates.
    bool blank = true;
    for (wchar_t c : condition)
        blank = blank && std::iswspace(c);
    if (blank)
        return PageTest(property, page, true);
    return L"(" + condition + L") AND " + PageTest(property, page, true);
}

// Finds the Alt key marked in a tab title, or 0 for none. A doubled ampersand is literal text and
// both characters are skipped: "R&&D &Tools" gives T. The first single ampersand decides, so an
// unusable character after it ends the search. The loop stops one short of the end, so a trailing
// ampersand is never followed by a read past the title.
WORD TabControl::AcceleratorKeyOf(const std::wstring& title) {
    for (size_t at = 0; at + 1 < title.size(); ++at) {
        if (title[at] != L'&')
            continue;
        const wchar_t next = title[at + 1];
        if (next == L'&') {
            ++at;
            continue;
        }
        // Only letters and digits are their own virtual keys: "&" as a key
        // code would be VK_UP, "." VK_DELETE.
        if ((next >= L'a' && next <= L'z') || (next >= L'A' && next <= L'Z') || (next >= L'0' && next <= L'9'))
            return static_cast<WORD>(std::towupper(next));
        return 0;
    }
    return 0;
}

std::wstring TabControl::DialogName() const { return record_ ? record_->GetDialog() : std::wstring(); }
std::wstring TabControl::ControlName() const { return record_ ? record_->GetName() : std::wstring(); }

HWND TabControl::DialogWindow() { return host_ ? host_->GetWindow() : nullptr; }

void TabControl::Create() {
    if (GetHwnd() || !record_)
        return;
    RECT rect = {};
    record_->GetScaledRect(rect);
    if (parent_)
        parent_->MapToDialog(rect);
    const DWORD exStyle = (GetAttributes() & kAttributeSunken) ? WS_EX_STATICEDGE : 0;
    HWND parent = DialogWindow();
    HWND window = CreateWindowExW(exStyle, WC_TABCONTROLW, L"TabHost", kTabStyle, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, parent,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(g_nextTabId++)),
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return;
    if (parent)
        SendMessageW(window, WM_SETFONT, static_cast<WPARAM>(SendMessageW(parent, WM_GETFONT, 0, 0)), FALSE);
    // Without the subclass none of the message handling here would run, so the window is given up
    // and tabWindow_ stays null, which the other methods test for.
    if (!SubclassWindow(window)) {
        ::DestroyWindow(window);
        return;
    }
    tabWindow_ = window;
}

void TabControl::Init() {
    StaticControlBase::Init();
    if (!dbSupport_ || !record_)
        return;
    const std::wstring property = GetPropertyName();
    // A page name left from an earlier showing would satisfy that page's conditions before a page
    // is chosen here.
    if (!property.empty() && !dbSupport_->GetProperty(property).empty())
        dbSupport_->SetProperty(property, std::wstring());

    reader_.Clear();
    // Set just around this read, so that a row conditioned on TwTabPage is told apart from the
    // later runs of PublishOwnRows over the same rows.
    dbSupport_->SetProperty(L"TwTabPage", L"1");
    static const wchar_t* const kColumns[] = {L"Dialog_", L"Control_", L"Event", L"Argument", L"Condition",
                                              L"Ordering", nullptr};
    static const wchar_t* const kOrder[] = {L"Ordering", nullptr};
    dbSupport_->ReadTable(L"ControlEvent", kColumns, kOrder, L"`Dialog_` = ? AND `Control_` = ?", &reader_,
                          QueryParameters{DialogName(), ControlName()});
    dbSupport_->SetProperty(L"TwTabPage", std::wstring());

    if (host_ && tabWindow_) {
        host_->AddAccelerator(FVIRTKEY | FCONTROL, VK_TAB, kCommandNext, tabWindow_);
        host_->AddAccelerator(FVIRTKEY | FSHIFT | FCONTROL, VK_TAB, kCommandPrevious, tabWindow_);
    }
    const std::vector<std::wstring> titles = reader_.GetTitles();
    const std::vector<std::wstring> names = reader_.GetNames();
    // Titles and names run in parallel, and the loop index is also the tab index and the offset
    // from kCommandFirstPage. SwitchPage and OnAcceleratorCommand rely on these staying equal.
    for (size_t i = 0; i < names.size(); ++i) {
        if (tabWindow_) {
            TCITEMW item = {};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<wchar_t*>(titles[i].c_str());
            SendMessageW(tabWindow_, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
        }
        InsertPageDefaultButtonEvents(names[i]);
        const WORD key = AcceleratorKeyOf(titles[i]);
        if (key && host_ && tabWindow_)
            host_->AddAccelerator(FVIRTKEY | FALT, key, static_cast<WORD>(kCommandFirstPage + i), tabWindow_);
    }
    // While this count is up, OnPageChanged publishes the first page directly, without PreChange,
    // a thread or a wait.
    CounterScope init(initCounter_);
    OnPageChanged();
}

// Gives the tab control temporary copies of the events on the page dialog's default button, each
// limited to that page. The page's button events then run with the control's own rows in
// PublishOwnRows. Nothing is added if the page has no default button or the button has no events.
void TabControl::InsertPageDefaultButtonEvents(const std::wstring& page) {
    const MSIHANDLE session = dbSupport_->GetSessionHandle();
    const std::wstring button = GetTableValue(session, L"Dialog", L"Dialog", L"Control_Default", page);
    if (button.empty())
        return;
    EventRowCollector rows;
    static const wchar_t* const kColumns[] = {L"Event", L"Argument", L"Condition", nullptr};
    static const wchar_t* const kOrder[] = {L"Ordering", nullptr};
    dbSupport_->ReadTable(L"ControlEvent", kColumns, kOrder, L"`Dialog_` = ? AND `Control_` = ?", &rows,
                          QueryParameters{page, button});
    if (rows.GetRows().empty())
        return;
    ScopedMsiHandle database(MsiGetActiveDatabase(session));
    if (!database)
        return;
    const std::wstring property = GetPropertyName();
    for (const std::vector<std::wstring>& row : rows.GetRows()) {
        // The tab control's rows are published at every page change, where a copied EndDialog
        // would close the dialog.
        if (row.size() < 3 || row[0] == L"EndDialog")
            continue;
        const uint16_t ordering = reader_.NextOrdering();
        MSIHANDLE opened = 0;
        // TEMPORARY keeps the row in the running session's view of the database; the package
        // itself is not changed. If the view does not open, just this row is left out.
        if (MsiDatabaseOpenViewW(database.Get(),
                                 L"INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, "
                                 L"`Condition`, `Ordering`) VALUES (?, ?, ?, ?, ?, ?) TEMPORARY",
                                 &opened) != ERROR_SUCCESS)
            continue;
        ScopedMsiHandle view(opened);
        ScopedMsiHandle values(MsiCreateRecord(6));
        const std::wstring condition = CopiedRowCondition(row[2], property, page);
        MsiRecordSetStringW(values.Get(), 1, DialogName().c_str());
        MsiRecordSetStringW(values.Get(), 2, ControlName().c_str());
        MsiRecordSetStringW(values.Get(), 3, row[0].c_str());
        MsiRecordSetStringW(values.Get(), 4, row[1].c_str());
        MsiRecordSetStringW(values.Get(), 5, condition.c_str());
        MsiRecordSetInteger(values.Get(), 6, ordering);
        MsiViewExecute(view.Get(), values.Get());
        MsiViewClose(view.Get());
    }
}

// Replaces the list with the top-level controls of all pages that load. A page that fails is
// passed over and its tab stays. It needs the tab window with its items in place, because the
// height of the tab strip decides how far down the page controls go.
void TabControl::GetChildRecords(std::vector<ControlRecord*>& records) {
    records.clear();
    if (!tabWindow_ || !host_ || !record_ || !dbSupport_ || reader_.GetNames().empty())
        return;
    RECT item = {};
    SendMessageW(tabWindow_, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    const int scale = GetInstallerUnitScale();
    // Converts pixels to installer units, rounded to the nearest. At a scale of 16, a first tab
    // ending at 23 gives 24 * 12 / 16 = 18 units down, and the one pixel across gives 0.75,
    // rounded to 1.
    const auto units = [scale](long pixels) {
        return static_cast<int32_t>(std::lround(static_cast<double>(pixels) * 12.0 / scale));
    };
    const int32_t yOffset = units(item.bottom + 1);
    const int32_t xOffset = units(1);
    RECT reference = {};
    record_->GetRect(reference);
    for (const std::wstring& page : reader_.GetNames()) {
        DialogRecord dialog(dbSupport_);
        if (!dialog.Load(page))
            continue;
        // The reader comes from the host instead of being a local like dialog and glass, because
        // the record pointers collected from it are used after this method returns.
        ControlTableReader* pageReader = host_->AddTableReader();
        if (!pageReader)
            continue;
        pageReader->SetOffsets(xOffset, yOffset);
        GlassHost glass(dbSupport_, reference, !host_->IsModal());
        if (!pageReader->Load(dialog, &glass))
            continue;
        std::vector<ControlRecord*> topLevel;
        pageReader->FindChildren(topLevel, nullptr);
        AddPageConditions(page, topLevel);
        records.insert(records.end(), topLevel.begin(), topLevel.end());
    }
}

void TabControl::AddPageConditions(const std::wstring& page, const std::vector<ControlRecord*>& records) {
    if (records.empty())
        return;
    // Without ControlCondition rows the run applies no conditions at all, and
    // every page would show at once.
    SetControlConditionsFlag(true);
    const std::wstring property = GetPropertyName();
    for (ControlRecord* record : records) {
        if (!record)
            continue;
        // Show and Hide test the same property in opposite ways, so exactly one of the two holds
        // for any value. When the property names another page, this page's controls are hidden by
        // their own rows.
        AddShowCondition(page, record->GetName(), L"Show", PageTest(property, page, true),
                         (record->GetAttributes() & kAttributeVisible) != 0);
        AddControlConditionRow(page, record->GetName(), L"Hide", PageTest(property, page, false));
    }
}

// Uses a publisher of its own, because publisher_ may be holding the rows SwitchPage has set aside
// for FinishPageSwitch.
void TabControl::PublishOwnRows() {
    EventPublisher publisher(dbSupport_, DispatcherOf(host_));
    publisher.PublishControlEvents(DialogName(), ControlName(), false);
}

void TabControl::PublishProperty(const std::wstring& value) {
    if (EventDispatcher* dispatcher = DispatcherOf(host_))
        dispatcher->Publish(Event(EventIds::SetProperty, GetPropertyName(), value));
}

// Asks whether the page may be left; true means refused. The counter goes from 0 to 1 in one
// atomic step, so a second change during a running one is refused at once. When the change is
// allowed the counter stays at 1 until EndChange.
bool TabControl::PreChange() {
    long idle = 0;
    if (!changeCounter_.compare_exchange_strong(idle, 1))
        return true;
    if (!dbSupport_) {
        changeCounter_ = 0;
        return false;
    }
    // The order matters: an old veto is cleared first, then the rows run with TwTabPagePreChange
    // set, and a row that leaves TwStopPageChange non-empty refuses the change.
    dbSupport_->SetProperty(L"TwStopPageChange", std::wstring());
    dbSupport_->SetProperty(L"TwTabPagePreChange", L"1");
    PublishOwnRows();
    dbSupport_->SetProperty(L"TwTabPagePreChange", std::wstring());
    const bool refused = !dbSupport_->GetProperty(L"TwStopPageChange").empty();
    if (refused)
        changeCounter_ = 0;
    return refused;
}

void TabControl::OnPageChanged() {
    const std::vector<std::wstring>& names = reader_.GetNames();
    if (names.empty() || !tabWindow_)
        return;
    if (initCounter_.load() > 0) {
        const LRESULT current = SendMessageW(tabWindow_, TCM_GETCURSEL, 0, 0);
        // With no tab selected TCM_GETCURSEL answers -1, and the first page is taken.
        const std::wstring& page = names[current >= 0 && static_cast<size_t>(current) < names.size() ? current : 0];
        PublishProperty(MakeInitPageValue(page));
        PublishOwnRows();
        PublishProperty(page);
        return;
    }
    SwitchPage();
}

void TabControl::SwitchPage() {
    const std::vector<std::wstring>& names = reader_.GetNames();
    const LRESULT current = SendMessageW(tabWindow_, TCM_GETCURSEL, 0, 0);
    if (current < 0 || static_cast<size_t>(current) >= names.size()) {
        EndChange();
        return;
    }
    // Evaluated now, while the property still names the page being left.
    publisher_->LoadRows(DialogName(), ControlName());
    ControlEventList& entries = publisher_->GetEntries();
    // Rows whose condition already holds on the old page are dropped. Those that do not hold yet
    // stay in publisher_ for FinishPageSwitch.
    for (auto it = entries.begin(); it != entries.end();) {
        if (publisher_->ShouldPublish(*it))
            it = entries.erase(it);
        else
            ++it;
    }
    const std::wstring& page = names[current];
    // The control's rows run between the two values: the property first holds the initialisation
    // value for the new page, and the plain page name follows once the rows are done.
    PublishProperty(MakeInitPageValue(page));
    PublishOwnRows();
    PublishProperty(page);

    // The previous thread has to be gone before the event is reset, or the reset could take back
    // its stop signal and leave it waiting.
    JoinSwitchThread();
    if (stopEvent_)
        ResetEvent(stopEvent_.Get());
    switchThread_.Reset(StartThread(&TabPageSwitchThread, this));
    // With no thread to finish the switch, the change is released here, or PreChange would refuse
    // every later one.
    if (!switchThread_)
        EndChange();
}

// The last part of a page change. It can block without limit, so it must not run on the thread
// that calls JoinSwitchThread, whose stop signal ends the wait. A stop skips the saving and
// publishing, but the change is still released.
void TabControl::FinishPageSwitch() {
    ScopedHandle publishing = OpenPublishingEvent(DialogName());
    // The stop event ends the wait when the control goes first; without the
    // dialog's event there is nothing to wait for.
    bool proceed = !stopEvent_ || WaitForSingleObject(stopEvent_.Get(), 0) != WAIT_OBJECT_0;
    if (proceed && stopEvent_ && publishing) {
        HANDLE handles[2] = {stopEvent_.Get(), publishing.Get()};
        // If both handles are signalled the lower index is reported, so the stop event, placed
        // first, wins over the publishing event.
        proceed = WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
    }
    if (proceed) {
        {
            // Makes this control's DdxSave decline while the save event is being published. The
            // scope closes before PublishAll, so later saves are answered normally.
            CounterScope save(saveCounter_);
            if (EventDispatcher* dispatcher = DispatcherOf(host_))
                dispatcher->Publish(Event(EventIds::TwDdxSaveTop));
        }
        publisher_->PublishAll(true, false);
    }
    EndChange();
}

// Lowers the counter but never below 0. A plain decrement at 0 would give -1, and PreChange, which
// expects exactly 0, would then refuse every change.
void TabControl::EndChange() {
    long current = changeCounter_.load();
    while (current > 0 && !changeCounter_.compare_exchange_weak(current, current - 1)) {
    }
}

void TabControl::JoinSwitchThread() {
    if (!switchThread_)
        return;
    if (stopEvent_)
        SetEvent(stopEvent_.Get());
    // The thread may be sending to this thread's windows while it ends.
    HANDLE thread = switchThread_.Get();
    WaitServingMessages(&thread, 1, INFINITE);
    switchThread_.Reset();
}

void TabControl::UnsubscribeEvents() {
    // Before the base unsubscribes, so that the thread does not publish for a control that is
    // being taken down.
    JoinSwitchThread();
    StaticControlBase::UnsubscribeEvents();
}

// Publishes the control's rows as its way of saving, except during the save that a page change
// itself triggers.
bool TabControl::DdxSave() {
    if (saveCounter_.load() > 0)
        return false;
    PublishOwnRows();
    return true;
}

bool TabControl::IsBackgroundSource() { return (GetAttributes() & kAttributeOwnBackground) == 0; }

void TabControl::OnAcceleratorCommand(WORD command) {
    const LRESULT count = SendMessageW(tabWindow_, TCM_GETITEMCOUNT, 0, 0);
    if (count <= 0)
        return;
    // Checked before PreChange, which would otherwise take the counter for a command that selects
    // no page.
    if (command != kCommandNext && command != kCommandPrevious &&
        (command < kCommandFirstPage || command - kCommandFirstPage >= count))
        return;
    if (PreChange())
        return;
    const LRESULT current = SendMessageW(tabWindow_, TCM_GETCURSEL, 0, 0);
    // Next and previous wrap round: with 3 tabs, next from 2 gives 3 % 3 = 0, and previous from 0
    // gives 2. Adding count keeps the remainder from going negative.
    LRESULT next = command - kCommandFirstPage;
    if (command == kCommandNext)
        next = (current + 1) % count;
    else if (command == kCommandPrevious)
        next = (current - 1 + count) % count;
    // TCM_SETCURSEL sends no TCN_SELCHANGING or TCN_SELCHANGE, so PreChange and OnPageChanged are
    // called by hand around it.
    SendMessageW(tabWindow_, TCM_SETCURSEL, next, 0);
    OnPageChanged();
}

void TabControl::OnPaint() {
    PaintDC dc(GetHwnd());
    if (dc.IsValid())
        Draw(dc.Get());
}

// Lets the tab control draw itself, then paints what lies outside its tabs and body with the
// dialog's background. The tabs region collects what must be kept, and its complement in the
// client area is filled.
void TabControl::Draw(HDC dc) {
    HWND window = GetHwnd();
    DefWindowProc(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);

    const LRESULT count = SendMessageW(window, TCM_GETITEMCOUNT, 0, 0);
    const LRESULT current = SendMessageW(window, TCM_GETCURSEL, 0, 0);
    const bool cornerMode = themeActive_ && !vistaOrLater_;
    ScopedRegion tabs(CreateRectRgn(0, 0, 0, 0));
    LONG tabsBottom = 0;
    for (LRESULT i = 0; i < count; ++i) {
        RECT item = {};
        SendMessageW(window, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&item));
        const bool isCurrent = i == current;
        if (isCurrent) {
            // The selected tab is drawn larger than its item rectangle: (50, 2, 100, 22) becomes
            // (48, 0, 102, 22).
            InflateRect(&item, 2, 0);
            item.top -= 2;
        }
        if ((vistaOrLater_ || cornerMode) && i == count - 1 && !isCurrent)
            item.right -= 2;
        if (item.bottom > tabsBottom)
            tabsBottom = item.bottom;
        ScopedRegion piece(CreateRectRgnIndirect(&item));
        if (cornerMode) {
            // Takes the corner pixels out of the kept region so that the background shows there.
            // The tab right after the selected one keeps its left corner, which the selected tab's
            // widened rectangle overlaps.
            if (i != current + 1) {
                ScopedRegion corner(CreateRectRgn(item.left, item.top, item.left + 1, item.top + 1));
                CombineRgn(piece.Get(), piece.Get(), corner.Get(), RGN_DIFF);
            }
            const int width = (!isCurrent && i != 0 && i != count - 1) ? 2 : 1;
            ScopedRegion corner(CreateRectRgn(item.right - width, item.top, item.right, item.top + 1));
            CombineRgn(piece.Get(), piece.Get(), corner.Get(), RGN_DIFF);
        }
        CombineRgn(tabs.Get(), tabs.Get(), piece.Get(), RGN_OR);
    }
    RECT client = {};
    GetClientRect(window, &client);
    // Without the attribute the body keeps what the tab control drew. With it the body is left out
    // of the kept region and gets the dialog's background too.
    if ((GetAttributes() & kAttributeOwnBackground) == 0) {
        ScopedRegion body(CreateRectRgn(client.left, tabsBottom, client.right - 2, client.bottom - 1));
        CombineRgn(tabs.Get(), tabs.Get(), body.Get(), RGN_OR);
    }
    ScopedRegion rest(CreateRectRgnIndirect(&client));
    CombineRgn(rest.Get(), rest.Get(), tabs.Get(), RGN_DIFF);
    // A printing caller's DC gets its own clip region back.
    const int saved = SaveDC(dc);
    SelectClipRgn(dc, rest.Get());
    HWND parent = GetParent(window);
    // The dialog is asked for its brush as if it were painting itself, so the filled parts match
    // it; the button face colour stands in when it gives none.
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessageW(parent, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(parent)));
    if (!brush)
        brush = GetSysColorBrush(COLOR_BTNFACE);
    FillRect(dc, &client, brush);
    if (saved)
        RestoreDC(dc, saved);
    else
        SelectClipRgn(dc, nullptr);
}

bool TabControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_PAINT:
        OnPaint();
        result = 0;
        return true;
    case WM_PRINT:
    case WM_PRINTCLIENT: {
        // The dialog's background picture of the page controls comes from
        // here: with a theme it must be what WM_PAINT shows (Wine's WM_PRINT
        // answers 0 for a printed tab control, measured, which left those
        // controls on button face).
        if (themeActive_ && wParam && (lParam & PRF_CLIENT) &&
            !((lParam & PRF_CHECKVISIBLE) && !IsWindowVisible(window))) {
            try {
                Draw(reinterpret_cast<HDC>(wParam));
            }
            TW_CATCH_AND_PRESENT(DialogWindow())
            result = 1;
            return true;
        }
        DefWindowProc(message, wParam, lParam);
        result = 0;
        return true;
    }
    case kMsgAcceleratorCommand:
        result = 1;
        try {
            OnAcceleratorCommand(static_cast<WORD>(wParam));
        }
        TW_CATCH_AND_PRESENT(DialogWindow())
        return true;
    case OCM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Notifications reflected from other windows are left to the base.
        if (!header || header->hwndFrom != window)
            break;
        if (header->code == TCN_SELCHANGING) {
            // TRUE keeps the current tab. It is set beforehand so that an exception in PreChange
            // also leaves the selection where it was.
            result = TRUE;
            try {
                result = PreChange() ? TRUE : FALSE;
            }
            TW_CATCH_AND_PRESENT(DialogWindow())
            return true;
        }
        if (header->code == TCN_SELCHANGE) {
            result = 0;
            try {
                OnPageChanged();
            }
            TW_CATCH_AND_PRESENT(DialogWindow())
            return true;
        }
        break;
    }
    default:
        break;
    }
    return StaticControlBase::ProcessWindowMessage(window, message, wParam, lParam, result);
}
