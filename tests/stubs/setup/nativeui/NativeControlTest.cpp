// The control base on real windows: creation styles, placement, reflection
// of child notifications, the subscriber part and its gating by the UI-wide
// control-conditions flag, the window lifetime rules, and the tab-order ring.
#include "stubs/setup/eventsystem/ControlConditionMap.h"
#include "stubs/setup/eventsystem/ControlConditions.h"
#include "stubs/setup/nativeui/InstallerUnits.h"
#include "stubs/setup/nativeui/ResetDefaultButtons.h"
#include "platform/ui/WindowMessages.h"
#include "tests/support/nativeui/ControlTestSupport.h"
#include "tests/support/nativeui/FakeControlHost.h"
#include "tests/support/nativeui/ForwardingDbSupport.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include "tests/support/nativeui/UiTestPackage.h"
#include <commctrl.h>
#include <gtest/gtest.h>
#include <memory>

using namespace control_test;

namespace {

constexpr int32_t kVisibleEnabled = 0x3;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A dialog window, a host over it and the records of the controls a test
// builds; the controls die before the window and the dispatcher.
class ControlFixture : public testing::Test {
protected:
    void SetUp() override {
        scaleBefore_ = GetInstallerUnitScale();
        SetInstallerUnitScale(16);
        DrainQueue();
        ASSERT_TRUE(dialog_.Open(60, 60, 480, 300, L"Control base"));
        host_.window = dialog_;
        host_.dbSupport = &db_;
        host_.dispatcher = &dispatcher_;
    }
    void TearDown() override {
        controls_.clear();
        dialog_.DestroyWindow();
        SetInstallerUnitScale(scaleBefore_);
    }

    static void DrainQueue() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    MergedControlRecord* AddRecord(ControlRecordValues values) {
        records_.push_back(std::make_unique<MergedControlRecord>(std::move(values)));
        return records_.back().get();
    }

    // SetRecord, Create and Init, as the dialog does.
    template <typename T> T* Build(std::unique_ptr<T> control, ControlRecordValues values) {
        T* raw = control.get();
        raw->SetRecord(AddRecord(std::move(values)));
        raw->Create();
        raw->Init();
        controls_.push_back(std::move(control));
        return raw;
    }
    TestWindowControl* BuildWindow(const wchar_t* className, DWORD style, ControlRecordValues values,
                                   NativeControl* parent = nullptr) {
        return Build(std::make_unique<TestWindowControl>(&host_, parent, className, style), std::move(values));
    }

    ForwardingDbSupport db_;
    SubscriptionLogDispatcher dispatcher_;
    FakeControlHost host_;
    TestDialogWindow dialog_;
    std::vector<std::unique_ptr<MergedControlRecord>> records_;
    std::vector<std::unique_ptr<NativeControl>> controls_;
    int scaleBefore_ = 16;
};

RECT RectInDialog(HWND window, HWND dialog) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

}  // namespace

TEST(NativeControlStyles, AttributesSetAndClearTheCreationStyles) {
    const DWORD allEx = WS_EX_RTLREADING | WS_EX_RIGHT | WS_EX_LEFTSCROLLBAR;
    struct Row {
        int32_t attributes;
        DWORD styleIn, exIn, styleOut, exOut;
    } rows[] = {
        // Enabled clear disables; the other bits clear what is set.
        {0x0, WS_TABSTOP, allEx | WS_EX_CLIENTEDGE, WS_TABSTOP | WS_DISABLED, WS_EX_CLIENTEDGE},
        {0x2, WS_DISABLED | WS_TABSTOP, 0, WS_TABSTOP, 0},
        {0x1, 0, 0, WS_DISABLED, 0},  // Visible alone: still disabled
        {0x22, 0, 0, 0, WS_EX_RTLREADING},
        {0x42, 0, 0, 0, WS_EX_RIGHT},
        {0x82, 0, 0, 0, WS_EX_LEFTSCROLLBAR},
        {0xE2, WS_BORDER, 0, WS_BORDER, allEx},
        // Sunken (0x4) and Indirect (0x8) touch no style.
        {0x2 | 0x4 | 0x8, WS_VISIBLE, WS_EX_CLIENTEDGE, WS_VISIBLE, WS_EX_CLIENTEDGE},
    };
    for (const Row& row : rows) {
        MergedControlRecord record(RecordValues(L"D", L"C", L"Text", 0, 0, 10, 10, row.attributes));
        TestWindowControl control(nullptr, nullptr, L"STATIC", 0);
        control.SetRecord(&record);
        DWORD style = row.styleIn;
        DWORD exStyle = row.exIn;
        control.AdjustCreateStyles(style, exStyle);
        EXPECT_EQ(row.styleOut, style) << "attributes 0x" << std::hex << row.attributes;
        EXPECT_EQ(row.exOut, exStyle) << "attributes 0x" << std::hex << row.attributes;
    }
}

