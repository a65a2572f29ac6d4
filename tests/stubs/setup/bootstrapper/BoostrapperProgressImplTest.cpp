// The progress bridge over a real dispatcher and the real setup application:
// what a setup step's reports publish, and the package's Cancel button.
#include "stubs/setup/eventsystem/BoostrapperProgressImpl.h"

#include "platform/core/UserMessages.h"
#include "stubs/setup/bootstrapper/SetupApplication.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/eventsystem/MsiDbSupportImpl.h"
#include "stubs/setup/prerequisites/CredentialsProvider.h"
#include "tests/platform/core/RecordingCrashReportHook.h"
#include "tests/stubs/setup/bootstrapper/PrerequisiteTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"
#include <gtest/gtest.h>
#include <msi.h>
#include <msiquery.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// The ull suffix keeps the arithmetic in 64 bits; 3 * kGiB is 3221225472 and would not fit into an
// int.
constexpr uint64_t kGiB = 1024ull * 1024 * 1024;

// What the package's progress controls would see.
class ProgressRecorder : public EventSubscriber {
public:
    // Subscribing in this constructor rather than in the base class lets virtual calls reach the
    // overrides below. The destructor unsubscribes for the same reason, while the object is still
    // a ProgressRecorder.
    explicit ProgressRecorder(EventDispatcher& dispatcher) : dispatcher_(dispatcher) { Subscribe(&dispatcher_); }
    ~ProgressRecorder() override { Unsubscribe(&dispatcher_); }

    bool OnEvent(const Event& event) override {
        events.push_back(event);
        return true;
    }
    std::wstring GetName() const override { return L"ProgressRecorder"; }

    std::vector<Event> events;

protected:
    // The list ends with 0, and it is static because the caller receives a pointer to it.
    const EventId* GetEventIds() const override {
        static const EventId ids[] = {EventIds::ActionText, EventIds::TwResetProgress, EventIds::TwProgressReport,
                                      EventIds::GlobalProgressEnd, 0};
        return ids;
    }

private:
    EventDispatcher& dispatcher_;
};

// The fields that differ between the expected events. ExpectPublished requires the remaining ones
// to be empty or zero.
struct Expected {
    EventId id;
    int32_t param1;
    std::wstring arg1;
};

class BoostrapperProgressImplTest : public ::testing::Test {
protected:
    BoostrapperProgressImplTest()
        : setup_(MakeSetupWithSettings(L"", L"application-settings", ThreePrerequisitesSettings())) {
        dispatcher_.LoadEventNames();
    }

    // Compares and forgets what was published so far.
    void ExpectPublished(const std::vector<Expected>& expected) {
        // Guards the indexing below. On a mismatch it leaves only this helper, before the list is
        // cleared, so a later comparison in the same test would see the old events as well.
        ASSERT_EQ(expected.size(), recorder_.events.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            const Event& event = recorder_.events[i];
            EXPECT_EQ(expected[i].id, event.Id);
            EXPECT_EQ(expected[i].param1, event.Param1);
            EXPECT_EQ(expected[i].arg1, event.Arg1);
            EXPECT_EQ(L"", event.Arg2);
            EXPECT_EQ(0, event.Value);
            EXPECT_EQ(0, event.Param2);
            EXPECT_EQ(0, event.Param3);
        }
        recorder_.events.clear();
    }

    std::unique_ptr<SetupApplication> setup_;
    EventDispatcher dispatcher_;
    // Declared after dispatcher_ and so destroyed before it, which lets the recorder unsubscribe
    // from a dispatcher that still exists.
    ProgressRecorder recorder_{dispatcher_};
};

class ConfirmingProvider : public CredentialsProvider {
public:
    // Agrees without showing anything and notes the owner window, so a test can see how often it
    // was asked and with which parent.
    bool ShowDialog(HWND owner) override {
        owners.push_back(owner);
        return true;
    }
    std::vector<HWND> owners;
};

}  // namespace

