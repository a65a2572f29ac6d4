// ProgressBar controls built from real packages through the factory: the
// window they make, the range and position the mapped progress events
// leave, and the marquee (from TW_ControlEx, or when FASTOEM changes).
#include "stubs/setup/controls/ProgressBarControl.h"
#include "stubs/setup/eventsystem/EventMappings.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/eventsystem/MsiEventHandler.h"
#include "stubs/setup/eventsystem/TaskbarProgressInstance.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include <commctrl.h>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

using namespace controls_test;
using control_test::WindowText;

namespace {

// Builds progress bars from package rows, drives them with events and reads back window styles,
// range and position. Each test writes its tables first, then opens the package, and only then
// builds the controls, because what a bar looks like and listens to is settled while it is built.
// Most events are published from a second thread while the test thread pumps messages, so the
// bars' windows can answer. Marquee starts are caught in two ways: a thread hook covers window
// creation, and a subclass covers a bar that already exists.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)); }

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// The default param2 of 0 suits ticks and forward resets. For TwResetProgress a param2 of 1 means
// backward: a total of 800 then starts the bar at 800 instead of 0.
Event ProgressEvent(EventId id, int32_t param1, int32_t param2 = 0) {
    Event event(id);
    event.Param1 = param1;
    event.Param2 = param2;
    return event;
}

// Notes the PBM_SETMARQUEE messages that reach a bar, as a second subclass.
class MarqueeRecorder : public WindowBase {
public:
    // Returning false after noting the message leaves it unhandled, so it still reaches the bar
    // and the recorder changes nothing it observes.
    bool ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT&) override {
        if (message == PBM_SETMARQUEE)
            seen.push_back({wParam, lParam});
        return false;
    }
    // Each pair keeps wParam, the on or off flag, first and lParam, the interval in milliseconds,
    // second.
    std::vector<std::pair<WPARAM, LPARAM>> seen;
};

// The PBM_SETMARQUEE messages sent on this thread while it lives (a thread
// hook: the bar gets the message before anyone can subclass it).
class MarqueeHook {
public:
    struct Seen {
        HWND window;
        WPARAM wParam;
        LPARAM lParam;
    };
    // active_ is set before the hook goes in, so Proc has a target from its first call.
    // WH_CALLWNDPROC sees sent messages before the window procedure does, but not posted ones. The
    // module is null because the hook covers one thread of this process and its procedure lives in
    // this process too.
    MarqueeHook() {
        active_ = this;
        hook_ = SetWindowsHookExW(WH_CALLWNDPROC, &MarqueeHook::Proc, nullptr, GetCurrentThreadId());
    }
    // The hook goes first and active_ after it, so no call comes in for an object that is already
    // gone. A failed install leaves hook_ null and there is nothing to remove.
    ~MarqueeHook() {
        if (hook_)
            UnhookWindowsHookEx(hook_);
        active_ = nullptr;
    }
    // A copy would unhook the same handle a second time, and active_ would still point at the
    // first object.
    MarqueeHook(const MarqueeHook&) = delete;
    MarqueeHook& operator=(const MarqueeHook&) = delete;
    // Tests assert this before they count, since a hook that failed to install would look just
    // like a bar that sent no marquee message.
    bool IsSet() const { return hook_ != nullptr; }
    std::vector<Seen> seen;

private:
    // For this hook type lParam points to a CWPSTRUCT. It is read only after code has proved to be
    // HC_ACTION, and every call is passed on, whatever its code, so other hooks keep working.
    static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam) {
        const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && active_ && message->message == PBM_SETMARQUEE)
            active_->seen.push_back({message->hwnd, message->wParam, message->lParam});
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    // A hook procedure receives no user data, so the live object is found through this static.
    // That allows one MarqueeHook at a time: a second would take over the pointer.
    static MarqueeHook* active_;
    HHOOK hook_ = nullptr;
};
MarqueeHook* MarqueeHook::active_ = nullptr;