TEST_F(ControlFixture, ControlsSitAtTheirScaledRectanglesWithTheirStyles) {
    SetInstallerUnitScale(20);  // 120 dpi: 12 units are 20 pixels
    auto* edit = Build(std::make_unique<TestEditControl>(&host_, nullptr),
                       RecordValues(L"D1", L"Name", L"Edit", 12, 24, 120, 18, kVisibleEnabled, L"NAMEPROP"));
    auto* label = BuildWindow(L"STATIC", SS_LEFT, RecordValues(L"D1", L"Label", L"Text", 12, 6, 120, 12, 0x1, L"", L"Label"));
    auto* button = BuildWindow(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP,
                               RecordValues(L"D1", L"Go", L"PushButton", 150, 24, 60, 18, 0x1 | 0x2 | 0x20, L"", L"Go"));

    const struct {
        NativeControl* control;
        RECT expected;
        bool enabled;
        bool tabStop;
        DWORD exBit;
    } rows[] = {
        {edit, {20, 40, 220, 70}, true, true, 0},
        {label, {20, 10, 220, 30}, false, false, 0},
        {button, {250, 40, 350, 70}, true, true, WS_EX_RTLREADING},
    };
    for (const auto& row : rows) {
        HWND window = row.control->GetWindow();
        ASSERT_NE(nullptr, window);
        EXPECT_EQ(dialog_.GetHwnd(), GetParent(window));
        const RECT actual = RectInDialog(window, dialog_);
        EXPECT_TRUE(EqualRect(&row.expected, &actual))
            << actual.left << "," << actual.top << "," << actual.right << "," << actual.bottom;
        EXPECT_EQ(row.enabled, row.control->IsEnabled());
        EXPECT_EQ(row.tabStop, row.control->IsTabStop());
        if (row.exBit) {
            EXPECT_NE(0, GetWindowLongW(window, GWL_EXSTYLE) & row.exBit);
        }
    }

    // Not a tab stop: to the bottom of the Z order, without being moved.
    label->SendToBottom();
    EXPECT_EQ(label->GetWindow(), GetWindow(dialog_, GW_CHILD) ? GetWindow(GetWindow(dialog_, GW_CHILD), GW_HWNDLAST) : nullptr);
    const RECT after = RectInDialog(label->GetWindow(), dialog_);
    EXPECT_EQ(20, after.left);

    // Mapping between the own window and the dialog.
    RECT rect = {0, 0, 10, 10};
    button->MapToDialog(rect);
    EXPECT_EQ(250, rect.left);
    EXPECT_EQ(50, rect.bottom);
    button->MapFromParent(rect);
    EXPECT_EQ(0, rect.left);
    EXPECT_EQ(10, rect.bottom);

    // As the dialog shows them.
    for (const auto& row : rows)
        row.control->Show(true);
    edit->SetText(L"typed text");
    PumpMessagesFor(200);
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ScreenshotPath(L"control_base_controls")));
}

