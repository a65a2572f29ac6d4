// The end of an installer run: the uninstaller copy, the execute arguments
// that announce it, the clean-up of the cached temporary package, the restart
// question and the elevation question.
#include "stubs/setup/eventsystem/MsiInstaller.h"

#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/AdminRightsTest.h"
#include "platform/core/FileUtil.h"
#include "platform/core/PathUtil.h"
#include "platform/core/SetupLog.h"
#include "stubs/setup/ExternalUiManager.h"
#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/bootstrapper/RebootMachine.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/InstallerQueries.h"
#include "stubs/setup/eventsystem/InstallerUiSeams.h"
#include "stubs/setup/eventsystem/WiCallBackHandler.h"
#include "tests/stubs/setup/eventsystem/SetupExeSeams.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/WineCheck.h"

namespace {

// The packages of this fixture share this product code, so a product left installed by one run
// would change the next; RemoveProduct has to come in between.
const wchar_t kProductCode[] = L"{4E2B7C10-5A3D-4B6E-8F91-2C3D4E5F6A71}";
const wchar_t kRegistryKey[] = L"Software\\TwTests\\MsiInstallerEndOfRunTest";
const wchar_t kUninstallerName[] = L"TwA2Uninst.exe";

// Binary mode keeps line ends as they are. A file that cannot be opened gives an empty string, the
// same as an empty file.
std::string ReadFileBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A missing file gives 0. The two 32-bit halves are joined in 64 bits: high 1 and low 5 make
// 4294967301.
uint64_t FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The process-wide setup log written to a file of the test for the scope.
class CapturedSetupLog {
public:
    // The old path and switch are saved in the initializers, before the body changes them. The log
    // is closed first so that the new path applies from the next entry on.
    explicit CapturedSetupLog(const std::wstring& path)
        : path_(path), previousPath_(SetupLog::Instance().GetPath()), wasOn_(IsLoggingOn()) {
        SetupLog::Instance().Close();
        SetupLog::Instance().SetPath(path_);
        SetLoggingOn(true);
    }
    // The log belongs to the whole process: without the restore, later tests would go on writing
    // into this test's scratch folder.
    ~CapturedSetupLog() {
        SetupLog::Instance().Close();
        SetupLog::Instance().SetPath(previousPath_);
        SetLoggingOn(wasOn_);
    }
    // The entries so far (UTF-16 after the byte-order mark).
    std::wstring Text() {
        // Closing brings pending entries into the file before it is read. Callers log again
        // between two calls of Text, so the log must take entries after a close.
        SetupLog::Instance().Close();
        const std::string bytes = ReadFileBytes(path_);
        if (bytes.size() < 2)
            return std::wstring();
        // The two bytes of the mark are skipped and the rest is counted in two-byte characters: a
        // file of 10 bytes gives (10 - 2) / 2 = 4.
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    }

private:
    std::wstring path_;
    RcString previousPath_;
    bool wasOn_;
};

std::wstring ReadTestValue(const wchar_t* name) {
    wchar_t buffer[512] = {};
    // RegGetValueW counts in bytes, so this is 1024 for the 512 characters.
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, kRegistryKey, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

// Does nothing when the product is not installed, so it can be called after any test. The UI level
// is set again because it is process-wide, and REBOOT=ReallySuppress keeps the removal from
// restarting the machine.
void RemoveProduct() {
    if (MsiQueryProductStateW(kProductCode) == INSTALLSTATE_UNKNOWN)
        return;
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    MsiConfigureProductExW(kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT, L"REBOOT=ReallySuppress");
}

// Any restart a run here asks for stays a refused call: a real one would end
// every process of the Wine prefix.
BOOL WINAPI RefuseRestart(UINT, DWORD) { return FALSE; }

// Opens the result code to the test.
class TestInstaller : public MsiInstaller {
public:
    explicit TestInstaller(SessionSettings* settings)
        : MsiInstaller(settings, nullptr, nullptr, nullptr, L"InstallUISequence") {}
    // InstallUninstallerCopy depends on the result of the run; setting it here spares the test a
    // real failing installation.
    void SetExitCode(int32_t code) { exitCode_ = code; }
};

// Gives each test a scratch folder, a dispatcher with its event names loaded, and a restart call
// that is refused. Tests build a package with BuildPackage and either open it with Open or run it
// through an installer or manager of their own.
class MsiInstallerEndOfRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
        dispatcher_.LoadEventNames();
    }
    // Runs after a failed ASSERT too, so a test that broke off leaves neither the product nor the
    // key to the next one. The result of the deletion is ignored because many tests never create
    // the key.
    void TearDown() override {
        RemoveProduct();
        RegDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
    }