class ProgressBarTest : public PackageControlsTest {
protected:
    void SetUp() override {
        PackageControlsTest::SetUp();
        // Registers the msctls_progress32 class. Creating a window of that class needs it
        // registered first.
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&icc);
    }
    void TearDown() override {
        PackageControlsTest::TearDown();
        // Mappings and taskbar progress are reached through free functions rather than fixture
        // members, so they are dealt with here to keep one test from affecting the next.
        LoadEventMappings(nullptr);
        ReleaseTaskbarProgress();
    }

    // The bars of the dialog "Bars": Smooth, Segmented (Progress95),
    // Marquee (TW_ControlEx 0x400), Disabled; and Later, a ranged bar whose
    // TW_ControlEx row leaves the bit clear, followed by next in the chain.
    void AddBars(const wchar_t* next = L"Smooth") {
        ASSERT_TRUE(InsertDialog(*package_, L"Bars", 320, 200, L"Smooth"));
        // In the Attributes column bit 1 is visible, bit 2 enabled and 0x10000 the Progress95
        // look. So 0x3 is an ordinary bar, 0x10003 the segmented one, and 0x1 a visible bar that
        // is disabled.
        ASSERT_TRUE(InsertControl(*package_, L"Bars", L"Smooth", L"ProgressBar", 10, 20, 300, 12, 0x3, nullptr,
                                  L"Smooth bar", L"Segmented"));
        ASSERT_TRUE(InsertControl(*package_, L"Bars", L"Segmented", L"ProgressBar", 10, 50, 300, 12, 0x10003,
                                  nullptr, nullptr, L"Marquee"));
        ASSERT_TRUE(InsertControl(*package_, L"Bars", L"Marquee", L"ProgressBar", 10, 80, 300, 12, 0x3, nullptr,
                                  nullptr, L"Disabled"));
        ASSERT_TRUE(InsertControl(*package_, L"Bars", L"Disabled", L"ProgressBar", 10, 110, 300, 12, 0x1, nullptr,
                                  nullptr, L"Later"));
        // By default this closes the Next chain back to Smooth. A test that adds more controls
        // passes the name of its first one and closes the chain itself.
        ASSERT_TRUE(InsertControl(*package_, L"Bars", L"Later", L"ProgressBar", 10, 140, 300, 12, 0x3, nullptr,
                                  nullptr, next));
        ASSERT_TRUE(AddControlEx(L"Bars", L"Marquee", 0x400));
        ASSERT_TRUE(AddControlEx(L"Bars", L"Later", 0x3FB));  // every other bit
    }
    bool AddControlEx(const wchar_t* dialog, const wchar_t* control, int exAttributes) {
        return package_->Insert(L"TW_ControlEx", {L"Dialog_", L"Control", L"Type", L"Parent", L"Attributes", L"Data"},
                                {dialog, control, L"ProgressBar", UiValue::MakeNull(), exAttributes,
                                 UiValue::MakeNull()});
    }
    // Creates the table as well as filling it, so call it once per table in a package: a second
    // CREATE TABLE for the same name would fail. An ASSERT in here leaves only this helper, not
    // the calling test.
    void AddMappings(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> rows, bool extended = false) {
        const wchar_t* table = extended ? L"TW_EventMappingEx" : L"EventMapping";
        ASSERT_TRUE(package_->Execute(std::wstring(L"CREATE TABLE `") + table +
                                      L"` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` "
                                      L"CHAR(50) NOT NULL, `Attribute` CHAR(50) NOT NULL PRIMARY KEY `Dialog_`, "
                                      L"`Control_`, `Event`)"));
        // Dialog, control and event form the key, so one control may map several events, but each
        // only once.
        for (const auto& row : rows) {
            ASSERT_TRUE(package_->Insert(table, {L"Dialog_", L"Control_", L"Event", L"Attribute"},
                                         {L"Bars", row.first, row.second, L"Progress"}));
        }
    }
    // Publishes on a thread of its own, as the installer thread does, while
    // this thread serves the messages the sink sends to its windows.
    void PublishElsewhere(const Event& event) {
        std::atomic<bool> done(false);
        std::thread publisher([&] {
            dispatcher_.Publish(event);
            done = true;
        });
        // Pumping has to come before the join. A sink that sends a message to a window of this
        // thread waits until this thread handles it, so joining straight away would leave both
        // threads waiting for each other. The join then also keeps event alive for as long as the
        // lambda uses it.
        EXPECT_TRUE(control_test::PumpUntil([&] { return done.load(); }));
        publisher.join();
    }
    // Painted at once rather than pumped: five marquees at 30 ms keep a
    // PeekMessage loop busy for many seconds under a loaded Xvfb (measured).
    void SaveShot(const wchar_t* name) {
        RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(name)));
    }
    // Looks up by record name and skips controls without a record. A miss is reported but does not
    // stop the test; the null survives a static_cast, so callers can still assert on the result.
    NativeControl* Find(const wchar_t* name) {
        for (auto& control : controls_) {
            if (control->GetRecord() && control->GetRecord()->GetName() == name)
                return control.get();
        }
        ADD_FAILURE() << "no control " << Narrow(name);
        return nullptr;
    }
};

}  // namespace

