/*
 * Feeds installer messages to a callback handler and checks its answers and the events it
 * publishes. Messages arrive either through a real session, which calls the registered handler, or
 * directly as ready-made text; the events end up in a recorder on the same dispatcher. The clock
 * and the message box are fakes backed by globals that are set afresh for each test. The handler
 * keeps its state from one message to the next, so the order of messages within a test matters.
 * The dialog test also goes the other way and publishes events for the handler to act on.
 */
#include "stubs/setup/eventsystem/WiCallBackHandler.h"

#include <vector>

#include <gtest/gtest.h>

#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/InstallerUiSeams.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"
#include "tests/stubs/setup/eventsystem/InstallerSessionFixture.h"
#include "tests/support/NullBootstrapper.h"

namespace {

// The fake clock, in seconds. It moves only when a test changes it, which makes the remaining time
// exactly predictable.
int64_t g_now = 0;
int64_t FakeTime() { return g_now; }
int g_boxes = 0;
// Only counts the calls: these tests ask whether a box would appear, not what it says.
int WINAPI FakeMessageBox(HWND, LPCWSTR, LPCWSTR, UINT) {
    ++g_boxes;
    return IDOK;
}

// Keeps a copy of each event it receives, in order of arrival, so that a test can look at them
// after the message has been answered.
class EventRecorder : public EventSubscriber {
public:
    bool OnEvent(const Event& event) override {
        events.push_back(event);
        // Reports the event as handled. The handler notices this for log-line events, and the
        // action text test below relies on it.
        return true;
    }
    std::wstring GetName() const override { return L"EventRecorder"; }
    std::vector<Event> Find(EventId id) const {
        std::vector<Event> found;
        for (const Event& e : events)
            if (e.Id == id) found.push_back(e);
        return found;
    }
    std::vector<Event> events;

protected:
    const EventId* GetEventIds() const override {
        // The list is static because only a pointer to it is returned, and the 0 marks its end. An
        // event looked up with Find has to be listed here, or a check that it was not published
        // would prove nothing. EndDialog and TwDialogCreated are left out, so the recorder has no
        // part in what Publish returns for them.
        static const EventId ids[] = {EventIds::SetProgress,  EventIds::TwResetProgress, EventIds::TwProgressReport,
                                      EventIds::TimeRemaining, EventIds::ActionText,     EventIds::ActionData,
                                      EventIds::ActionStarted, EventIds::ActionEnded,    EventIds::ActionStartMessage,
                                      EventIds::TwStopUI,      EventIds::TwStopINST,     EventIds::TwCommonLanguage,
                                      EventIds::TwDestroyModal, 0};
        return ids;
    }
};

class WiCallBackHandlerTest : public InstallerSessionFixture {
protected:
    void SetUp() override {
        InstallerSessionFixture::SetUp();
        g_now = 1700000000;
        g_boxes = 0;
        seams_ = RealInstallerUiSeams();
        seams_.currentTime = &FakeTime;
        seams_.messageBox = &FakeMessageBox;
        scoped_ = std::make_unique<ScopedInstallerUiSeams>(seams_);
        handler_ = std::make_unique<WiCallBackHandler>(&dispatcher_, nullptr);
        settings_.uiLevel = INSTALLUILEVEL_NONE;
        // The handler gets a pointer, so a test can still raise the UI level in settings_ later
        // on.
        handler_->SetSessionSettings(&settings_);
        handler_->SetDbSupport(db_.get());
        handler_->Subscribe(&dispatcher_);
        recorder_.Subscribe(&dispatcher_);
        // Connects the handler to the installer, which the messages sent with Send depend on.
        // Direct OnMessage calls do not need it.
        ASSERT_TRUE(handler_->Register(450));
    }
    void TearDown() override {
        // Both subscribers leave the dispatcher before the handler is destroyed, and the fake
        // seams stay in place until it is gone.
        recorder_.Unsubscribe(&dispatcher_);
        handler_->Unsubscribe(&dispatcher_);
        handler_.reset();
        scoped_.reset();
        InstallerSessionFixture::TearDown();
    }
    // A message sent through the session, as the installer sends its own.
    int Send(INSTALLMESSAGE type, std::initializer_list<int> fields) {
        // Record fields count from 1, since field 0 is reserved for the format text. {2, 600, 0,
        // 0} thus becomes fields 1 to 4, and an empty list makes a record without fields.
        ScopedMsiHandle record(MsiCreateRecord(static_cast<UINT>(fields.size())));
        UINT i = 1;
        for (int f : fields) MsiRecordSetInteger(record.Get(), i++, f);
        return MsiProcessMessage(session_, type, record.Get());
    }

    InstallerUiSeams seams_;
    std::unique_ptr<ScopedInstallerUiSeams> scoped_;
    EventDispatcher dispatcher_;
    EventRecorder recorder_;
    SessionSettings settings_;
    std::unique_ptr<WiCallBackHandler> handler_;
};

}  // namespace