    // extra is called after the standard content is in and before Finish, so it can add tables and
    // rows or set properties. The default nullptr makes an empty function, which is skipped.
    std::wstring BuildPackage(const std::wstring& name, std::function<void(TestPackageBuilder&)> extra = nullptr) {
        const std::wstring path = folder_.File(name);
        TestPackageBuilder builder(path);
        EXPECT_TRUE(builder.AddMinimalPackage(kProductCode));
        EXPECT_TRUE(builder.SetProperty(L"TW_LSTMSI", L"1"));
        if (extra)
            extra(builder);
        EXPECT_TRUE(builder.Finish());
        return path;
    }

    // An installer with an open session; the two data folders lie in the
    // scratch folder.
    std::unique_ptr<TestInstaller> Open(SessionSettings& settings, const std::wstring& uninstallerName) {
        // The installer is given the address of settings, so callers declare settings first and
        // let it outlive the installer.
        auto installer = std::make_unique<TestInstaller>(&settings);
        EXPECT_TRUE(installer->Initialize(false));
        const MSIHANDLE session = installer->GetSession();
        // The session exists only after Initialize, so the properties are set here. They replace
        // the user's real data folders, which keeps the copies inside the scratch folder.
        MsiSetPropertyW(session, L"LocalAppDataFolder", LocalData().c_str());
        MsiSetPropertyW(session, L"CommonAppDataFolder", CommonData().c_str());
        MsiSetPropertyW(session, L"TW_EXTERNALUIUNINSTALLERNAME", uninstallerName.c_str());
        return installer;
    }

    // Ends in a backslash, as the installer's own folder properties do; UninstallerIn appends to
    // it without adding one.
    std::wstring LocalData() const { return folder_.File(L"local\\"); }
    std::wstring CommonData() const { return folder_.File(L"common\\"); }
    std::wstring UninstallerIn(const std::wstring& dataFolder, const std::wstring& name = kUninstallerName) const {
        return dataFolder + L"Halvorn\\Tarnwick\\" + kProductCode + L"\\" + name;
    }

    ScratchFolder folder_;
    EventDispatcher dispatcher_;
    ScopedRebootSeams rebootSeams_{RebootSeams{&RefuseRestart}};
};

}  // namespace

TEST(MsiInstallerNames, PlainFileNames) {
    // Blanks between words and braces are allowed. Refused are empty or blank names, both slashes,
    // the colon, wildcards, quotes, the pipe, a line break, and two dots in a row even inside a
    // name such as "a..b.exe".
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"uninst.exe", true},  {L"Setup Uninstaller.exe", true}, {L"{4E2B7C10-5A3D}", true},
        {L"", false},           {L"  \t", false},                 {L"..\\x.exe", false},
        {L"..", false},         {L"a..b.exe", false},             {L"a/b.exe", false},
        {L"a\\b.exe", false},   {L"C:x.exe", false},              {L"x*.exe", false},
        {L"x?.exe", false},     {L"a\"b", false},                 {L"a|b", false},
        {L"a\nb.exe", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, IsPlainFileName(c.first)) << "\"" << c.first << "\"";
}