// The bridge registers itself with the setup and the dispatcher for exactly as long as it lives;
// the inner block ends that life before the last two checks.
TEST_F(BoostrapperProgressImplTest, RegistersForTheStepAndReportsThePrerequisiteSearch) {
    {
        BoostrapperProgressImpl bridge(&dispatcher_, setup_.get());
        ExtractionCallbacks* sink = setup_->GetProgressSink();
        ASSERT_NE(nullptr, sink);
        // The sink holds two interfaces of the same bridge object, one for byte counts and one for
        // disk space.
        EXPECT_EQ(static_cast<IByteProgress*>(&bridge), sink->progress);
        EXPECT_EQ(static_cast<IDiskSpaceCheck*>(&bridge), sink->spaceCheck);
        EXPECT_EQ(nullptr, sink->postProgress);
        EXPECT_TRUE(dispatcher_.HasSubscribers(EventIds::ControlWithoutEvents));

        EXPECT_EQ(2, setup_->SearchPrerequisites(&bridge));
        // A text is followed by a tick of 1, so every announced action also moves the bar.
        ExpectPublished({{EventIds::ActionText, 0, L"Searching for prerequisites..."},
                         {EventIds::TwProgressReport, 1, L""}});
    }
    EXPECT_EQ(nullptr, setup_->GetProgressSink());
    EXPECT_FALSE(dispatcher_.HasSubscribers(EventIds::ControlWithoutEvents));
}

TEST_F(BoostrapperProgressImplTest, TaskReportsBecomeResetsTicksAndTheEnd) {
    BoostrapperProgressImpl bridge(&dispatcher_, setup_.get());
    // An empty range publishes nothing, so the first event expected below is the reset to 3 from
    // the second call. Begin differs: with a size of 0 it does publish a reset to 0. The file name
    // given to Begin appears in no event.
    bridge.SetRange(0, 0);
    bridge.SetRange(3, 0);
    bridge.Begin(1, 0, L"file.exe");
    bridge.Begin(1, 5000, nullptr);
    bridge.Step(7);
    // A null text is published as an empty one, and the tick of 1 still follows. The number 9 is
    // not passed on.
    bridge.SetActionText(nullptr, 9, 0);
    bridge.End(0, 0);
    ExpectPublished({{EventIds::TwResetProgress, 3, L""},
                     {EventIds::TwResetProgress, 0, L""},
                     {EventIds::TwResetProgress, 5000, L""},
                     {EventIds::TwProgressReport, 7, L""},
                     {EventIds::ActionText, 0, L""},
                     {EventIds::TwProgressReport, 1, L""},
                     {EventIds::GlobalProgressEnd, 0, L""}});
    EXPECT_FALSE(bridge.IsPaused());
    EXPECT_FALSE(bridge.IsCancelled());
}

TEST_F(BoostrapperProgressImplTest, ALargeExtractionCountsKibibytesForTheObjectsLife) {
    BoostrapperProgressImpl bridge(&dispatcher_, setup_.get());
    IByteProgress& bytes = bridge;
    // 3 GiB is too large for the signed 32-bit event parameter, so the bridge counts in KiB: 3 *
    // 1024 * 1024 = 3145728.
    bytes.Begin(3 * kGiB);
    bytes.BeginItem(2 * kGiB);
    // Update takes the position within the current item, while the events carry the difference to
    // the last tick. 1 MiB gives 1024, and 1023 bytes more round down to the same KiB and give 0.
    // A false answer means carry on.
    EXPECT_FALSE(bytes.Update(1024 * 1024));
    EXPECT_FALSE(bytes.Update(1024 * 1024 + 1023));  // still within the same KiB
    bytes.BeginItem(kGiB);
    EXPECT_FALSE(bytes.Update(2048));  // 2 GiB of the first item count as done
    ExpectPublished({{EventIds::TwResetProgress, 3145728, L""},
                     {EventIds::TwProgressReport, 1024, L""},
                     {EventIds::TwProgressReport, 0, L""},
                     {EventIds::TwProgressReport, 2097152 + 2 - 1024, L""}});

    // A later small extraction on the same object: the counters restart, the
    // divisor stays.
    bytes.Begin(10);
    // With the divisor still at 1024, 10 bytes round down to 0 in both the reset and the tick. The
    // next total of 10240 bytes gives 10, and its 5120 bytes give 5.
    bytes.BeginItem(10);
    bytes.Update(10);
    bytes.Begin(10 * 1024);
    bytes.BeginItem(10 * 1024);
    bytes.Update(5 * 1024);
    ExpectPublished({{EventIds::TwResetProgress, 0, L""},
                     {EventIds::TwProgressReport, 0, L""},
                     {EventIds::TwResetProgress, 10, L""},
                     {EventIds::TwProgressReport, 5, L""}});
}

