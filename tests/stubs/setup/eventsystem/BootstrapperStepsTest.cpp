/*
 * Runs the steps of a package's BootstrapperUISequence through a real MsiInstaller, with a fake
 * setup that answers for the bootstrapper and records what it was asked. Each run builds a small
 * package in a scratch folder, wires the installer and walks the sequence. Properties read from
 * the live session, actions reported to a UI handler and values the installed component writes to
 * the registry show what happened. A private property set early reveals whether a step closed and
 * re-opened the session, as it is lost then. The first tests cover the text helpers these steps
 * use and need no package.
 */
#include "stubs/setup/eventsystem/MsiInstaller.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/bootstrapper/MultipleInstances.h"
#include "stubs/setup/bootstrapper/RebootMachine.h"
#include "stubs/setup/bootstrapper/SetupOptions.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/InstallerQueries.h"
#include "stubs/setup/eventsystem/InstallerUiSeams.h"
#include "stubs/setup/eventsystem/MsiDbSupportImpl.h"
#include "stubs/setup/eventsystem/PropertyForwarder.h"
#include "stubs/setup/eventsystem/TransformWriter.h"
#include "stubs/setup/eventsystem/WiCallBackHandler.h"
#include "tests/stubs/setup/eventsystem/RecordingEventSubscriber.h"
#include "tests/stubs/setup/eventsystem/SetupExeSeams.h"
#include "tests/support/NullBootstrapper.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"

namespace {

// The test component writes its values here, ReadTestValue reads them and TearDown removes the
// key.
const wchar_t kRegistryKey[] = L"Software\\TwTests\\BootstrapperStepsTest";
// All packages of these tests share this product code, so an installed one must be removed before
// the next case can start clean.
const wchar_t kProduct[] = L"{7E2B41C0-5A3D-4B16-8C21-3D4E5F607182}";

// The match is on the beginning of the argument and is case-sensitive, so "TRANSFORMSX=1" passes
// too and "transforms=a" does not.
TEST(BootstrapperStepsParsing, TransformsArgument) {
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"TRANSFORMS=a.mst", true}, {L"TRANSFORMS", true},   {L"TRANSFORMSX=1", true},
        {L"TRANSFORM=a", false},     {L"transforms=a", false}, {L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, IsTransformsArgument(c.first)) << c.first;
}

// Entries that name one of the given languages, with or without the colon, are left out, and the
// language transform then goes in front. With ":1036", "a.mst;:1033;b.mst" becomes
// ":1036;a.mst;b.mst". Entries are compared whole, so ":10360" and a path ending in 1036 stay. An
// empty entry is dropped too but does not count as a change.
TEST(BootstrapperStepsParsing, LanguageTransformsAreReplaced) {
    struct Case {
        const wchar_t* value;
        const wchar_t* languageTransform;
        const wchar_t* result;
        bool changed;
    };
    const std::vector<LANGID> languages = {1033, 1036};
    const Case cases[] = {
        {L":1036", L"", L"", true},
        {L"a.mst;:1033;b.mst", L":1036", L":1036;a.mst;b.mst", true},
        {L"1036;x.mst", L"1033", L"1033;x.mst", true},
        {L":10360;:1031;C:\\t\\1036", L"", L":10360;:1031;C:\\t\\1036", false},
        {L"a.mst;;b.mst", L":1036", L":1036;a.mst;b.mst", false},
        {L"", L":1036", L":1036", false},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> kept;
        EXPECT_EQ(c.changed, FilterLanguageTransforms(c.value, languages, kept)) << c.value;
        EXPECT_EQ(c.result, JoinTransforms(c.languageTransform, kept)) << c.value;
    }
}

// What the forwarder wrote is set again unchanged.
TEST(BootstrapperStepsParsing, SavedAssignmentsRoundTrip) {
    // The values with quotes, blanks and trailing backslashes are the ones quoting could spoil.
    // "=x=" makes sure the name ends at the first equals sign.
    const wchar_t* const values[] = {
        L"plain", L"", L"two words", L"\"C:\\a b\\x.exe\" /s", L"say \"hi\"", L"ends \"", L"C:\\dir\\",
        L"C:\\dir\\\\", L"C:\\dir\\\\\\", L"=x=",
    };
    for (const wchar_t* value : values) {
        std::wstring name;
        std::wstring parsed;
        ParseSavedAssignment(PropertyForwarder::FormatAssignment(L"NAME", value), name, parsed);
        EXPECT_EQ(L"NAME", name);
        EXPECT_EQ(value, parsed);
    }
}