TEST_F(MsiInstallerEndOfRunTest, UninstallerPathFollowsAllUsersAndRefusesNamesThatLeaveTheFolder) {
    SessionSettings settings;
    settings.packagePath = BuildPackage(L"path.msi");
    auto installer = Open(settings, kUninstallerName);
    // ALLUSERS is not set yet, so the per-user folder applies.
    EXPECT_EQ(LocalData(), installer->GetUninstallerDataFolder());
    EXPECT_EQ(UninstallerIn(LocalData()), installer->GetUninstallerPath());

    std::wstring arguments = L"/i x.msi";
    installer->AppendExecuteArguments(arguments);
    // The arguments are appended to the text already there, and the path is quoted because a data
    // folder may contain blanks.
    EXPECT_EQ(L"/i x.msi TW_UNINSTALLER=\"" + UninstallerIn(LocalData()) + L"\" ARPSIZE=0 TwProductCode=" +
                  kProductCode + L" FASTOEM=1 /qn",
              arguments);

    // The same installer must now answer with the common folder, so the path is worked out from
    // the session on each call and not kept from the first.
    MsiSetPropertyW(installer->GetSession(), L"ALLUSERS", L"1");
    EXPECT_EQ(CommonData(), installer->GetUninstallerDataFolder());
    EXPECT_EQ(UninstallerIn(CommonData()), installer->GetUninstallerPath());

    CapturedSetupLog log(folder_.File(L"setup.log"));
    for (const wchar_t* name : {L"..\\x.exe", L"a/b.exe", L" "}) {
        MsiSetPropertyW(installer->GetSession(), L"TW_EXTERNALUIUNINSTALLERNAME", name);
        EXPECT_EQ(L"", installer->GetUninstallerPath()) << name;
        arguments.clear();
        installer->AppendExecuteArguments(arguments);
        // A refused name drops the whole TW_UNINSTALLER argument; no empty value is passed on.
        EXPECT_EQ(std::wstring::npos, arguments.find(L"TW_UNINSTALLER")) << name;
        const std::wstring why =
            std::wstring(L"TW_EXTERNALUIUNINSTALLERNAME \"") + name + L"\" is not a plain file name";
        // The log still holds the entries of earlier names, so the search is for the message with
        // this very name in it.
        EXPECT_NE(std::wstring::npos, log.Text().find(why)) << name;
    }
}

TEST_F(MsiInstallerEndOfRunTest, UninstallerCopy) {
    const std::wstring module = PathUtil::GetModulePath();
    // The INI file lies beside the running test program and bears the uninstaller's base name.
    // When the program itself is copied, this file has to come along.
    const std::wstring companion = PathUtil::GetParent(module) + L"\\TwA2Uninst.INI";
    WriteTextFile(companion, "[companion]");
    // One situation at the end of a run and the source the copy is expected to come from, if there
    // is one.
    struct Case {
        const wchar_t* label;
        const wchar_t* name;
        bool stubFile;  // the SaveExtUIStub file exists
        int32_t result;
        bool installed;
        enum { Nothing, FromStub, FromModule } copy;
    };
    const Case cases[] = {
        {L"stub", kUninstallerName, true, 0, false, Case::FromStub},
        {L"no stub file", kUninstallerName, false, 0, false, Case::FromModule},
        {L"failed run", kUninstallerName, true, 1603, false, Case::Nothing},
        {L"installed", kUninstallerName, true, 0, true, Case::Nothing},
        {L"no name", L"", true, 0, false, Case::Nothing},
        {L"climbs up", L"..\\x.exe", true, 0, false, Case::Nothing},
        {L"subfolder", L"a/b.exe", true, 0, false, Case::Nothing},
    };
    // One package serves all cases, because they open sessions on it and install nothing.
    const std::wstring package = BuildPackage(L"copy.msi");
    const std::wstring stub = folder_.File(L"stub.exe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SessionSettings settings;
        settings.packagePath = package;
        // A bare file name, which has to be found in the scratch folder, where the package lies
        // too.
        settings.saveExtUiStub = L"stub.exe";
        // A case may leave the stub behind or use it up, so each one starts by deleting it and
        // writes it anew if needed.
        DeleteFileW(stub.c_str());
        if (c.stubFile)
            WriteTextFile(stub, "stub bytes");
        {
            auto installer = Open(settings, c.name);
            installer->SetExitCode(c.result);
            if (c.installed)
                MsiSetPropertyW(installer->GetSession(), L"Installed", L"1");
            installer->InstallUninstallerCopy();
        }
        const std::wstring target = UninstallerIn(LocalData());
        const std::wstring targetIni = UninstallerIn(LocalData(), L"TwA2Uninst.INI");
        switch (c.copy) {
        case Case::Nothing:
            // The data folder itself must be missing, so creating folders and then failing to copy
            // would be noticed as well.
            EXPECT_FALSE(PathExists(LocalData()));
            EXPECT_EQ(c.stubFile, PathExists(stub));
            break;
        case Case::FromStub:
            EXPECT_EQ("stub bytes", ReadFileBytes(target));
            EXPECT_FALSE(PathExists(stub)) << "the stub is deleted after the copy";
            // The companion file does exist beside the program, but it goes along with a copy of
            // the program, not with the stub.
            EXPECT_FALSE(PathExists(targetIni));
            break;
        case Case::FromModule:
            // The sizes are enough to tell the program from the ten bytes of the stub.
            EXPECT_EQ(FileSize(module), FileSize(target));
            EXPECT_EQ("[companion]", ReadFileBytes(targetIni));
            break;
        }
        // Without this the next case would find the folder and its files left over from this one.
        FileUtil::DeleteFolderTree(folder_.File(L"local"));
    }
    // This file lies outside the scratch folder, so it is removed by hand.
    DeleteFileW(companion.c_str());
}

