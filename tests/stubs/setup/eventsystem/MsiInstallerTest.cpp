/*
 * Drives the installer classes against small packages that the tests build in a scratch folder,
 * then checks exit codes, product state, registry values and the actions the session reported. The
 * fixture registers a recorder as external UI handler, loads the dispatcher's event names and
 * replaces the restart call; a full run then wires callback, dispatcher and database support
 * around Initialize and Run. Tests of a single stage call Initialize themselves and query the
 * session while it is open. Product codes of packages built through the fixture are remembered, so
 * that teardown can remove whatever is still installed. The handler registration is process-wide
 * and points into the fixture, so teardown has to detach it.
 */
#include "stubs/setup/eventsystem/MsiInstaller.h"
#include "tests/support/WineCheck.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/bootstrapper/RebootMachine.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/InstallerQueries.h"
#include "stubs/setup/eventsystem/MsiAdminInstaller.h"
#include "stubs/setup/eventsystem/MsiAdvertiseInstaller.h"
#include "stubs/setup/eventsystem/MsiDbSupportImpl.h"
#include "stubs/setup/eventsystem/MsiRepairInstaller.h"
#include "stubs/setup/eventsystem/MsiUninstaller.h"
#include "stubs/setup/eventsystem/MsiexecLaunch.h"
#include "stubs/setup/eventsystem/WiCallBackHandler.h"
#include "tests/stubs/setup/eventsystem/SetupExeSeams.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/ScratchFolder.h"