// An assignment is split into its name and its value without quotes, while any other piece has the
// same text as name and value. Quotes keep a path with blanks in one piece, and surplus blanks or
// an empty text give no pieces.
TEST(BootstrapperStepsParsing, InstanceArgumentPieces) {
    const std::vector<std::wstring> texts = {
        L" NAME=\"Second Copy\"  TW_INST=1 ",
        L"{2D6A41F0-3B7C-4E15-9A20-5C1D0E9F8A01} \"C:\\a b\\x.msi\"",
        L"",
    };
    const std::vector<std::vector<InstanceArgument>> expected = {
        {{L"NAME", L"Second Copy", true}, {L"TW_INST", L"1", true}},
        {{L"{2D6A41F0-3B7C-4E15-9A20-5C1D0E9F8A01}", L"{2D6A41F0-3B7C-4E15-9A20-5C1D0E9F8A01}", false},
         {L"C:\\a b\\x.msi", L"C:\\a b\\x.msi", false}},
        {},
    };
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::vector<InstanceArgument> pieces = SplitInstanceArguments(texts[i]);
        ASSERT_EQ(expected[i].size(), pieces.size()) << i;
        for (size_t j = 0; j < pieces.size(); ++j) {
            EXPECT_EQ(expected[i][j].name, pieces[j].name);
            EXPECT_EQ(expected[i][j].value, pieces[j].value);
            EXPECT_EQ(expected[i][j].assignment, pieces[j].assignment);
        }
    }
}

// Success gives no message. 1603 is no code of the 0xE00000xx kind and still gives 4187, the same
// message as 0xE0000026.
TEST(BootstrapperStepsParsing, PrereqStepMessages) {
    const std::pair<uint32_t, int> cases[] = {
        {0, 0},         {0xE0000022u, 4155}, {0xE0000023u, 4155}, {0xE0000024u, 4153},
        {0xE0000025u, 4190}, {0xE0000026u, 4187}, {1603, 4187},
    };
    // The codes are listed unsigned because 0xE0000022 does not fit into int32_t; the cast gives
    // the negative value the function takes.
    for (const auto& c : cases)
        EXPECT_EQ(c.second, GetPrereqStepMessage(static_cast<int32_t>(c.first))) << std::hex << c.first;
}

