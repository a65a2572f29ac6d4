/*
 * Checks how a setup command is registered to run at the next logon, as a Task Scheduler work item
 * or as a value under the Run key. The text tests call the helpers that strip secrets, build names
 * and fill triggers. The fixture tests redirect HKEY_CURRENT_USER to a scratch key, and most swap
 * the version check and the scheduler calls for fakes that record into g_call. A test sets the
 * fakes' answers first, then schedules, then looks at g_call and the Run value. The last test
 * installs no fakes and talks to the system's scheduler.
 */
#include "stubs/setup/bootstrapper/ScheduleAtLogon.h"
#include "tests/support/WineCheck.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <string>

#include "tests/support/ScratchRegistryKey.h"

namespace {

const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// What the fake work-item call received.
struct WorkItemCall {
    int calls = 0;
    RcString name, application, workingFolder, parameters, account, comment;
    TaskTriggerSpec trigger;
    // Both answers start as failures, so a test must set one to let the fake scheduler accept a
    // work item or report a deletion.
    HRESULT answer = E_INVALIDARG;
    int deletes = 0;
    HRESULT deleteAnswer = E_INVALIDARG;
};
WorkItemCall g_call;

// Stores the arguments for later checks, except the two WORDs, and returns the answer the test
// prepared. The trigger is copied because the reference need not outlive the call.
HRESULT FakeCreate(const RcString& name, const RcString& application, const RcString& workingFolder,
                   const RcString& parameters, const RcString& account, const RcString& comment, WORD, WORD,
                   const TaskTriggerSpec& trigger) {
    ++g_call.calls;
    g_call.name = name;
    g_call.application = application;
    g_call.workingFolder = workingFolder;
    g_call.parameters = parameters;
    g_call.account = account;
    g_call.comment = comment;
    g_call.trigger = trigger;
    return g_call.answer;
}
HRESULT FakeDelete(const RcString&) {
    ++g_call.deletes;
    return g_call.deleteAnswer;
}
DWORD FakeService() { return 0; }
bool Vista() { return true; }
bool PreVista() { return false; }

// The order follows the members of ScheduleAtLogonSeams: version check, service start, creation,
// deletion.
ScheduleAtLogonSeams FakeSeams(bool vista) { return {vista ? &Vista : &PreVista, &FakeService, &FakeCreate, &FakeDelete}; }

// HKEY_CURRENT_USER points into a scratch key for each test.
class ScheduleAtLogonTest : public testing::Test {
protected:
    // g_call is global, so without this reset the counters and answers of one test would leak into
    // the next.
    void SetUp() override { g_call = WorkItemCall(); }

    // The Run value, or "<none>".
    std::wstring RunValue(const RcString& name) {
        wchar_t data[1024] = {};
        DWORD size = sizeof(data) - sizeof(wchar_t);
        if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
            return L"<none>";
        return data;
    }
    // A failed ASSERT leaves only this helper, not the calling test. The byte count includes the
    // terminating null, as REG_SZ data requires.
    void SetRunValue(const RcString& name, const std::wstring& data) {
        ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, name, REG_SZ, data.c_str(),
                                                 static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))));
    }

    ScratchRegistryKey scratch_;
    // Declared after scratch_ because it is initialized from that key. Members are destroyed in
    // reverse order, so the override goes before the key it points to.
    PredefinedKeyOverride override_{HKEY_CURRENT_USER, scratch_.Get()};
};