TEST_F(ControlFixture, ChildNotificationsAreReflectedToTheChildsControl) {
    auto* group = BuildWindow(L"BUTTON", BS_GROUPBOX, RecordValues(L"D1", L"Group", L"GroupBox", 6, 6, 200, 100, kVisibleEnabled, L"", L"Group"));
    auto* button = BuildWindow(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP,
                               RecordValues(L"D1", L"Inner", L"PushButton", 12, 18, 60, 18, kVisibleEnabled, L"", L"Inner"),
                               group);
    ASSERT_EQ(group->GetWindow(), GetParent(button->GetWindow()));

    // A real click: BN_CLICKED goes to the group's window and comes back
    // to the button's control as 0x2111.
    SendMessageW(button->GetWindow(), BM_CLICK, 0, 0);
    ASSERT_EQ(1u, button->reflected.size());
    EXPECT_EQ(0x2111u, button->reflected[0].message);
    EXPECT_EQ(BN_CLICKED, HIWORD(button->reflected[0].wParam));
    EXPECT_EQ(reinterpret_cast<LPARAM>(button->GetWindow()), button->reflected[0].lParam);
    EXPECT_TRUE(group->reflected.empty());

    // A menu command names no child: nothing is reflected.
    SendMessageW(group->GetWindow(), WM_COMMAND, MAKEWPARAM(7, 0), 0);
    EXPECT_EQ(1u, button->reflected.size());

    // The balloon map runs first: the tool-tip text request is answered
    // there and never reaches the child, another notification does.
    NMHDR request = {button->GetWindow(), 0, static_cast<UINT>(TTN_GETDISPINFOW)};
    EXPECT_EQ(0, SendMessageW(group->GetWindow(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&request)));
    EXPECT_EQ(1u, button->reflected.size());
    NMHDR click = {button->GetWindow(), 0, static_cast<UINT>(NM_CLICK)};
    SendMessageW(group->GetWindow(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&click));
    ASSERT_EQ(2u, button->reflected.size());
    EXPECT_EQ(OCM_NOTIFY, button->reflected[1].message);

    // A reflected colour request nobody handles answers what the system
    // would have answered the parent.
    auto* label = BuildWindow(L"STATIC", SS_LEFT, RecordValues(L"D1", L"Label", L"Text", 6, 120, 100, 12, kVisibleEnabled, L"", L"Label"));
    HDC dc = GetDC(label->GetWindow());
    const LRESULT brush = SendMessageW(dialog_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label->GetWindow()));
    const LRESULT expected = DefWindowProcW(dialog_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label->GetWindow()));
    ReleaseDC(label->GetWindow(), dc);
    EXPECT_NE(0, brush);
    EXPECT_EQ(expected, brush);
    ASSERT_EQ(1u, label->reflected.size());
    EXPECT_EQ(OCM_CTLCOLORSTATIC, label->reflected[0].message);

    // Shown, the painting asks the colours the same way.
    group->Show(true);
    button->Show(true);
    label->Show(true);
    PumpMessagesFor(100);
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ScreenshotPath(L"control_base_group_child")));
    bool buttonColour = false;
    for (const MSG& message : button->reflected)
        buttonColour = buttonColour || message.message == OCM_CTLCOLORBTN;
    EXPECT_TRUE(buttonColour);
}

TEST_F(ControlFixture, AWindowDestroyedFirstLeavesTheControlDetached) {
    auto* edit = Build(std::make_unique<TestEditControl>(&host_, nullptr),
                       RecordValues(L"D1", L"Name", L"Edit", 12, 24, 120, 18, kVisibleEnabled, L"NAMEPROP"));
    auto* label = BuildWindow(L"STATIC", SS_LEFT, RecordValues(L"D1", L"Label", L"Text", 12, 6, 120, 12, kVisibleEnabled, L"", L"Label"));
    const HWND editWindow = edit->GetWindow();
    ASSERT_TRUE(DestroyWindow(editWindow));
    EXPECT_EQ(nullptr, edit->GetWindow());
    EXPECT_FALSE(edit->IsTabStop());
    EXPECT_FALSE(edit->IsVisible());
    edit->SetText(L"ignored");
    EXPECT_FALSE(edit->UpdateFromProperty());

    // The dialog going first (its children with it) detaches every control;
    // deleting them afterwards touches no handle.
    dialog_.DestroyWindow();
    EXPECT_EQ(nullptr, label->GetWindow());
    controls_.clear();
}

TEST_F(ControlFixture, AControlDeletedFirstTakesItsWindowAndSubscriptionsWithIt) {
    auto control = std::make_unique<TestEditControl>(&host_, nullptr);
    control->SetRecord(AddRecord(RecordValues(L"D1", L"Name", L"Edit", 12, 24, 120, 18, kVisibleEnabled, L"NAMEPROP")));
    control->Create();
    control->Init();
    control->SubscribeEvents();
    const HWND window = control->GetWindow();
    ASSERT_TRUE(IsWindow(window));

    // A second subclass on the window sees it go.
    struct Watcher : WindowBase {
        bool ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT&) override {
            if (message == WM_NCDESTROY)
                ++ncDestroy;
            return false;
        }
        int ncDestroy = 0;
    } watcher;
    ASSERT_TRUE(watcher.SubclassWindow(window));

    control.reset();  // without UnsubscribeEvents
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(1, watcher.ncDestroy);
    EXPECT_EQ(nullptr, watcher.GetHwnd());
    for (EventId id : {EventIds::TwDdxLoad, EventIds::TwDdxSave, EventIds::TwPropertyChanged, EventIds::TwDlgReset})
        EXPECT_FALSE(dispatcher_.HasSubscribers(id)) << id;
}

