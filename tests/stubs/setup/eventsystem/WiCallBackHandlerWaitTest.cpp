// The handler's waits never outlive the user interface: a dialog step or a
// control event whose dialog cannot come (nobody shows it, the UI ended, the
// session terminated) ends with a failure instead of hanging or installing
// silently. A real session of a small package; helper threads play the
// installer thread, the test thread the publisher or the UI.
#include "stubs/setup/eventsystem/WiCallBackHandler.h"

#include <windows.h>
#include <msi.h>
#include <msiquery.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Holders.h"
#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/MsiDbSupportImpl.h"
#include "tests/stubs/setup/eventsystem/RecordingEventSubscriber.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"

namespace {

constexpr DWORD kLimit = 10000;

DWORD WINAPI RunBody(void* body) {
    (*static_cast<std::function<void()>*>(body))();
    return 0;
}

// A body on a thread of its own; Join gives up after a limit (the thread is
// then stopped: the test has failed anyway).
class Background {
public:
    explicit Background(std::function<void()> body)
        : body_(std::move(body)), thread_(CreateThread(nullptr, 0, &RunBody, &body_, 0, nullptr)) {}
    ~Background() { Join(kLimit); }
    bool Join(DWORD milliseconds) {
        if (!thread_)
            return true;
        const bool ended = WaitForSingleObject(thread_.Get(), milliseconds) == WAIT_OBJECT_0;
        if (!ended)
            TerminateThread(thread_.Get(), 1);
        thread_.Reset();
        return ended;
    }

private:
    std::function<void()> body_;
    ScopedHandle thread_;
};

bool EndsWithin(DWORD milliseconds, std::function<void()> body) {
    return Background(std::move(body)).Join(milliseconds);
}

class WiCallBackHandlerWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring path = folder_.File(L"waits.msi");
        {
            TestPackageBuilder builder(path);
            ASSERT_TRUE(builder.AddMinimalPackage());
            for (const wchar_t* name : {L"D1", L"WaitDlg", L"Progress"}) {
                TestDialogRow row;
                row.dialog = name;
                row.width = 370;
                row.height = 270;
                row.controlFirst = L"B1";
                row.attributes = std::wstring(name) == L"Progress" ? 1 : 3;  // modeless : modal
                ASSERT_TRUE(builder.AddDialog(row));
            }
            ASSERT_TRUE(builder.Finish());
        }
        // Show-dialog messages reach the handler only at full internal UI.
        MsiSetInternalUI(INSTALLUILEVEL_FULL, nullptr);
        ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiOpenPackageW(path.c_str(), &session_));
        MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
        db_ = std::make_unique<MsiDbSupportImpl>(session_, MsiGetActiveDatabase(session_));
        dispatcher_.LoadEventNames();
        recorder_ = std::make_unique<RecordingEventSubscriber>(&dispatcher_);
        // The handler's own answers are the publications' answers.
        for (EventId id : {EventIds::EndDialog, EventIds::SpawnDialog, EventIds::SpawnWaitDialog,
                           EventIds::SetInstallLevel, EventIds::DoAction, EventIds::TwSetWIRetCode,
                           EventIds::TwSetPostActionRet, EventIds::WaitForExecuteProcess, EventIds::SetProperty})
            recorder_->SetAnswer(id, false);
        recorder_->SetAction(EventIds::TwDestroyModal,
                             [this](const Event&) { dispatcher_.Publish(Event(EventIds::ModalDialogClosed)); });
        uiEnded_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        handler_ = std::make_unique<WiCallBackHandler>(&dispatcher_, nullptr);
        settings_.uiLevel = INSTALLUILEVEL_FULL;
        handler_->SetSessionSettings(&settings_);
        handler_->SetDbSupport(db_.get());
        handler_->SetUiEndedEvent(uiEnded_.Get());
        handler_->Subscribe(&dispatcher_);
    }

    void TearDown() override {
        handler_->ReleaseWaits();
        handler_->Unsubscribe(&dispatcher_);
        handler_.reset();
        recorder_.reset();
        db_.reset();
        if (session_)
            MsiCloseHandle(session_);
    }

    // The UI's report that a modal dialog is on screen.
    void Created(const std::wstring& dialog, int32_t window) {
        Event created(EventIds::TwDialogCreated, dialog);
        created.Value = window;
        dispatcher_.Publish(created);
    }
    // The fake UI shows every dialog it is asked for.
    void ShowDialogs(int32_t window) {
        recorder_->SetAction(EventIds::ShowDialog, [this, window](const Event& e) { Created(e.Arg1, window); });
    }
    size_t CountOf(EventId id) const {
        size_t count = 0;
        for (const auto& record : recorder_->GetRecords())
            count += record.id == id ? 1 : 0;
        return count;
    }
    void WaitForRecord(EventId id, size_t count = 1) const {
        for (int i = 0; i < 500 && CountOf(id) < count; ++i)
            Sleep(10);
        ASSERT_GE(CountOf(id), count) << id;
    }
    int Progress() { return handler_->OnMessage(INSTALLMESSAGE_PROGRESS, L"1: 2 2: 1 3: 0 4: 0 "); }

    ScratchFolder folder_;
    MSIHANDLE session_ = 0;
    std::unique_ptr<MsiDbSupportImpl> db_;
    EventDispatcher dispatcher_;
    SessionSettings settings_;
    ScopedHandle uiEnded_;
    std::unique_ptr<RecordingEventSubscriber> recorder_;
    std::unique_ptr<WiCallBackHandler> handler_;
};

}  // namespace

