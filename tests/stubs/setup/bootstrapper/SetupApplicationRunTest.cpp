// The setup run's pieces that work without a real installation: the msiexec
// command line, the temporary-copy decision, the stored and proxy texts, the
// install step with its launch seams and the estimate worker's pipe exchange.
#include "stubs/setup/bootstrapper/SetupApplication.h"
#include "platform/core/UserMessageSeams.h"
#include "platform/core/UserMessages.h"
#include "platform/core/Wow64RedirectionGuard.h"
#include "stubs/setup/bootstrapper/PipeChannel.h"
#include "stubs/setup/bootstrapper/SetupLaunchSeams.h"
#include "stubs/setup/bootstrapper/SetupPaths.h"
#include "stubs/setup/bootstrapper/UiLanguageManager.h"
#include "stubs/setup/prerequisites/CredentialsProvider.h"
#include "tests/stubs/setup/bootstrapper/PayloadTestSupport.h"
#include "tests/stubs/setup/bootstrapper/TestPayloadWriter.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Runs the setup's install path over small payloads in scratch folders, with message boxes and the
// msiexec launch replaced by recorders. RunFixture owns the payload and the opened application;
// BoxRecorder and LaunchSeams install the replacements for their scope and reset the file-level
// globals that the recorders fill and the tests read. They therefore have to exist before the step
// under test and outlive the fixture. The pipe tests play the installation's side from within the
// fake launch, through g_duringInstall, while InstallStep is still waiting for it.
std::vector<uint8_t> Bytes(const char* text) { return std::vector<uint8_t>(text, text + strlen(text)); }

// A setup application over a payload written for the test, with its
// command line parsed.
class RunFixture {
public:
    // With no entries given, one MSI entry with dummy content is written. That is enough for these
    // tests because msiexec is never really started on it.
    RunFixture(const wchar_t* commandLine, uint32_t flags, std::vector<TestPayloadEntry> entries = {})
        : app_(commandLine, nullptr) {
        if (entries.empty()) entries.push_back({L"pkg.msi", 1, 0, Bytes("not really a package")});
        payload_ = scratch_.File(L"setup.exe");
        // EXPECT, not ASSERT: a fatal assertion returns from its function, which a constructor
        // does not allow.
        EXPECT_TRUE(WriteTestPayload(payload_, flags, entries));
        OpenPayload();
    }
    // Over a payload fixture of the build.
    RunFixture(const wchar_t* commandLine, const std::wstring& fixture) : app_(commandLine, nullptr) {
        payload_ = PayloadFixture(fixture);
        OpenPayload();
    }
    SetupApplication& App() { return app_; }
    const std::wstring& Payload() const { return payload_; }
    std::wstring Out(const std::wstring& name) const { return scratch_.File(L"out\\" + name); }

private:
    // Parses the command line, then points both the application and its extractor at the payload,
    // since the running test program is not the setup. The extraction folder is the one Out()
    // builds its paths from, so tests can look for extracted files there.
    void OpenPayload() {
        app_.Init();
        app_.SetSetupPath(payload_);
        PayloadExtractor& extractor = *app_.GetPayloadExtractor();
        extractor.GetPackagePath(payload_);
        EXPECT_EQ(0, extractor.Open());
        extractor.SetExtractionFolder(scratch_.File(L"out\\"));
    }

    // Declared first and so destroyed last: the application, which may still hold the payload open
    // or have a worker running, is gone before its folder is.
    ScratchFolder scratch_;
    std::wstring payload_;
    SetupApplication app_;
};

struct ShownBox {
    std::wstring text;
    UINT type;
};
std::vector<ShownBox> g_boxes;
// Null texts become empty strings, because a std::wstring must not be built from null. IDOK
// answers at once, as if the user had closed the box.
int WINAPI RecordBox(HWND, LPCWSTR text, LPCWSTR, UINT type) {
    g_boxes.push_back({text ? text : L"", type});
    return IDOK;
}
void WINAPI NoDebugOutput(LPCWSTR) {}

// Boxes recorded, never shown; the UI counts as shown.
class BoxRecorder {
public:
    // The old flag is read in the initializer list, before the body overwrites it. Clearing the
    // list here lets each case of a loop count its own boxes from zero.
    BoxRecorder() : seams_(Seams()), saved_(IsUiShown()) {
        g_boxes.clear();
        SetUiShown(true);
    }
    ~BoxRecorder() { SetUiShown(saved_); }

private:
    // Starts from the real seams so that the members not replaced here keep working.
    static UserMessageSeams Seams() {
        UserMessageSeams seams = RealUserMessageSeams();
        seams.messageBox = RecordBox;
        seams.outputDebugString = NoDebugOutput;
        return seams;
    }
    ScopedUserMessageSeams seams_;
    bool saved_;
};