std::wstring ReadTestValue(const std::wstring& name) {
    wchar_t buffer[256] = {};
    // RegGetValueW takes the size in bytes, not in characters.
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, kRegistryKey, name.c_str(), RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

// Takes the place of the restart call through RebootSeams and reports failure without restarting
// anything.
BOOL WINAPI RefuseRestart(UINT, DWORD) { return FALSE; }

// Counts the calls of AnswerNo. It is global because a message box function has no context
// argument to pass a counter in.
int g_questions = 0;

// Gives the file's bytes for a comparison before and after a run. A file that cannot be opened
// gives an empty string.
std::string ReadAll(const std::wstring& path) {
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[65536];
    DWORD read = 0;
    // A successful read of zero bytes marks the end of the file.
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

// The setup behind the run: answers and records what the steps ask.
class FakeSetup : public NullBootstrapper {
public:
    // The one prerequisite has [MYPROP] in its command line, so the install step can show that the
    // property was filled in before the prerequisite was started.
    FakeSetup() {
        Prerequisite prerequisite;
        prerequisite.Name = L"Tool";
        prerequisite.CommandLine = L"/x [MYPROP]";
        prerequisite.NoUiCommandLine = L"/q";
        options.Prerequisites.push_back(prerequisite);
    }

    bool IsQuietUi() override { return quiet; }
    bool IsBasicUi() override { return basic; }
    LANGID GetUiLanguage() override { return language; }
    void SetUiLanguage(LANGID value) override { languagesSet.push_back(value); }
    SetupOptions* GetSetupOptions() override { return &options; }
    int SearchPrerequisites(IBootstrapperProgress* progress) override {
        ++searches;
        searchWithProgress = progress != nullptr;
        return 1;
    }
    int InstallPrerequisites(IBootstrapperProgress* progress) override {
        ++installs;
        installWithProgress = progress != nullptr;
        // Session, step and command line are taken during the call, because the installer changes
        // them again once it returns.
        sessionDuringInstall = installer->GetSession();
        stepDuringInstall = GetCurrentStep();
        commandLineDuringInstall = options.Prerequisites[0].CommandLine.Std();
        // 0xE0000024 is the code that gives message 4153, which the prerequisite test expects from
        // a failed install.
        if (installResult != 0)
            SetStepError(static_cast<int32_t>(0xE0000024u), L"Tool");
        return installResult;
    }
    void AppendPrereqProperties(std::vector<RcString>& out) override {
        // The hook runs first, while the installer is inside a step, so a test can read the live
        // session there. The properties are added afterwards as NAME=value texts.
        if (onAppend)
            onAppend();
        out.insert(out.end(), properties.begin(), properties.end());
    }

    // Not owned. RunInstaller sets it before the run, and both InstallPrerequisites and Live use
    // it without a check.
    MsiInstaller* installer = nullptr;
    SetupOptions options;
    bool quiet = false;
    bool basic = false;
    LANGID language = 0;
    int installResult = 0;
    std::vector<RcString> properties;
    std::function<void()> onAppend;

    int searches = 0;
    bool searchWithProgress = false;
    int installs = 0;
    bool installWithProgress = false;
    // Starts at 1 so that the 0 expected later can only come from an install call with no session
    // open.
    MSIHANDLE sessionDuringInstall = 1;
    int32_t stepDuringInstall = kStepNone;
    std::wstring commandLineDuringInstall;
    std::vector<LANGID> languagesSet;
};

// Records the actions the session starts and the fatal-exit messages.
struct UiRecorder {
    std::vector<std::wstring> actions;
    std::vector<int> fatalMessages;

    // The installer calls this with the context given at registration, which is the fixture's ui_.
    static int WINAPI Handler(LPVOID context, UINT type, MSIHANDLE record) {
        UiRecorder* self = static_cast<UiRecorder*>(context);
        wchar_t text[512] = {};
        // The length goes in as the buffer size in characters and comes back as the length of the
        // text.
        DWORD length = 512;
        // The message kind is in the top byte; the lower bits carry button and icon flags and
        // would spoil the comparison.
        switch (type & 0xFF000000u) {
        case INSTALLMESSAGE_ACTIONSTART:
            MsiRecordGetStringW(record, 1, text, &length);
            self->actions.push_back(text);
            return IDOK;
        case INSTALLMESSAGE_FATALEXIT:
            self->fatalMessages.push_back(MsiRecordGetInteger(record, 1));
            return IDOK;
        default:
            // 0 tells Windows Installer that the message was not handled here, while IDOK above
            // ends its handling.
            return 0;
        }
    }
    // Looks for the exact action name among the starts recorded since ui_ was last cleared.
    bool Started(const std::wstring& action) const {
        for (const std::wstring& a : actions)
            if (a == action) return true;
        return false;
    }
};

struct StepRow {
    const wchar_t* action;
    const wchar_t* condition;
};

class BootstrapperStepsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The installer's own UI is turned off, so no dialog can wait for an answer during a test.
        MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
        // Only the two kinds of message the handler records are asked for. The handler before it
        // is kept in previous_ for TearDown.
        MsiSetExternalUIRecord(&UiRecorder::Handler,
                               INSTALLLOGMODE_ACTIONSTART | INSTALLLOGMODE_FATALEXIT, &ui_, &previous_);
        dispatcher_.LoadEventNames();
    }
    void TearDown() override {
        // The handler is registered for the whole process and points at ui_, so it has to go
        // before the fixture does.
        MsiSetExternalUIRecord(previous_, 0, nullptr, nullptr);
        // A case that fails halfway can leave the product installed, which would change the
        // outcome of later tests.
        if (MsiQueryProductStateW(kProduct) != INSTALLSTATE_UNKNOWN)
            MsiConfigureProductW(kProduct, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
        // Comes after the uninstall, which still removes the component's own values from this key.
        RegDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
    }

    // An external-UI package (ProductLanguage 1033, languages 1033 and 1036)
    // whose BootstrapperUISequence holds rows (sequence 10, 20 ...); its
    // component writes Found, Ret and MyProp. Custom actions: SetLower sets
    // "lower" (a name that is never forwarded), FailNow fails.
    std::wstring BuildPackage(const std::wstring& name, const std::vector<StepRow>& rows, bool externalUi = true,
                              const std::function<void(TestPackageBuilder&)>& extra = nullptr) {
        // The name may contain a subfolder, which the caller must have created already.
        const std::wstring path = folder_.File(name);
        TestPackageBuilder b(path);
        EXPECT_TRUE(b.AddMinimalPackage(kProduct));
        // Without this property the steps work on the argument list instead of the settings, as
        // the cases that pass false show.
        if (externalUi) {
            EXPECT_TRUE(b.SetProperty(L"TW_LSTMSI", L"1"));
        }
        EXPECT_TRUE(b.SetProperty(L"TW_BOOTSTRAPPERLANGS", L"1033;1036"));
        EXPECT_TRUE(b.SetProperty(L"TW_BOOTSTRAPPERORIGINALLANG", L"1033"));
        // The bracketed names are filled in while the product installs, so the registry shows what
        // reached the execute phase.
        EXPECT_TRUE(b.AddRegistryValue(kRegistryKey, L"Found", L"[TW_FOUND_PREREQS]"));
        EXPECT_TRUE(b.AddRegistryValue(kRegistryKey, L"Ret", L"[PREREQ_RET]"));
        EXPECT_TRUE(b.AddRegistryValue(kRegistryKey, L"MyProp", L"[MYPROP]"));
        EXPECT_TRUE(b.Execute(L"CREATE TABLE `CustomAction` (`Action` CHAR(72) NOT NULL, `Type` SHORT NOT NULL, "
                              L"`Source` CHAR(72), `Target` CHAR(255) PRIMARY KEY `Action`)"));
        // Type 51 sets the property named in Source to the text in Target. Lower-case names are
        // private properties in Windows Installer and stay in their own session.
        EXPECT_TRUE(b.Insert(L"CustomAction", {L"Action", L"Type", L"Source", L"Target"},
                             {L"SetLower", 51, L"lower", L"set"}));
        // Type 19 shows its text and ends the installation as failed. Tests put it last in the
        // sequence to stop a run before anything is installed.
        EXPECT_TRUE(b.Insert(L"CustomAction", {L"Action", L"Type", L"Source", L"Target"},
                             {L"FailNow", 19, nullptr, L"Stop here"}));
        EXPECT_TRUE(b.Execute(L"CREATE TABLE `BootstrapperUISequence` (`Action` CHAR(72) NOT NULL, "
                              L"`Condition` CHAR(255), `Sequence` SHORT PRIMARY KEY `Action`)"));
        int sequence = 0;
        // The rows get the numbers 10, 20 and so on in list order; a null condition means that the
        // row is not conditional.
        for (const StepRow& row : rows)
            EXPECT_TRUE(b.Insert(L"BootstrapperUISequence", {L"Action", L"Condition", L"Sequence"},
                                 {row.action, row.condition, sequence += 10}));
        // Runs when the standard tables are in place and before Finish, so a test can still add
        // properties, texts, dialogs or transforms.
        if (extra) {
            extra(b);
        }
        EXPECT_TRUE(b.Finish());
        return path;
    }

    // Wires the installer as a run does and runs it; -1 when Initialize fails.
    int32_t RunInstaller(MsiInstaller& installer) {
        // Lives only in this function, which is why the installer's pointer to it is cleared
        // before the return.
        WiCallBackHandler callback(&dispatcher_, nullptr);
        setup_->installer = &installer;
        installer.SetBootstrapper(setup_.get());
        installer.SetDispatcher(&dispatcher_);
        installer.SetCallback(&callback);
        installer.Subscribe(&dispatcher_);
        int32_t result = -1;
        // The session needed for the database support exists only after Initialize succeeded.
        if (installer.Initialize(false)) {
            MsiDbSupportImpl db(installer.GetSession(), MsiGetActiveDatabase(installer.GetSession()));
            installer.SetDbSupport(&db);
            result = installer.Run();
            // db ends with this block, so the installer must not keep the pointer.
            installer.SetDbSupport(nullptr);
        }
        installer.Unsubscribe(&dispatcher_);
        installer.SetCallback(nullptr);
        return result;
    }

    // The session's value now, read from inside a step.
    std::wstring Live(const wchar_t* name) {
        // Asks the installer for its session each time, because a step may have replaced the
        // handle.
        return GetInstallerProperty(setup_->installer->GetSession(), name);
    }

    ScratchFolder folder_;
    UiRecorder ui_;
    std::unique_ptr<FakeSetup> setup_ = std::make_unique<FakeSetup>();
    ScopedExecutePhaseSeams executeSeams_{SetupExeSeams()};
    ScopedRebootSeams rebootSeams_{RebootSeams{&RefuseRestart}};
    INSTALLUI_HANDLER_RECORD previous_ = nullptr;
    EventDispatcher dispatcher_;
};

// SetLower comes first to mark the session. FinishPrereqSearch and FinishPrereqInstall stand on
// either side of the install, so the run can be watched before and after it.
const std::vector<StepRow> kPrereqRows = {
    {L"SetLower", nullptr},    {L"SearchPrereq", nullptr},        {L"FinishPrereqSearch", nullptr},
    {L"ProcessPrereq", nullptr}, {L"FinishPrereqInstall", nullptr},
};

// The prerequisites install with the session closed; their results reach
// the execute phase; a failed step ends the run with its code whatever the
// re-open gives, nothing installed.
TEST_F(BootstrapperStepsTest, PrerequisiteStepsInstallWithTheSessionClosed) {
    struct Case {
        bool quiet;
        int installResult;
        int32_t runResult;
    };
    // The install result is also the result of the run: 0 installs the product, and 1603 must come
    // through unchanged in both UI modes.
    const Case cases[] = {{true, 0, 0}, {false, 1603, 1603}, {true, 1603, 1603}};
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quiet " << c.quiet << " result " << c.installResult);
        // A fresh fake for each case, since its counters and recorded values are never reset.
        setup_ = std::make_unique<FakeSetup>();
        setup_->quiet = c.quiet;
        setup_->installResult = c.installResult;
        setup_->properties = {L"TW_FOUND_PREREQS=Tool|Other", L"PREREQ_RET=7"};
        // Assigning clears the lists but keeps the object's address, which the registered handler
        // holds.
        ui_ = UiRecorder();
        std::wstring lowerAfterInstall;
        int appends = 0;
        setup_->onAppend = [&] {
            // A run is expected to ask for the properties twice; the second time is after the
            // prerequisites, in the session opened for the rest of the run.
            if (++appends == 2)
                lowerAfterInstall = Live(L"lower");
        };
        SessionSettings settings;
        settings.packagePath = BuildPackage(L"prereq" + std::to_wstring(++index) + L".msi", kPrereqRows, true,
                                            [](TestPackageBuilder& b) {
                                                EXPECT_TRUE(b.AddUIText(L"SearchPrereq", L"Looking [1]"));
                                                EXPECT_TRUE(b.AddUIText(L"DownloadingPrereq", L"Getting [1]..."));
                                            });
        // A value with a blank shows that it survives both the prerequisite's command line and the
        // way to the execute phase in one piece.
        settings.SetProperty(L"MYPROP", L"two words");
        MsiInstaller installer(&settings, nullptr, nullptr, nullptr, L"InstallUISequence");
        EXPECT_EQ(c.runResult, RunInstaller(installer));

        EXPECT_EQ(1, setup_->searches);
        // A quiet run gets no progress object, neither for the search nor for the install.
        EXPECT_EQ(!c.quiet, setup_->searchWithProgress);
        EXPECT_EQ(1, setup_->installs);
        EXPECT_EQ(!c.quiet, setup_->installWithProgress);
        // Windows Installer allows one installation at a time, so a prerequisite with its own
        // package could not install while this session was open.
        EXPECT_EQ(0u, setup_->sessionDuringInstall);
        EXPECT_EQ(kStepPrerequisites, setup_->stepDuringInstall);
        EXPECT_EQ(kStepNone, setup_->GetCurrentStep());
        // "/x [MYPROP]" with MYPROP set to "two words" gives this text.
        EXPECT_EQ(L"/x two words", setup_->commandLineDuringInstall);
        EXPECT_EQ(L"Looking [1]", setup_->options.StageTexts[kStageSearchPrereq].Std());
        // The download text has its [1] turned into %s, while the search text above keeps it as
        // written.
        EXPECT_EQ(L"Getting %s...", setup_->options.StageTexts[kStageDownloadingPrereq].Std());
        EXPECT_EQ(L"", lowerAfterInstall);  // the session was opened anew
        // A failed install reports 4153 once if a UI is there; a quiet run reports nothing and
        // shows the failure by its result only.
        EXPECT_EQ(c.quiet ? std::vector<int>{} : std::vector<int>{4153}, ui_.fatalMessages);
        if (c.runResult == 0) {
            EXPECT_EQ(INSTALLSTATE_DEFAULT, MsiQueryProductStateW(kProduct));
            EXPECT_EQ(L"Tool|Other", ReadTestValue(L"Found"));
            EXPECT_EQ(L"7", ReadTestValue(L"Ret"));
            EXPECT_EQ(L"two words", ReadTestValue(L"MyProp"));
            // The next case uses the same product code and expects to find the product not
            // installed.
            MsiConfigureProductW(kProduct, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
        } else {
            EXPECT_EQ(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProduct));
            // The walk must end before the execute phase, so its action may not even start.
            EXPECT_FALSE(ui_.Started(L"ExecuteAction"));
        }
    }
}