// The execute-process side of a real installation in this process: the
// uninstaller path reaches the session as TW_UNINSTALLER (written to the
// registry by the package) and the running program is copied there.
TEST_F(MsiInstallerEndOfRunTest, ExecuteProcessSetsUninstallerAndCopiesIt) {
    // The refused name has to come first: the plain one creates the data folder, which stays, and
    // the check that it is missing would then fail.
    for (const wchar_t* name : {L"..\\x.exe", kUninstallerName}) {
        SCOPED_TRACE(name);
        SessionSettings settings;
        settings.packagePath = BuildPackage(L"execute.msi", [](TestPackageBuilder& b) {
            // The package writes the property into the registry while it installs, so the value
            // shows what the installation itself received.
            EXPECT_TRUE(b.AddRegistryValue(kRegistryKey, L"Uninstaller", L"[TW_UNINSTALLER]"));
        });
        settings.SetProperty(L"CLIENTPROCESSID", L"1");
        // Run works on the session that the installer opens itself, so the folder and the name are
        // passed through the settings instead of being set on the session as in Open.
        settings.SetProperty(L"LocalAppDataFolder", LocalData());
        settings.SetProperty(L"TW_EXTERNALUIUNINSTALLERNAME", name);
        WiCallBackHandler callback(&dispatcher_, nullptr);
        MsiInstaller installer(&settings, nullptr, nullptr, nullptr, L"InstallUISequence");
        installer.SetDispatcher(&dispatcher_);
        installer.SetCallback(&callback);
        installer.Subscribe(&dispatcher_);
        ASSERT_TRUE(installer.Initialize(false));
        EXPECT_EQ(0, installer.Run());
        // The dispatcher lives as long as the fixture while the installer ends with this pass, so
        // it is taken off first.
        installer.Unsubscribe(&dispatcher_);

        // The comparison goes through std::wstring to compare the text and not the two pointers.
        const bool plain = name == std::wstring(kUninstallerName);
        const std::wstring announced = ReadTestValue(L"Uninstaller");
        if (plain) {
            EXPECT_EQ(UninstallerIn(LocalData()), announced);
            EXPECT_EQ(FileSize(PathUtil::GetModulePath()), FileSize(UninstallerIn(LocalData())));
        } else {
            // An empty property may leave an empty value or none at all; both mean that no path
            // was announced.
            EXPECT_TRUE(announced.empty() || announced == L"<none>") << announced;
            EXPECT_FALSE(PathExists(LocalData()));
        }
        // The second pass installs the same product code and needs a machine without it.
        RemoveProduct();
    }
}

namespace {

// What the last process start was asked to do. inheritHandles, flags and startupSize begin with
// values the test does not expect, so its checks can pass only if a call has overwritten them.
struct ProcessStartRecord {
    int calls = 0;
    std::wstring application;
    std::wstring commandLine;
    BOOL inheritHandles = TRUE;
    DWORD flags = 1;
    DWORD startupSize = 0;
    bool start = false;  // hand back a finished "process"
};

// The replaced function has the signature of CreateProcessW, with no room for a context pointer,
// so the record is reached through a static object.
ProcessStartRecord& Starts() {
    static ProcessStartRecord record;
    return record;
}

BOOL WINAPI RecordProcessStart(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES,
                               LPSECURITY_ATTRIBUTES, BOOL inheritHandles, DWORD flags, LPVOID, LPCWSTR,
                               LPSTARTUPINFOW startup, LPPROCESS_INFORMATION process) {
    ProcessStartRecord& r = Starts();
    ++r.calls;
    r.application = application ? application : L"";
    r.commandLine = commandLine ? commandLine : L"";
    r.inheritHandles = inheritHandles;
    r.flags = flags;
    r.startupSize = startup ? startup->cb : 0;
    // The failing branch sets the last error as CreateProcessW would, for callers that read it.
    if (!r.start) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // A signalled event stands for a process that has ended.
    process->hProcess = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    process->hThread = nullptr;
    process->dwProcessId = 1;
    return TRUE;
}

}  // namespace