TEST_F(ControlFixture, InitTakesTheStyleAndDataTexts) {
    db_.properties[L"INITPROP"] = L"initial";
    struct Row {
        const wchar_t* text;
        const wchar_t* data;
        bool hasText;
        const wchar_t* style;
        const wchar_t* dataText;
    } rows[] = {
        {L"plain", L"", true, L"", L""},
        {L"plain", L"some data", true, L"", L"some data"},
        {L"plain", L"{\\DataStyle}rest", true, L"DataStyle", L"rest"},
        {L"plain", L"{&DataStyle}rest", true, L"DataStyle", L"rest"},
        // The text's own style wins; the data stays whole.
        {L"{\\TextStyle}hello", L"{\\DataStyle}rest", true, L"TextStyle", L"{\\DataStyle}rest"},
        // A brace group that is no style prefix leaves no data text.
        {L"plain", L"{5}rest", true, L"", L""},
        {L"plain", L"{\\not a name}rest", true, L"", L""},
        // Without text the data is taken whole.
        {L"plain", L"{\\DataStyle}rest", false, L"", L"{\\DataStyle}rest"},
    };
    for (const Row& row : rows) {
        ControlRecordValues values = RecordValues(L"D1", L"C", L"Text", 0, 0, 10, 10, kVisibleEnabled, L"INITPROP", row.text);
        values.data = row.data;
        MergedControlRecord record(values);
        TestWindowControl control(&host_, nullptr, L"STATIC", 0);
        control.hasText = row.hasText;
        control.SetRecord(&record);
        control.Init();
        const std::string label = Narrow(row.text) + " / " + Narrow(row.data);
        EXPECT_EQ(row.style, control.GetStyleName()) << label;
        EXPECT_EQ(row.dataText, control.GetDataText()) << label;
        EXPECT_EQ(row.hasText && row.style[0] != 0, control.HasTextStyle()) << label;
        EXPECT_EQ(L"initial", control.GetInitialValue()) << label;
    }
}

TEST_F(ControlFixture, IndirectPropertiesAndExactNames) {
    db_.properties[L"PTR"] = L"TARGET";
    db_.properties[L"TARGET"] = L"target value";
    db_.properties[L"DIRECT"] = L"direct value";
    auto* indirect = Build(std::make_unique<TestEditControl>(&host_, nullptr),
                           RecordValues(L"D1", L"A", L"Edit", 6, 6, 100, 18, kVisibleEnabled | 0x8, L"PTR"));
    auto* direct = Build(std::make_unique<TestEditControl>(&host_, nullptr),
                         RecordValues(L"D1", L"B", L"Edit", 6, 30, 100, 18, kVisibleEnabled, L"DIRECT"));
    EXPECT_EQ(L"TARGET", indirect->GetPropertyName());
    EXPECT_EQ(L"target value", indirect->GetInitialValue());
    EXPECT_EQ(L"DIRECT", direct->GetPropertyName());

    // The indirect name is the one that matches, and only in its own case.
    EXPECT_FALSE(indirect->OnPropertyChanged(L"PTR"));
    EXPECT_FALSE(indirect->OnPropertyChanged(L"target"));
    EXPECT_EQ(L"", WindowText(indirect->GetWindow()));
    EXPECT_TRUE(indirect->OnPropertyChanged(L"TARGET"));
    EXPECT_EQ(L"target value", WindowText(indirect->GetWindow()));
    EXPECT_FALSE(direct->OnPropertyChanged(L"Direct"));
    EXPECT_EQ(L"", WindowText(direct->GetWindow()));
}

TEST_F(ControlFixture, OperationsThatAskTheHost) {
    auto* button = BuildWindow(L"BUTTON", BS_PUSHBUTTON, RecordValues(L"D1", L"Go", L"PushButton", 6, 6, 60, 18, kVisibleEnabled, L"", L"Go"));
    auto* other = BuildWindow(L"BUTTON", BS_PUSHBUTTON, RecordValues(L"D1", L"Stop", L"PushButton", 80, 6, 60, 18, kVisibleEnabled, L"", L"Stop"));
    host_.defaultControl = button;
    EXPECT_TRUE(button->IsDefault());
    EXPECT_FALSE(other->IsDefault());

    button->OnMappedEvent(Event(EventIds::ActionText, L"mapped text"));
    EXPECT_EQ(L"mapped text", WindowText(button->GetWindow()));

    button->Show(false);
    EXPECT_FALSE(button->IsVisible());
    button->Show(true);
    EXPECT_TRUE(button->IsVisible());
    button->Enable(false);
    EXPECT_FALSE(button->IsEnabled());
}