// What the launch seams saw; how they answer.
struct LaunchRecord {
    std::wstring application;
    std::wstring commandLine;
    int starts = 0;
};
// Shared with the plain function pointers below, which have no context argument to carry state.
// LaunchSeams resets these globals, so no test sees the answers of an earlier one.
LaunchRecord g_launch;
bool g_startAnswer = true;
DWORD g_exitCode = 0;
bool g_urlAnswer = false;
void (*g_duringInstall)() = nullptr;

// Copies both texts, since the buffers belong to the caller. The callback runs after the recording
// and before the return, so the caller is still waiting just as it would for a live msiexec. A
// refused start hands back ERROR_FILE_NOT_FOUND as the code and ignores g_exitCode.
bool RecordRunAndWait(const wchar_t* application, wchar_t* commandLine, DWORD* exitCode) {
    g_launch.application = application ? application : L"";
    g_launch.commandLine = commandLine ? commandLine : L"";
    ++g_launch.starts;
    if (g_duringInstall) g_duringInstall();
    *exitCode = g_startAnswer ? g_exitCode : ERROR_FILE_NOT_FOUND;
    return g_startAnswer;
}
bool AnswerUrl(const wchar_t*) { return g_urlAnswer; }

class LaunchSeams {
public:
    // Clears the callback too, so a test has to set g_duringInstall after creating this object.
    LaunchSeams(bool started, DWORD exitCode, bool urlAnswers) : seams_(Seams()) {
        g_launch = LaunchRecord();
        g_startAnswer = started;
        g_exitCode = exitCode;
        g_urlAnswer = urlAnswers;
        g_duringInstall = nullptr;
    }
    // A callback left behind would run in the next launch with the pipe names of a finished test.
    ~LaunchSeams() { g_duringInstall = nullptr; }

private:
    static SetupLaunchSeams Seams() {
        SetupLaunchSeams seams = RealSetupLaunchSeams();
        seams.runAndWait = RecordRunAndWait;
        seams.urlExists = AnswerUrl;
        return seams;
    }
    ScopedSetupLaunchSeams seams_;
};

}  // namespace

TEST(SetupRunCommandLine, PackagePlaceholderIsAFreeStandingDoubleSlash) {
    // The double slash counts only between blanks or the ends of the text; a leading bar escapes
    // it and is removed. The index refers to the text after that removal: in "/qn |// //" the free
    // pair starts at 8, but at 7 once the bar is gone.
    struct Case {
        const wchar_t* text;
        int index;
        const wchar_t* after;  // the text once the escapes are gone
    } cases[] = {
        {L"//", 0, L"//"},
        {L"/qn //", 4, L"/qn //"},
        {L"/x // /qn", 3, L"/x // /qn"},
        {L"a//b", -1, L"a//b"},
        {L"/qn //x", -1, L"/qn //x"},
        {L"x// /qn", -1, L"x// /qn"},
        {L"PROP=http://host/a", -1, L"PROP=http://host/a"},
        {L"|// /qn", -1, L"// /qn"},
        {L"/qn |// //", 7, L"/qn // //"},
        {L"// PROP=|//", 0, L"// PROP=//"},  // unescaped also after the placeholder
        {L"///", -1, L"///"},
        {L"", -1, L""},
    };
    for (const Case& c : cases) {
        // The function edits its argument, so each case needs its own string and checks the text
        // as well as the index.
        RcString text(c.text);
        EXPECT_EQ(c.index, FindPackagePlaceholder(text)) << c.text;
        EXPECT_EQ(std::wstring(c.after), text.Std()) << c.text;
    }
}