TEST_F(BoostrapperProgressImplTest, TheDivisorChangesFromTwoGibibytesOn) {
    // Totals up to 0x7FFFFFFF, the largest int32_t, are published in bytes. One byte more switches
    // to KiB: 2147483648 / 1024 = 2097152.
    const struct {
        uint64_t total;
        int32_t ticks;
    } cases[] = {
        {0, 0},
        {0x7FFFFFFFull, 0x7FFFFFFF},
        {0x80000000ull, 2097152},
        {0x100000000ull, 4194304},  // high half above 0, low half 0
        {0x40000000000ull, 0},      // 4 TiB: 2^32 KiB, the low 32 bits kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        // Needs a new bridge for each case, because the divisor once changed stays for the life of
        // the object.
        BoostrapperProgressImpl bridge(&dispatcher_, setup_.get());
        static_cast<IByteProgress&>(bridge).Begin(c.total);
        ExpectPublished({{EventIds::TwResetProgress, c.ticks, L""}});
    }
}

TEST_F(BoostrapperProgressImplTest, ReportFileShowsTheStageTextWithTheFilePartOnly) {
    // The shown name starts after the last backslash or '>', so data.cab>inner\x.dll becomes
    // x.dll, and a path ending in a backslash leaves an empty name. In "%%s" the second percent
    // sign already begins the first "%s", which is why one '%' remains in front of setup.exe.
    const struct {
        const wchar_t* stageText;
        const wchar_t* name;
        const wchar_t* shown;
    } cases[] = {
        {L"Extracting %s", L"C:\\a\\b\\setup.exe", L"Extracting setup.exe"},
        {L"Extracting %s", L"data.cab>inner\\x.dll", L"Extracting x.dll"},
        {L"Extracting %s", L"archive.zip>member.txt", L"Extracting member.txt"},
        {L"Extracting %s", L"plain.txt", L"Extracting plain.txt"},
        {L"Extracting %s", L"C:\\folder\\", L"Extracting "},
        // Package text, never a format: only the first "%s" is replaced.
        {L"%s%s", L"C:\\a\\b\\setup.exe", L"setup.exe%s"},
        {L"%d %n %x %%s %s", L"C:\\setup.exe", L"%d %n %x %setup.exe %s"},
        {L"Unpacking files", L"C:\\setup.exe", L"Unpacking files"},
        {L"", L"C:\\setup.exe", L""},  // no text in the settings
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stageText);
        SCOPED_TRACE(c.name);
        setup_->GetSetupOptions()->SetStageText(c.stageText, kStageExtractPrereq);
        BoostrapperProgressImpl bridge(&dispatcher_, setup_.get());
        // The size is not part of what is published.
        bridge.ReportFile(c.name, 100);
        ExpectPublished({{EventIds::ActionText, 0, c.shown}});
        // Without a name there is nothing to show, and the former text must not be published
        // again.
        bridge.ReportFile(nullptr, 100);
        ExpectPublished({});
    }
}

TEST_F(BoostrapperProgressImplTest, ErrorsGoToTheSetupUnlessConfirmedCredentialsRetry) {
    BoostrapperProgressImpl bridge(&dispatcher_, setup_.get());
    const int failed = static_cast<int>(0xE0000024u);
    // Returning the same code means the step gives up, and ERROR_RETRY means it should try again.
    // A code that is returned has also been stored in the setup, together with the subject.
    EXPECT_EQ(failed, bridge.OnError(L"Missing", failed, nullptr));
    RcString text;
    EXPECT_EQ(failed, setup_->GetStepError(text));
    EXPECT_EQ(L"Missing", text.Std());
    // Without a subject the text stays.
    EXPECT_EQ(12038, bridge.OnError(nullptr, 12038, nullptr));
    EXPECT_EQ(12038, setup_->GetStepError(text));
    EXPECT_EQ(L"Missing", text.Std());

    // Credentials: a confirmed dialog (no owner) retries and leaves the error alone.
    ConfirmingProvider confirming;
    EXPECT_EQ(ERROR_RETRY, bridge.OnError(L"http://x/y", kErrorCredentialsNeeded, &confirming));
    // The braces make a list with one null entry: the provider was asked once, without an owner
    // window.
    EXPECT_EQ(std::vector<HWND>{nullptr}, confirming.owners);
    // Still the code from before the credentials question, since a retry is no failure of the
    // step.
    EXPECT_EQ(12038, setup_->GetStepError(text));
    // A provider without UI declines; without provider there is nothing to ask.
    CredentialsProvider declining;
    declining.SetNoUi(true);
    // The cast gives both list entries the same type; a plain nullptr would keep the compiler from
    // deducing the list's type.
    for (CredentialsProvider* provider : {&declining, static_cast<CredentialsProvider*>(nullptr)}) {
        EXPECT_EQ(kErrorCredentialsNeeded, bridge.OnError(L"http://x/y", kErrorCredentialsNeeded, provider));
        EXPECT_EQ(kErrorCredentialsNeeded, setup_->GetStepError(text));
        EXPECT_EQ(L"http://x/y", text.Std());
    }
    // Errors reach the setup by a direct call, so no progress event may have been published.
    ExpectPublished({});
}