// Measured under Wine: a show-dialog answer of IDABORT ends MsiDoActionW of
// the dialog with 1603; -1 counts as success there (IDCANCEL gives 1602).
TEST_F(WiCallBackHandlerWaitTest, AShowDialogNobodyTakesFailsTheRun) {
    recorder_->SetAnswer(EventIds::ShowDialog, false);
    ASSERT_TRUE(handler_->Register(450));
    UINT modal = 0;
    UINT modeless = 0;
    ASSERT_TRUE(EndsWithin(kLimit, [&] {
        modal = MsiDoActionW(session_, L"D1");
        modeless = MsiDoActionW(session_, L"Progress");
    })) << "the step waits for a dialog nobody shows";
    EXPECT_EQ(static_cast<UINT>(ERROR_INSTALL_FAILURE), modal);
    EXPECT_EQ(static_cast<UINT>(ERROR_INSTALL_FAILURE), modeless);
    EXPECT_EQ(2u, CountOf(EventIds::ShowDialog));

    // The step is over: the next message does not wait, and keeps failing
    // until a dialog is asked for again.
    int answer = 0;
    EXPECT_TRUE(EndsWithin(kLimit, [&] { answer = Progress(); }));
    EXPECT_EQ(IDABORT, answer);
    // Taken, the dialog's step is a normal one again.
    recorder_->SetAnswer(EventIds::ShowDialog, true);
    EXPECT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiDoActionW(session_, L"Progress"));
}

TEST_F(WiCallBackHandlerWaitTest, TheEndOfTheUiEndsEveryWait) {
    ShowDialogs(21);
    {
        SCOPED_TRACE("the installer thread in a modal dialog step");
        int step = 0;
        Background installer([&] { step = handler_->OnShowDialog(INSTALLMESSAGE_SHOWDIALOG, L"D1", 0); });
        WaitForRecord(EventIds::TwDialogCreated);
        SetEvent(uiEnded_.Get());
        ASSERT_TRUE(installer.Join(kLimit)) << "the step outlives the UI";
        EXPECT_EQ(IDABORT, step);
        int next = 0;
        EXPECT_TRUE(EndsWithin(kLimit, [&] { next = Progress(); }));
        EXPECT_EQ(IDABORT, next);
        ResetEvent(uiEnded_.Get());
    }
    {
        SCOPED_TRACE("a post action waiting for its dialog to come back");
        dispatcher_.Publish(Event(EventIds::TwSetPostActionRet, 1));
        recorder_->Clear();
        int step = 0;
        Background installer([&] { step = handler_->OnShowDialog(INSTALLMESSAGE_SHOWDIALOG, L"D1", 0); });
        WaitForRecord(EventIds::TwDialogCreated);
        bool posted = true;
        Background publisher([&] { posted = dispatcher_.Publish(Event(EventIds::SetInstallLevel, L"3")); });
        ASSERT_TRUE(installer.Join(kLimit));
        EXPECT_EQ(IDOK, step);  // released for the session to run the post action
        SetEvent(uiEnded_.Get());
        ASSERT_TRUE(publisher.Join(kLimit)) << "the post action outlives the UI";
        EXPECT_FALSE(posted);  // not the earlier post action's result
    }
    {
        SCOPED_TRACE("a wait dialog and the execute-phase wait");
        ResetEvent(uiEnded_.Get());
        recorder_->SetAction(EventIds::TwCreateSpawnDialog, [this](const Event& e) { Created(e.Arg1, 22); });
        MsiSetPropertyW(session_, L"READY", L"");
        bool waited = true;
        Background publisher(
            [&] { waited = dispatcher_.Publish(Event(EventIds::SpawnWaitDialog, L"WaitDlg", L"READY")); });
        WaitForRecord(EventIds::TwCreateSpawnDialog);
        SetEvent(uiEnded_.Get());
        ASSERT_TRUE(publisher.Join(kLimit));
        EXPECT_FALSE(waited);
        bool cancelled = true;
        EXPECT_TRUE(EndsWithin(kLimit, [&] {
            cancelled = dispatcher_.Publish(Event(EventIds::WaitForExecuteProcess, L"WaitDlg"));
        }));
        EXPECT_FALSE(cancelled);
    }
}