TEST_F(WiCallBackHandlerTest, AnswersWithoutUserInterface) {
    // The answer is specific to the message type: a full disk is ignored, while the fatal exit
    // below gets IDOK.
    EXPECT_EQ(IDIGNORE, Send(INSTALLMESSAGE_OUTOFDISKSPACE, {}));
    ScopedMsiHandle empty(MsiCreateRecord(0));
    EXPECT_EQ(IDOK, MsiProcessMessage(session_, INSTALLMESSAGE_FATALEXIT, empty.Get()));
    EXPECT_EQ(0, g_boxes);
}

TEST_F(WiCallBackHandlerTest, ProgressPublishesSetProgressReportsAndTimeRemaining) {
    // A first field of 0 resets the bar, here to a total of 6600 ticks; a first field of 2 moves
    // it on by the second field.
    ASSERT_EQ(IDOK, Send(INSTALLMESSAGE_PROGRESS, {0, 6600, 0, 0}));
    g_now += 10;
    ASSERT_EQ(IDOK, Send(INSTALLMESSAGE_PROGRESS, {2, 600, 0, 0}));

    const std::vector<Event> texts = recorder_.Find(EventIds::SetProgress);
    ASSERT_EQ(2u, texts.size());
    // Only the start of the text is compared, so whatever follows the second field does not
    // matter.
    EXPECT_EQ(0u, texts[1].Arg1.find(L"1: 2 2: 600")) << texts[1].Arg1;
    const std::vector<Event> resets = recorder_.Find(EventIds::TwResetProgress);
    ASSERT_EQ(1u, resets.size());
    EXPECT_EQ(6600, resets[0].Param1);
    const std::vector<Event> reports = recorder_.Find(EventIds::TwProgressReport);
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(600, reports[0].Param1);
    const std::vector<Event> remaining = recorder_.Find(EventIds::TimeRemaining);
    ASSERT_EQ(1u, remaining.size());
    // 600 ticks in 10 seconds are 60 a second; the remaining 6000 ticks then take 100 seconds.
    EXPECT_EQ(L"100", remaining[0].Arg1);

    // Wine's text with its trailing blank; an empty last field counts as 0.
    EXPECT_EQ(IDOK, handler_->OnMessage(INSTALLMESSAGE_PROGRESS, L"1: 2 2: 1500 3: 0 4: 0 "));
    EXPECT_EQ(IDOK, handler_->OnMessage(INSTALLMESSAGE_PROGRESS, L"1: 2 2: 7 3: 0 4: "));
    // The sum of all three steps, 600 + 1500 + 7. The last message has no value after "4:" and is
    // still counted.
    EXPECT_EQ(2107u, handler_->GetProgress().GetDone());
}

TEST_F(WiCallBackHandlerTest, ActionTextsAndLogLineEvents) {
    // The first action start reads the Error table's prefixes.
    EXPECT_EQ(IDOK, handler_->OnMessage(INSTALLMESSAGE_ACTIONSTART,
                                        L"Action 1:33:25: CostInitialize. Computing space requirements"));
    const std::vector<Event> texts = recorder_.Find(EventIds::ActionText);
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ(L"Computing space requirements", texts[0].Arg1);
    ASSERT_EQ(1u, recorder_.Find(EventIds::ActionData).size());
    EXPECT_EQ(L"", recorder_.Find(EventIds::ActionData)[0].Arg1);

    // The time in these lines contains colons itself, so the action name has to be found behind
    // it. An ended action is published for return value 1 but not for 2, and a line of no known
    // form publishes nothing.
    const struct {
        const wchar_t* text;
        EventId id;
        const wchar_t* name;  // null: nothing published
    } lines[] = {
        {L"Action start 10:21:33: InstallFiles.", EventIds::ActionStarted, L"InstallFiles"},
        {L"Action ended 10:21:40: InstallFiles. Return value 2.", EventIds::ActionEnded, nullptr},
        {L"Action ended 10:21:40: InstallFiles. Return value 1.", EventIds::ActionEnded, L"InstallFiles"},
        {L"Something else entirely", EventIds::ActionStarted, nullptr},
    };
    for (const auto& line : lines) {
        recorder_.events.clear();
        EXPECT_EQ(IDOK, handler_->OnMessage(INSTALLMESSAGE_INFO, line.text));
        const std::vector<Event> found = recorder_.Find(line.id);
        if (!line.name) {
            EXPECT_TRUE(found.empty()) << line.text;
            continue;
        }
        ASSERT_EQ(1u, found.size()) << line.text;
        EXPECT_EQ(line.name, found[0].Arg1);
    }

    // An earlier log-line event was handled: the action-start text publishes 5040.
    recorder_.events.clear();
    handler_->OnMessage(INSTALLMESSAGE_ACTIONSTART, L"Action 10:21:33: InstallFiles. Copying new files");
    // Unlike the first action start above, this event carries the action's name and not its
    // description.
    ASSERT_EQ(1u, recorder_.Find(EventIds::ActionStartMessage).size());
    EXPECT_EQ(L"InstallFiles", recorder_.Find(EventIds::ActionStartMessage)[0].Arg1);

    recorder_.events.clear();
    handler_->OnMessage(INSTALLMESSAGE_COMMONDATA, L"1: 0 2: 1033 3: 0 ");
    ASSERT_EQ(1u, recorder_.Find(EventIds::TwCommonLanguage).size());
    EXPECT_EQ(1033, recorder_.Find(EventIds::TwCommonLanguage)[0].Param1);
    // The other form of common data. The argument has a colon of its own and must arrive uncut.
    handler_->OnMessage(INSTALLMESSAGE_COMMONDATA, L"Message type: 1, Argument: My App: Setup");
    ASSERT_EQ(1u, recorder_.Find(EventIds::ActionText).size());
    EXPECT_EQ(L"My App: Setup", recorder_.Find(EventIds::ActionText)[0].Arg1);
}