TEST(NativeControlTooltip, TheTooltipIsFormattedInTheSession) {
    UiTestPackage package;
    ASSERT_TRUE(package.Open());
    FakeControlHost host;
    host.dbSupport = package.Db();
    ControlRecordValues values = RecordValues(L"D1", L"C", L"Text", 0, 0, 10, 10, kVisibleEnabled);
    values.help = L"About [ProductName]|long help";
    MergedControlRecord record(values);
    TestWindowControl control(&host, nullptr, L"STATIC", 0);
    control.SetRecord(&record);
    EXPECT_EQ(L"About Tw Records Product", control.GetTooltip());
}

TEST_F(ControlFixture, EventsOfTheOwnDialogAndOfOthers) {
    db_.properties[L"P"] = L"value";
    auto* edit = Build(std::make_unique<TestEditControl>(&host_, nullptr),
                       RecordValues(L"D1", L"E", L"Edit", 6, 6, 100, 18, kVisibleEnabled, L"P"));
    const int32_t own = WindowValue(dialog_);
    const int32_t other = own + 4;
    struct Row {
        EventId id;
        int32_t value;
        const wchar_t* arg1;
        bool answer;
    } rows[] = {
        {EventIds::TwDdxLoad, own, L"", true},
        {EventIds::TwDdxLoad, other, L"", false},
        {EventIds::TwDdxSave, own, L"", true},
        {EventIds::TwDdxSave, other, L"", false},
        // Property changes count for every dialog.
        {EventIds::TwPropertyChanged, other, L"P", true},
        {EventIds::TwPropertyChanged, own, L"Q", false},
        {EventIds::TwDlgReset, own, L"", true},
        {EventIds::TwDlgReset, other, L"", false},
        {EventIds::SetProperty, own, L"P", false},
    };
    for (const Row& row : rows) {
        Event event(row.id, row.arg1);
        event.Value = row.value;
        EXPECT_EQ(row.answer, edit->OnEvent(event)) << row.id << (row.value == own ? " own" : " other");
    }
}

TEST_F(ControlFixture, SubscribesItsFourIdsInOrder) {
    ScopedUiState state(UiState{&dispatcher_, &db_, false, false, nullptr});
    auto* edit = Build(std::make_unique<TestEditControl>(&host_, nullptr),
                       RecordValues(L"D1", L"E", L"Edit", 6, 6, 100, 18, kVisibleEnabled, L"P"));
    const EventId ids[] = {EventIds::TwDdxLoad, EventIds::TwDdxSave, EventIds::TwPropertyChanged, EventIds::TwDlgReset};

    edit->SubscribeEvents();
    auto calls = dispatcher_.CallsOf(edit);
    ASSERT_EQ(4u, calls.size());
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(calls[i].subscribe);
        EXPECT_EQ(ids[i], calls[i].id);
    }
    // Without control conditions in the package the handler stays out.
    EXPECT_TRUE(dispatcher_.CallsOf(&edit->GetConditionHandler()).empty());

    dispatcher_.ClearLog();
    edit->UnsubscribeEvents();
    calls = dispatcher_.CallsOf(edit);
    ASSERT_EQ(4u, calls.size());
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(calls[i].subscribe);
        EXPECT_EQ(ids[i], calls[i].id);
    }
    EXPECT_TRUE(dispatcher_.CallsOf(&edit->GetConditionHandler()).empty());
}