// What stands between "://" and the last '@' of the host part is replaced by "***" before the text
// is stored. The host part of the first case is u:p@ss@host:81, so the whole of u:p@ss goes, while
// the '@' in the query stays. Each address within a longer text is treated on its own, and without
// "://" nothing is touched.
TEST_F(BoostrapperProgressImplTest, StepErrorsNeverCarryTheCredentialsOfAUrl) {
    const struct {
        const wchar_t* subject;
        const wchar_t* stored;
    } cases[] = {
        {L"http://u:p@ss@host:81/a?b=c@d", L"http://***@host:81/a?b=c@d"},  // the last '@' of the host part
        {L"Failed: ftp://name:secret@h/x.exe and https://k:v@other", L"Failed: ftp://***@h/x.exe and https://***@other"},
        {L"ftp://anonymous@h/f", L"ftp://***@h/f"},
        {L"\"http://u:pw@h\" at C:\\tw\\f", L"\"http://***@h\" at C:\\tw\\f"},
        {L"http://h/path/u:p@x", L"http://h/path/u:p@x"},  // an '@' after the host part is no credential
        {L"mail me at a:b@c", L"mail me at a:b@c"},
        {L"http://", L"http://"},
    };
    BoostrapperProgressImpl bridge(&dispatcher_, setup_.get());
    for (const auto& c : cases) {
        bridge.OnError(c.subject, 12152, nullptr);
        RcString text;
        EXPECT_EQ(12152, setup_->GetStepError(text));
        EXPECT_EQ(c.stored, text.Std()) << c.subject;
    }
}

TEST_F(BoostrapperProgressImplTest, SignalSetsTheStoredEventAndTheSpaceQuestionNeedsAUi) {
    BoostrapperProgressImpl bridge(&dispatcher_, setup_.get());
    // Has to be harmless, as a step may signal before an event was set.
    bridge.Signal();  // nothing stored yet
    // An auto-reset event that starts unset, so the successful wait below can only come from
    // Signal. The zero timeout makes a missing signal fail at once instead of hanging.
    ScopedHandle ready(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    bridge.SetSignalEvent(ready.Get());
    bridge.Signal();
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready.Get(), 0));

    // A precondition: with the UI on, CheckSpace could ask the user. Without it the answer is
    // false.
    ASSERT_FALSE(IsUiShown());
    EXPECT_FALSE(bridge.CheckSpace(L"C:\\Target", 100));
    ExpectPublished({});
}

// Registering with the setup does not depend on the dispatcher, so each kind of report has to cope
// with a null one, and the byte counter keeps answering that the extraction may go on.
TEST_F(BoostrapperProgressImplTest, WithoutADispatcherNothingIsPublishedAndTheStepStillRegisters) {
    {
        BoostrapperProgressImpl bridge(nullptr, setup_.get());
        EXPECT_NE(nullptr, setup_->GetProgressSink());
        bridge.SetActionText(L"text", 9, 0);
        bridge.Begin(1, 10, nullptr);
        static_cast<IByteProgress&>(bridge).Begin(100);
        EXPECT_FALSE(bridge.Update(50));
        bridge.ReportFile(L"C:\\setup.exe", 0);
        bridge.End(0, 0);
        EXPECT_FALSE(bridge.IsCancelled());
    }
    EXPECT_EQ(nullptr, setup_->GetProgressSink());
    ExpectPublished({});
}