TEST_F(ProgressBarTest, MakesAProgressWindowWithoutIdentifierStyledByItsAttributes) {
    AddBars();
    OpenPackage(L"Bars");
    // The hook must exist before BuildAll, because the marquee message is sent while the bars are
    // being built.
    MarqueeHook hook;
    ASSERT_TRUE(hook.IsSet());
    BuildAll(L"");
    ASSERT_EQ(5u, controls_.size());
    // Only the 0x400 bar starts its marquee, at 30 ms.
    ASSERT_EQ(1u, hook.seen.size());
    EXPECT_EQ(Find(L"Marquee")->GetWindow(), hook.seen[0].window);
    EXPECT_EQ(static_cast<WPARAM>(TRUE), hook.seen[0].wParam);
    EXPECT_EQ(static_cast<LPARAM>(30), hook.seen[0].lParam);
    const struct {
        const wchar_t* name;
        bool smooth;
        bool marquee;
        bool disabled;
    } rows[] = {
        {L"Smooth", true, false, false},
        {L"Segmented", false, false, false},
        {L"Marquee", true, true, false},
        {L"Disabled", true, false, true},
        {L"Later", true, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.name));
        // The dynamic_cast checks that the factory chose this class for the "ProgressBar" type.
        // The other tests rely on that and use static_cast.
        auto* bar = dynamic_cast<ProgressBarControl*>(Find(row.name));
        ASSERT_NE(nullptr, bar);
        HWND window = bar->GetWindow();
        ASSERT_NE(nullptr, window);
        EXPECT_EQ(window, bar->GetProgressWindow());
        EXPECT_EQ(L"msctls_progress32", ClassOf(window));
        EXPECT_EQ(L"ProgressBar", WindowText(window));
        EXPECT_EQ(0, GetDlgCtrlID(window));
        EXPECT_EQ(dialog_.GetHwnd(), GetParent(window));
        // The mask also holds WS_POPUP and WS_TABSTOP, so equality proves the three child styles
        // present and those two absent.
        const DWORD style = StyleOf(window);
        EXPECT_EQ(static_cast<DWORD>(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN),
                  style & (WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_POPUP | WS_TABSTOP));
        EXPECT_EQ(row.smooth, (style & PBS_SMOOTH) != 0);
        EXPECT_EQ(row.marquee, (style & PBS_MARQUEE) != 0);
        EXPECT_EQ(row.disabled, (style & WS_DISABLED) != 0);
        EXPECT_EQ(0, GetWindowLongW(window, GWL_EXSTYLE) & (WS_EX_RTLREADING | WS_EX_RIGHT | WS_EX_LEFTSCROLLBAR));
        RECT scaled = {};
        bar->GetRecord()->GetScaledRect(scaled);
        const RECT placed = RectInDialog(window);
        EXPECT_EQ(scaled.left, placed.left);
        EXPECT_EQ(scaled.top, placed.top);
        EXPECT_EQ(scaled.right, placed.right);
        EXPECT_EQ(scaled.bottom, placed.bottom);

        // The bar is its own sink. The cast is needed because a base class may sit at another
        // address within the object.
        EXPECT_EQ(static_cast<ProgressSink*>(bar), bar->GetProgressSink());
        EXPECT_FALSE(bar->HasText());
        EXPECT_FALSE(bar->HasTooltip());
        EXPECT_TRUE(bar->CanDisable());
        EXPECT_EQ(L"NativeControl", bar->GetName());
        // GetRange(true) gives the low end and GetRange(false) the high end; 0 to 100 is what a
        // progress window starts with. The marquee bar is left out of this check.
        if (!row.marquee) {
            EXPECT_EQ(0, bar->GetRange(true));
            EXPECT_EQ(100, bar->GetRange(false));
            EXPECT_EQ(0, bar->GetPos());
        }
    }

    // The sink over the window, and silent once the window is gone.
    auto* smooth = static_cast<ProgressBarControl*>(Find(L"Smooth"));
    smooth->SetRange(0, 500);
    EXPECT_EQ(0, smooth->GetRange(true));
    EXPECT_EQ(500, smooth->GetRange(false));
    // 3145728 is 0x300000, whose low 16 bits are all zero, so a range packed into 16-bit halves
    // would lose it completely. The -20 shows that the low end keeps its sign.
    smooth->SetRange(-20, 3145728);  // past 16 bits
    smooth->SetPos(2000000);
    EXPECT_EQ(-20, smooth->GetRange(true));
    EXPECT_EQ(3145728, smooth->GetRange(false));
    EXPECT_EQ(2000000, smooth->GetPos());
    // With the window gone the getters fall back to 0, so the maximum drops from 3145728 to 0. The
    // last two calls have no expectation: they only have to return without harm.
    smooth->DestroyWindow();
    EXPECT_EQ(0, smooth->GetPos());
    EXPECT_EQ(0, smooth->GetRange(false));
    smooth->SetPos(10);
    smooth->MakeMarquee();
}