TEST(SetupRunCommandLine, BuildsActionPackageOptionsAndTheSetupsOwnProperties) {
    // The closing properties name the setup file and its folder; the folder keeps its final
    // backslash.
    const std::wstring tail = L" TW_SETUPEXEPATH=\"C:\\Setup dir\\setup.exe\" SETUPEXEDIR=\"C:\\Setup dir\\\"";
    // Blanks are compared exactly. The package goes in as blank, quoted path, blank, between the
    // text before and after the placeholder: "/x //" becomes " /x " plus that piece, hence two
    // blanks before the path, and two more where the tail begins with its own.
    struct Case {
        const wchar_t* setupLine;
        uint32_t flags;
        LANGID transform;
        const wchar_t* options;
        std::wstring expected;
        bool patch;
    } cases[] = {
        // No switches: nothing to hand back in EXE_CMD_LINE.
        {L"", 0x2, 0, L"/qn", L" /i  \"C:\\pkg\\a.msi\" /qn" + tail, false},
        {L"", 0x2, 1031, L"/qn", L" /i  \"C:\\pkg\\a.msi\" /qn TRANSFORMS=\":1031\"" + tail, false},
        // Switches come back without password values, quotes doubled.
        {L"/exelang 1031 /aespassword S1 /proxypassword S2 /qn PROP=\"a b\"", 0x2, 0, L"/qn PROP=\"a b\"",
         L" /i  \"C:\\pkg\\a.msi\" /qn PROP=\"a b\"" + tail + L" EXE_CMD_LINE=\"/exelang 1031 /qn PROP=\"\"a b\"\" \"",
         false},
        // The placeholder takes the package; no template.
        {L"", 0x2, 0, L"/x //", L" /x  \"C:\\pkg\\a.msi\" " + tail, false},
        // An escaped placeholder is text: the template goes in front.
        {L"", 0x2, 0, L"/qn P=|//", L" /i  \"C:\\pkg\\a.msi\" /qn P=//" + tail, false},
        // A patch gets nothing appended, with or without the template.
        {L"/exelang 1031", 0x82, 1031, L"/qn", L" /p  \"C:\\pkg\\a.msi\" /qn", true},
        {L"", 0x82, 0, L"/update // /qn", L" /update  \"C:\\pkg\\a.msi\"  /qn", false},
    };
    for (const Case& c : cases) {
        // A fresh application per case, because building the line also sets the patch state that
        // is checked below.
        RunFixture fixture(c.setupLine, c.flags);
        SetupApplication& app = fixture.App();
        // Zero means no transform; 1031 adds TRANSFORMS=":1031" unless the run is a patch.
        app.SetTransformLanguage(c.transform);
        // Goes in as the bare msiexec options and comes back as the whole command line.
        RcString line(c.options);
        EXPECT_TRUE(app.BuildMsiexecCommandLine(line, L"C:\\Setup dir\\setup.exe", L"C:\\pkg\\a.msi"));
        EXPECT_EQ(c.expected, line.Std()) << c.options;
        // True only where the setup put its own /p in front. With the caller's "/update //" the
        // same flags leave it false.
        EXPECT_EQ(c.patch, app.IsPatchRun()) << c.options;
        EXPECT_FALSE(app.IsMinorUpgradeRun()) << c.options;
    }
}

TEST(SetupRunCommandLine, AllPlatformsPicksThe64BitPackageOn64BitWindows) {
    RunFixture fixture(L"", 0x2);
    fixture.App().GetSetupOptions()->General.AllPlatforms = true;
    // Loaded before the build and before the check below, which both depend on the WOW64 state.
    LoadWow64Functions();
    RcString line(L"/qn");
    fixture.App().BuildMsiexecCommandLine(line, L"C:\\s\\setup.exe", L"C:\\pkg.dir\\setup.msi");
    // The expected name depends on the process running the test: under WOW64 ".x64" goes in before
    // the extension, otherwise the name stays. The dot in "pkg.dir" shows that the split is made
    // in the file name and not in the folder.
    const wchar_t* package = IsRunningUnderWow64() ? L"\"C:\\pkg.dir\\setup.x64.msi\"" : L"\"C:\\pkg.dir\\setup.msi\"";
    EXPECT_NE(std::wstring::npos, line.Std().find(package)) << line.GetString();
}

// Stand in for GetDriveTypeW, so the decision can be tested without such drives on the machine.
UINT WINAPI RemovableDrive(LPCWSTR) { return DRIVE_REMOVABLE; }
UINT WINAPI RemoteDrive(LPCWSTR) { return DRIVE_REMOTE; }
UINT WINAPI FixedDrive(LPCWSTR) { return DRIVE_FIXED; }

