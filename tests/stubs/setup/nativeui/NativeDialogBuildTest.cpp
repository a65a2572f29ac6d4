// The dialog window on the test thread: a host window made from template
// 10123 with the thread's message loop registered (so its keyboard filter
// runs), shown from a real package's Dialog rows with the counting test
// controls. The build, the default button, the keys, the cursor, the ends,
// the size rule and the disk-space watch.
#include "stubs/setup/nativeui/NativeDialog.h"

#include "platform/ui/MessageLoopRegistry.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/InstallerUnits.h"
#include "stubs/setup/nativeui/NativeAccelerator.h"
#include "stubs/setup/nativeui/NativeControl.h"
#include "stubs/setup/nativeui/NativeUiSeams.h"
#include "tests/stubs/setup/nativeui/NativeDialogTestSupport.h"
#include "tests/support/nativeui/ForwardingDbSupport.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <atomic>
#include <memory>

using namespace dialog_test;

namespace {

// The fixture's tests make a host window with MakeHost, build a named package dialog into it with
// Show, then drive it with sent messages, posted keys or published events and read back window
// state, click counters and recorded events. MakeHost has to come first, because Show, Control and
// Window go through dialog_. The package is opened once and shared by the suite, so a property
// that a test sets stays set for later tests until it is put back; the loop, dispatcher, recorder
// and dialog are new for each test. Show and PressKey pump the loop before they return, so posted
// work has run by the time the expectations are checked. NativeAccelerator is also tested by
// itself, without the fixture or a window.
class NativeDialogBuildTest : public ::testing::Test {
protected:
    // The dialog rows go in before Open, so the database that the tests read through Db() already
    // holds them.
    static void SetUpTestSuite() {
        package_ = new UiTestPackage();
        ASSERT_TRUE(AddDialogTestRows(*package_));
        ASSERT_TRUE(package_->Open());
    }
    // Publishing threads can still be using the package's database when the last test ends, so
    // they are joined before it is deleted.
    static void TearDownTestSuite() {
        EventPublisher::JoinRunningThreads(5000);
        delete package_;
        package_ = nullptr;
    }

    // The recorder is attached before a test creates its dialog, so events published during the
    // first build are seen too. The loop is registered first, so it is in place for this thread
    // before a window exists.
    void SetUp() override {
        ASSERT_TRUE(MessageLoopRegistry::AddMessageLoop(&loop_));
        recorder_ = std::make_unique<EventRecorder>(&dispatcher_);
    }

    // The order matters: threads that may still reach the dialog or the recorder are joined first,
    // then the dialog goes while the recorder can still listen, and the loop is unregistered last,
    // when the window no longer needs it.
    void TearDown() override {
        EventPublisher::JoinRunningThreads(5000);
        dialog_.reset();
        recorder_.reset();
        MessageLoopRegistry::RemoveMessageLoop();
    }

    // A host window (not spawned) on this thread, shown visible.
    HWND MakeHost(MsiDbSupport* db = nullptr, bool programControls = false) {
        // Without a db argument the dialog reads the shared package directly; a test passes a
        // wrapper when it has to change some of the answers.
        dialog_ = std::make_unique<NativeDialog>(&dispatcher_, db ? db : package_->Db(), nullptr);
        // The lookup is set before the first build, so that build makes counting controls. With
        // programControls the dialog keeps its own creators, and Button() then finds no
        // CountingButton.
        if (!programControls)
            dialog_->SetCreatorLookup(&LookupDialogTestCreator);
        // A failed creation gives null, which callers check with ASSERT_NE before they use
        // dialog_->GetHwnd().
        HWND window = dialog_->Create(GetModuleHandleW(nullptr), kDialogTemplateId, nullptr);
        // IsWindowVisible also looks at the parents, so in a hidden host even the controls that
        // are shown would count as invisible.
        if (window)
            ShowWindow(window, SW_SHOW);
        return window;
    }

    // The name travels as a raw pointer in wParam, which works because SendMessageW returns only
    // after the build is done. The answer is 1 for a built dialog and 0 when the build throws; the
    // pump afterwards runs what the build posted.
    LRESULT Show(const wchar_t* name) {
        LRESULT answer = SendMessageW(dialog_->GetHwnd(), kMsgShowDialog, reinterpret_cast<WPARAM>(name), 0);
        PumpThroughLoop(loop_, 100);
        return answer;
    }

    // Finds a control by its record's name and skips controls without a record. The pointer
    // belongs to the dialog and is good only until the next Show, which replaces the controls.
    NativeControl* Control(const std::wstring& name) const {
        for (const auto& control : dialog_->GetControls())
            if (control->GetRecord() && control->GetRecord()->GetName() == name)
                return control.get();
        return nullptr;
    }

    // An unknown name gives a null window instead of a crash, so a missing control shows up as a
    // failed comparison.
    HWND Window(const std::wstring& name) const {
        NativeControl* control = Control(name);
        return control ? control->GetWindow() : nullptr;
    }

    // Null when the name is unknown or the control is not a CountingButton. Callers dereference
    // the result at once, so it suits only buttons made by the test creators.
    CountingButton* Button(const std::wstring& name) const { return dynamic_cast<CountingButton*>(Control(name)); }

    // The mask drops the other style bits, such as WS_TABSTOP, and leaves the button kind:
    // BS_PUSHBUTTON is 0 and BS_DEFPUSHBUTTON is 1.
    static LONG ButtonType(HWND button) { return GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK; }

    // A key as the keyboard would queue it: to the focus window, through
    // the loop's filters.
    void PressKey(WPARAM key) {
        // The target is chosen once, so the key-up follows the key-down to the same window even if
        // the key moves the focus. The keys are posted, not sent, because a sent message never
        // passes the loop's filters. In lParam, 1 is the repeat count, and the two top bits of
        // 0xC0000001 mark a key that was down and is being released.
        HWND target = GetFocus() ? GetFocus() : dialog_->GetHwnd();
        PostMessageW(target, WM_KEYDOWN, key, 1);
        PostMessageW(target, WM_KEYUP, key, 0xC0000001);
        PumpThroughLoop(loop_, 100);
    }