TEST_F(ProgressBarTest, MappedProgressEventsMoveTheBar) {
    AddBars();
    AddMappings({{L"Smooth", L"SetProgress"}, {L"Segmented", L"SetProgress"}});
    AddMappings({{L"Later", L"TwGlobalProgress"}}, true);
    OpenPackage(L"Bars");
    // Must come after the package is open, since it reads the mapping tables from its database,
    // and before BuildAll, where the bars pick up their event pairs.
    LoadEventMappings(package_->Db());
    BuildAll(L"");
    auto* smooth = static_cast<ProgressBarControl*>(Find(L"Smooth"));
    auto* segmented = static_cast<ProgressBarControl*>(Find(L"Segmented"));
    auto* later = static_cast<ProgressBarControl*>(Find(L"Later"));
    auto* disabled = static_cast<ProgressBarControl*>(Find(L"Disabled"));
    ASSERT_TRUE(smooth && segmented && later && disabled);
    // SetProgress derives into 5008 and 5010 (one handler); 5041-5043 for the global one.
    EXPECT_EQ(2u, smooth->GetMappingPairs().GetPairs().size());
    EXPECT_EQ(1u, smooth->GetMappingPairs().GetHandlerCount());
    EXPECT_EQ(3u, later->GetMappingPairs().GetPairs().size());
    // Without a mapping row this bar has no pairs, which makes it the control case for the steps
    // below.
    EXPECT_EQ(0u, disabled->GetMappingPairs().GetPairs().size());

    // The steps build on each other, so their order matters. After the backward reset to 800, a
    // tick of 300 gives 800 - 300 = 500. In the last step 0 + 150 would pass the total of 100, so
    // the position is held at 100.
    const struct {
        const char* step;
        Event event;
        int32_t maximum;
        int32_t position;
    } steps[] = {
        {"ticks before a reset are ignored", ProgressEvent(EventIds::TwProgressReport, 40), 100, 0},
        {"forward reset", ProgressEvent(EventIds::TwResetProgress, 1000, 0), 1000, 0},
        {"ticks", ProgressEvent(EventIds::TwProgressReport, 250), 1000, 250},
        {"backward reset starts full", ProgressEvent(EventIds::TwResetProgress, 800, 1), 800, 800},
        {"backward ticks", ProgressEvent(EventIds::TwProgressReport, 300), 800, 500},
        {"a total past 16 bits", ProgressEvent(EventIds::TwResetProgress, 3145728, 0), 3145728, 0},
        {"ticks past 16 bits", ProgressEvent(EventIds::TwProgressReport, 100000), 3145728, 100000},
        {"small total", ProgressEvent(EventIds::TwResetProgress, 100, 0), 100, 0},
        {"the bar stops at its maximum", ProgressEvent(EventIds::TwProgressReport, 150), 100, 100},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        // Returns only after the publishing thread has ended, so the values read next are settled.
        PublishElsewhere(step.event);
        for (ProgressBarControl* bar : {smooth, segmented}) {
            EXPECT_EQ(0, bar->GetRange(true));
            EXPECT_EQ(step.maximum, bar->GetRange(false));
            EXPECT_EQ(step.position, bar->GetPos());
        }
        // Neither the unmapped bar nor the 64-bit one follows.
        EXPECT_EQ(100, disabled->GetRange(false));
        EXPECT_EQ(0, disabled->GetPos());
        EXPECT_EQ(100, later->GetRange(false));
    }

    // 64-bit totals scaled to 32 bits: 3 * 2^31 is shifted right by 2.
    PublishElsewhere(ProgressEvent(EventIds::GlobalProgressTotal, 1, static_cast<int32_t>(0x80000000u)));
    // Param1 is the high half and Param2 the low half: 1 and 0x80000000 make 0x180000000. Shifted
    // by 1 that is 0xC0000000, still too big for a signed 32-bit range; shifted by 2 it is
    // 0x60000000, which fits.
    EXPECT_EQ(0x60000000, later->GetRange(false));
    EXPECT_EQ(0, later->GetPos());
    PublishElsewhere(ProgressEvent(EventIds::GlobalProgressPosition, 0, static_cast<int32_t>(0xC0000000u)));
    // The position is shifted by the same 2 as the total: 0xC0000000 becomes 0x30000000, half of
    // the maximum, just as it was before scaling.
    EXPECT_EQ(0x30000000, later->GetPos());
    EXPECT_EQ(100, smooth->GetPos());

    // Unsubscribed, the bar stays where it is.
    smooth->UnsubscribeEvents();
    EXPECT_EQ(0u, smooth->GetMappingPairs().GetHandlerCount());
    PublishElsewhere(ProgressEvent(EventIds::TwResetProgress, 4000, 0));
    EXPECT_EQ(100, smooth->GetRange(false));
    // Segmented is still subscribed and takes the new total, which proves that the event went out
    // and that Smooth's 100 is not just a lost event.
    EXPECT_EQ(4000, segmented->GetRange(false));

    // Bars between 0 and 100 percent for the picture. Wine difference: its
    // themed bar draws the Progress95 one without segments too (measured);
    // the style bits are what the first test checks.
    PublishElsewhere(ProgressEvent(EventIds::TwProgressReport, 2800));
    // Smooth no longer hears events, so its 40 percent is set directly. Segmented got there by
    // event: 2800 of 4000 is 70 percent.
    smooth->SetRange(0, 100);
    smooth->SetPos(40);
    SaveShot(L"progress-bars");
}