TEST(SetupRun, TemporaryCopyOnlyForArchivesOffFixedDrives) {
    // Flag 0x1 is required and 0x2000 vetoes the copy, as 0x2001 shows. A UNC path is refused
    // although its drive type says remote, and "E:" is refused because no file follows the drive.
    struct Case {
        uint32_t flags;
        const wchar_t* path;
        UINT(WINAPI* driveType)(LPCWSTR);
        bool copy;
    } cases[] = {
        {0x1, L"E:\\setup.exe", RemovableDrive, true},
        {0x1, L"N:\\setup.exe", RemoteDrive, true},
        {0x1, L"C:\\setup.exe", FixedDrive, false},
        {0x2001, L"E:\\setup.exe", RemovableDrive, false},
        {0x2, L"E:\\setup.exe", RemovableDrive, false},
        {0x1, L"\\\\server\\share\\setup.exe", RemoteDrive, false},
        {0x1, L"E:", RemovableDrive, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.copy, SetupApplication::NeedsTemporaryCopy(c.flags, c.path, c.driveType)) << c.path;
    }
}

TEST(SetupRun, ProxyCredentialsAndTheResumeCommandKeepPasswordsOutOfStoredTexts) {
    RunFixture fixture(L"/exelang 1033 /username proxyuser /password proxypass /aespassword aespass /qn", 0x2);
    SetupApplication& app = fixture.App();
    // Moves the parsed user and password into the provider, which is shared by the whole process
    // and not owned by this application.
    app.TakeProxyCredentials();
    CredentialsProvider& provider = GetSetupCredentialsProvider();
    RcString user, password;
    provider.SetKind(CredentialsKind::kServer);
    EXPECT_FALSE(provider.GetStored(user, password));  // for the proxy only
    provider.SetKind(CredentialsKind::kProxy);
    EXPECT_TRUE(provider.GetStored(user, password));
    EXPECT_EQ(L"proxyuser", user.Std());
    EXPECT_EQ(L"proxypass", password.Std());

    // Publishes to process-wide texts, read back through the two getters.
    app.PublishResumeCommand();
    EXPECT_EQ(fixture.Payload(), GetResumeSetupPath().Std());
    const std::wstring resume = GetResumeCommandLine().Std();
    // Both password switches are gone with their values, the user name comes back quoted, and
    // /forcecleanup stands before the msiexec options.
    EXPECT_EQ(L"/exelang 1033 /username \"proxyuser\" /forcecleanup  /qn", resume);

    // The provider and the resume texts outlive this test, so they are emptied for the tests that
    // follow.
    provider.SetCredentials(RcString(), RcString());
    provider.SetNoUi(false);
    SetResumeSetupPath(RcString());
    SetResumeCommandLine(RcString());
}

TEST(SetupRunInstall, WebPackageInstallsOnlyWhenTheUrlAnswers) {
    // No connection is made: AnswerUrl decides whether the address exists.
    const wchar_t kUrl[] = L"http://127.0.0.1:9/pkg.msi";
    {
        // The guards come before the fixture, so the application is destroyed while the recorders
        // are still in place. The separate blocks give each half its own empty records.
        BoxRecorder boxes;
        LaunchSeams seams(true, 0, false);
        RunFixture fixture(L"", 0x2);
        fixture.App().GetSetupOptions()->General.MainAppURL = kUrl;
        // Nothing was installed: never success.
        EXPECT_EQ(1, fixture.App().InstallStep(L"/qn"));
        EXPECT_EQ(0, g_launch.starts);
        ASSERT_EQ(1u, g_boxes.size());
        EXPECT_EQ(std::wstring(L"Cannot access URL: ") + kUrl, g_boxes[0].text);
        EXPECT_TRUE(g_boxes[0].type & MB_TOPMOST);
    }
    {
        BoxRecorder boxes;
        LaunchSeams seams(true, 0, true);
        RunFixture fixture(L"", 0x2);
        fixture.App().GetSetupOptions()->General.MainAppURL = kUrl;
        EXPECT_EQ(0, fixture.App().InstallStep(L"/qn"));
        ASSERT_EQ(1, g_launch.starts);
        EXPECT_NE(std::wstring::npos, g_launch.application.find(L"\\msiexec.exe")) << g_launch.application;
        // Position 0 pins the start of the line: the URL takes the place of the package path, and
        // the options and properties follow as for a local file.
        EXPECT_EQ(0u, g_launch.commandLine.find(std::wstring(L" /i  \"") + kUrl + L"\" /qn TW_SETUPEXEPATH="))
            << g_launch.commandLine;
        EXPECT_TRUE(g_boxes.empty());
    }
}