TEST_F(MsiInstallerEndOfRunTest, TempPackageCleanupStartsMsiexecThroughTheSeam) {
    // Takes the real functions and replaces one, so the rest of the installer behaves as usual.
    InstallerUiSeams seams = RealInstallerUiSeams();
    seams.createProcess = &RecordProcessStart;
    ScopedInstallerUiSeams scoped(seams);
    SessionSettings settings;
    MsiInstaller installer(&settings, nullptr, nullptr, nullptr, L"InstallUISequence");

    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring msiexec = PathUtil::ToLongPathForm(std::wstring(system) + L"\\msiexec.exe");
    // A start that fails and one that succeeds must both lead to exactly one call; a failure is
    // not tried again.
    for (const bool start : {false, true}) {
        Starts() = ProcessStartRecord();
        Starts().start = start;
        installer.RunTempPackageCleanup(L"C:\\Windows\\Installer\\my package.msi");
        EXPECT_EQ(1, Starts().calls);
        EXPECT_EQ(msiexec, Starts().application);
        // The program path is given twice, as the application and quoted at the head of the
        // command line. The package path needs its quotes because of the blank in its name.
        EXPECT_EQ(L"\"" + msiexec + L"\" /i \"C:\\Windows\\Installer\\my package.msi\" TW_CLEAR_TEMP=1 /qn",
                  Starts().commandLine);
        EXPECT_FALSE(Starts().inheritHandles);
        EXPECT_EQ(0u, Starts().flags);
        // 68 is the size of STARTUPINFOW in a 32-bit build, so this check is tied to that build;
        // with 64-bit pointers the structure is larger.
        EXPECT_EQ(68u, Starts().startupSize);
    }
    Starts() = ProcessStartRecord();
    installer.RunTempPackageCleanup(L"");
    // An empty package path must not start msiexec at all.
    EXPECT_EQ(0, Starts().calls);
}

// With TwClearTemp the UI process ends by clearing the installer's cached
// temporary package, but only while the installer keeps such packages.
TEST_F(MsiInstallerEndOfRunTest, ClearTempRunsMsiexecOnlyWithTheTempPackagesKey) {
    InstallerUiSeams seams = RealInstallerUiSeams();
    seams.createProcess = &RecordProcessStart;
    ScopedInstallerUiSeams scopedUi(seams);
    ScopedExecutePhaseSeams executeSeams(SetupExeSeams());
    const wchar_t tempPackages[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\TempPackages";
    HKEY probe = nullptr;
    // KEY_WOW64_64KEY looks in the 64-bit view of the registry, which a 32-bit process would not
    // see by default.
    const bool keyWasThere = RegOpenKeyExW(HKEY_LOCAL_MACHINE, tempPackages, 0, KEY_READ | KEY_WOW64_64KEY, &probe) ==
                             ERROR_SUCCESS;
    if (probe)
        RegCloseKey(probe);
    // The test creates this machine-wide key and deletes it at the end. If it were there before,
    // the pass without the key could not be run and the deletion would take away something that
    // the test did not make.
    if (keyWasThere)
        GTEST_SKIP() << "the installer keeps temporary packages here already";

    const std::wstring package = BuildPackage(L"cleartemp.msi", [](TestPackageBuilder& b) {
        EXPECT_TRUE(b.SetProperty(L"TwClearTemp", L"1"));
    });
    // The pass without the key goes first, because the key made in the second pass stays until the
    // end of the test.
    for (const bool withKey : {false, true}) {
        SCOPED_TRACE(withKey);
        HKEY key = nullptr;
        if (withKey) {
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, tempPackages, 0, nullptr, 0,
                                                     KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key, nullptr));
            // Just the existence of the key matters, so its handle is closed straight away.
            RegCloseKey(key);
        }
        Starts() = ProcessStartRecord();
        Starts().start = true;
        std::deque<std::wstring> args = {L"/i", package};
        {
            // The block ends the manager, and with it the run, before the record is checked and
            // the product is removed.
            ExternalUiManager manager(args);
            manager.Init(nullptr, args);
            EXPECT_EQ(0, manager.Execute());
        }
        EXPECT_EQ(withKey ? 1 : 0, Starts().calls);
        if (withKey) {
            // DATABASE names the installer's own copy of the package, not ours.
            const std::wstring& line = Starts().commandLine;
            const std::wstring start = L"\"" + Starts().application + L"\" /i ";
            const std::wstring end = L".msi TW_CLEAR_TEMP=1 /qn";
            EXPECT_EQ(0u, line.find(start)) << line;
            // The installer picks the file name of its copy, so just the beginning and the end of
            // the line are compared. The length check makes sure that something stands between
            // them and that the position of the ending cannot underflow.
            EXPECT_TRUE(line.size() > start.size() + end.size() &&
                        line.compare(line.size() - end.size(), end.size(), end) == 0)
                << line;
        }
        RemoveProduct();
    }
    // Uses the same registry view as the creation; otherwise the key would remain.
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, tempPackages, KEY_WOW64_64KEY, 0);
}