// The language step: the package's own language re-opens nothing; another
// one leads the transforms (a file beside the package wins over the
// embedded one) and the properties survive the re-open.
TEST_F(BootstrapperStepsTest, LanguageStepReopensWithTheLanguageTransform) {
    struct Case {
        LANGID language;
        bool externalUi;
        bool transformFile;
        const wchar_t* argument;   // TRANSFORMS argument of the run, or null
        const wchar_t* transforms; // TRANSFORMS setting afterwards (external UI)
        std::vector<std::wstring> arguments;  // argument list afterwards (others)
        bool reopened;
    };
    // With external UI the result goes into the TRANSFORMS setting and the arguments stay as
    // given. Otherwise it goes into the arguments: "a.mst;:1033" holds a language entry, so that
    // argument is rewritten to ":1036;a.mst", while plain "a.mst" holds none, so its argument
    // stays and a new one follows it.
    const Case cases[] = {
        {1033, true, false, nullptr, L"", {L"/i", L"pkg"}, false},
        {1036, true, false, nullptr, L":1036", {L"/i", L"pkg"}, true},
        {1036, true, true, L"TRANSFORMS=:1033;a.mst", L"1036;a.mst", {L"/i", L"pkg", L"TRANSFORMS=:1033;a.mst"}, true},
        {1036, false, false, L"TRANSFORMS=a.mst;:1033", L"", {L"/i", L"pkg", L"TRANSFORMS=:1036;a.mst"}, true},
        {1036, false, false, L"TRANSFORMS=a.mst", L"", {L"/i", L"pkg", L"TRANSFORMS=a.mst", L"TRANSFORMS=:1036;a.mst"}, true},
    };
    // FinishPrereqSearch triggers onAppend after the language step, and FailNow then ends the run,
    // which makes 1603 the expected result.
    const std::vector<StepRow> rows = {
        {L"SetLower", nullptr}, {L"PrepareSelectLang", nullptr}, {L"FinishPrereqSearch", nullptr}, {L"FailNow", nullptr},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << index);
        setup_ = std::make_unique<FakeSetup>();
        setup_->language = c.language;
        std::wstring lower;
        std::wstring skipped;
        std::wstring myProp;
        setup_->onAppend = [&] {
            lower = Live(L"lower");
            skipped = Live(L"TW_SKIPBOOTSTRAPPERLANG");
            myProp = Live(L"MYPROP");
        };
        const std::wstring sub = folder_.File(L"lang" + std::to_wstring(++index));
        // The folder must exist before BuildPackage writes into it. One folder per case keeps a
        // transform file from being seen by other cases.
        CreateDirectoryW(sub.c_str(), nullptr);
        SessionSettings settings;
        settings.packagePath = BuildPackage(L"lang" + std::to_wstring(index) + L"\\lang.msi", rows, c.externalUi);
        if (c.transformFile) {
            // An empty file named after the language is enough here, since the case checks the
            // choice of the entry: "1036" for the file, ":1036" for the embedded one.
            HANDLE file = CreateFileW((sub + L"\\1036").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            CloseHandle(file);
        }
        std::deque<std::wstring> arguments = {L"/i", L"pkg"};
        if (c.argument)
            arguments.push_back(c.argument);
        // The installer changes this list in place, so it has to live until the run has ended and
        // the checks are done.
        settings.arguments = &arguments;
        settings.SetProperty(L"MYPROP", L"kept");
        MsiInstaller installer(&settings, nullptr, nullptr, nullptr, L"InstallUISequence");
        EXPECT_EQ(ERROR_INSTALL_FAILURE, RunInstaller(installer));

        // The setup is told the language exactly once, even when no re-open follows.
        EXPECT_EQ(std::vector<LANGID>{c.language}, setup_->languagesSet);
        EXPECT_EQ(kStepNone, setup_->GetCurrentStep());
        // "set" means the session SetLower ran in is still open; an empty value means another one
        // took its place.
        EXPECT_EQ(c.reopened ? L"" : L"set", lower);
        EXPECT_EQ(std::to_wstring(c.language), skipped);
        EXPECT_EQ(L"kept", myProp);
        EXPECT_EQ(c.transforms, settings.GetProperty(L"TRANSFORMS"));
        EXPECT_EQ(c.arguments, std::vector<std::wstring>(arguments.begin(), arguments.end()));
    }
}