TEST_F(ControlFixture, ConditionsApplyOnlyWithTheUiWideFlag) {
    UiTestPackage package;
    ASSERT_TRUE(package.SetProperty(L"A", L"1"));
    ASSERT_TRUE(package.Open());
    host_.dbSupport = package.Db();
    ControlConditionMap::Instance().Clear();
    AddControlConditionRow(L"D1", L"Hidden", L"Hide", L"A=1");

    {
        // Flag off: the row is there but nothing applies or subscribes.
        ScopedUiState state(UiState{&dispatcher_, package.Db(), false, false, nullptr});
        auto* edit = Build(std::make_unique<TestEditControl>(&host_, nullptr),
                           RecordValues(L"D1", L"Hidden", L"Edit", 6, 6, 100, 18, kVisibleEnabled, L"P"));
        edit->Show(true);
        edit->SubscribeEvents();
        EXPECT_TRUE(edit->IsVisible());
        EXPECT_TRUE(dispatcher_.CallsOf(&edit->GetConditionHandler()).empty());
        edit->UnsubscribeEvents();
        controls_.clear();
    }

    ScopedUiState state(UiState{&dispatcher_, package.Db(), true, false, nullptr});
    auto* edit = Build(std::make_unique<TestEditControl>(&host_, nullptr),
                       RecordValues(L"D1", L"Hidden", L"Edit", 6, 6, 100, 18, kVisibleEnabled, L"P"));
    auto* plain = Build(std::make_unique<TestEditControl>(&host_, nullptr),
                        RecordValues(L"D1", L"Plain", L"Edit", 6, 30, 100, 18, kVisibleEnabled, L"P"));
    edit->Show(true);
    plain->Show(true);
    edit->SubscribeEvents();
    plain->SubscribeEvents();
    // Applied at once, and the handler follows TwPropertyChanged.
    EXPECT_FALSE(edit->IsVisible());
    auto calls = dispatcher_.CallsOf(&edit->GetConditionHandler());
    ASSERT_EQ(1u, calls.size());
    EXPECT_TRUE(calls[0].subscribe);
    EXPECT_EQ(EventIds::TwPropertyChanged, calls[0].id);
    // A control without conditions keeps its handler out.
    EXPECT_TRUE(plain->IsVisible());
    EXPECT_TRUE(dispatcher_.CallsOf(&plain->GetConditionHandler()).empty());

    // TwDdxLoad re-applies the conditions for its own dialog only.
    edit->Show(true);
    Event otherLoad(EventIds::TwDdxLoad, WindowValue(dialog_) + 4);
    dispatcher_.Publish(otherLoad);
    EXPECT_TRUE(edit->IsVisible());
    dispatcher_.Publish(Event(EventIds::TwDdxLoad, WindowValue(dialog_)));
    EXPECT_FALSE(edit->IsVisible());

    // Unsubscribing removes the handler, and tries for the plain control too.
    dispatcher_.ClearLog();
    edit->UnsubscribeEvents();
    plain->UnsubscribeEvents();
    calls = dispatcher_.CallsOf(&edit->GetConditionHandler());
    ASSERT_EQ(1u, calls.size());
    EXPECT_FALSE(calls[0].subscribe);
    EXPECT_EQ(1u, dispatcher_.CallsOf(&plain->GetConditionHandler()).size());
    EXPECT_FALSE(dispatcher_.HasSubscribers(EventIds::TwPropertyChanged));
    controls_.clear();
    ControlConditionMap::Instance().Clear();
}

TEST(ResetDefaultButtonsRing, CallsEveryOtherControlOfTheRingOnce) {
    TestWindowControl a(nullptr, nullptr, L"BUTTON", 0);
    TestWindowControl b(nullptr, nullptr, L"BUTTON", 0);
    TestWindowControl c(nullptr, nullptr, L"BUTTON", 0);

    // A ring of one, and a control without next: nothing is called.
    a.SetNext(&a);
    ResetDefaultButtons(&a);
    EXPECT_EQ(0, a.removeDefaultCalls);
    b.SetNext(nullptr);
    ResetDefaultButtons(&b);
    EXPECT_EQ(0, b.removeDefaultCalls);

    a.SetNext(&b);
    b.SetNext(&c);
    c.SetNext(&a);
    ResetDefaultButtons(&b);
    EXPECT_EQ(1, a.removeDefaultCalls);
    EXPECT_EQ(0, b.removeDefaultCalls);
    EXPECT_EQ(1, c.removeDefaultCalls);

    // A ring that does not lead back to the control ends at the first
    // control visited.
    a.removeDefaultCalls = b.removeDefaultCalls = c.removeDefaultCalls = 0;
    c.SetNext(&b);
    ResetDefaultButtons(&a);
    EXPECT_EQ(0, a.removeDefaultCalls);
    EXPECT_EQ(1, b.removeDefaultCalls);
    EXPECT_EQ(1, c.removeDefaultCalls);
}