namespace {

struct RebootRecord {
    int questions = 0;
    int otherBoxes = 0;
    int answer = IDNO;
    int restarts = 0;
};

RebootRecord& Reboots() {
    static RebootRecord record;
    return record;
}

// Tells the restart question by its exact set of flags. A box with any other flags counts under
// otherBoxes and is answered with OK, so a question whose flags were changed would show up there.
int WINAPI AnswerBox(HWND, LPCWSTR, LPCWSTR, UINT type) {
    if (type == (MB_YESNO | MB_ICONINFORMATION | MB_SETFOREGROUND)) {
        ++Reboots().questions;
        return Reboots().answer;
    }
    ++Reboots().otherBoxes;
    return IDOK;
}

// Answers as if the restart had begun, without starting one.
BOOL WINAPI CountRestart(UINT, DWORD) {
    ++Reboots().restarts;
    return TRUE;
}

}  // namespace

// A whole in-process run with full UI (no dialogs) of a package that asks
// for a restart; the execute phase runs in the built setup.exe.
TEST_F(MsiInstallerEndOfRunTest, RestartQuestionAtTheEndOfASuccessfulRun) {
    InstallerUiSeams seams = RealInstallerUiSeams();
    seams.messageBox = &AnswerBox;
    ScopedInstallerUiSeams scopedUi(seams);
    // Takes the place of the fixture's refusing call, since the first case needs a restart that is
    // accepted.
    ScopedRebootSeams scopedReboot(RebootSeams{&CountRestart});
    ScopedExecutePhaseSeams executeSeams(SetupExeSeams());
    struct Case {
        const wchar_t* reboot;
        int answer;
        int questions;
        int restarts;
        int32_t result;  // as msiexec.exe ends: restart started, left to do, none asked for
    };
    // With Force the question comes once: yes starts the restart and gives 1641, no leaves it to
    // the user and gives 3010. With ReallySuppress the answer is yes as well, so a question asked
    // by mistake would show as a restart too.
    const Case cases[] = {
        {L"Force", IDYES, 1, 1, ERROR_SUCCESS_REBOOT_INITIATED},
        {L"Force", IDNO, 1, 0, ERROR_SUCCESS_REBOOT_REQUIRED},
        {L"ReallySuppress", IDYES, 0, 0, ERROR_SUCCESS},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reboot << " " << c.answer);
        // Each case gets a file of its own: reboot1.msi, reboot2.msi, reboot3.msi.
        const std::wstring package = BuildPackage(L"reboot" + std::to_wstring(++index) + L".msi",
                                                  [&](TestPackageBuilder& b) {
                                                      EXPECT_TRUE(b.SetProperty(L"REBOOT", c.reboot));
                                                  });
        // The record is static and would otherwise carry its counts into the next case.
        Reboots() = RebootRecord();
        Reboots().answer = c.answer;
        std::deque<std::wstring> args = {L"/i", package};
        {
            ExternalUiManager manager(args);
            manager.Init(nullptr, args);
            EXPECT_EQ(c.result, manager.Execute());
        }
        // The product is installed whatever became of the restart.
        EXPECT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));
        EXPECT_EQ(c.questions, Reboots().questions);
        EXPECT_EQ(c.restarts, Reboots().restarts);
        EXPECT_EQ(0, Reboots().otherBoxes);
        RemoveProduct();
    }
}