// The language transform is applied at the re-open, from a file beside the
// package or else embedded in it, to a working copy: the given package stays
// as it is.
TEST_F(BootstrapperStepsTest, LanguageTransformAppliesAtTheReopen) {
    const std::vector<StepRow> rows = {
        {L"PrepareSelectLang", nullptr}, {L"FinishPrereqSearch", nullptr}, {L"FailNow", nullptr},
    };
    // The two packages differ only in the properties set below, so the transform between them
    // carries just the new language and the FRENCH property.
    const std::wstring reference = BuildPackage(L"reference.msi", rows);
    const std::wstring french = BuildPackage(L"french.msi", rows, true, [](TestPackageBuilder& b) {
        EXPECT_TRUE(b.SetProperty(L"ProductLanguage", L"1036"));
        EXPECT_TRUE(b.SetProperty(L"FRENCH", L"oui"));
    });
    const std::wstring transform = folder_.File(L"french.mst");
    ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), TransformWriter::Write(reference, french, transform, 0, 0));

    int index = 0;
    for (const bool besideThePackage : {true, false}) {
        SCOPED_TRACE(besideThePackage ? "file" : "embedded");
        const std::wstring sub = folder_.File(L"transform" + std::to_wstring(++index));
        CreateDirectoryW(sub.c_str(), nullptr);
        std::wstring package;
        if (besideThePackage) {
            package = BuildPackage(L"transform1\\lang.msi", rows);
            // The file beside the package is named by the language number alone, without an
            // extension.
            ASSERT_TRUE(CopyFileW(transform.c_str(), (sub + L"\\1036").c_str(), FALSE));
        } else {
            package = BuildPackage(L"transform2\\lang.msi", rows, true, [&](TestPackageBuilder& b) {
                // Embedded under the name 1036, the transform is referred to as ":1036"; the colon
                // marks one stored inside the package.
                EXPECT_TRUE(b.AddEmbeddedTransform(L"1036", transform));
            });
        }
        // Read after the package is finished, so any later difference must come from the run.
        const std::string before = ReadAll(package);

        setup_ = std::make_unique<FakeSetup>();
        setup_->language = 1036;
        std::wstring language;
        std::wstring frenchValue;
        setup_->onAppend = [&] {
            language = Live(L"ProductLanguage");
            frenchValue = Live(L"FRENCH");
        };
        SessionSettings settings;
        settings.packagePath = package;
        MsiInstaller installer(&settings, nullptr, nullptr, nullptr, L"InstallUISequence");
        EXPECT_EQ(ERROR_INSTALL_FAILURE, RunInstaller(installer));
        EXPECT_EQ(besideThePackage ? L"1036" : L":1036", settings.GetProperty(L"TRANSFORMS"));
        // The package itself says 1033, so 1036 proves that the transform was applied and not
        // merely listed.
        EXPECT_EQ(L"1036", language);
        EXPECT_EQ(L"oui", frenchValue);
        EXPECT_EQ(before, ReadAll(package));
    }
}