namespace {

// Packages write their values under this one per-user key, and teardown deletes it, so a value
// read in one test cannot come from an earlier one.
const wchar_t kRegistryKey[] = L"Software\\TwTests\\MsiInstallerTest";

std::wstring ReadTestValue(const std::wstring& name) {
    wchar_t buffer[256] = {};
    // RegGetValueW counts bytes, not characters, hence sizeof rather than 256.
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, kRegistryKey, name.c_str(), RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

// A restart the run might ask for must never reach Wine: it would end every
// process of the prefix.
BOOL WINAPI RefuseRestart(UINT, DWORD) { return FALSE; }

// INSTALLSTATE_DEFAULT means installed for the current user, INSTALLSTATE_UNKNOWN neither
// installed nor advertised. These are the two answers the tests compare with.
INSTALLSTATE ProductState(const std::wstring& productCode) { return MsiQueryProductStateW(productCode.c_str()); }

// Has to run before the first AddCustomAction on the same builder, because the insert needs the
// table. Source and Target are nullable, which is what lets a type 19 action leave its source
// null.
void AddCustomActionTable(TestPackageBuilder& b) {
    EXPECT_TRUE(b.Execute(L"CREATE TABLE `CustomAction` (`Action` CHAR(72) NOT NULL, `Type` SHORT NOT NULL, "
                          L"`Source` CHAR(72), `Target` CHAR(255) PRIMARY KEY `Action`)"));
}

// type 51 sets the property source to target; type 19 fails with target.
bool AddCustomAction(TestPackageBuilder& b, const wchar_t* name, int type, const wchar_t* source,
                     const wchar_t* target) {
    return b.Insert(L"CustomAction", {L"Action", L"Type", L"Source", L"Target"}, {name, type, source, target});
}

// Has the plain function signature BuildPackage accepts, so a case table can choose between this
// and null.
void AddLimitUi(TestPackageBuilder& b) { EXPECT_TRUE(b.SetProperty(L"LIMITUI", L"1")); }

// The uninstaller asks its question only if this text is in the package; without the row it goes
// ahead unasked, as the last case of UninstallQuestion shows.
void AddUninstallMessage(TestPackageBuilder& b) {
    EXPECT_TRUE(b.Execute(L"CREATE TABLE `UIText` (`Key` CHAR(72) NOT NULL, `Text` CHAR(255) LOCALIZABLE "
                          L"PRIMARY KEY `Key`)"));
    EXPECT_TRUE(b.Insert(L"UIText", {L"Key", L"Text"}, {L"UninstallMsg", L"Remove it?"}));
}

// Records the actions the session starts and answers the uninstall question.
struct UiRecorder {
    // In the order the session started them, for the whole test: nothing clears the list between
    // two runs of one fixture.
    std::vector<std::wstring> actions;
    // Counts warning messages of every kind, so a test that runs more than one installer either
    // resets it or relies on the sum.
    int questions = 0;
    int answer = IDYES;

    // The actions started, without the one every walk starts with.
    std::vector<std::wstring> Walked() const {
        // The action is dropped wherever it occurs, and the order of the others is kept, so tests
        // can compare whole lists.
        std::vector<std::wstring> walked;
        for (const std::wstring& action : actions)
            if (action != L"TW_DpiContentScale") walked.push_back(action);
        return walked;
    }

    // Static because Windows Installer takes a plain function pointer; the recorder comes back
    // through the context given at registration. It has to stay at the same address while
    // registered.
    static int WINAPI Handler(LPVOID context, UINT type, MSIHANDLE record) {
        UiRecorder* self = static_cast<UiRecorder*>(context);
        wchar_t text[512] = {};
        DWORD length = 512;
        // The top byte holds the kind of message, the lower bits hold the message box buttons and
        // icon. A warning with Yes and No buttons and a question icon arrives as 0x02000024, and
        // the mask reduces it to 0x02000000, INSTALLMESSAGE_WARNING.
        switch (type & 0xFF000000u) {
        case INSTALLMESSAGE_ACTIONSTART:
            // Field 1 of an action start record is the action's name. The length goes in as the
            // buffer size in characters and comes back as the length of the text.
            MsiRecordGetStringW(record, 1, text, &length);
            self->actions.push_back(text);
            return IDOK;
        case INSTALLMESSAGE_WARNING:
            ++self->questions;
            // The returned button id becomes the answer to the message, so IDNO here acts like a
            // user who clicks No.
            return self->answer;
        default:
            // Zero tells Windows Installer that the handler took no action on the message.
            return 0;
        }
    }
};

class MsiInstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Turns the built-in user interface off, so no window can wait for input during a test.
        MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
        // The filter asks for just the two kinds of message the recorder evaluates. The handler
        // that was active before lands in previous_ for TearDown.
        MsiSetExternalUIRecord(&UiRecorder::Handler, INSTALLLOGMODE_ACTIONSTART | INSTALLLOGMODE_WARNING, &ui_,
                               &previous_);
        dispatcher_.LoadEventNames();
    }
    void TearDown() override {
        // Detached before the removals below, so their actions are not added to the recorder, and
        // before the fixture that owns the recorder is destroyed.
        MsiSetExternalUIRecord(previous_, 0, nullptr, nullptr);
        // The list names each package built, installed or not, and a product code may occur
        // several times. The state query skips products that were never installed or are already
        // gone.
        for (const std::wstring& product : installed_)
            if (ProductState(product) != INSTALLSTATE_UNKNOWN)
                MsiConfigureProductW(product.c_str(), INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
        // The result is ignored because the key does not exist after tests that installed nothing.
        RegDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
    }

    // A package that walks its UI sequence in this process, with a registry
    // value from MYPROP; extra(builder) adds rows.
    std::wstring BuildPackage(const std::wstring& name, const std::wstring& productCode,
                              void (*extra)(TestPackageBuilder&) = nullptr) {
        const std::wstring path = folder_.File(name);
        TestPackageBuilder builder(path);
        EXPECT_TRUE(builder.AddMinimalPackage(productCode));
        EXPECT_TRUE(builder.SetProperty(L"TW_LSTMSI", L"1"));
        // The property reference is resolved when the value is written, so the registry shows
        // which MYPROP reached the installation.
        EXPECT_TRUE(builder.AddRegistryValue(kRegistryKey, L"MyProp", L"[MYPROP]"));
        EXPECT_TRUE(builder.AddRegistryValue(kRegistryKey, L"Fixed", L"here"));
        // Runs after the minimal tables exist and before Finish, so an extra function may insert
        // rows into a table such as InstallUISequence without creating it.
        if (extra)
            extra(builder);
        EXPECT_TRUE(builder.Finish());
        // Noted at build time rather than after an installation, so teardown still removes the
        // product when a failed ASSERT leaves the test early.
        installed_.push_back(productCode);
        return path;
    }

    // Wires the installer as a run does and runs it; -1 when Initialize fails.
    int32_t RunInstaller(MsiBaseInstaller& installer) {
        // Lives only for this call, like the database support below, so an installer is not to be
        // run again after RunInstaller returns.
        WiCallBackHandler callback(&dispatcher_, nullptr);
        installer.SetDispatcher(&dispatcher_);
        installer.SetCallback(&callback);
        installer.Subscribe(&dispatcher_);
        std::unique_ptr<MsiDbSupportImpl> db;
        // Stays -1 unless Initialize succeeds, which lets a test tell a failed start from a result
        // of Run.
        int32_t result = -1;
        if (installer.Initialize(false)) {
            // Initialize can succeed without an open session. There is then no active database to
            // wrap, and Run has to manage without database support.
            if (installer.GetSession()) {
                db = std::make_unique<MsiDbSupportImpl>(installer.GetSession(),
                                                        MsiGetActiveDatabase(installer.GetSession()));
                installer.SetDbSupport(db.get());
            }
            result = installer.Run();
        }
        // Reached on the failure path too, so the dispatcher, which outlives the installer, keeps
        // no subscriber that is about to be destroyed.
        installer.Unsubscribe(&dispatcher_);
        // Clears the pointer before db is destroyed at the end of this function, because the
        // installer lives on in the test.
        installer.SetDbSupport(nullptr);
        return result;
    }

    // Declared first and therefore destroyed last, after the other members.
    ScratchFolder folder_;
    UiRecorder ui_;
    // Both seam objects hold their replacements for the life of the fixture, so they cover SetUp,
    // the test and the removals in TearDown.
    ScopedExecutePhaseSeams executeSeams_{SetupExeSeams()};
    ScopedRebootSeams rebootSeams_{RebootSeams{&RefuseRestart}};
    INSTALLUI_HANDLER_RECORD previous_ = nullptr;
    EventDispatcher dispatcher_;
    std::vector<std::wstring> installed_;
};

// Constructing the installer is enough to translate the options; nothing is initialized or run.
// The rows also fix which option wins: passive over quiet, since both together give level 3, and
// noRestart over forceRestart over promptRestart, since all three together give "ReallySuppress"
// and no prompt property.
TEST(MsiBaseInstallerSettings, UiLevelAndRestartOptionsBecomeProperties) {
    struct Case {
        bool passive, quiet, noRestart, forceRestart, promptRestart;
        int32_t uiLevel;
        const wchar_t* reboot;        // null: not set
        const wchar_t* rebootPrompt;  // null: not set
    };
    const Case cases[] = {
        {false, false, false, false, false, 5, nullptr, nullptr},
        {true, true, false, false, false, 3, nullptr, L"S"},
        {false, true, false, false, false, 2, nullptr, nullptr},
        {false, false, true, true, true, 5, L"ReallySuppress", nullptr},
        {false, false, false, true, true, 5, L"Force", nullptr},
        {false, false, false, false, true, 5, nullptr, L""},
        {true, false, true, false, false, 3, L"ReallySuppress", L"S"},
    };
    for (const Case& c : cases) {
        // A fresh object for each row, because the constructor writes into the settings and a
        // property left from one row would spoil the next.
        SessionSettings settings;
        settings.passive = c.passive;
        settings.quiet = c.quiet;
        settings.noRestart = c.noRestart;
        settings.forceRestart = c.forceRestart;
        settings.promptRestart = c.promptRestart;
        MsiAdminInstaller installer(&settings, nullptr, nullptr, nullptr);
        SCOPED_TRACE(testing::Message() << c.passive << c.quiet << c.noRestart << c.forceRestart << c.promptRestart);
        EXPECT_EQ(c.uiLevel, settings.uiLevel);
        // Presence is checked apart from the value, because promptRestart alone sets REBOOTPROMPT
        // to an empty string. Comparing values alone might not tell that from a property that was
        // never set.
        EXPECT_EQ(c.reboot != nullptr, settings.properties.count(L"REBOOT") == 1);
        if (c.reboot) {
            EXPECT_EQ(c.reboot, settings.GetProperty(L"REBOOT"));
        }
        EXPECT_EQ(c.rebootPrompt != nullptr, settings.properties.count(L"REBOOTPROMPT") == 1);
        if (c.rebootPrompt) {
            EXPECT_EQ(c.rebootPrompt, settings.GetProperty(L"REBOOTPROMPT"));
        }
    }
}

TEST(MsiInstallerParsing, CloseTimeout) {
    // Empty text selects the default of 500. Other text is read as a leading integer: "12ms" gives
    // 12, "abc" has no digits and gives 0, and negative numbers pass through unchanged.
    const std::pair<const wchar_t*, int> cases[] = {
        {L"", 500}, {L"-1", -1}, {L"abc", 0}, {L"2500", 2500}, {L"0", 0}, {L"-2", -2}, {L"12ms", 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, ParseCloseTimeout(c.first)) << "\"" << c.first << "\"";
}

TEST(MsiInstallerParsing, PreselectingAssignments) {
    struct Case {
        const wchar_t* name;
        const wchar_t* value;
        bool preselects;
    };
    // Both the name and the value count. ADDLOCAL with a value preselects, ADDLOCAL with an empty
    // value does not, and names are case-sensitive as in Windows Installer, so "addlocal" is not
    // recognized.
    const Case cases[] = {
        {L"ADDLOCAL", L"ALL", true},   {L"REMOVE", L"Main", true},   {L"REINSTALLMODE", L"vomus", true},
        {L"ACTION", L"INSTALL", false}, {L"ADDLOCAL", L"", false},   {L"addlocal", L"ALL", false},
        {L"MYPROP", L"ALL", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.preselects, IsPreselectingAssignment(c.name, c.value)) << c.name << "=" << c.value;
}

TEST(MsiAdvertiseInstallerTest, AssignmentTravelsAsConstant) {
    // MsiAdvertiseProductW accepts these small integers in place of a script path. The comparison
    // is therefore between pointer values, and the result must not be read as a string.
    EXPECT_EQ(reinterpret_cast<LPCWSTR>(ADVERTISEFLAGS_USERASSIGN), GetAdvertiseAssignment(false));
    EXPECT_EQ(reinterpret_cast<LPCWSTR>(ADVERTISEFLAGS_MACHINEASSIGN), GetAdvertiseAssignment(true));
}

TEST_F(MsiInstallerTest, FailedOpenLeavesErrorBoxOnlyWhenNotQuiet) {
    struct Case {
        int32_t uiLevel;
        bool box;
    };
    // Of these levels only 5 leaves a message to show. At 3 and 2 the failure is reported through
    // the open result alone, and the caption stays empty.
    for (const Case c : {Case{5, true}, Case{3, false}, Case{2, false}}) {
        SessionSettings settings;
        // The file is named but never created, so opening the package has to fail.
        settings.packagePath = folder_.File(L"missing.msi");
        settings.uiLevel = c.uiLevel;
        MsiInstaller installer(&settings, nullptr, nullptr, nullptr, L"InstallUISequence");
        // This is the start value in RunInstaller: Initialize returned false and Run was not
        // called.
        EXPECT_EQ(-1, RunInstaller(installer));
        EXPECT_NE(0, installer.GetOpenResult());
        EXPECT_EQ(0u, installer.GetSession());
        if (c.box) {
            EXPECT_EQ(L"Tarnwick", installer.GetErrorCaption());
            // The text has to come from the same code GetOpenResult returns, so the box and the
            // result cannot disagree.
            EXPECT_EQ(FormatInstallErrorText(installer.GetOpenResult()), installer.GetErrorText());
            EXPECT_FALSE(installer.GetErrorText().empty());
            EXPECT_EQ(MB_ICONERROR, installer.GetErrorBoxFlags());
        } else {
            EXPECT_TRUE(installer.GetErrorCaption().empty()) << c.uiLevel;
        }
    }
}

TEST_F(MsiInstallerTest, InstallsThenRemovesByProductCode) {
    const std::wstring product = L"{2D6A41F0-3B7C-4E15-9A20-5C1D0E9F8A01}";
    SessionSettings settings;
    settings.packagePath = BuildPackage(L"install.msi", product);
    // The space matters: the value has to reach the registry whole, which it would not if it were
    // split into two arguments on the way.
    settings.SetProperty(L"MYPROP", L"two words");
    {
        MsiInstaller installer(&settings, nullptr, nullptr, nullptr, L"InstallUISequence");
        // An ASSERT, because the removal below means nothing unless the product is installed.
        ASSERT_EQ(0, RunInstaller(installer));
        EXPECT_TRUE(installer.IsSuccess());
        // Run has to close the session itself, before the destructor gets a chance to.
        EXPECT_EQ(0u, installer.GetSession());
    }
    EXPECT_EQ(INSTALLSTATE_DEFAULT, ProductState(product));
    EXPECT_EQ(L"two words", ReadTestValue(L"MyProp"));

    SessionSettings removal;
    // No package path is given; the product code alone has to lead the uninstaller to the
    // installed product.
    removal.productCode = product;
    MsiUninstaller uninstaller(&removal, nullptr, nullptr, nullptr);
    // Already set by the constructor, since neither Initialize nor Run has been called yet.
    EXPECT_EQ(L"ALL", removal.GetProperty(L"REMOVE"));
    const int32_t removed = RunInstaller(uninstaller);
    // The removal runs in the execute process, which opens the product while
    // this process holds a session of it. Wine's msi.dll refuses that second
    // session (1627); Windows allows it. TearDown removes the product here.
    if (RunningUnderWine()) {
        EXPECT_EQ(ERROR_FUNCTION_FAILED, removed);
        return;
    }
    EXPECT_EQ(0, removed);
    EXPECT_EQ(INSTALLSTATE_UNKNOWN, ProductState(product));
    // The values belong to the product, so they have to disappear with it, before teardown deletes
    // the key.
    EXPECT_EQ(L"<none>", ReadTestValue(L"MyProp"));
}

// A failing action shows the fatal-error dialog once and stops the walk;
// the success dialog is not shown.
TEST_F(MsiInstallerTest, FatalErrorRunsFatalDialogAndStopsTheWalk) {
    const std::wstring product = L"{2D6A41F0-3B7C-4E15-9A20-5C1D0E9F8A02}";
    SessionSettings settings;
    settings.packagePath = BuildPackage(L"fatal.msi", product, [](TestPackageBuilder& b) {
        AddCustomActionTable(b);
        // The dialogs are actions that merely set a property. Starting one is visible to the
        // recorder but opens no window.
        const wchar_t* const setters[] = {L"TwFatalDlg", L"TwExitDlg", L"TwDoneDlg", L"TwAfterError"};
        for (const wchar_t* name : setters)
            EXPECT_TRUE(AddCustomAction(b, name, 51, L"TWSEEN", name));
        EXPECT_TRUE(AddCustomAction(b, L"TwFail", 19, nullptr, L"Stop here"));
        // Negative sequence numbers mark the closing dialogs: -1 for success, -2 for user exit and
        // -3 for a fatal error. They are remembered instead of being walked in order. TwFail at
        // 1100 comes after the costing actions, and TwAfterError at 1200 is there to show that the
        // walk ended.
        const std::pair<const wchar_t*, int> rows[] = {
            {L"TwFatalDlg", -3}, {L"TwExitDlg", -2}, {L"TwDoneDlg", -1}, {L"TwFail", 1100}, {L"TwAfterError", 1200},
        };
        for (const auto& r : rows)
            EXPECT_TRUE(b.Insert(L"InstallUISequence", {L"Action", L"Sequence"}, {r.first, r.second}));
    });
    MsiInstaller installer(&settings, nullptr, nullptr, nullptr, L"InstallUISequence");
    EXPECT_EQ(ERROR_INSTALL_FAILURE, RunInstaller(installer));
    EXPECT_FALSE(installer.IsSuccess());
    EXPECT_EQ(L"TwFatalDlg", installer.GetFatalErrorDialog());
    EXPECT_EQ(L"TwExitDlg", installer.GetUserExitDialog());
    EXPECT_EQ(L"TwDoneDlg", installer.GetSuccessDialog());
    // TwFatalDlg occurs once, directly after the failure. TwAfterError, TwExitDlg and TwDoneDlg
    // are absent, which covers both the stopped walk and the dialogs that must not appear.
    const std::vector<std::wstring> expected = {L"CostInitialize", L"FileCost", L"CostFinalize", L"TwFail",
                                                L"TwFatalDlg"};
    EXPECT_EQ(expected, ui_.Walked());
    // The failure falls in the UI sequence, before anything is installed.
    EXPECT_EQ(INSTALLSTATE_UNKNOWN, ProductState(product));
}

TEST_F(MsiInstallerTest, UninstallQuestion) {
    struct Case {
        int32_t uiLevel;
        bool hasText;
        int answer;
        bool confirmed;
        int questions;
        int32_t levelAfter;
    };
    // The question appears only at level 5 and only if the package has the text. A yes lowers the
    // level from 5 to 4, a no leaves it at 5. Where no question is asked the start counts as
    // confirmed, even though the recorder would have answered no.
    const Case cases[] = {
        {5, true, IDYES, true, 1, 4},  {5, true, IDNO, false, 1, 5}, {2, true, IDNO, true, 0, 2},
        {5, false, IDNO, true, 0, 5},
    };
    int index = 0;
    for (const Case& c : cases) {
        SessionSettings settings;
        // Each row gets its own file, while the product code can repeat because the packages are
        // opened but not installed.
        settings.packagePath = BuildPackage(L"question" + std::to_wstring(++index) + L".msi",
                                            L"{2D6A41F0-3B7C-4E15-9A20-5C1D0E9F8A03}",
                                            c.hasText ? &AddUninstallMessage : nullptr);
        settings.uiLevel = c.uiLevel;
        // The recorder is shared by all rows, so the count has to start again at zero.
        ui_.questions = 0;
        ui_.answer = c.answer;
        MsiUninstaller uninstaller(&settings, nullptr, nullptr, nullptr);
        // Only the opening and the question are tested, so Run is not called. The uninstaller goes
        // out of scope with its row, before the next package is opened.
        ASSERT_TRUE(uninstaller.Initialize(false));
        EXPECT_EQ(c.confirmed, uninstaller.ConfirmStart()) << index;
        EXPECT_EQ(c.questions, ui_.questions) << index;
        EXPECT_EQ(c.levelAfter, settings.uiLevel) << index;
    }
}

TEST_F(MsiInstallerTest, DeclinedUninstallReturns50AndRemovesNothing) {
    const std::wstring product = L"{2D6A41F0-3B7C-4E15-9A20-5C1D0E9F8A04}";
    SessionSettings settings;
    settings.packagePath = BuildPackage(L"keep.msi", product, &AddUninstallMessage);
    {
        MsiInstaller installer(&settings, nullptr, nullptr, nullptr, L"InstallUISequence");
        ASSERT_EQ(0, RunInstaller(installer));
    }
    ASSERT_EQ(INSTALLSTATE_DEFAULT, ProductState(product));
    SessionSettings removal;
    removal.productCode = product;
    // Set before the removal starts, because the question is answered from inside RunInstaller.
    ui_.answer = IDNO;
    MsiUninstaller uninstaller(&removal, nullptr, nullptr, nullptr);
    EXPECT_EQ(kStartDeclined, RunInstaller(uninstaller));
    // The count was not reset after the installation, so a total of one also shows that installing
    // asked nothing.
    EXPECT_EQ(1, ui_.questions);
    // The product has to stay fully installed after a no; teardown removes it.
    EXPECT_EQ(INSTALLSTATE_DEFAULT, ProductState(product));
}

// Wine's msiexec.exe cannot repair (it answers 1 to "/f"): the process start
// is faked, the command line and the exit code are checked.
std::wstring g_commandLine;
BOOL WINAPI FakeCreateProcess(LPCWSTR, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                              LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION info) {
    g_commandLine = commandLine;
    // A signalled manual-reset event serves as the process handle: a wait on it returns at once,
    // however often it is repeated, and it can be closed like a real handle.
    info->hProcess = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    info->hThread = nullptr;
    return TRUE;
}
BOOL WINAPI FakeExitCode(HANDLE, LPDWORD code) {
    *code = ERROR_SUCCESS_REBOOT_REQUIRED;
    return TRUE;
}

TEST_F(MsiInstallerTest, RepairHandsTheRunToMsiexec) {
    // Holds the two fakes until the end of the test, so no process is started.
    ScopedMsiexecLaunchSeams seams(MsiexecLaunchSeams{&FakeCreateProcess, &FakeExitCode});
    const std::wstring product = L"{2D6A41F0-3B7C-4E15-9A20-5C1D0E9F8A06}";
    std::deque<std::wstring> arguments = {L"/fum", product, L"/qn", L"/no_ini"};
    SessionSettings repair;
    repair.action = InstallActionRepair;
    repair.productCode = product;
    // The settings keep a pointer to the deque, which is declared earlier in this test and so
    // outlives both settings and installer.
    repair.arguments = &arguments;
    MsiRepairInstaller installer(&repair, nullptr);
    EXPECT_FALSE(installer.UsesNativeUi());
    // The command line is a global, so it is emptied to make sure that the text checked below
    // comes from this run.
    g_commandLine.clear();
    // The code from FakeExitCode has to come back unchanged as the result of the run, so a
    // required restart is not turned into a plain success.
    EXPECT_EQ(ERROR_SUCCESS_REBOOT_REQUIRED, RunInstaller(installer));
    EXPECT_TRUE(installer.WasHandedToMsiexec());
    EXPECT_EQ(0u, installer.GetSession());
    // The search starts at the file name because the folder before it depends on the machine. The
    // quotation mark shows that the program path is quoted.
    EXPECT_NE(std::wstring::npos, g_commandLine.find(L"msiexec.exe\" /fum " + product + L" /qn"))
        << std::string(g_commandLine.begin(), g_commandLine.end());
}

TEST_F(MsiInstallerTest, AdministrativeInstallWalksAdminSequence) {
    const std::wstring product = L"{2D6A41F0-3B7C-4E15-9A20-5C1D0E9F8A07}";
    SessionSettings settings;
    settings.packagePath = BuildPackage(L"admin.msi", product, [](TestPackageBuilder& b) {
        // Creates the admin tables, so it has to come before the insert into AdminUISequence
        // below.
        EXPECT_TRUE(b.AddAdminSequences());
        AddCustomActionTable(b);
        EXPECT_TRUE(AddCustomAction(b, L"TwAdminOnly", 51, L"TWSEEN", L"1"));
        // Present in the administrative sequence only, so seeing it in the walk proves that this
        // sequence was chosen rather than InstallUISequence.
        EXPECT_TRUE(b.Insert(L"AdminUISequence", {L"Action", L"Sequence"}, {L"TwAdminOnly", 1100}));
    });
    const std::wstring image = folder_.File(L"image");
    // An administrative installation writes its image to TARGETDIR.
    settings.SetProperty(L"TARGETDIR", image);
    MsiAdminInstaller installer(&settings, nullptr, nullptr, nullptr);
    EXPECT_EQ(L"ADMIN", installer.GetModeAction());
    const int32_t result = RunInstaller(installer);
    const std::vector<std::wstring> walked = ui_.Walked();
    // The ADMIN action itself runs in the execute process, whose messages
    // reach the callback over the pipe, not this recorder.
    const std::vector<std::wstring> expected = {L"CostInitialize", L"FileCost", L"CostFinalize", L"TwAdminOnly"};
    EXPECT_EQ(expected, walked);
    // An administrative installation copies files and does not register the product, so the state
    // has to stay unknown.
    EXPECT_EQ(INSTALLSTATE_UNKNOWN, ProductState(product));
    // Wine has no administrative installation: its ADMIN action is not called (1626).
    if (result == ERROR_FUNCTION_NOT_CALLED) {
        EXPECT_TRUE(installer.IsSuccess());
    } else {
        EXPECT_EQ(0, result);
        // The package itself is copied to the root of the image under its own name.
        EXPECT_TRUE(PathExists(image + L"\\admin.msi"));
    }
}

// Collects the value of each result event in the order of publishing, so a test can check both how
// many requests were answered and how.
class ResultRecorder : public EventSubscriber {
public:
    bool OnEvent(const Event& event) override {
        results.push_back(event.Value);
        return true;
    }
    std::wstring GetName() const override { return L"ResultRecorder"; }
    std::vector<int32_t> results;

protected:
    const EventId* GetEventIds() const override {
        // The list ends with a zero id. It is static because the returned pointer has to stay
        // valid after the call.
        static const EventId ids[] = {EventIds::TwSetPostActionRet, 0};
        return ids;
    }
};

// Param1 carries the id of the requested event and the text carries its argument, for example the
// action name for DoAction.
Event PostAction(EventId request, const std::wstring& argument = std::wstring()) {
    Event event(EventIds::TwPostAction, argument);
    event.Param1 = request;
    return event;
}

TEST_F(MsiInstallerTest, PostActionsRunInOrderAndStopAtAFailedAction) {
    SessionSettings settings;
    const wchar_t* const product = L"{2D6A41F0-3B7C-4E15-9A20-5C1D0E9F8A08}";
    settings.packagePath = BuildPackage(L"post.msi", product, [](TestPackageBuilder& b) {
        AddCustomActionTable(b);
        EXPECT_TRUE(AddCustomAction(b, L"TwFirst", 51, L"TWSEEN", L"first"));
        EXPECT_TRUE(AddCustomAction(b, L"TwSecond", 51, L"TWSEEN", L"second"));
        EXPECT_TRUE(AddCustomAction(b, L"TwFail", 19, nullptr, L"Stop here"));
    });
    MsiInstaller installer(&settings, nullptr, nullptr, nullptr, L"InstallUISequence");
    // Wired by hand instead of through RunInstaller, because Run closes the session and TWSEEN has
    // to be read while it is open.
    installer.SetDispatcher(&dispatcher_);
    installer.Subscribe(&dispatcher_);
    ResultRecorder recorder;
    recorder.Subscribe(&dispatcher_);
    ASSERT_TRUE(installer.Initialize(false));
    // Reads the property anew at each call, so it shows the state after the latest action.
    auto seen = [&] { return GetInstallerProperty(installer.GetSession(), L"TWSEEN"); };

    // Publishing only puts the request in the queue; the action runs when ProcessPostActions is
    // called.
    EXPECT_TRUE(dispatcher_.Publish(PostAction(EventIds::DoAction, L"TwFirst")));
    EXPECT_TRUE(dispatcher_.Publish(PostAction(EventIds::TwCancelShow)));
    EXPECT_TRUE(installer.ProcessPostActions());
    EXPECT_EQ(L"first", seen());
    // One result for each request, in order, and 1 stands for success.
    EXPECT_EQ((std::vector<int32_t>{1, 1}), recorder.results);

    // The failed action empties the queue: the second action never runs, and
    // only the failure's own result is published.
    recorder.results.clear();
    dispatcher_.Publish(PostAction(EventIds::DoAction, L"TwFail"));
    dispatcher_.Publish(PostAction(EventIds::DoAction, L"TwSecond"));
    EXPECT_FALSE(installer.ProcessPostActions());
    EXPECT_EQ(ERROR_INSTALL_FAILURE, installer.GetExitCode());
    // Still the value from the first half, which shows that TwSecond did not run.
    EXPECT_EQ(L"first", seen());
    EXPECT_EQ((std::vector<int32_t>{0}), recorder.results);
    // An empty queue counts as success, and the earlier failure does not carry over into this
    // call.
    EXPECT_TRUE(installer.ProcessPostActions());

    // The sequence number -1 makes TwDoneDlg the success dialog. The two queries below are then
    // answered by name: yes for this dialog, no for another one.
    EXPECT_TRUE(installer.OnSequenceRow(SequenceRow{L"TwDoneDlg", L"", L"-1"}));
    EXPECT_TRUE(dispatcher_.Publish(Event(EventIds::TwIsFinalDialog, L"TwDoneDlg")));
    EXPECT_FALSE(dispatcher_.Publish(Event(EventIds::TwIsFinalDialog, L"TwOtherDlg")));
    // The dispatcher belongs to the fixture and outlives both local objects, so they have to leave
    // it before they are destroyed.
    recorder.Unsubscribe(&dispatcher_);
    installer.Unsubscribe(&dispatcher_);
}

// Control events queue requests on their own threads while the installer
// thread takes them: none is lost or taken twice.
TEST_F(MsiInstallerTest, PostActionQueueTakesRequestsFromOtherThreads) {
    SessionSettings settings;
    // Neither a package nor Initialize is needed, because this test is about the queue and not
    // about the effect of the requests.
    MsiInstaller installer(&settings, nullptr, nullptr, nullptr, L"InstallUISequence");
    installer.SetDispatcher(&dispatcher_);
    installer.Subscribe(&dispatcher_);
    ResultRecorder recorder;
    recorder.Subscribe(&dispatcher_);
    constexpr int kRequests = 2000;
    // Passes the dispatcher through the single pointer argument of a thread function. The object
    // is on this test's stack, so the test has to wait for the thread before it leaves.
    struct Producer {
        EventDispatcher* dispatcher;
        static DWORD WINAPI Run(void* argument) {
            Producer* self = static_cast<Producer*>(argument);
            for (int i = 0; i < kRequests; ++i)
                self->dispatcher->Publish(PostAction(EventIds::SetInstallLevel));
            return 0;
        }
    } producer{&dispatcher_};
    HANDLE thread = CreateThread(nullptr, 0, &Producer::Run, &producer, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    // A timeout of zero only polls, so this thread keeps emptying the queue while the other one
    // fills it.
    while (WaitForSingleObject(thread, 0) == WAIT_TIMEOUT)
        installer.ProcessPostActions();
    CloseHandle(thread);
    // Needed once more after the thread has ended: requests queued after the last pass of the loop
    // are still waiting.
    installer.ProcessPostActions();
    // Each request yields one result, so fewer than 2000 means a lost request and more means one
    // taken twice.
    EXPECT_EQ(static_cast<size_t>(kRequests), recorder.results.size());
    recorder.Unsubscribe(&dispatcher_);
    installer.Unsubscribe(&dispatcher_);
}

TEST_F(MsiInstallerTest, SessionQueries) {
    SessionSettings settings;
    settings.packagePath = BuildPackage(L"queries.msi", L"{2D6A41F0-3B7C-4E15-9A20-5C1D0E9F8A09}",
                                        [](TestPackageBuilder& b) { EXPECT_TRUE(b.SetProperty(L"ALLUSERS", L"2")); });
    MsiInstaller installer(&settings, nullptr, nullptr, nullptr, L"InstallUISequence");
    ASSERT_TRUE(installer.Initialize(false));
    const MSIHANDLE session = installer.GetSession();

    // Entries keep their order. In "0;abc;1036;" the zero, the text and the empty entry after the
    // last semicolon are dropped, which leaves 1036 alone.
    const std::pair<const wchar_t*, std::vector<LANGID>> languages[] = {
        {L"", {}}, {L"1033", {1033}}, {L"1033;1031", {1033, 1031}}, {L"0;abc;1036;", {1036}},
    };
    for (const auto& c : languages) {
        // Changed in the open session after Initialize, so the query has to read the current value
        // and not one kept from the start.
        MsiSetPropertyW(session, L"TW_BOOTSTRAPPERLANGS", c.first);
        std::vector<LANGID> ids;
        installer.GetBootstrapperLangIds(ids);
        EXPECT_EQ(c.second, ids) << c.first;
    }

    struct FirstTime {
        const wchar_t* twInstall;
        const wchar_t* oldProducts;
        bool firstTime;
    };
    // A first-time install needs TW_INSTALL to be set and OLDPRODUCTS to be empty; either one
    // failing makes the answer false.
    const FirstTime firstTimes[] = {{L"1", L"", true}, {L"1", L"{X}", false}, {L"", L"", false}};
    for (const FirstTime& c : firstTimes) {
        MsiSetPropertyW(session, L"TW_INSTALL", c.twInstall);
        MsiSetPropertyW(session, L"OLDPRODUCTS", c.oldProducts);
        EXPECT_EQ(c.firstTime, installer.IsFirstTimeInstall()) << c.twInstall << "/" << c.oldProducts;
    }
    EXPECT_FALSE(installer.HasChainedPackages());
    // The package built above sets ALLUSERS to 2, the value that lets Windows Installer choose
    // between per-user and per-machine installation.
    EXPECT_TRUE(installer.IsDualMode());
}

// Opens the remembered rows and the current dialog to the test.
class ReplayingInstaller : public MsiInstaller {
public:
    explicit ReplayingInstaller(SessionSettings* settings)
        : MsiInstaller(settings, nullptr, nullptr, nullptr, L"InstallUISequence") {}
    bool Replay(const std::vector<std::wstring>& rows, const std::wstring& dialog) {
        // Drops rows remembered earlier, so the replay sees just the rows of the current case.
        sequenceRows_.clear();
        for (const std::wstring& action : rows)
            sequenceRows_.push_back(SequenceRow{action, L"", L"10"});
        currentDialog_ = dialog;
        return ReplayFromCurrentDialog();
    }
};

TEST_F(MsiInstallerTest, ReplayStartsAtTheCurrentDialogOrItsInitAction) {
    SessionSettings settings;
    const wchar_t* const product = L"{2D6A41F0-3B7C-4E15-9A20-5C1D0E9F8A0A}";
    settings.packagePath = BuildPackage(L"replay.msi", product, [](TestPackageBuilder& b) {
        AddCustomActionTable(b);
        // Each action appends its letter to TWSEEN, so the property ends up as a trail of what ran
        // and in which order.
        const std::pair<const wchar_t*, const wchar_t*> appenders[] = {
            {L"TwA", L"[TWSEEN]a"}, {L"TwB", L"[TWSEEN]b"}, {L"TwX", L"[TWSEEN]x"},
            {L"TW_Init_TwDlg", L"[TWSEEN]i"}, {L"TwDlg", L"[TWSEEN]d"},
        };
        for (const auto& a : appenders)
            EXPECT_TRUE(AddCustomAction(b, a.first, 51, L"TWSEEN", a.second));
    });
    ReplayingInstaller installer(&settings);
    ASSERT_TRUE(installer.Initialize(false));
    struct Case {
        std::vector<std::wstring> rows;
        const wchar_t* dialog;
        const wchar_t* replayed;
    };
    // With a TW_Init_ row directly before the dialog and another row before that, the replay
    // begins at that other row: TwX, TwA, init, dialog, TwB gives "aidb", without the x. With the
    // init row first in the list, or with no init row before the dialog, it begins at the dialog
    // and gives "db". A dialog missing from the list replays nothing and still returns true.
    const Case cases[] = {
        {{L"TwA", L"TW_Init_TwDlg", L"TwDlg", L"TwB"}, L"TwDlg", L"aidb"},
        {{L"TwX", L"TwA", L"TW_Init_TwDlg", L"TwDlg", L"TwB"}, L"TwDlg", L"aidb"},
        {{L"TW_Init_TwDlg", L"TwDlg", L"TwB"}, L"TwDlg", L"db"},
        {{L"TwA", L"TwX", L"TwDlg", L"TwB"}, L"TwDlg", L"db"},
        {{L"TwA", L"TwB"}, L"TwDlg", L""},
    };
    for (const Case& c : cases) {
        // The actions append, so letters from the previous case have to be cleared first.
        MsiSetPropertyW(installer.GetSession(), L"TWSEEN", L"");
        EXPECT_TRUE(installer.Replay(c.rows, c.dialog));
        EXPECT_EQ(c.replayed, GetInstallerProperty(installer.GetSession(), L"TWSEEN")) << c.rows.size();
    }
}

TEST_F(MsiInstallerTest, AnalyticsLibraryIsExtractedOnlyWhenAskedFor) {
    struct Case {
        const wchar_t* name;
        bool applicationId;
        bool binaryRow;
        bool executeProcess;
        bool extracted;
    };
    // Extraction depends on the application id and on the process, not on the Binary row:
    // norow.msi has no such row and still leaves a file. With the id set but in the execute
    // process, nothing is extracted.
    const Case cases[] = {
        {L"none.msi", false, true, false, false},
        {L"garbage.msi", true, true, false, true},
        {L"norow.msi", true, false, false, true},
        {L"execute.msi", true, true, true, false},
    };
    for (const Case& c : cases) {
        SessionSettings settings;
        const std::wstring path = folder_.File(c.name);
        {
            // Lives in its own block, so the builder is gone before the installer opens the
            // package.
            TestPackageBuilder builder(path);
            EXPECT_TRUE(builder.AddMinimalPackage(L"{2D6A41F0-3B7C-4E15-9A20-5C1D0E9F8A0B}"));
            if (c.applicationId) {
                EXPECT_TRUE(builder.SetProperty(L"TW_QM_APPLICATION_ID", L"app-1"));
            }
            EXPECT_TRUE(builder.Execute(L"CREATE TABLE `Binary` (`Name` CHAR(72) NOT NULL, `Data` OBJECT NOT NULL "
                                        L"PRIMARY KEY `Name`)"));
            if (c.binaryRow) {
                // These five bytes are not a loadable library, which is why IsLoaded and
                // HasHandler have to be false even where a file was extracted.
                EXPECT_TRUE(builder.Insert(L"Binary", {L"Name", L"Data"},
                                           {L"Quillmeter.dll", TestValue::MakeStream({'n', 'o', 't', 'P', 'E'})}));
            }
            EXPECT_TRUE(builder.Finish());
        }
        settings.packagePath = path;
        // Setting CLIENTPROCESSID makes the installer act as the execute process.
        if (c.executeProcess)
            settings.SetProperty(L"CLIENTPROCESSID", L"1");
        // Declared outside the installer's block because the path is needed after the installer is
        // destroyed.
        std::wstring extractedPath;
        {
            MsiInstaller installer(&settings, nullptr, nullptr, nullptr, L"InstallUISequence");
            ASSERT_TRUE(installer.Initialize(false)) << c.name;
            // Refers to an object owned by the installer, so it is valid only inside this block.
            const EmbeddedUiLibrary& library = *installer.GetEmbeddedUi();
            extractedPath = library.GetPath();
            EXPECT_EQ(c.extracted, !extractedPath.empty()) << c.name;
            EXPECT_FALSE(library.IsLoaded()) << c.name;
            EXPECT_FALSE(library.HasHandler()) << c.name;
            if (c.extracted) {
                EXPECT_NE(std::wstring::npos, extractedPath.find(L"QLM")) << c.name;
                EXPECT_TRUE(PathExists(extractedPath)) << c.name;
            }
        }
        // The extracted file has to be deleted together with the installer.
        if (!extractedPath.empty()) {
            EXPECT_FALSE(PathExists(extractedPath)) << c.name;
        }
    }
}

TEST_F(MsiInstallerTest, LimitUiLowersTheRunToBasicUi) {
    struct Case {
        bool limitUi;
        const wchar_t* setupProductCodes;
        int32_t uiLevel;
        bool setupReducedUi;
        const wchar_t* lstMsi;
    };
    // LIMITUI lowers level 5 to 3. Without setup product codes TW_LSTMSI is cleared as well; with
    // them the value "1" from BuildPackage stays and setupReducedUi is set. Without LIMITUI
    // nothing changes.
    const Case cases[] = {
        {false, L"", 5, false, L"1"},
        {true, L"", 3, false, L""},
        {true, L"{A}", 3, true, L"1"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SessionSettings settings;
        settings.packagePath = BuildPackage(L"limit" + std::to_wstring(++index) + L".msi",
                                            L"{2D6A41F0-3B7C-4E15-9A20-5C1D0E9F8A0C}",
                                            c.limitUi ? &AddLimitUi : nullptr);
        // Has to be set before Initialize, which is where the level is lowered.
        settings.setupProductCodes = c.setupProductCodes;
        MsiInstaller installer(&settings, nullptr, nullptr, nullptr, L"InstallUISequence");
        ASSERT_TRUE(installer.Initialize(false));
        EXPECT_EQ(c.uiLevel, settings.uiLevel) << index;
        EXPECT_EQ(c.setupReducedUi, settings.setupReducedUi) << index;
        EXPECT_EQ(c.lstMsi, GetInstallerProperty(installer.GetSession(), L"TW_LSTMSI")) << index;
    }
}

// Gives 0 for a file that does not exist, so a log not yet created can be compared like an empty
// one.
uint64_t FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    // Widened before the shift, because shifting a 32-bit value by 32 is undefined. A high part of
    // 1 and a low part of 5 give 4294967301.
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

TEST_F(MsiInstallerTest, LoggingFollowsTheCommandLineOrThePackage) {
    // The command line's log; the execute process appends to it.
    for (const bool executeProcess : {false, true}) {
        SessionSettings settings;
        settings.packagePath =
            BuildPackage(executeProcess ? L"logx.msi" : L"log.msi", L"{2D6A41F0-3B7C-4E15-9A20-5C1D0E9F8A0D}");
        // Both passes use the same file, and the order false, true matters: the second pass needs
        // the log the first one wrote.
        settings.logFile = folder_.File(L"command.log");
        ParseLogModes(L"*v", settings.logModes);
        if (executeProcess)
            settings.SetProperty(L"CLIENTPROCESSID", L"1");
        // Measured before the installer is constructed, so whatever the run writes counts as
        // growth.
        const uint64_t before = FileSize(settings.logFile);
        {
            MsiInstaller installer(&settings, nullptr, nullptr, nullptr, L"InstallUISequence");
            // The append flag comes from the constructor, before Initialize opens the log.
            EXPECT_EQ(executeProcess, (settings.logModes & LogModeAppend) != 0);
            ASSERT_TRUE(installer.Initialize(false));
            // Runs one real action, so the session has something to log.
            MsiDoActionW(installer.GetSession(), L"CostInitialize");
        }
        // A null file name turns logging off for the process, so the size is read after writing
        // has ended.
        MsiEnableLogW(0, nullptr, 0);
        // Wine ignores INSTALLLOGATTRIBUTES_APPEND and starts the file anew:
        // the appended run shows only as a log that is not smaller.
        if (executeProcess) {
            EXPECT_GE(FileSize(settings.logFile), before);
        } else {
            EXPECT_GT(FileSize(settings.logFile), before);
        }
    }

    // No log letters on the command line: the package's MsiLogging asks for
    // one in a new temporary file that the execute process is told about.
    SessionSettings settings;
    settings.packagePath = BuildPackage(L"pkglog.msi", L"{2D6A41F0-3B7C-4E15-9A20-5C1D0E9F8A0D}",
                                        [](TestPackageBuilder& b) {
                                            EXPECT_TRUE(b.SetProperty(L"MsiLogging", L"voicewarmup"));
                                        });
    {
        MsiInstaller installer(&settings, nullptr, nullptr, nullptr, L"InstallUISequence");
        ASSERT_TRUE(installer.Initialize(false));
        MsiDoActionW(installer.GetSession(), L"CostInitialize");
    }
    MsiEnableLogW(0, nullptr, 0);
    // Read from the settings, which outlive the installer; the path was chosen during the run and
    // is not known to the test beforehand.
    const std::wstring logFile = settings.GetProperty(L"TW_LOGFILELOCATION");
    // The letter v in the package's MsiLogging has to arrive as the verbose flag.
    EXPECT_NE(0u, settings.logModes & LogModeVerbose);
    EXPECT_EQ(logFile, settings.GetProperty(L"MsiLogFileLocation"));
    EXPECT_GT(FileSize(logFile), 0u);
    // The run chose the place of this file, outside the scratch folder's names, so the test
    // deletes it itself.
    DeleteFileW(logFile.c_str());
}

TEST_F(MsiInstallerTest, AdvertiseInExecuteProcessCallsTheInstaller) {
    SessionSettings settings;
    settings.packagePath = BuildPackage(L"advertise.msi", L"{2D6A41F0-3B7C-4E15-9A20-5C1D0E9F8A05}");
    settings.SetProperty(L"CLIENTPROCESSID", L"1");
    MsiAdvertiseInstaller installer(&settings, nullptr);
    const int32_t result = RunInstaller(installer);
    EXPECT_EQ(0u, installer.GetSession());
    // Wine does not implement MsiAdvertiseProductW (120).
    EXPECT_TRUE(result == 0 || result == ERROR_CALL_NOT_IMPLEMENTED) << result;
}

}  // namespace
