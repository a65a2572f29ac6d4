// The restart question at the end of a run, over a real session of a small
// package whose Error table has no row 1703 (as wixl writes it) unless a case
// adds one.
#include "stubs/setup/eventsystem/WiCallBackHandler.h"

#include <msiquery.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/InstallerUiSeams.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"
#include "tests/stubs/setup/eventsystem/InstallerSessionFixture.h"
#include "tests/support/NullBootstrapper.h"

namespace {

// The product name in this text is the one the fixture's session reports, so the comparison covers
// both the wording and the place where the name goes.
const wchar_t kStandardQuestion[] =
    L"You must restart your system for the configuration changes made to Tw Test Product to take effect. Click "
    L"Yes to restart now or No if you plan to manually restart later.";

// One message box call, copied into strings of its own so that it can be examined after the
// caller's buffers are gone.
struct Box {
    std::wstring text;
    std::wstring caption;
    UINT flags;
};
// Global because the message box seam is a plain function pointer and carries no context. The list
// therefore outlives a single question and has to be emptied wherever a count starts anew.
std::vector<Box> g_boxes;
int g_boxAnswer = IDYES;

// Takes the place of the real message box: it notes the call and gives the scripted answer at
// once, so no test waits for a user. Null strings become empty ones because a std::wstring cannot
// be built from null. The question is expected to have no owner window.
int WINAPI RecordBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT flags) {
    EXPECT_EQ(nullptr, owner);
    g_boxes.push_back({text ? text : L"", caption ? caption : L"", flags});
    return g_boxAnswer;
}

struct QuietSetup : NullBootstrapper {
    bool IsQuietUi() override { return true; }
};

class WiCallBackHandlerRebootTest : public InstallerSessionFixture {
protected:
    void SetUp() override {
        InstallerSessionFixture::SetUp();
        g_boxes.clear();
        g_boxAnswer = IDYES;
        // Starting from the real seams leaves everything but the message box as it is in a run.
        InstallerUiSeams seams = RealInstallerUiSeams();
        seams.messageBox = &RecordBox;
        scoped_ = std::make_unique<ScopedInstallerUiSeams>(seams);
    }
    void TearDown() override {
        // The seams go back before the base class takes the session down, the reverse of the order
        // in SetUp.
        scoped_.reset();
        InstallerSessionFixture::TearDown();
    }

    // A handler as a run has it after the first action start, which reads the
    // texts and the REBOOT and REBOOTPROMPT properties.
    std::unique_ptr<WiCallBackHandler> StartRun(SessionSettings& settings, const wchar_t* reboot,
                                                const wchar_t* prompt) {
        MsiSetPropertyW(session_, L"REBOOT", reboot);
        MsiSetPropertyW(session_, L"REBOOTPROMPT", prompt);
        // The second argument is the pipe channel to a UI process. It is null here, so the execute
        // process cases test the decision alone, without any forwarding.
        auto handler = std::make_unique<WiCallBackHandler>(&dispatcher_, nullptr);
        handler->SetSessionSettings(&settings);
        handler->SetDbSupport(db_.get());
        handler->OnMessage(INSTALLMESSAGE_ACTIONSTART, L"Action 1:33:25: CostInitialize. Computing space");
        return handler;
    }

    // The installer's user message for Error 1702 or 1703.
    static void SendUserMessage(WiCallBackHandler& handler, int error) {
        // Field 1 carries the error number and field 2 stays null. The expected answer 0 shows
        // that the message is only noted: the question itself waits for AskReboot.
        ScopedMsiHandle record(MsiCreateRecord(2));
        MsiRecordSetInteger(record.Get(), 1, error);
        EXPECT_EQ(0, handler.OnRecordMessage(INSTALLMESSAGE_USER, record.Get()));
    }

    std::unique_ptr<ScopedInstallerUiSeams> scoped_;
    EventDispatcher dispatcher_;
    SessionSettings settings_;
};

}  // namespace