TEST(SetupRunInstall, MsiexecResultBecomesTheResultCode) {
    // The launch value says only whether msiexec ran, so it is 0 even for exit code 1603, which
    // then becomes the result code without a box. If the start fails, the launch returns 7, the
    // result is 1 and one box appears.
    struct Case {
        bool started;
        DWORD exitCode;
        int launch;
        int result;
        size_t boxes;
    } cases[] = {
        {true, 0, 0, 0, 0},
        {true, 1603, 0, 1603, 0},
        {true, 3010, 0, 3010, 0},
        {false, 0, 7, 1, 1},  // "Windows Installer could not be started."
    };
    for (const Case& c : cases) {
        BoxRecorder boxes;
        LaunchSeams seams(c.started, c.exitCode, false);
        RunFixture fixture(L"", 0x2);
        EXPECT_EQ(c.launch, fixture.App().LaunchMsiexec(L" /i  \"C:\\a.msi\" /qn"));
        EXPECT_EQ(c.result, fixture.App().GetResultCode());
        EXPECT_EQ(c.boxes, g_boxes.size());
        // The line reaches the launch seam unchanged, also when the start fails.
        EXPECT_EQ(L" /i  \"C:\\a.msi\" /qn", g_launch.commandLine);
    }
}

namespace {

// The callback takes no arguments, so the test passes the pipe names in, and gets the messages
// back, through these globals.
std::wstring g_estimatePipe;
std::wstring g_extractPipe;
std::vector<std::wstring> g_clientSaw;

// The running installation's side of both setup pipes: asks for the size,
// then for the rest of the files, and answers every progress message.
void ActAsInstallation() {
    PipeChannel estimate;
    // A fatal failure leaves only this function. The test itself goes on and is then stopped by
    // its check on the number of messages.
    ASSERT_TRUE(estimate.Open(false, g_estimatePipe));
    // "1" is the request. Each reply is then answered with "0" before the next read, so both sides
    // move in step and neither waits for a message the other has not sent.
    ASSERT_TRUE(estimate.WriteMessage(L"1", false));
    g_clientSaw.push_back(estimate.ReadMessage(true).Std());
    estimate.WriteMessage(L"0", false);
    g_clientSaw.push_back(estimate.ReadMessage(true).Std());
    estimate.WriteMessage(L"0", false);

    // Opened only after both halves of the size have been read and answered.
    PipeChannel extract;
    ASSERT_TRUE(extract.Open(false, g_extractPipe));
    ASSERT_TRUE(extract.WriteMessage(L"1", false));
    // The limit keeps a worker that never sends "CLOSE" from holding the test in this loop. An
    // empty message ends it as well.
    for (int i = 0; i < 1000; ++i) {
        const std::wstring message = extract.ReadMessage(true).Std();
        if (message.empty()) break;
        g_clientSaw.push_back(message);
        // Written before the check for "CLOSE", so the last message gets its answer too.
        extract.WriteMessage(L"0", false);
        if (message == L"CLOSE") break;
    }
}

std::vector<TestPayloadEntry> PackageAndFiles() {
    // The second content is exactly 16 bytes long, which is the size the pipe test expects to be
    // reported.
    return {{L"pkg.msi", 1, 0, Bytes("package bytes")}, {L"app.txt", 7, 11, Bytes("sixteen bytes!!!")}};
}

}  // namespace

TEST(SetupRunInstall, InstallationAsksForTheRemainingFilesOverThePipes) {
    BoxRecorder boxes;
    LaunchSeams seams(true, 0, false);
    RunFixture fixture(L"", 0x0, PackageAndFiles());
    // Both names are derived from the payload path, so this side finds the application's pipes
    // without being told. They must be set before InstallStep, which runs the callback.
    g_estimatePipe = SetupApplication::EstimatePipeSuffix(fixture.Payload()).Std();
    g_extractPipe = SetupApplication::ExtractPipeSuffix(fixture.Payload()).Std();
    g_clientSaw.clear();
    g_duringInstall = ActAsInstallation;

    EXPECT_EQ(0, fixture.App().InstallStep(L"/qn"));
    ASSERT_EQ(1, g_launch.starts);
    EXPECT_TRUE(PathExists(fixture.Out(L"pkg.msi")));
    // Two size messages, the finish code and "CLOSE" are the minimum; the number of progress
    // messages between them is left open. The check also protects the indexing from the end below.
    ASSERT_GE(g_clientSaw.size(), 4u);
    // Only app.txt is counted: the package was extracted before the launch, so 16 bytes remain and
    // the high half is 0.
    EXPECT_EQ(L"16", g_clientSaw[0]);  // low and high 32 bits of what is left
    EXPECT_EQ(L"0", g_clientSaw[1]);
    EXPECT_EQ(L"201326592", g_clientSaw[g_clientSaw.size() - 2]);  // extraction finished
    EXPECT_EQ(L"CLOSE", g_clientSaw.back());
    EXPECT_TRUE(PathExists(fixture.Out(L"app.txt")));
}