TEST_F(BoostrapperProgressImplTest, AFailingSubscriberStopsTheExtractionInsteadOfUnwindingThroughIt) {
    // The byte reports may come from decoder.dll: an exception must not leave them.
    class ThrowingBar : public EventSubscriber {
    public:
        bool OnEvent(const Event&) override { TW_THROW(L"bar is gone"); }
        std::wstring GetName() const override { return L"ThrowingBar"; }
    } bar;
    RecordingCrashReportHook hook;
    ScopedCrashReportHook scopedHook(&hook);
    BoostrapperProgressImpl bridge(&dispatcher_, setup_.get());
    IByteProgress& bytes = bridge;
    bytes.Begin(100);
    // Subscribed after the recorder, which is why the recorder can still receive the tick at which
    // this subscriber throws.
    dispatcher_.Subscribe(EventIds::TwProgressReport, &bar);
    bytes.BeginItem(100);
    // The exception ends inside the bridge. It is presented through the crash report hook, the
    // bridge counts as cancelled, and true tells the extraction to stop.
    EXPECT_TRUE(bytes.Update(10));
    EXPECT_TRUE(bridge.IsCancelled());
    EXPECT_TRUE(bytes.Update(20));  // nothing more is published
    // The dispatcher belongs to the fixture and outlives this local object, so its pointer has to
    // be taken out before the function ends.
    dispatcher_.Unsubscribe(EventIds::TwProgressReport, &bar);
    // One report for two updates shows that the second did not reach the subscriber again.
    ASSERT_EQ(1u, hook.presented.size());
    EXPECT_NE(std::wstring::npos, hook.presented[0].details.find(L"bar is gone"));
    ExpectPublished({{EventIds::TwResetProgress, 100, L""}, {EventIds::TwProgressReport, 10, L""}});
}

// A dialog shown during the step: its Cancel button has no ControlEvent rows,
// so its activation (on a publisher thread) asks the step to stop.
TEST_F(BoostrapperProgressImplTest, ACancelButtonWithoutRowsCancelsTheStep) {
    ScratchFolder folder;
    const std::wstring path = folder.File(L"cancel.msi");
    {
        TestPackageBuilder builder(path);
        ASSERT_TRUE(builder.AddMinimalPackage());
        // Gives a row to the control Other only. Cancel on the same dialog has none, and that
        // difference decides which button stops the step.
        ASSERT_TRUE(builder.AddControlEvent(L"StepDlg", L"Other", L"[CLICKED]", L"1", L"1", 1));
        ASSERT_TRUE(builder.Finish());
    }
    // Keeps Windows Installer from showing its own windows while the package is open.
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    MSIHANDLE session = 0;
    ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiOpenPackageW(path.c_str(), &session));
    {
        MsiDbSupportImpl db(session, MsiGetActiveDatabase(session));
        BoostrapperProgressImpl bridge(&dispatcher_, setup_.get());
        IByteProgress& bytes = bridge;
        bytes.Begin(1000);
        bytes.BeginItem(1000);
        EventPublisher publisher(&db, &dispatcher_);

        // A button with rows runs them and leaves the step going.
        ASSERT_TRUE(publisher.StartPublishing(L"StepDlg", L"Other", false));
        // The button's work is done on a publisher thread, so the test has to wait for it, at most
        // ten seconds, before it reads the flag.
        ASSERT_TRUE(EventPublisher::JoinRunningThreads(10000));
        EXPECT_FALSE(bridge.IsCancelled());
        EXPECT_FALSE(bytes.Update(100));

        // Without rows the publisher raises ControlWithoutEvents, to which the bridge has
        // subscribed itself, and that sets the cancel flag.
        ASSERT_TRUE(publisher.StartPublishing(L"StepDlg", L"Cancel", false));
        ASSERT_TRUE(EventPublisher::JoinRunningThreads(10000));
        EXPECT_TRUE(bridge.IsCancelled());
        EXPECT_TRUE(bytes.IsCancelled());
        // After the cancellation Update reports nothing more and answers true.
        EXPECT_TRUE(bytes.Update(200));
        // Just the tick from before the cancellation is there; the position of 200 adds none.
        ExpectPublished({{EventIds::TwResetProgress, 1000, L""}, {EventIds::TwProgressReport, 100, L""}});
        // Once set, the flag stays.
        EXPECT_TRUE(bridge.IsCancelled());
    }
    MsiCloseHandle(session);
}