// The UI builds a spawned dialog after the spawn request returned. A
// condition true at the first poll used to publish EndDialog before the
// dialog was on the stack: refused, it left the dialog up and the publisher
// waiting for ever.
TEST_F(WiCallBackHandlerWaitTest, AWaitDialogIsEndedOnceItIsOnTheStack) {
    MsiSetPropertyW(session_, L"READY", L"");
    std::unique_ptr<Background> ui;
    recorder_->SetAction(EventIds::TwCreateSpawnDialog, [&](const Event& e) {
        MsiSetPropertyW(session_, L"READY", L"1");
        const std::wstring dialog = e.Arg1;
        ui = std::make_unique<Background>([this, dialog] {
            Sleep(100);
            Created(dialog, 64);
        });
    });
    bool answer = false;
    ASSERT_TRUE(EndsWithin(kLimit, [&] {
        answer = dispatcher_.Publish(Event(EventIds::SpawnWaitDialog, L"WaitDlg", L"READY"));
    })) << "the wait dialog hangs";
    ui.reset();
    EXPECT_TRUE(answer);
    const auto records = recorder_->GetRecords();
    int created = -1;
    int ended = -1;
    int destroyed = -1;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].id == EventIds::TwDialogCreated)
            created = static_cast<int>(i);
        if (records[i].id == EventIds::EndDialog)
            ended = static_cast<int>(i);
        if (records[i].id == EventIds::TwDestroyModal) {
            destroyed = static_cast<int>(i);
            EXPECT_EQ(64, records[i].value);
        }
    }
    EXPECT_GE(created, 0);
    EXPECT_GT(ended, created);  // published only once the dialog was up
    EXPECT_GT(destroyed, ended);
    EXPECT_EQ(1u, CountOf(EventIds::EndDialog));
}

TEST_F(WiCallBackHandlerWaitTest, TheTerminateMessageReleasesWaitingControlEventsWithFalse) {
    ShowDialogs(31);
    dispatcher_.Publish(Event(EventIds::TwSetPostActionRet, 1));  // an earlier post action's result
    bool posted = true;
    int step = 0;
    std::unique_ptr<Background> publisher;
    Background installer([&] {
        step = handler_->OnShowDialog(INSTALLMESSAGE_SHOWDIALOG, L"D1", 0);
        // The session ends instead of running the queue.
        while (CountOf(EventIds::TwPostAction) < 2)
            Sleep(5);
        handler_->OnMessage(INSTALLMESSAGE_TERMINATE, L"");
    });
    WaitForRecord(EventIds::TwDialogCreated);
    publisher =
        std::make_unique<Background>([&] { posted = dispatcher_.Publish(Event(EventIds::SetInstallLevel, L"3")); });
    ASSERT_TRUE(installer.Join(kLimit));
    ASSERT_TRUE(publisher->Join(kLimit)) << "the post action outlives the session";
    EXPECT_EQ(IDOK, step);
    EXPECT_FALSE(posted);
    EXPECT_EQ(1u, CountOf(EventIds::TwStopUI));

    // Later control events do not wait either.
    EXPECT_TRUE(EndsWithin(kLimit, [&] { posted = dispatcher_.Publish(Event(EventIds::SetInstallLevel, L"2")); }));
    EXPECT_FALSE(posted);
}

// A spawn that shows nothing must not hold the installer thread: nobody
// would ever end the step.
TEST_F(WiCallBackHandlerWaitTest, ASpawnThatShowsNothingLeavesTheStepAlone) {
    EXPECT_FALSE(dispatcher_.Publish(Event(EventIds::SpawnDialog, L"NoSuchDialog")));
    EXPECT_EQ(0u, CountOf(EventIds::TwCreateSpawnDialog));
    int answer = 0;
    EXPECT_TRUE(EndsWithin(kLimit, [&] { answer = Progress(); }));
    EXPECT_EQ(IDOK, answer);

    recorder_->SetAnswer(EventIds::TwCreateSpawnDialog, false);  // a row, but no UI takes it
    EXPECT_FALSE(dispatcher_.Publish(Event(EventIds::SpawnDialog, L"WaitDlg")));
    EXPECT_EQ(1u, CountOf(EventIds::TwCreateSpawnDialog));
    EXPECT_TRUE(EndsWithin(kLimit, [&] { answer = Progress(); }));
    EXPECT_EQ(IDOK, answer);

    // No FilesInUse dialog in the package: the installer goes on (1), also
    // while the last step's answer is another one.
    recorder_->SetAnswer(EventIds::TwCreateSpawnDialog, true);
    Event exitCode(EventIds::TwSetWIRetCode);
    exitCode.Value = IDCANCEL;
    dispatcher_.Publish(exitCode);
    EXPECT_TRUE(EndsWithin(kLimit, [&] {
        answer = handler_->OnMessage(INSTALLMESSAGE_FILESINUSE, L"Files in use{&^&}app.exe{&^&}1234");
    }));
    EXPECT_EQ(IDOK, answer);
    EXPECT_EQ(1u, CountOf(EventIds::TwCreateSpawnDialog));
    EXPECT_FALSE(handler_->IsRebootRequested());
}