    static UiTestPackage* package_;
    MessageLoop loop_;
    // Declared before the recorder and the dialog, which are given its address, so it is destroyed
    // after them.
    EventDispatcher dispatcher_;
    std::unique_ptr<EventRecorder> recorder_;
    std::unique_ptr<NativeDialog> dialog_;
};

UiTestPackage* NativeDialogBuildTest::package_ = nullptr;

// Walks the direct children from the top of the z-order down, which is also the order in which the
// dialog manager tabs. Children that belong to no control are left out.
std::vector<std::wstring> ChildNamesInZOrder(HWND dialog, const NativeDialog& owner) {
    std::vector<std::wstring> names;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        NativeControl* control = owner.FindControlByWindow(child);
        if (control && control->GetRecord())
            names.push_back(control->GetRecord()->GetName());
    }
    return names;
}

}  // namespace

TEST_F(NativeDialogBuildTest, BuildsTheChainRingZOrderVisibilityFocusAndDefault) {
    HWND window = MakeHost();
    ASSERT_NE(nullptr, window);
    ASSERT_EQ(1, Show(L"Probe"));

    std::vector<std::wstring> created;
    for (const auto& control : dialog_->GetControls())
        created.push_back(control->GetRecord()->GetName());
    // The order of creation. It differs from the z-order checked below: Title is made first but
    // ends up at the bottom.
    const std::vector<std::wstring> chain = {L"Title", L"Name", L"Back", L"Next", L"Cancel", L"Hidden", L"Group", L"Notes"};
    EXPECT_EQ(chain, created);
    // The ring closes on the first control.
    const auto& controls = dialog_->GetControls();
    // The modulo closes the ring: with eight controls, index 7 looks at (7 + 1) % 8 = 0, so Notes
    // must lead back to Title.
    for (size_t i = 0; i < controls.size(); ++i)
        EXPECT_EQ(controls[(i + 1) % controls.size()].get(), controls[i]->GetNext()) << i;
    // Controls that are no tab stops lie below every tab stop.
    const std::vector<std::wstring> zOrder = {L"Name", L"Back", L"Next", L"Cancel", L"Notes", L"Group", L"Hidden", L"Title"};
    EXPECT_EQ(zOrder, ChildNamesInZOrder(window, *dialog_));
    // Visible clear, and a group that always stays hidden, are not shown.
    for (const std::wstring& name : chain) {
        const bool shown = name != L"Hidden" && name != L"Group";
        EXPECT_EQ(shown, IsWindowVisible(Window(name)) != FALSE) << testing::PrintToString(name);
    }
    // The first control is a static: the focus goes to the next tab item.
    EXPECT_EQ(Window(L"Name"), GetFocus());
    EXPECT_EQ(Control(L"Cancel"), dialog_->GetCancelControl());
    EXPECT_EQ(Control(L"Next"), dialog_->GetDefaultControl());

    // Back is made before Next, and every button has id 0: Next keeps the
    // default look and the dialog manager is told of no default id.
    EXPECT_EQ(BS_DEFPUSHBUTTON, ButtonType(Window(L"Next")));
    EXPECT_EQ(BS_PUSHBUTTON, ButtonType(Window(L"Back")));
    EXPECT_EQ(0, GetDlgCtrlID(Window(L"Back")));
    EXPECT_EQ(0, SendMessageW(window, DM_GETDEFID, 0, 0));
    // With every button on id 0, looking that id up could hand the default look to a button other
    // than Next. The two checks that follow show that neither button changes.
    SendMessageW(window, DM_SETDEFID, 0, 0);
    EXPECT_EQ(BS_DEFPUSHBUTTON, ButtonType(Window(L"Next")));
    EXPECT_EQ(BS_PUSHBUTTON, ButtonType(Window(L"Back")));

    // Title formatted; client W*S/12 x H*S/12.
    EXPECT_EQ(L"Probe Product Setup", WindowText(window));
    const int scale = GetInstallerUnitScale();
    RECT client = {};
    GetClientRect(window, &client);
    // The product is taken before the division, so little is lost to rounding: at a scale of 16,
    // 370 * 16 / 12 gives 493 and 270 * 16 / 12 gives 360.
    EXPECT_EQ(370 * scale / 12, client.right);
    EXPECT_EQ(270 * scale / 12, client.bottom);
    EXPECT_TRUE(SaveWholeWindowPng(window, DialogShotPath(L"build_probe")));

    // A rebuild replaces every control.
    HWND oldName = Window(L"Name");
    ASSERT_EQ(1, Show(L"Modeless"));
    EXPECT_FALSE(IsWindow(oldName));
    ASSERT_EQ(1u, dialog_->GetControls().size());
    // The default and cancel pointers refer to controls the dialog owns. After a rebuild without
    // such controls they must be null, or they would point at destroyed ones.
    EXPECT_EQ(nullptr, dialog_->GetDefaultControl());
    EXPECT_EQ(nullptr, dialog_->GetCancelControl());
}

TEST_F(NativeDialogBuildTest, GivesTheFocusByTheFirstControlsKind) {
    struct Case {
        const wchar_t* dialog;
        const wchar_t* focus;
        const wchar_t* defaultButton;  // has BS_DEFPUSHBUTTON after the build
    };
    const Case cases[] = {
        // Only buttons: no focus at the build, so the default takes it.
        {L"ButtonsOnly", L"Two", L"Two"},
        // A push button first: the next non-button gets it; the default
        // keeps its look without it.
        {L"ButtonThenEdit", L"Field", L"One"},
        {L"Single", L"Only", nullptr},
    };
    ASSERT_NE(nullptr, MakeHost());
    for (const Case& c : cases) {
        // The cases share one host, so each Show also has to clear the focus and default that the
        // previous case left.
        ASSERT_EQ(1, Show(c.dialog));
        EXPECT_EQ(Window(c.focus), GetFocus()) << testing::PrintToString(c.dialog);
        if (c.defaultButton)
            EXPECT_EQ(BS_DEFPUSHBUTTON, ButtonType(Window(c.defaultButton))) << testing::PrintToString(c.dialog);
    }
    // A ring of one is its own next.
    ASSERT_EQ(1u, dialog_->GetControls().size());
    EXPECT_EQ(Control(L"Only"), Control(L"Only")->GetNext());
}