TEST_F(WiCallBackHandlerTest, EveryMessageAfterTerminateIsAnsweredOne) {
    EXPECT_EQ(0, handler_->OnMessage(INSTALLMESSAGE_TERMINATE, L""));
    EXPECT_EQ(1u, recorder_.Find(EventIds::TwStopUI).size());
    EXPECT_EQ(1u, recorder_.Find(EventIds::TwStopINST).size());
    // Before a terminate the same message is answered IDIGNORE, so IDOK shows that the ended state
    // is checked ahead of the message type.
    EXPECT_EQ(IDOK, Send(INSTALLMESSAGE_OUTOFDISKSPACE, {}));
    EXPECT_EQ(IDOK, handler_->OnMessage(INSTALLMESSAGE_ERROR, L"an error"));
    EXPECT_EQ(IDOK, handler_->OnMessage(INSTALLMESSAGE_TERMINATE, L""));
    EXPECT_EQ(0, g_boxes);
}

// The setup behind the run decides about error boxes and about terminate
// messages of a session that a setup step closes and re-opens.
TEST_F(WiCallBackHandlerTest, AsksTheSetupAboutErrorBoxesAndStepEnds) {
    struct QuietSetup : NullBootstrapper {
        bool quiet = true;
        bool IsQuietUi() override { return quiet; }
    } setup;
    handler_->SetUiQuery(&setup);
    // At this level errors may show a box, so the zero count below is due to the quiet setup
    // alone. Once quiet is false, the same error shows one.
    settings_.uiLevel = INSTALLUILEVEL_FULL;
    EXPECT_EQ(IDOK, handler_->OnMessage(INSTALLMESSAGE_ERROR, L"an error"));
    EXPECT_EQ(IDOK, handler_->OnMessage(INSTALLMESSAGE_WARNING, L"a warning"));
    EXPECT_EQ(0, g_boxes);
    setup.quiet = false;
    handler_->OnMessage(INSTALLMESSAGE_ERROR, L"an error");
    EXPECT_EQ(1, g_boxes);

    // With a step open, the terminate message belongs to that step: it resets the step to
    // kStepNone and the UI is not stopped. The next one finds no step and ends the run.
    setup.SetCurrentStep(kStepLanguage);
    EXPECT_EQ(0, handler_->OnMessage(INSTALLMESSAGE_TERMINATE, L""));
    EXPECT_EQ(kStepNone, setup.GetCurrentStep());
    EXPECT_TRUE(recorder_.Find(EventIds::TwStopUI).empty());
    EXPECT_EQ(0, handler_->OnMessage(INSTALLMESSAGE_TERMINATE, L""));
    EXPECT_EQ(1u, recorder_.Find(EventIds::TwStopUI).size());
}

TEST_F(WiCallBackHandlerTest, EndDialogPopsTheStackAndSetsTheStepResult) {
    // The stack is First, Second, Third with Third on top. The lambda is there to set Value on
    // each event before it is published.
    for (const wchar_t* name : {L"First", L"Second", L"Third"})
        ASSERT_TRUE(dispatcher_.Publish([&] {
            Event created(EventIds::TwDialogCreated, name);
            created.Value = 100;
            return created;
        }()));
    EXPECT_FALSE(dispatcher_.Publish(Event(EventIds::EndDialog, L"Return", L"First")));  // not on top
    EXPECT_TRUE(dispatcher_.Publish(Event(EventIds::EndDialog, L"Return")));
    EXPECT_EQ(1u, recorder_.Find(EventIds::TwDestroyModal).size());
    // The value given when the dialog was created comes back when it is destroyed.
    EXPECT_EQ(100, recorder_.Find(EventIds::TwDestroyModal)[0].Value);

    EXPECT_TRUE(dispatcher_.Publish(Event(EventIds::EndDialog, L"Exit")));
    // Exit closes everything left: one dialog from Return plus Second and First make 3. It also
    // turns the answer to the next message into IDCANCEL.
    EXPECT_EQ(3u, recorder_.Find(EventIds::TwDestroyModal).size());
    EXPECT_EQ(IDCANCEL, handler_->OnMessage(INSTALLMESSAGE_PROGRESS, L"1: 2 2: 1 3: 0 4: 0 "));
    EXPECT_FALSE(dispatcher_.Publish(Event(EventIds::EndDialog, L"Return")));  // empty stack
}