// Without a language chosen by the setup, one of the package's list is
// picked and nothing re-opens.
TEST_F(BootstrapperStepsTest, PrepareSelectLangWithoutLanguagePicksOne) {
    // The fake's language is left at 0, which stands for no choice made by the setup.
    std::wstring chosen;
    std::wstring lower;
    setup_->onAppend = [&] {
        chosen = Live(L"TW_BOOTSTRAPPERLANG");
        lower = Live(L"lower");
    };
    SessionSettings settings;
    settings.packagePath = BuildPackage(
        L"pick.msi", {{L"SetLower", nullptr}, {L"PrepareSelectLang", nullptr}, {L"FinishPrereqSearch", nullptr},
                      {L"FailNow", nullptr}});
    MsiInstaller installer(&settings, nullptr, nullptr, nullptr, L"InstallUISequence");
    EXPECT_EQ(ERROR_INSTALL_FAILURE, RunInstaller(installer));
    // Either language of the package's list will do, as the pick can depend on the machine.
    EXPECT_TRUE(chosen == L"1033" || chosen == L"1036");
    EXPECT_EQ(L"set", lower);
    EXPECT_TRUE(setup_->languagesSet.empty());
}

// The process-wide instance model, set for one test and reset after it.
class ScopedInstanceChoice {
public:
    // Resets before the test as well as after it, so values left by earlier code cannot decide the
    // outcome.
    ScopedInstanceChoice() { Reset(); }
    ~ScopedInstanceChoice() { Reset(); }
    MultipleInstances& Get() { return MultipleInstances::Instance(); }

private:
    // The model is one object for the whole process. The pointers must be cleared too, because the
    // test lets one of them point at a local variable.
    void Reset() {
        MultipleInstances& m = MultipleInstances::Instance();
        m.handledByCommandLine = false;
        m.commandLineProperties.clear();
        m.selectionKind = 0;
        m.selected = m.listChoiceInstalled = m.listChoiceNew = nullptr;
    }
};