TEST_F(ProgressBarTest, FastOemTurnsEveryBarOfTheDialogIntoAMarquee) {
    AddBars(L"Fast");
    ASSERT_TRUE(package_->Execute(
        L"CREATE TABLE `ControlEvent` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` "
        L"CHAR(50) NOT NULL, `Argument` CHAR(255) NOT NULL, `Condition` CHAR(255), `Ordering` SHORT PRIMARY KEY "
        L"`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`)"));
    ASSERT_TRUE(InsertControl(*package_, L"Bars", L"Fast", L"PushButton", 10, 170, 56, 17, 0x3, nullptr, L"Fast",
                              L"Other"));
    ASSERT_TRUE(InsertControl(*package_, L"Bars", L"Other", L"PushButton", 70, 170, 56, 17, 0x3, nullptr, L"Other",
                              L"Smooth"));
    // An event name in square brackets sets the property of that name to the argument, and the
    // condition "1" is always true. A click on Fast therefore sets FASTOEM to 1, and a click on
    // Other sets OTHEROEM.
    for (const wchar_t* button : {L"Fast", L"Other"}) {
        ASSERT_TRUE(package_->Insert(L"ControlEvent",
                                     {L"Dialog_", L"Control_", L"Event", L"Argument", L"Condition", L"Ordering"},
                                     {L"Bars", button, std::wstring(button) == L"Fast" ? L"[FASTOEM]" : L"[OTHEROEM]",
                                      L"1", L"1", 1}));
    }
    OpenPackage(L"Bars");
    // The session's handler sets the property and publishes TwPropertyChanged.
    MsiEventHandler session(package_->Db(), &dispatcher_);
    // Has to be in place before the first click, or nothing would turn the button's row into a
    // property change. It is a local while dispatcher_ belongs to the fixture, hence the
    // Unsubscribe at the end.
    session.Subscribe(&dispatcher_);
    BuildAll(L"");
    std::vector<ProgressBarControl*> bars;
    // Fetched by name because controls_ holds the two buttons as well. The order makes bars[0] the
    // Smooth bar.
    for (const wchar_t* name : {L"Smooth", L"Segmented", L"Marquee", L"Disabled", L"Later"})
        bars.push_back(static_cast<ProgressBarControl*>(Find(name)));
    for (ProgressBarControl* bar : bars)
        ASSERT_NE(nullptr, bar);
    ProgressBarControl* smooth = bars[0];
    // A position other than 0 lets the checks below notice a bar that was disturbed by an event
    // meant for something else.
    smooth->SetPos(30);
    MarqueeRecorder recorder;
    ASSERT_TRUE(recorder.SubclassWindow(smooth->GetWindow()));
    // Counts by style bit, so the bar that was built as a marquee is included: the count is 1
    // before FASTOEM and 5 after it.
    const auto marquees = [&bars] {
        int count = 0;
        for (ProgressBarControl* bar : bars)
            count += (StyleOf(bar->GetWindow()) & PBS_MARQUEE) != 0;
        return count;
    };
    // The rows run on a publisher thread, so the click is followed by a join; without it the
    // checks could run before the property is set.
    const auto runClick = [&](const wchar_t* name) {
        Find(name)->Click();
        EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
    };

    // Neither another property nor another letter case.
    runClick(L"Other");
    // Shows that the click really ran its row, so the unchanged bars below are a decision and not
    // a missing event.
    EXPECT_EQ(L"1", package_->Db()->GetProperty(L"OTHEROEM"));
    PublishElsewhere(Event(EventIds::TwPropertyChanged, L"fastoem"));
    PublishElsewhere(Event(EventIds::TwPropertyChanged, L"FASTOEM2"));
    EXPECT_EQ(1, marquees());
    EXPECT_TRUE(recorder.seen.empty());
    EXPECT_EQ(30, smooth->GetPos());

    runClick(L"Fast");
    EXPECT_EQ(L"1", package_->Db()->GetProperty(L"FASTOEM"));
    EXPECT_EQ(5, marquees());
    // Smooth gets one start message for the one property change, with the same arguments as a bar
    // that is built as a marquee.
    ASSERT_EQ(1u, recorder.seen.size());
    EXPECT_EQ(static_cast<WPARAM>(TRUE), recorder.seen[0].first);
    EXPECT_EQ(static_cast<LPARAM>(30), recorder.seen[0].second);

    // The value is not looked at, and there is no way back.
    EXPECT_TRUE(dispatcher_.Publish(Event(EventIds::TwPropertyChanged, L"FASTOEM", L"")));
    // This publish carried an empty value and still sent a second start message. It came from the
    // test thread, which also owns the windows, so no pumping was needed.
    EXPECT_EQ(2u, recorder.seen.size());
    EXPECT_EQ(5, marquees());
    // The recorder is a local and the window outlives it, so it is detached before it goes out of
    // scope.
    recorder.UnsubclassWindow();
    SaveShot(L"progress-bars-marquee");
    session.Unsubscribe(&dispatcher_);
}