TEST(SetupRunInstall, WorkerNobodyAsksEndsWithoutExtracting) {
    BoxRecorder boxes;
    LaunchSeams seams(true, 0, false);
    // Kept outside the block because the path is needed after the fixture is gone.
    std::wstring appFile;
    {
        RunFixture fixture(L"", 0x0, PackageAndFiles());
        appFile = fixture.Out(L"app.txt");
        // No callback is set, so the fake msiexec returns at once without connecting to a pipe.
        EXPECT_EQ(0, fixture.App().InstallStep(L"/qn"));
        EXPECT_TRUE(PathExists(fixture.Out(L"pkg.msi")));
        fixture.App().GetPayloadExtractor()->SetCleanupMode(3);
        // Destruction sends "CLOSE" and waits for the worker.
    }
    EXPECT_FALSE(PathExists(appFile));
}

TEST(SetupRunInstall, AdministrativeInstallStartsNoWorkerAndExtractsEverything) {
    BoxRecorder boxes;
    LaunchSeams seams(true, 0, false);
    RunFixture fixture(L"/a TARGETDIR=C:\\x", 0x0, PackageAndFiles());
    // The extractor gets the options separately from the setup's own command line, and before the
    // install step runs.
    fixture.App().GetPayloadExtractor()->SetMsiCommandLine(L"/a TARGETDIR=C:\\x");
    EXPECT_EQ(0, fixture.App().InstallStep(L"/a TARGETDIR=C:\\x"));
    EXPECT_TRUE(PathExists(fixture.Out(L"app.txt")));
    PipeChannel probe;
    // Tried while the application is still alive, so a missing pipe means that no worker was
    // started and not that one has already ended.
    EXPECT_FALSE(probe.Open(false, SetupApplication::EstimatePipeSuffix(fixture.Payload())));
}

namespace {

// Every field holds 1036, so the automatic choice comes out French whichever of them it consults.
UiLanguageSettings AllFrench() { return {1036, 1036, 1036, 1036}; }

}  // namespace

TEST(SetupRunLanguage, ExelangWinsWhenThePayloadOrTheSetupHasItAndZeroAlways) {
    struct Case {
        const wchar_t* setupLine;
        LANGID uiLanguage;
        const wchar_t* transform;  // in the msiexec command line; null: none
    } cases[] = {
        {L"/exelang 1031", 1031, L" TRANSFORMS=\":1031\""},
        // Accepted without a library: no automatic choice, no transform.
        {L"/exelang 0", 0, nullptr},
        // No such library: ignored, the automatic choice (French here) runs.
        {L"/exelang 2052", 1036, L" TRANSFORMS=\":1036\""},
    };
    // GetSeams returns a reference to shared state, so the old set is copied before readSettings
    // is replaced.
    UiLanguageManager::Seams saved = UiLanguageManager::GetSeams();
    UiLanguageManager::GetSeams().readSettings = AllFrench;
    for (const Case& c : cases) {
        RunFixture fixture(c.setupLine, L"languages-system");
        SetupApplication& app = fixture.App();
        // Has to run before the command line is built, because the language chosen here supplies
        // the transform.
        app.SelectUiLanguage();
        EXPECT_EQ(c.uiLanguage, app.GetUiLanguage()) << c.setupLine;
        RcString line(L"/qn");
        app.BuildMsiexecCommandLine(line, L"C:\\s\\setup.exe", L"C:\\p\\a.msi");
        if (c.transform) {
            EXPECT_NE(std::wstring::npos, line.Std().find(c.transform)) << line.GetString();
        } else {
            // Searches for the bare property name, so a transform with any language number would
            // fail the case.
            EXPECT_EQ(std::wstring::npos, line.Std().find(L"TRANSFORMS=")) << line.GetString();
        }
    }
    // Reached even when a case fails, because the loop uses only EXPECT checks, which do not leave
    // the test.
    UiLanguageManager::GetSeams() = saved;
}