// Answers each question with No and counts it, so a declined upgrade needs no user.
int WINAPI AnswerNo(HWND, LPCWSTR, LPCWSTR, UINT) {
    ++g_questions;
    return IDNO;
}

// The instance step: the chosen instance's assignments apply in the
// re-opened session; a declined upgrade closes nothing and gives 1602; a
// relaunch without an install target to replace fails with 1603.
TEST_F(BootstrapperStepsTest, InstanceStepAppliesTheChosenInstance) {
    const std::vector<StepRow> rows = {
        {L"SetLower", nullptr}, {L"FinishProcessInstances", nullptr}, {L"FinishPrereqSearch", nullptr},
        {L"FailNow", nullptr},
    };
    struct Case {
        const char* what;
        bool externalUi;
        const wchar_t* text;   // the decided instance's arguments; null: a maintained older instance
        int32_t result;
        const wchar_t* myProp; // MYPROP after the step (null: the step ended the walk)
    };
    // The three ends differ. Assignments apply, the session re-opens and FailNow gives 1603; a
    // declined upgrade gives 1602 from the step; "other.msi" is no assignment and finds no target
    // to replace, so the step itself gives 1603.
    const Case cases[] = {
        {"assignments", true, L" MYPROP=\"two words\" TW_INST=1 ", ERROR_INSTALL_FAILURE, L"two words"},
        {"upgrade declined", true, nullptr, ERROR_INSTALL_USEREXIT, nullptr},
        {"no install target", false, L" other.msi ", ERROR_INSTALL_FAILURE, nullptr},
    };
    // Only the message box is replaced, and the scoped object puts the seams back when the test
    // ends.
    InstallerUiSeams seams = RealInstallerUiSeams();
    seams.messageBox = &AnswerNo;
    ScopedInstallerUiSeams scopedSeams(seams);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedInstanceChoice choice;
        InstanceInfo older;
        // An instance older than the package is what makes the step ask about an upgrade.
        older.productCode = L"{2D6A41F0-3B7C-4E15-9A20-5C1D0E9F8A09}";
        older.olderThanPackage = true;
        if (c.text) {
            choice.Get().handledByCommandLine = true;
            choice.Get().commandLineProperties = c.text;
        } else {
            choice.Get().listChoiceInstalled = &older;
        }
        g_questions = 0;
        setup_ = std::make_unique<FakeSetup>();
        // The marker tells a walk that never came this far from one where the private property is
        // empty.
        std::wstring lower = L"<not reached>";
        std::wstring myProp;
        setup_->onAppend = [&] {
            lower = Live(L"lower");
            myProp = Live(L"MYPROP");
        };
        SessionSettings settings;
        settings.packagePath = BuildPackage(L"instance" + std::to_wstring(++index) + L".msi", rows, c.externalUi);
        // Only "/i" with no package after it, which is why the relaunch case has nothing to
        // replace.
        std::deque<std::wstring> arguments = {L"/i"};
        settings.arguments = &arguments;
        MsiInstaller installer(&settings, nullptr, nullptr, nullptr, L"InstallUISequence");
        EXPECT_EQ(c.result, RunInstaller(installer));
        EXPECT_EQ(kStepNone, setup_->GetCurrentStep());
        // The question comes only for the older instance, and just once.
        EXPECT_EQ(c.text ? 0 : 1, g_questions);
        if (c.myProp) {
            EXPECT_EQ(c.myProp, myProp);
            // The value is stored in the settings as well as in the session, so it is there again
            // after a re-open.
            EXPECT_EQ(c.myProp, settings.GetProperty(L"MYPROP"));
            EXPECT_EQ(L"", lower);
        } else {
            EXPECT_EQ(L"<not reached>", lower);
        }
    }
}