TEST(ScheduleAtLogonTextTest, SecretOptionsAndTheirValuesAreStripped) {
    struct Row {
        const wchar_t* arguments;
        const wchar_t* expected;
    };
    // An option name matches in any letter case and with quotes around all or part of it, but only
    // as a whole: /passwords stays. With = or : the value is in the same argument, so
    // "/password=s3cret /exenoui" keeps /exenoui. Without them the next argument is the value even
    // when it starts with a slash, so "/password /exenoui" leaves nothing. A doubled quote inside
    // a quoted value does not end it.
    const Row rows[] = {
        {L"", L""},
        {L"/exenoui /exelog \"C:\\a b\\log.txt\"", L"/exenoui /exelog \"C:\\a b\\log.txt\""},
        {L"/password s3cret", L""},
        {L"/exenoui /password s3cret /exelog x", L"/exenoui /exelog x"},
        {L"/PROXYPASSWORD \"p w\" /prereqs 0,1", L"/prereqs 0,1"},
        {L"/prereqs 0 /aespassword \"a \"\" b\"", L"/prereqs 0"},
        {L" /aespassword k /exenoui", L" /exenoui"},
        {L"/password=s3cret /exenoui /proxypassword:p2", L"/exenoui"},
        {L"/password /exenoui", L""},
        {L"/passwords x", L"/passwords x"},
        {L"/exelog x /password", L"/exelog x"},
        {L"\"/password\" s3cret /exenoui", L"/exenoui"},
        {L"/x \"/aespassword=a b\" /pass\"word\" k", L"/x"},
        {L"/proxyusername me /proxypassword pw TARGETDIR=\"C:\\a b\"", L"/proxyusername me TARGETDIR=\"C:\\a b\""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(RcString(row.expected), StripSecretOptions(row.arguments)) << row.arguments;
}

TEST(ScheduleAtLogonTextTest, WorkItemNamesAndRunValues) {
    // Each character that a file name cannot hold becomes one underscore, so ":\" gives two, while
    // the space stays. The second check passes all nine such characters and gets nine underscores.
    EXPECT_EQ(RcString(L"C__a b_setup.exe.job"), GetTaskWorkItemName(L"C:\\a b\\setup.exe"));
    EXPECT_EQ(RcString(L"_________.job"), GetTaskWorkItemName(L"\\/:*?\"<>|"));

    std::wstring longPath = L"C:\\" + std::wstring(86, L'd') + L"\\s.exe";  // 95 characters
    ASSERT_EQ(95u, longPath.size());
    // A value name keeps at most the last 79 characters of the path. Of 95 characters the first 16
    // are dropped, and a short path is used whole.
    EXPECT_EQ(RcString(longPath.substr(95 - 79)), GetRunValueName(longPath));
    EXPECT_EQ(RcString(L"C:\\s.exe"), GetRunValueName(L"C:\\s.exe"));

    struct Row {
        const wchar_t* path;
        const wchar_t* arguments;
        const wchar_t* expected;
    };
    // Quotes are added only to a path that has a space and is not quoted yet. Exactly one space
    // separates path and arguments, whether or not the arguments begin with one, and none trails
    // when they are empty.
    const Row rows[] = {
        {L"C:\\a b\\setup.exe", L"/exenoui", L"\"C:\\a b\\setup.exe\" /exenoui"},
        {L"C:\\a b\\setup.exe", L" /exenoui", L"\"C:\\a b\\setup.exe\" /exenoui"},
        {L"C:\\a b\\setup.exe", L"", L"\"C:\\a b\\setup.exe\""},
        {L"\"C:\\a b\\setup.exe\"", L"/x", L"\"C:\\a b\\setup.exe\" /x"},
        {L"C:\\ab\\setup.exe", L"/x", L"C:\\ab\\setup.exe /x"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(RcString(row.expected), MakeRunValueData(row.path, row.arguments)) << row.path << row.arguments;
}

TEST(ScheduleAtLogonTextTest, TriggerKinds) {
    struct Row {
        TaskTriggerSpec spec;
        TASK_TRIGGER_TYPE type;
        WORD word0, word1, word2;  // the first three words of the type data
    };
    // A monthly date turns its day into a bit: day 5 is 1 << 4 = 0x10. That mask is a DWORD
    // filling words 0 and 1, so the months land in word 2. A monthly weekday trigger holds the
    // week, the weekday bit (1 << 2 = 0x4) and the months. The start, logon and idle kinds leave
    // the type data zero whatever their parameters are.
    const Row rows[] = {
        {{1, 3, 0, 0}, TASK_TIME_TRIGGER_DAILY, 3, 0, 0},
        {{9, 2, 0, 0}, TASK_TIME_TRIGGER_DAILY, 2, 0, 0},
        {{2, 2, 0, 0x14}, TASK_TIME_TRIGGER_WEEKLY, 2, 0x14, 0},
        {{3, 5, 0, 0x0FFF}, TASK_TIME_TRIGGER_MONTHLYDATE, 0x10, 0, 0x0FFF},
        {{4, 2, 3, 0x0003}, TASK_TIME_TRIGGER_MONTHLYDOW, 3, 0x4, 0x0003},
        {{5, 1, 1, 1}, TASK_EVENT_TRIGGER_AT_SYSTEMSTART, 0, 0, 0},
        {{6, 1, 1, 1}, TASK_EVENT_TRIGGER_AT_LOGON, 0, 0, 0},
        {{7, 15, 0, 0}, TASK_EVENT_TRIGGER_ON_IDLE, 0, 0, 0},
    };
    SYSTEMTIME today = {};
    today.wYear = 2026;
    today.wMonth = 12;
    today.wDay = 21;
    for (const Row& row : rows) {
        // Left uninitialized on purpose of the checks below: the zeros they expect must be written
        // by FillTaskTrigger.
        TASK_TRIGGER trigger;
        ASSERT_TRUE(FillTaskTrigger(row.spec, today, 7, 45, &trigger)) << row.spec.kind;
        EXPECT_EQ(48, trigger.cbTriggerSize);
        EXPECT_EQ(row.type, trigger.TriggerType) << row.spec.kind;
        const WORD* data = reinterpret_cast<const WORD*>(&trigger.Type);
        EXPECT_EQ(row.word0, data[0]) << row.spec.kind;
        EXPECT_EQ(row.word1, data[1]) << row.spec.kind;
        EXPECT_EQ(row.word2, data[2]) << row.spec.kind;
        EXPECT_EQ(2026, trigger.wBeginYear);
        EXPECT_EQ(21, trigger.wBeginDay);
        EXPECT_EQ(7, trigger.wStartHour);
        EXPECT_EQ(45, trigger.wStartMinute);
    }
    // Days of the month run from 1 to 31 and weekdays from 0 to 6. Values just outside make the
    // call fail.
    TASK_TRIGGER trigger;
    EXPECT_FALSE(FillTaskTrigger({3, 0, 0, 1}, today, 0, 0, &trigger)) << "day 0";
    EXPECT_FALSE(FillTaskTrigger({3, 32, 0, 1}, today, 0, 0, &trigger)) << "day 32";
    EXPECT_FALSE(FillTaskTrigger({4, 7, 1, 1}, today, 0, 0, &trigger)) << "weekday 7";
}

TEST_F(ScheduleAtLogonTest, RunValueHoldsTheQuotedCommandWithoutSecretsAndIsRemoved) {
    ScopedScheduleAtLogonSeams seams(FakeSeams(false));
    RcString path = L"C:\\Program Files\\Tw\\setup.exe";
    ASSERT_TRUE(ScheduleAtLogon(path, L"/exenoui /password s3cret /aespassword k2 /prereqs 0,2"));
    EXPECT_EQ(0, g_call.calls) << "no work item before Vista";
    EXPECT_EQ(L"\"C:\\Program Files\\Tw\\setup.exe\" /exenoui /prereqs 0,2", RunValue(path));

    // deleteAnswer still holds a failure here, so the true result comes from deleting the Run
    // value.
    EXPECT_TRUE(RemoveScheduledRun(path));
    EXPECT_EQ(L"<none>", RunValue(path));
    EXPECT_FALSE(RemoveScheduledRun(path)) << "nothing left to remove";
}

TEST_F(ScheduleAtLogonTest, LongPathsUseTheirTailAsValueName) {
    ScopedScheduleAtLogonSeams seams(FakeSeams(false));
    std::wstring longPath = L"C:\\" + std::wstring(91, L'd') + L"\\s.exe";
    ASSERT_EQ(100u, longPath.size());
    ASSERT_TRUE(AddRunAtLogonValue(longPath, L"/exenoui"));
    // 100 - 79 = 21 characters are cut from the front of the value name. The data keeps the full
    // path, unquoted because it has no space.
    EXPECT_EQ(longPath + L" /exenoui", RunValue(longPath.substr(21)));
    EXPECT_TRUE(RemoveScheduledRun(longPath));
    EXPECT_EQ(L"<none>", RunValue(longPath.substr(21)));
}

TEST_F(ScheduleAtLogonTest, ShortExistingRunValueIsKeptLongerOneReplaced) {
    RcString path = L"C:\\t\\setup.exe";
    SetRunValue(path, L"C:\\t\\setup.exe /old");
    // Keeping the old value counts as success: the call returns true although /new is not written.
    EXPECT_TRUE(AddRunAtLogonValue(path, L"/new"));
    EXPECT_EQ(L"C:\\t\\setup.exe /old", RunValue(path));

    // 15 + 100 = 115 characters take 230 bytes before the terminating null. The first value, with
    // 19 characters, needs only 38.
    std::wstring big = L"C:\\t\\setup.exe " + std::wstring(100, L'x');  // over 200 bytes
    SetRunValue(path, big);
    EXPECT_TRUE(AddRunAtLogonValue(path, L"/new /proxypassword pw"));
    EXPECT_EQ(L"C:\\t\\setup.exe /new", RunValue(path));
}

TEST_F(ScheduleAtLogonTest, WorkItemGetsTheLogonTriggerAndFallsBackToRunKeyWhenRefused) {
    ScopedScheduleAtLogonSeams seams(FakeSeams(true));
    RcString path = L"C:\\a b\\setup.exe";
    RcString arguments = L"/exelang 1031 /proxypassword pw";

    // With this answer the work item alone is enough and the Run key must stay untouched.
    g_call.answer = kTaskWorkItemSaved;
    ASSERT_TRUE(ScheduleAtLogon(path, arguments));
    EXPECT_EQ(1, g_call.calls);
    EXPECT_EQ(RcString(L"C__a b_setup.exe.job"), g_call.name);
    // The path is quoted for its space and travels apart from the parameters, which arrive already
    // stripped of the password.
    EXPECT_EQ(RcString(L"\"C:\\a b\\setup.exe\""), g_call.application);
    EXPECT_EQ(RcString(L"/exelang 1031"), g_call.parameters);
    EXPECT_EQ(RcString(), g_call.workingFolder);
    EXPECT_EQ(6, g_call.trigger.kind);
    EXPECT_EQ(1, g_call.trigger.parameter1);
    EXPECT_EQ(0u, g_call.trigger.flags);
    EXPECT_TRUE(g_call.account.Find(L'\\') >= 0) << "domain\\user";
    EXPECT_EQ(L"<none>", RunValue(path)) << "the work item was enough";

    // A refused work item is not a failure of ScheduleAtLogon. The same command goes to the Run
    // key, again without the password.
    g_call.answer = E_INVALIDARG;
    ASSERT_TRUE(ScheduleAtLogon(path, arguments));
    EXPECT_EQ(L"\"C:\\a b\\setup.exe\" /exelang 1031", RunValue(path));

    // Both entries go: the work item and the Run value of the fallback.
    g_call.deleteAnswer = S_OK;
    EXPECT_TRUE(RemoveScheduledRun(path));
    EXPECT_EQ(1, g_call.deletes);
    EXPECT_EQ(L"<none>", RunValue(path));
}

// The real Task Scheduler of the system.
class ScheduleAtLogonSystemTest : public ScheduleAtLogonTest {
protected:
    void SetUp() override {
        // The base SetUp has to be called by hand, since this override hides it and g_call would
        // not be reset.
        ScheduleAtLogonTest::SetUp();
        // S_FALSE, for a thread where COM is already initialized, also counts as success and needs
        // its own CoUninitialize. A failed call must not be balanced, which is why the result is
        // kept.
        comReady_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    }
    void TearDown() override {
        if (comReady_)
            CoUninitialize();
    }
    bool comReady_ = false;
};

TEST_F(ScheduleAtLogonSystemTest, ResumeCommandReachesTheSystemWithoutSecrets) {
    // Zero means that the scheduler service is available. The work item below is a real one, while
    // the Run key is still the scratch key.
    EXPECT_EQ(0u, EnsureScheduleService());
    RcString path = L"C:\\Tw Test\\setup.exe";
    ASSERT_TRUE(ScheduleAtLogon(path, L"/exenoui /aespassword k1"));
    if (RunningUnderWine()) {
        // Known Wine difference: work-item names with a dot ("….job") are
        // refused with E_INVALIDARG, so the Run key takes the command.
        EXPECT_EQ(E_INVALIDARG, CreateTaskWorkItem(GetTaskWorkItemName(path), L"\"C:\\Tw Test\\setup.exe\"",
                                                   RcString(), L"/exenoui", RcString(), RcString(), 1, 2,
                                                   TaskTriggerSpec()));
        EXPECT_EQ(L"\"C:\\Tw Test\\setup.exe\" /exenoui", RunValue(path));
    } else {
        EXPECT_EQ(L"<none>", RunValue(path));
    }
    // Also takes the real work item out of the system's scheduler, so the test leaves no logon
    // entry behind.
    EXPECT_TRUE(RemoveScheduledRun(path));
    EXPECT_EQ(L"<none>", RunValue(path));
}

}  // namespace