TEST_F(NativeDialogBuildTest, BuildsAPageControlUnderItsParentThroughAnExtraReader) {
    ASSERT_NE(nullptr, MakeHost());
    ASSERT_EQ(1, Show(L"Paged"));
    auto* holder = dynamic_cast<PageContainer*>(Control(L"Holder"));
    ASSERT_NE(nullptr, holder);
    ASSERT_NE(nullptr, Control(L"Inner"));
    // Inner is listed among the dialog's controls like the others, but its window is a child of
    // the holder's window and not of the dialog.
    EXPECT_EQ(holder->GetWindow(), GetParent(Window(L"Inner")));
    ASSERT_EQ(1u, holder->children.size());
    EXPECT_EQ(Control(L"Inner"), holder->children[0]);
}

TEST_F(NativeDialogBuildTest, AddsToolsOnlyForTooltipsThatAreNotEmptyAtTheBuild) {
    // The property lives in the shared package, so a value left by another test would give Next a
    // tool and shift the indexes checked below.
    ASSERT_EQ(L"", package_->Db()->GetProperty(L"TwTipLater"));
    ASSERT_NE(nullptr, MakeHost());
    ASSERT_EQ(1, Show(L"Probe"));
    DialogTooltips& tips = dialog_->GetTooltips();
    // Next has a Help text that is empty at the build and gets no entry, so Cancel takes index 1
    // directly after Name.
    ASSERT_EQ(2u, tips.GetEntryCount());
    EXPECT_EQ(Window(L"Name"), tips.GetEntryWindow(0));
    EXPECT_EQ(Window(L"Cancel"), tips.GetEntryWindow(1));
    EXPECT_NE(nullptr, tips.GetTooltipWindow());
    EXPECT_EQ(L"Your name", dialog_->GetTooltipText(0));
    // Next's Help becomes non-empty later: it still has no tool.
    ASSERT_TRUE(package_->Db()->SetProperty(L"TwTipLater", L"Later"));
    // GetTooltip works the text out at each call, while the list of tools is fixed at the build;
    // that is why the text changes and the count does not.
    EXPECT_EQ(L"Later", Control(L"Next")->GetTooltip());
    EXPECT_EQ(2u, tips.GetEntryCount());
    package_->Db()->SetProperty(L"TwTipLater", L"");

    // The text comes through TTN_GETDISPINFOW for the entry's index.
    NMTTDISPINFOW info = {};
    // The notification is filled in by hand as the tooltip window would send it. lParam carries
    // the entry's index, so 1 must bring back Cancel's text.
    info.hdr.hwndFrom = tips.GetTooltipWindow();
    info.hdr.idFrom = reinterpret_cast<UINT_PTR>(Window(L"Cancel"));
    info.hdr.code = TTN_GETDISPINFOW;
    info.lParam = 1;
    SendMessageW(dialog_->GetHwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
    ASSERT_NE(nullptr, info.lpszText);
    EXPECT_STREQ(L"Stop", info.lpszText);
}

TEST_F(NativeDialogBuildTest, EnterClicksTheDefaultOnceUnlessTheFocusTakesIt) {
    struct Case {
        const wchar_t* focus;
        int nextClicks;
        int backClicks;
    };
    const Case cases[] = {
        {L"Name", 1, 0},   // single-line edit: the default is clicked, once
        {L"Back", 0, 1},   // a push button with the focus is clicked itself
        {L"Notes", 0, 0},  // wants all keys without ES_WANTRETURN
    };
    ASSERT_NE(nullptr, MakeHost());
    for (const Case& c : cases) {
        // Building again for each case gives new buttons whose counters start at 0, so clicks from
        // one case do not add to the next.
        ASSERT_EQ(1, Show(L"Probe"));
        // As the dialog manager moves the focus (a focused button takes the
        // default look).
        SendMessageW(dialog_->GetHwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Window(c.focus)), TRUE);
        PressKey(VK_RETURN);
        // The exact count matters: a filter and a dialog manager that both acted on Enter would
        // give 2.
        EXPECT_EQ(c.nextClicks, Button(L"Next")->clicks.load()) << testing::PrintToString(c.focus);
        EXPECT_EQ(c.backClicks, Button(L"Back")->clicks.load()) << testing::PrintToString(c.focus);
    }
    // A disabled default is not clicked.
    ASSERT_EQ(1, Show(L"Probe"));
    // Next is disabled and the focus put on Name, the same situation that gave one click in the
    // first case, so the 0 comes from the disabled state alone.
    EnableWindow(Window(L"Next"), FALSE);
    SendMessageW(dialog_->GetHwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Window(L"Name")), TRUE);
    PressKey(VK_RETURN);
    EXPECT_EQ(0, Button(L"Next")->clicks.load());
}

TEST_F(NativeDialogBuildTest, TabGivesTheDefaultLookBackWhenTheFocusLeavesTheButtons) {
    ASSERT_NE(nullptr, MakeHost());
    ASSERT_EQ(1, Show(L"Probe"));
    ASSERT_EQ(Window(L"Name"), GetFocus());
    PressKey(VK_TAB);
    ASSERT_EQ(Window(L"Back"), GetFocus());
    // The focused button looks default, Next does not.
    EXPECT_EQ(BS_PUSHBUTTON, ButtonType(Window(L"Next")));
    // Three tabs go from Back through Next and Cancel to Notes. Notes is not a button, so the
    // default look must return to Next and not stay on the last button passed.
    PressKey(VK_TAB);
    PressKey(VK_TAB);
    PressKey(VK_TAB);
    ASSERT_EQ(Window(L"Notes"), GetFocus());
    EXPECT_EQ(BS_DEFPUSHBUTTON, ButtonType(Window(L"Next")));
    EXPECT_EQ(BS_PUSHBUTTON, ButtonType(Window(L"Back")));
    EXPECT_EQ(BS_PUSHBUTTON, ButtonType(Window(L"Cancel")));
}