// A fatal error settles the restart question: nothing is asked afterwards.
TEST_F(MsiInstallerEndOfRunTest, FatalErrorSuppressesTheRestart) {
    InstallerUiSeams seams = RealInstallerUiSeams();
    seams.messageBox = &AnswerBox;
    ScopedInstallerUiSeams scopedUi(seams);
    SessionSettings settings;
    settings.packagePath = BuildPackage(L"fatal.msi", [](TestPackageBuilder& b) {
        EXPECT_TRUE(b.Execute(L"CREATE TABLE `CustomAction` (`Action` CHAR(72) NOT NULL, `Type` SHORT NOT NULL, "
                              L"`Source` CHAR(72), `Target` CHAR(255) PRIMARY KEY `Action`)"));
        // Type 19 is the installer's custom action that shows the text in Target as an error and
        // ends the installation; it needs no source.
        EXPECT_TRUE(b.Insert(L"CustomAction", {L"Action", L"Type", L"Source", L"Target"},
                             {L"TwFail", 19, static_cast<const wchar_t*>(nullptr), L"Stop here"}));
    });
    WiCallBackHandler callback(&dispatcher_, nullptr);
    callback.SetSessionSettings(&settings);
    MsiInstaller installer(&settings, nullptr, nullptr, nullptr, L"InstallUISequence");
    installer.SetDispatcher(&dispatcher_);
    installer.SetCallback(&callback);
    ASSERT_TRUE(installer.Initialize(false));

    // A restart was requested during the run (files in use), then the run fails.
    EXPECT_TRUE(callback.OnEvent(Event(EventIds::SetProperty, L"REBOOT", L"Force")));
    // Shows that the request did arrive; otherwise the false answers at the end could come from
    // one that was never noticed.
    EXPECT_TRUE(callback.IsRebootRequired());
    EXPECT_TRUE(callback.OnEvent(Event(EventIds::SetProperty, L"REBOOT", L"")));
    Reboots() = RebootRecord();
    // The failing action is run on its own, which spares the test a whole installation; the fatal
    // error still has to set the exit code to 1603.
    EXPECT_FALSE(installer.DoAction(L"TwFail"));
    EXPECT_EQ(ERROR_INSTALL_FAILURE, installer.GetExitCode());
    EXPECT_FALSE(callback.IsRebootRequested());
    // AskReboot is called outright, and it must answer no without bringing up a box.
    EXPECT_FALSE(callback.AskReboot());
    EXPECT_EQ(0, Reboots().questions);
}

TEST_F(MsiInstallerEndOfRunTest, ElevationQuestion) {
    SessionSettings settings;
    settings.packagePath = BuildPackage(L"elevation.msi", [](TestPackageBuilder& b) {
        EXPECT_TRUE(b.SetProperty(L"ALLUSERS", L"1"));
    });
    MsiInstaller installer(&settings, nullptr, nullptr, nullptr, L"InstallUISequence");
    installer.SetDispatcher(&dispatcher_);
    installer.Subscribe(&dispatcher_);
    ASSERT_TRUE(installer.Initialize(false));
    // A per-machine installation needs elevation, unless the process is an
    // administrator already, as every process under Wine is.
    EXPECT_TRUE(installer.NeedsElevation());
    const bool admin = AdminRightsTest().HasAdminRights();
    if (RunningUnderWine()) {
        // Fixes the Wine case, so the event is known to answer false there.
        EXPECT_TRUE(admin);
    }
    // The event is answered true only if elevation is needed and the process lacks the rights, so
    // the expected value follows the account that runs the test.
    EXPECT_EQ(!admin, dispatcher_.Publish(Event(EventIds::TwIsElevationReq)));
    installer.Unsubscribe(&dispatcher_);
}