// Each row gets its own settings and handler, but all rows share one session. StartRun writes both
// properties every time, also the empty ones, so a row never inherits REBOOT or REBOOTPROMPT from
// the row before it.
TEST_F(WiCallBackHandlerRebootTest, DecidesWhetherToAskAndWhatTheAnswerIs) {
    QuietSetup quietSetup;
    struct Case {
        const char* name;
        const wchar_t* reboot;
        const wchar_t* prompt;
        int userMessage;  // 0: none
        int32_t uiLevel;
        bool executeProcess;
        bool quietSetup;
        int boxAnswer;
        // What IsRebootRequired says after the question, whereas the next field is AskReboot's own
        // answer. They differ when the user says No: "REBOOT=force, answered No" still requires a
        // restart (true) but does not start one (false).
        bool required;
        bool restart;
        size_t boxes;
    };
    // The box answer is chosen to expose a wrong path. With REBOOTPROMPT=Suppress it is IDNO, yet
    // a restart is expected with 0 boxes, so that true can only come from the suppressed prompt.
    // In the rows that expect no restart and no box it is IDYES, so a box shown by mistake would
    // also turn the answer.
    const Case cases[] = {
        {"nothing requested", L"", L"", 0, INSTALLUILEVEL_FULL, false, false, IDYES, false, false, 0},
        {"REBOOT=Force alone", L"Force", L"", 0, INSTALLUILEVEL_FULL, false, false, IDYES, true, true, 1},
        {"REBOOT=force, answered No", L"force", L"", 0, INSTALLUILEVEL_FULL, false, false, IDNO, true, false, 1},
        {"1702, then ReallySuppress", L"ReallySuppress", L"", 1702, INSTALLUILEVEL_FULL, false, false, IDYES, false,
         false, 0},
        {"1703 with REBOOT=Suppress", L"Suppress", L"", 1703, INSTALLUILEVEL_FULL, false, false, IDYES, false, false,
         0},
        {"1703 with REBOOTPROMPT=Suppress", L"", L"Suppress", 1703, INSTALLUILEVEL_FULL, false, false, IDNO, true,
         true, 0},
        {"1703 in the execute process", L"", L"", 1703, INSTALLUILEVEL_FULL, true, false, IDYES, true, false, 0},
        {"REBOOT=Force in the execute process", L"Force", L"S", 0, INSTALLUILEVEL_FULL, true, false, IDYES, true,
         false, 0},
        {"1703 at no UI", L"", L"", 1703, INSTALLUILEVEL_NONE, false, false, IDYES, true, false, 0},
        {"REBOOTPROMPT=S at basic UI", L"", L"S", 1703, INSTALLUILEVEL_BASIC, false, false, IDYES, true, false, 0},
        {"1703 under a quiet setup", L"Force", L"", 1703, INSTALLUILEVEL_FULL, false, true, IDYES, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_boxes.clear();
        g_boxAnswer = c.boxAnswer;
        SessionSettings settings;
        settings.uiLevel = c.uiLevel;
        // This property is what marks the handler's process as the execute process; the number
        // need not belong to a living process because nothing is sent to it.
        if (c.executeProcess)
            settings.SetProperty(L"CLIENTPROCESSID", L"1234");
        auto handler = StartRun(settings, c.reboot, c.prompt);
        if (c.quietSetup)
            handler->SetUiQuery(&quietSetup);
        if (c.userMessage)
            SendUserMessage(*handler, c.userMessage);

        EXPECT_EQ(c.restart, handler->AskReboot());
        EXPECT_EQ(c.boxes, g_boxes.size());
        EXPECT_EQ(c.required, handler->IsRebootRequired());
        // Settled once: a second question shows nothing and answers whether
        // a restart is required.
        const bool answered = c.boxes > 0 || (c.required && !c.executeProcess && c.uiLevel == INSTALLUILEVEL_FULL &&
                                              !c.quietSetup);
        // Two kinds of row count as answered: those that showed a box, and the
        // REBOOTPROMPT=Suppress row, which was settled without one. For "answered No" the first
        // question gives false and the second true, still with one box. At no UI or basic UI, in
        // the execute process and under a quiet setup, the second question is not tried.
        if (answered) {
            EXPECT_EQ(c.required, handler->AskReboot());
        }
        EXPECT_EQ(c.boxes, g_boxes.size());
    }
}

TEST_F(WiCallBackHandlerRebootTest, SuppressRebootClearsTheRequestAndSettlesTheQuestion) {
    settings_.uiLevel = INSTALLUILEVEL_FULL;
    auto handler = StartRun(settings_, L"", L"");
    SendUserMessage(*handler, 1702);
    // Makes sure that message 1702 did set the request; otherwise the two false results below
    // would hold without SuppressReboot doing anything.
    ASSERT_TRUE(handler->IsRebootRequired());
    handler->SuppressReboot();
    EXPECT_FALSE(handler->IsRebootRequired());
    EXPECT_FALSE(handler->AskReboot());
    EXPECT_TRUE(g_boxes.empty());
}

// wixl writes an empty Error table: the question is the standard text with
// the product name, never the bare fields ("1:  2: Tw Test Product").
TEST_F(WiCallBackHandlerRebootTest, TheQuestionsTextComesFromError1703OrTheStandardText) {
    // Full UI is needed to see the text at all: the table above shows that lower levels ask
    // nothing.
    settings_.uiLevel = INSTALLUILEVEL_FULL;
    {
        auto handler = StartRun(settings_, L"Force", L"");
        EXPECT_TRUE(handler->AskReboot());
        ASSERT_EQ(1u, g_boxes.size());
        EXPECT_EQ(kStandardQuestion, g_boxes[0].text);
        EXPECT_EQ(L"Tw Test Product", g_boxes[0].caption);
        EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONINFORMATION | MB_SETFOREGROUND), g_boxes[0].flags);
    }

    // MsiGetActiveDatabase returns a handle that the caller has to close, which the holder does at
    // the end of the test.
    ScopedMsiHandle database(MsiGetActiveDatabase(session_));
    MSIHANDLE view = 0;
    ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS),
              MsiDatabaseOpenViewW(database.Get(),
                                   L"INSERT INTO `Error` (`Error`, `Message`) VALUES (1703, 'Restart for [2] now?') "
                                   L"TEMPORARY",
                                   &view));
    // The row exists only from here on; opening the view merely prepares the statement. TEMPORARY
    // keeps the row in memory, the only kind of change the installer accepts on the database of an
    // open session.
    ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiViewExecute(view, 0));
    MsiCloseHandle(view);
    // The first part left one box behind, so without this the count below would be 2.
    g_boxes.clear();
    // A new handler is needed because the texts are read at a run's first action start, and the
    // earlier handler read them before the row was there.
    auto handler = StartRun(settings_, L"Force", L"");
    EXPECT_TRUE(handler->AskReboot());
    ASSERT_EQ(1u, g_boxes.size());
    // The [2] of the row's message is filled with the product name, as in the standard text.
    EXPECT_EQ(L"Restart for Tw Test Product now?", g_boxes[0].text);
}