TEST_F(NativeDialogBuildTest, SpawnedDialogClicksItsDefaultOnTheDialogManagersOk) {
    // The host clicks from its filter, so the dialog manager's IDOK does
    // nothing there.
    ASSERT_NE(nullptr, MakeHost());
    ASSERT_EQ(1, Show(L"Probe"));
    SendMessageW(dialog_->GetHwnd(), WM_COMMAND, IDOK, 0);
    EXPECT_EQ(0, Button(L"Next")->clicks.load());

    NativeDialog spawned(&dispatcher_, package_->Db(), nullptr);
    spawned.SetCreatorLookup(&LookupDialogTestCreator);
    // Loading has to come before Create, because the build runs while the window is being created
    // and needs the dialog's rows by then.
    ASSERT_TRUE(spawned.LoadDialog(L"Spawnee", true));
    // Modeless here so the test keeps the thread; OnInitDialog builds it.
    HWND window = spawned.Create(GetModuleHandleW(nullptr), kDialogTemplateId, dialog_->GetHwnd());
    ASSERT_NE(nullptr, window);
    auto* close = dynamic_cast<CountingButton*>(spawned.GetDefaultControl());
    ASSERT_NE(nullptr, close);
    EXPECT_EQ(L"Spawned Probe Product", WindowText(window));
    SendMessageW(window, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(1, close->clicks.load());
    // The count has to stay at 1: a disabled default ignores IDOK, where an enabled one would
    // bring it to 2.
    EnableWindow(close->GetWindow(), FALSE);
    SendMessageW(window, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(1, close->clicks.load());
    // Its TwDialogCreated and TwDdxLoad carry its window.
    bool created = false;
    // The host's own Probe dialog has published this event as well, so the search asks for both
    // the name and the window. The event's value has 32 bits, so the handle is cut to that size
    // before comparing.
    for (const auto& seen : recorder_->EventsOf(EventIds::TwDialogCreated))
        created = created || (seen.arg1 == L"Spawnee" && seen.value == static_cast<int32_t>(reinterpret_cast<intptr_t>(window)));
    EXPECT_TRUE(created);
}

TEST_F(NativeDialogBuildTest, EscapeCancelsOnlyWithAnEnabledCancelOrOnTheEndDialogs) {
    struct Case {
        const wchar_t* dialog;
        bool publishes;
    };
    const Case cases[] = {
        {L"Probe", true},
        {L"CancelOff", false},
        {L"NoCancel", false},
        {L"UserExit", true},
    };
    ASSERT_NE(nullptr, MakeHost());
    for (const Case& c : cases) {
        ASSERT_EQ(1, Show(c.dialog));
        // Threads of the previous case are joined before the recorder is cleared; otherwise a late
        // event could land after Clear and count for this case.
        EventPublisher::JoinRunningThreads(5000);
        recorder_->Clear();
        PressKey(VK_ESCAPE);
        if (c.publishes) {
            // Publishing can start on another thread, so the event may not be there yet when
            // PressKey returns. The wait ends when it arrives, or fails after 3000.
            EXPECT_TRUE(recorder_->WaitFor(EventIds::TwStartPublishing, 3000)) << testing::PrintToString(c.dialog);
        } else {
            // An event that must not come cannot be waited for, so the loop runs for a fixed time
            // before the list is checked.
            PumpThroughLoop(loop_, 300);
            EXPECT_TRUE(recorder_->EventsOf(EventIds::TwStartPublishing).empty()) << testing::PrintToString(c.dialog);
        }
        EventPublisher::JoinRunningThreads(5000);
    }
}

TEST_F(NativeDialogBuildTest, AcceleratorKeyReachesItsControl) {
    ASSERT_NE(nullptr, MakeHost());
    ASSERT_EQ(1, Show(L"Probe"));
    ASSERT_TRUE(dialog_->GetAccelerators().HasTable());
    // The key is posted to the focus window, which is Name after this build, yet the command has
    // to arrive at Next. It is counted separately from clicks.
    PressKey(VK_F5);
    EXPECT_EQ(1, Button(L"Next")->acceleratorCommands.load());
    EXPECT_EQ(0, Button(L"Back")->acceleratorCommands.load());
}

TEST(NativeDialogAccelerator, TakesCommandsInRangeAndEachKeyCombinationOnce) {
    NativeAccelerator accelerators;
    // A made-up handle is enough: it is stored with the entries, and the one command tried below
    // is unmapped, so nothing is sent to it.
    HWND window = reinterpret_cast<HWND>(0x1234);
    struct Case {
        BYTE fVirt;
        WORD key;
        WORD command;
        bool added;
    };
    // Commands from 10000 to 20000 are accepted, both ends included. A combination is the key
    // together with its modifiers, so Alt+A does not clash with A. A refused command does not use
    // up its combination: A is still free after 9999 was turned down.
    const Case cases[] = {
        {FVIRTKEY, 'A', 9999, false},
        {FVIRTKEY, 'A', 10000, true},
        {FVIRTKEY, 'A', 10001, false},  // combination taken: the first keeps it
        {FVIRTKEY | FALT, 'A', 10002, true},
        {FVIRTKEY, 'B', 20000, true},
        {FVIRTKEY, 'C', 20001, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.added, accelerators.Add(c.fVirt, c.key, c.command, window)) << c.command;
    // The three entries are 10000, 10002 and 20000, in the order they were added.
    ASSERT_EQ(3u, accelerators.GetEntries().size());
    EXPECT_EQ(10000, accelerators.GetEntries()[0].cmd);
    // Adding only collects entries; the table exists from Build until Release.
    EXPECT_FALSE(accelerators.HasTable());
    accelerators.Build();
    EXPECT_TRUE(accelerators.HasTable());
    EXPECT_FALSE(accelerators.OnCommand(10001));  // refused above, so not mapped
    accelerators.Release();
    EXPECT_FALSE(accelerators.HasTable());
    // Release forgets the taken combinations as well as the table, so A with 10001, refused
    // earlier, is now accepted.
    EXPECT_TRUE(accelerators.Add(FVIRTKEY, 'A', 10001, window));
}

TEST_F(NativeDialogBuildTest, CursorIsTheWaitCursorWhileBusyAndOverModelessDialogs) {
    ASSERT_NE(nullptr, MakeHost());
    HWND window = dialog_->GetHwnd();
    // Sends the message that a mouse move over the client area would cause, then reads the cursor
    // the dialog chose, so the real mouse position plays no part.
    const auto cursorOverClient = [window]() {
        SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        return GetCursor();
    };
    // With a null instance these are shared system cursors, so loading one again gives the same
    // handle and comparing handles is enough.
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    ASSERT_EQ(1, Show(L"Modeless"));
    // Modeless publishes no creation event, so the single event counted after Probe must be
    // Probe's own.
    EXPECT_TRUE(recorder_->EventsOf(EventIds::TwDialogCreated).empty());
    EXPECT_EQ(wait, cursorOverClient());
    ASSERT_EQ(1, Show(L"Probe"));
    ASSERT_EQ(1u, recorder_->EventsOf(EventIds::TwDialogCreated).size());
    EXPECT_EQ(arrow, cursorOverClient());
    // Publish runs the dialog's handler before it returns, so the busy state can be checked on the
    // next line without pumping.
    dispatcher_.Publish(Event(EventIds::TwStartPublishing));
    EXPECT_TRUE(dialog_->IsBusy());
    EXPECT_EQ(wait, cursorOverClient());
    dispatcher_.Publish(Event(EventIds::TwStopPublishing));
    EXPECT_FALSE(dialog_->IsBusy());
    EXPECT_EQ(arrow, cursorOverClient());
}

TEST_F(NativeDialogBuildTest, EndingTheHostDialogAsksIfItIsFinalAndHoldsBackTheNextReload) {
    ASSERT_NE(nullptr, MakeHost());
    HWND window = dialog_->GetHwnd();
    for (bool isFinal : {false, true}) {
        ASSERT_EQ(1, Show(L"Probe"));
        // Cleared after the build, so only events caused by the end request are counted.
        recorder_->Clear();
        // The recorder gives this value as its answer when the dialog asks whether it is the final
        // one.
        recorder_->isFinal = isFinal;
        SendMessageW(window, kMsgEndDialog, 0, 0);
        const auto asked = recorder_->EventsOf(EventIds::TwIsFinalDialog);
        ASSERT_EQ(1u, asked.size());
        EXPECT_EQ(L"Probe", asked[0].arg1);
        EXPECT_EQ(1u, recorder_->EventsOf(EventIds::ModalDialogClosed).size());
        // Not final: every control that may be disabled is; the window and
        // its controls stay.
        EXPECT_TRUE(IsWindow(Window(L"Name")));
        // The expected state is isFinal itself: an end that is not final disables Name and Next,
        // and a final one leaves them as they were. Show has rebuilt them, so the second round
        // starts with enabled controls.
        EXPECT_EQ(isFinal, IsWindowEnabled(Window(L"Name")) != FALSE);
        EXPECT_EQ(isFinal, IsWindowEnabled(Window(L"Next")) != FALSE);
    }
    // Two ends raised the counter from -1 to 1: one reload publishes
    // nothing, the next one does.
    EXPECT_EQ(1, dialog_->GetReloadSuppression());
    recorder_->Clear();
    SendMessageW(window, kMsgDdxLoad, 0, 0);
    EXPECT_TRUE(recorder_->EventsOf(EventIds::TwDdxLoad).empty());
    SendMessageW(window, kMsgDdxLoad, 0, 0);
    const auto loads = recorder_->EventsOf(EventIds::TwDdxLoad);
    ASSERT_EQ(1u, loads.size());
    EXPECT_EQ(static_cast<int32_t>(reinterpret_cast<intptr_t>(window)), loads[0].value);
}

TEST_F(NativeDialogBuildTest, EnableCancelRequestSwitchesTheCancelControl) {
    ASSERT_NE(nullptr, MakeHost());
    ASSERT_EQ(1, Show(L"Probe"));
    // wParam carries the wanted state: 0 disables the control and 1 enables it again.
    SendMessageW(dialog_->GetHwnd(), kMsgEnableCancel, 0, 0);
    EXPECT_FALSE(IsWindowEnabled(Window(L"Cancel")));
    SendMessageW(dialog_->GetHwnd(), kMsgEnableCancel, 1, 0);
    EXPECT_TRUE(IsWindowEnabled(Window(L"Cancel")));
}

TEST_F(NativeDialogBuildTest, ResizeRequestSizesTheClientInInstallerUnitsAndKeepsZeroDimensions) {
    ASSERT_NE(nullptr, MakeHost());
    HWND window = dialog_->GetHwnd();
    struct Case {
        const wchar_t* width;
        const wchar_t* height;
        const wchar_t* widthProperty;  // TwDlgWeight, read when the argument is empty
        int expectWidth;               // installer units, 0: unchanged
        int expectHeight;
    };
    // "0" keeps a dimension, while an empty width is read from the property: the third case passes
    // no width and gets 220 from TwDlgWeight.
    const Case cases[] = {
        {L"0", L"200", L"", 0, 200},
        {L"250", L"0", L"", 250, 0},
        {L"", L"180", L"220", 220, 180},
    };
    const int scale = GetInstallerUnitScale();
    for (const Case& c : cases) {
        // Building Probe again restores its own size, so a dimension marked unchanged is measured
        // against that and not against the previous case.
        ASSERT_EQ(1, Show(L"Probe"));
        // Set after the build, so that the resize request is what reads the new value.
        ASSERT_TRUE(package_->Db()->SetProperty(L"TwDlgWeight", c.widthProperty));
        RECT before = {};
        GetClientRect(window, &before);
        RECT outerBefore = {};
        GetWindowRect(window, &outerBefore);
        EXPECT_TRUE(dispatcher_.Publish(Event(EventIds::ResizeDialog, c.width, c.height)));
        RECT after = {};
        GetClientRect(window, &after);
        RECT outerAfter = {};
        GetWindowRect(window, &outerAfter);
        // Requests are in installer units and the client is in pixels: at a scale of 16, a width
        // of 220 becomes 220 * 16 / 12 = 293. An expected 0 compares with the size from before the
        // request.
        EXPECT_EQ(c.expectWidth ? c.expectWidth * scale / 12 : before.right, after.right) << testing::PrintToString(c.width);
        EXPECT_EQ(c.expectHeight ? c.expectHeight * scale / 12 : before.bottom, after.bottom) << testing::PrintToString(c.height);
        // The top-left corner stays put, so the window grows or shrinks to the right and
        // downwards.
        EXPECT_EQ(outerBefore.left, outerAfter.left);
        EXPECT_EQ(outerBefore.top, outerAfter.top);
    }
    // The package outlives this test, so the property is emptied again for the tests that follow.
    package_->Db()->SetProperty(L"TwDlgWeight", L"");
}

TEST_F(NativeDialogBuildTest, RefusesOtherSizeChangesUntilMinimised) {
    ASSERT_NE(nullptr, MakeHost());
    HWND window = dialog_->GetHwnd();
    ASSERT_EQ(1, Show(L"Probe"));
    RECT before = {};
    GetWindowRect(window, &before);
    // The flags leave the size as the only change asked for, so an unchanged rectangle means the
    // request was refused.
    SetWindowPos(window, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT after = {};
    GetWindowRect(window, &after);
    EXPECT_EQ(before.right - before.left, after.right - after.left);
    EXPECT_EQ(before.bottom - before.top, after.bottom - after.top);

    // After one minimise and restore the dialog accepts other sizes. The 300 by 200 asked for
    // below is the outer size, frame included, which is what GetWindowRect returns.
    SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ShowWindow(window, SW_RESTORE);
    PumpThroughLoop(loop_, 100);
    SetWindowPos(window, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetWindowRect(window, &after);
    EXPECT_EQ(300, after.right - after.left);
    EXPECT_EQ(200, after.bottom - after.top);
}

namespace {

// The real session with one costed volume and costing complete.
class OneVolumeDb : public ForwardingDbSupport {
public:
    // The property is set on the wrapper, so the shared package keeps its own value.
    explicit OneVolumeDb(MsiDbSupport* inner) : ForwardingDbSupport(inner) {
        properties[L"CostingComplete"] = L"1";
    }
    // Adds one volume to the caller's list and keeps the attributes, so a test can check what the
    // watch asked for.
    bool GetVolumes(std::vector<VolumeInfo>& volumes, uint32_t attributes, int) override {
        lastAttributes = attributes;
        VolumeInfo volume;
        volume.name = L"C:";
        // The cost is in units of 512 bytes: 4096 * 512 is 2,097,152 bytes.
        volume.cost = 4096;  // 2048 KB
        volumes.push_back(volume);
        return true;
    }
    uint32_t lastAttributes = 0;
};

}  // namespace

TEST_F(NativeDialogBuildTest, DiskSpaceWatchSetsOutOfDiskSpaceWithinHalfASecond) {
    OneVolumeDb db(package_->Db());
    ASSERT_NE(nullptr, MakeHost(&db));
    // Shared and atomic because the dialog keeps a copy of the query until TearDown, after this
    // function's locals are gone, and the test changes the number while the watch is running.
    auto freeBytes = std::make_shared<std::atomic<uint64_t>>(100 * 1024);  // 100 KB, below 2048 KB
    dialog_->SetFreeSpaceQuery([freeBytes](const std::wstring& volume, uint64_t& bytes) {
        bytes = freeBytes->load();
        return volume == L"C:";
    });
    // An earlier value in the shared package would hide whether the watch wrote anything, so the
    // property starts empty.
    ASSERT_TRUE(package_->Db()->SetProperty(L"OutOfDiskSpace", L""));

    // Costs changing on a dialog without TrackDiskSpace start nothing.
    ASSERT_EQ(1, Show(L"Probe"));
    EXPECT_FALSE(dispatcher_.Publish(Event(EventIds::CostsChanged)));
    // Longer than one 500 ms tick, so a watch that had started by mistake would have set the
    // property by now.
    PumpThroughLoop(loop_, 700);
    EXPECT_EQ(L"", package_->Db()->GetProperty(L"OutOfDiskSpace"));

    ASSERT_EQ(1, Show(L"Track"));
    EXPECT_TRUE(dialog_->IsTrackingDiskSpace());
    EXPECT_EQ(0x3F0000u, db.lastAttributes);
    // The clock starts after Show, so the build and its pumping are not counted.
    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(PumpUntil(loop_, 2000, [] { return package_->Db()->GetProperty(L"OutOfDiskSpace") == L"1"; }));
    EXPECT_LE(GetTickCount64() - start, 800u);  // one 500 ms tick, with slack for the run

    // 4 GB is well above the cost, so the next tick must turn the property to 0. The cast keeps
    // the product in 64 bits, as 2 to the power of 32 does not fit an int.
    freeBytes->store(uint64_t(4) * 1024 * 1024 * 1024);
    EXPECT_TRUE(PumpUntil(loop_, 2000, [] { return package_->Db()->GetProperty(L"OutOfDiskSpace") == L"0"; }));
    // Publish answers true now because a tracking dialog handles the event; the same event was not
    // handled on Probe above.
    EXPECT_TRUE(dispatcher_.Publish(Event(EventIds::CostsChanged)));

    // A dialog without the watch stops it.
    ASSERT_EQ(1, Show(L"Probe"));
    EXPECT_FALSE(dialog_->IsTrackingDiskSpace());
    // With no free space at all, a watch still running would set the property to 1 within the
    // pumped time.
    freeBytes->store(0);
    PumpThroughLoop(loop_, 700);
    EXPECT_EQ(L"0", package_->Db()->GetProperty(L"OutOfDiskSpace"));
    package_->Db()->SetProperty(L"OutOfDiskSpace", L"");
}

TEST_F(NativeDialogBuildTest, TheProgramsPushButtonsKeepTheDefaultAndEnterClicksItOnce) {
    // The factory's own rows: Text and PushButton are STATIC and BUTTON
    // windows, every button with control id 0.
    ASSERT_NE(nullptr, MakeHost(nullptr, true));
    HWND window = dialog_->GetHwnd();
    ASSERT_EQ(1, Show(L"Probe"));
    ASSERT_NE(nullptr, Window(L"Back"));
    ASSERT_NE(nullptr, Window(L"Next"));
    wchar_t className[32] = {};
    GetClassNameW(Window(L"Next"), className, 32);
    EXPECT_STREQ(L"Button", className) << "or BUTTON";
    EXPECT_EQ(0, GetDlgCtrlID(Window(L"Next")));
    EXPECT_EQ(0, GetDlgCtrlID(Window(L"Back")));
    // Next sends DM_SETDEFID(0) when it becomes default: it keeps its look.
    EXPECT_EQ(BS_DEFPUSHBUTTON, ButtonType(Window(L"Next")));
    EXPECT_EQ(BS_PUSHBUTTON, ButtonType(Window(L"Back")));
    // The focused button takes the default look, so focus on Back would disturb the styles just
    // checked.
    EXPECT_NE(Window(L"Back"), GetFocus());
    EXPECT_TRUE(SaveWholeWindowPng(window, DialogShotPath(L"build_probe_program_controls")));

    SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Window(L"Next")), TRUE);
    recorder_->Clear();
    PressKey(VK_RETURN);
    PumpThroughLoop(loop_, 300);
    // Joined before counting, so a second click would have had time to record its event and make
    // the count 2.
    EventPublisher::JoinRunningThreads(5000);
    EXPECT_EQ(1u, recorder_->EventsOf(EventIds::TwStartPublishing).size());
}

TEST_F(NativeDialogBuildTest, BalloonTipHidesOnCommandsTheHideMessageAndKeysInTheControl) {
    ASSERT_NE(nullptr, MakeHost());
    HWND window = dialog_->GetHwnd();
    ASSERT_EQ(1, Show(L"Probe"));
    DialogTooltips& tips = dialog_->GetTooltips();
    NativeControl* name = Control(L"Name");
    SetWindowTextW(name->GetWindow(), L"Some text");

    dialog_->ShowBalloonTip(name, L"Check this", L"The name is wrong", TTI_WARNING);
    EXPECT_TRUE(tips.IsBalloonShown());
    ASSERT_NE(nullptr, tips.GetBalloonWindow());
    // Gives the balloon time to paint before its picture is taken.
    PumpThroughLoop(loop_, 200);
    EXPECT_TRUE(SaveWholeWindowPng(tips.GetBalloonWindow(), DialogShotPath(L"balloon_tip")));
    // lParam is 0, so the command names no control, and it still hides the balloon.
    SendMessageW(window, WM_COMMAND, 0x7777, 0);
    EXPECT_FALSE(tips.IsBalloonShown());

    dialog_->ShowBalloonTip(name, L"Check this", L"Again", TTI_INFO);
    SendMessageW(window, DialogTooltips::kMsgHideBalloon, 0, 0);
    EXPECT_FALSE(tips.IsBalloonShown());

    dialog_->ShowBalloonTip(name, L"Check this", L"Once more", TTI_INFO);
    // Posted to the control itself and taken through the loop, unlike the two requests above,
    // which are sent straight to the dialog.
    PostMessageW(name->GetWindow(), WM_KEYDOWN, 'A', 1);
    PumpThroughLoop(loop_, 100);
    EXPECT_FALSE(tips.IsBalloonShown());
}

TEST_F(NativeDialogBuildTest, ColoursItsControlsTransparentlyAndLeavesOtherWindowsAlone) {
    ASSERT_NE(nullptr, MakeHost());
    HWND window = dialog_->GetHwnd();
    ASSERT_EQ(1, Show(L"Probe"));
    HWND title = Window(L"Title");
    HDC dc = GetDC(title);
    // Set to the opposite first, so that TRANSPARENT afterwards can only have come from the
    // dialog's handler.
    SetBkMode(dc, OPAQUE);
    const LRESULT brush = SendMessageW(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(title));
    // System colour brushes are shared, so the same colour gives the same handle and the two can
    // be compared directly.
    EXPECT_EQ(reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE)), brush);
    EXPECT_EQ(TRANSPARENT, GetBkMode(dc));
    ReleaseDC(title, dc);

    // A window that is no control of the dialog gets the default handling.
    HWND stranger = CreateWindowExW(0, L"STATIC", L"x", WS_CHILD, 0, 0, 10, 10, window, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, stranger);
    dc = GetDC(stranger);
    SetBkMode(dc, OPAQUE);
    SendMessageW(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(stranger));
    EXPECT_EQ(OPAQUE, GetBkMode(dc));
    ReleaseDC(stranger, dc);
    DestroyWindow(stranger);
}

TEST_F(NativeDialogBuildTest, CloseStartsTheCancelControlsRows) {
    ASSERT_NE(nullptr, MakeHost());
    ASSERT_EQ(1, Show(L"Probe"));
    SendMessageW(dialog_->GetHwnd(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(recorder_->WaitFor(EventIds::TwStartPublishing, 3000));
    // Closing only starts the cancel control's events; the window stays.
    EXPECT_TRUE(IsWindow(dialog_->GetHwnd()));
}

TEST_F(NativeDialogBuildTest, RecenterRequestCentresTheHostNowOrAtTheNextDialog) {
    ASSERT_NE(nullptr, MakeHost());
    HWND window = dialog_->GetHwnd();
    ASSERT_EQ(1, Show(L"Probe"));
    RECT area = {};
    // The work area leaves out the taskbar, so its centre can differ from the centre of the
    // screen.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // Distance from the window's centre to the work area's centre, with 0 meaning centred. Both
    // halves are rounded to whole pixels, hence the tolerance of 1 in the checks.
    const auto centreOffset = [window, &area]() {
        RECT bounds = {};
        GetWindowRect(window, &bounds);
        return POINT{(bounds.left + bounds.right) / 2 - (area.left + area.right) / 2,
                     (bounds.top + bounds.bottom) / 2 - (area.top + area.bottom) / 2};
    };
    const auto moveAway = [window]() { SetWindowPos(window, nullptr, 3, 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); };

    // Without Arg1: at once.
    moveAway();
    EXPECT_TRUE(dispatcher_.Publish(Event(EventIds::RecenterDialog)));
    EXPECT_NEAR(0, centreOffset().x, 1);
    EXPECT_NEAR(0, centreOffset().y, 1);
    // A later dialog is centred on the one it replaces...
    moveAway();
    ASSERT_EQ(1, Show(L"Probe"));
    // The window stayed near the corner where moveAway put it, so the new dialog took its place
    // from the old one and not from the work area.
    EXPECT_GT(std::abs(centreOffset().x), 10);
    // ...unless a re-centre with Arg1 was asked for: then at that dialog.
    EXPECT_TRUE(dispatcher_.Publish(Event(EventIds::RecenterDialog, L"1")));
    EXPECT_GT(std::abs(centreOffset().x), 10);
    ASSERT_EQ(1, Show(L"Probe"));
    EXPECT_NEAR(0, centreOffset().x, 1);
    EXPECT_NEAR(0, centreOffset().y, 1);
}

TEST_F(NativeDialogBuildTest, BackgroundWindowRedrawsTheVisibleSeeThroughControlsWhollyInsideIt) {
    ASSERT_NE(nullptr, MakeHost());
    HWND window = dialog_->GetHwnd();
    ASSERT_EQ(1, Show(L"Backdrop"));
    auto* in = dynamic_cast<TransparentControl*>(Control(L"In"));
    auto* across = dynamic_cast<TransparentControl*>(Control(L"Across"));
    auto* hiddenIn = dynamic_cast<TransparentControl*>(Control(L"HiddenIn"));
    ASSERT_TRUE(in && across && hiddenIn);
    // The build may already have redrawn these controls, so the checks compare with counts taken
    // just before the background is added.
    const int before[] = {in->redraws.load(), across->redraws.load(), hiddenIn->redraws.load()};
    dialog_->AddBackgroundWindow(Control(L"Back"));
    // Only In qualifies: Across is not wholly inside the background, and HiddenIn is not visible.
    EXPECT_EQ(before[0] + 1, in->redraws.load());
    EXPECT_EQ(before[1], across->redraws.load());
    EXPECT_EQ(before[2], hiddenIn->redraws.load());
    EXPECT_EQ(1u, dialog_->GetBackgroundBrushCache()->GetCount());

    // A see-through control takes its brush from the background, lined up
    // with it. (Wine's STATIC answers WM_PRINT with 0, so the picture itself
    // is the button face here.)
    RECT inRect = {};
    GetWindowRect(in->GetWindow(), &inRect);
    // Turns In's screen rectangle into Back's client coordinates, so left and top become its
    // offset inside the background.
    MapWindowPoints(nullptr, Window(L"Back"), reinterpret_cast<POINT*>(&inRect), 2);
    HDC dc = GetDC(in->GetWindow());
    SetBrushOrgEx(dc, 0, 0, nullptr);
    const LRESULT brush =
        SendMessageW(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(in->GetWindow()));
    EXPECT_NE(0, brush);
    POINT origin = {};
    GetBrushOrgEx(dc, &origin);
    // The origin is the negated offset: for a control 30 pixels from the background's left edge it
    // is -30, so the control's first pixel shows the background's pixel 30.
    EXPECT_EQ(-inRect.left, origin.x);
    EXPECT_EQ(-inRect.top, origin.y);
    // With an offset of 0 the expected origin would equal the one set beforehand, and the
    // comparison would prove nothing.
    ASSERT_NE(0, inRect.left);
    ReleaseDC(in->GetWindow(), dc);
}

TEST_F(NativeDialogBuildTest, HighContrastGivesTheSystemTextColoursByEnabledState) {
    NativeUiSeams seams = RealNativeUiSeams();
    // Only this answer is replaced and the other seams stay real. They are installed before the
    // host is made, and the guard lasts to the end of the test.
    seams.highContrastOn = [] { return true; };
    ScopedNativeUiSeams guard(seams);
    ASSERT_NE(nullptr, MakeHost());
    HWND window = dialog_->GetHwnd();
    ASSERT_EQ(1, Show(L"Probe"));
    HWND title = Window(L"Title");
    for (bool enabled : {true, false}) {
        EnableWindow(title, enabled);
        HDC dc = GetDC(title);
        // A colour unlike the system ones, so a handler that set nothing would be noticed.
        SetTextColor(dc, RGB(1, 2, 3));
        SendMessageW(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(title));
        EXPECT_EQ(GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT), GetTextColor(dc)) << enabled;
        ReleaseDC(title, dc);
    }
}

TEST_F(NativeDialogBuildTest, AControlThatThrowsLeavesTheWindowRedrawingAndTheNextBuildWhole) {
    ASSERT_NE(nullptr, MakeHost());
    HWND window = dialog_->GetHwnd();
    // The exception is presented (silently in the tests) at the dialog's
    // boundary; the request counts as handled with 0.
    EXPECT_EQ(0, Show(L"Broken"));
    // Turning redrawing off with WM_SETREDRAW clears WS_VISIBLE, so the bit shows that drawing was
    // switched on again although the build threw.
    EXPECT_NE(0, GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(dialog_->GetBackgroundBrushCache()->IsBuilding());
    ASSERT_EQ(1, Show(L"Probe"));
    // Eight is the full Probe chain, so nothing from the broken build is left among the controls.
    EXPECT_EQ(8u, dialog_->GetControls().size());
    EXPECT_EQ(Window(L"Name"), GetFocus());
}