// Rows whose condition is false are skipped; dialogs are replaced or
// skipped in basic and quiet runs.
TEST_F(BootstrapperStepsTest, DialogRowsFollowTheSetupsUiMode) {
    struct Case {
        bool basic;
        bool quiet;
        int basicDialogs;
    };
    // The condition "0" is false, so SearchPrereq must not run. FailNow comes after both dialogs
    // and shows that the walk got past them.
    const std::vector<StepRow> rows = {
        {L"SearchPrereq", L"0"}, {L"Modeless", nullptr}, {L"ModalDlg", nullptr}, {L"FailNow", nullptr},
    };
    int index = 0;
    // A basic run shows BasicUIDlg once for the two dialog rows together, and a quiet run shows
    // nothing.
    for (const Case& c : {Case{true, false, 1}, Case{false, true, 0}}) {
        SCOPED_TRACE(testing::Message() << "basic " << c.basic);
        setup_ = std::make_unique<FakeSetup>();
        setup_->basic = c.basic;
        setup_->quiet = c.quiet;
        ui_ = UiRecorder();
        // Has to listen before the installer runs, or the ShowDialog events would be missed.
        RecordingEventSubscriber recorder(&dispatcher_);
        SessionSettings settings;
        settings.packagePath =
            BuildPackage(L"dialogs" + std::to_wstring(++index) + L".msi", rows, true, [](TestPackageBuilder& b) {
                TestDialogRow modeless;
                modeless.dialog = L"Modeless";
                // Attribute 1 is visible without the modal bit, so the sequence does not wait for
                // this dialog.
                modeless.attributes = 1;
                modeless.controlFirst = L"Ok";
                EXPECT_TRUE(b.AddDialog(modeless));
                TestDialogRow modal;
                modal.dialog = L"ModalDlg";
                modal.controlFirst = L"Ok";
                EXPECT_TRUE(b.AddDialog(modal));
            });
        MsiInstaller installer(&settings, nullptr, nullptr, nullptr, L"InstallUISequence");
        EXPECT_EQ(ERROR_INSTALL_FAILURE, RunInstaller(installer));
        EXPECT_EQ(0, setup_->searches);
        int shown = 0;
        for (const auto& record : recorder.GetRecords())
            if (record.id == EventIds::ShowDialog && record.arg1 == L"BasicUIDlg")
                ++shown;
        EXPECT_EQ(c.basicDialogs, shown);
        // Neither dialog may reach the session as an action of its own in these UI modes.
        EXPECT_FALSE(ui_.Started(L"Modeless"));
        EXPECT_FALSE(ui_.Started(L"ModalDlg"));
        EXPECT_TRUE(ui_.Started(L"FailNow"));
    }
}

}  // namespace
