/*
 * Runs the three phases of PrerequisiteInstaller (download, install, open site) on a scratch
 * folder, with no network access and no real program launch. A scripted download batch writes the
 * files, and plain functions set as seams stand in for the launch, the restart and the shell open.
 * These fakes write into the LaunchLog of the running fixture through a global pointer, so they
 * work only between SetUp and TearDown. A test fills the options, gets an installer from Make,
 * runs a phase and then compares the return code, the log, the recorded progress errors and the
 * files left on disk. The first test needs none of this, since it only asks for item states.
 */
#include "stubs/setup/prerequisites/PrerequisiteInstaller.h"

#include "platform/core/FileMd5.h"
#include "platform/core/FileUtil.h"
#include "stubs/setup/bootstrapper/InterbootContext.h"
#include "stubs/setup/bootstrapper/SetupOptions.h"
#include "tests/stubs/setup/prerequisites/DownloaderTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The array includes the terminating null, so the size of the written file is sizeof minus one, 24
// bytes.
const char kPayload[] = "prerequisite setup bytes";

// In these tests the letter m in the options marks a mandatory entry and r asks for a restart
// after the setup. The downloaded flag lets a test go straight to Install without a download
// phase.
Prerequisite Entry(int32_t state, bool selected, const wchar_t* options = L"", bool downloaded = false) {
    Prerequisite prerequisite;
    prerequisite.Name = L"p";
    prerequisite.State = state;
    prerequisite.Selected = selected;
    prerequisite.Options = options;
    prerequisite.Downloaded = downloaded;
    return prerequisite;
}

Prerequisite Download(const wchar_t* name, const wchar_t* options = L"") {
    Prerequisite prerequisite = Entry(kPrereqDownload, true, options);
    prerequisite.Name = name;
    prerequisite.LocationKind = kLocationUrl;
    prerequisite.Location = RcString(L"http://127.0.0.1:9/") + name + L".exe";
    prerequisite.Folder = RcString(name) + L"?tool.exe";
    return prerequisite;
}

std::string ReadWhole(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// FileMd5 reads a file, so the text takes a detour through a scratch folder of its own, apart from
// the folder under test. The buffer holds 32 hex digits and the terminator.
std::wstring DigestOf(const char* text) {
    ScratchFolder folder;
    WriteTextFile(folder.File(L"d"), text);
    wchar_t digest[33] = {};
    EXPECT_TRUE(FileMd5(folder.File(L"d").c_str(), digest, 0));
    return digest;
}

// One digit of the digest changed.
std::wstring OffByOne(std::wstring digest) {
    // The first digit becomes 0 unless it already is 0, then 1. The result therefore always
    // differs and is still a well-formed digest, so a rejection comes from the comparison and not
    // from the format. The digest must not be empty.
    digest[0] = digest[0] == L'0' ? L'1' : L'0';
    return digest;
}

// Writes Body as every download unless the URL is listed in Fail.
class ScriptedBatch : public DownloadBatch {
public:
    using DownloadBatch::DownloadBatch;
    std::vector<std::wstring> fetched;
    std::vector<std::wstring> fail;
    std::string body = kPayload;

protected:
    int32_t Download(const DownloadItem& item, const RcString& targetPath) override {
        // Recorded before the failure check, so fetched counts attempts, including those that
        // fail.
        fetched.push_back(item.Url.Std());
        for (const std::wstring& url : fail) {
            if (url == item.Url.Std())
                return static_cast<int32_t>(0xE0000018u);
        }
        // The target is a path such as a\tool.exe whose folder does not exist yet; without this
        // step the write below would have nowhere to go.
        FileUtil::CreateFolderPath(targetPath, false);
        WriteTextFile(targetPath.Std(), body.c_str());
        return 0;
    }
};

// Answers yes from the first question on, so a phase that asks before each item must not start
// even one.
class ProgressCancelled : public RecordingProgress {
public:
    bool IsCancelled() override { return true; }
};

// What the fake shell launch saw, and what it answers.
struct LaunchLog {
    std::vector<std::wstring> files;
    std::vector<std::wstring> parameters;
    // Keyed by bare file name, not by path. A name without an entry ends with 0.
    std::map<std::wstring, DWORD> exitCodes;
    // Holds the answer for the latest launch only, as each launch overwrites it.
    bool writableWhileRunning = false;
    int reboots = 0;
    int resumes = 0;
    std::vector<std::wstring> opened;
};
// The seams are plain function pointers with no context argument, so the fakes reach the log
// through this global. It is null outside a running fixture test.
LaunchLog* g_log = nullptr;

// Stands in for the launch: notes the call, checks whether the file could be changed at this
// moment, and answers with the scripted exit code. It returns true even for a nonzero exit code,
// because the launch itself worked.
bool FakeShellLaunch(const wchar_t* file, const wchar_t* parameters, DWORD* exitCode, bool, const wchar_t*) {
    g_log->files.push_back(file);
    // Null parameters are stored as empty text, since a std::wstring must not be built from a null
    // pointer.
    g_log->parameters.push_back(parameters ? parameters : L"");
    // This open shares everything and asks for write access to an existing file. If the file is
    // there, it fails when someone else holds it without write sharing, which is how the test sees
    // that the installer keeps its hold during the run.
    HANDLE writer = CreateFileW(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    g_log->writableWhileRunning = writer != INVALID_HANDLE_VALUE;
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
    // Only the file name is looked up, so a\tool.exe and b\tool.exe get the same exit code.
    const auto code = g_log->exitCodes.find(FileUtil::GetFileNamePart(file).Std());
    *exitCode = code == g_log->exitCodes.end() ? 0 : code->second;
    return true;
}
bool NotSystem() { return false; }
void WINAPI NoSleep(DWORD) {}
bool FakeReboot() { return ++g_log->reboots, true; }
class CountingHost : public IPrerequisiteHost {
public:
    // The comma expression sets made to false and returns null: there is no progress object, and
    // so nothing for DestroyMadeProgress to release.
    const ExtractionCallbacks* GetExtractionProgress(bool& made) override { return made = false, nullptr; }
    void DestroyMadeProgress() override {}
    bool ScheduleResume() override { return ++g_log->resumes, true; }
};
HINSTANCE WINAPI FakeOpen(HWND, LPCWSTR, LPCWSTR file, LPCWSTR, LPCWSTR, INT) {
    g_log->opened.push_back(file);
    // ShellExecute reports success with a value above 32, so 33 is the smallest answer that counts
    // as opened.
    return reinterpret_cast<HINSTANCE>(33);
}

class PrerequisiteInstallerRun : public ::testing::Test {
protected:
    // The current seams are saved before they are replaced. The seam tables are shared by the
    // whole process, and without the restore in TearDown later tests would run with fakes that
    // write through a null log.
    void SetUp() override {
        g_log = &log;
        savedLauncher = FileLauncher::GetSeams();
        savedInstaller = PrerequisiteInstaller::GetSeams();
        FileLauncher::GetSeams() = {&NotSystem, &FakeShellLaunch, nullptr, &NoSleep, &FakeReboot};
        PrerequisiteInstaller::GetSeams() = {&FakeOpen};
    }
    void TearDown() override {
        FileLauncher::GetSeams() = savedLauncher;
        PrerequisiteInstaller::GetSeams() = savedInstaller;
        g_log = nullptr;
    }
    // An installer on the scratch folder with a scripted batch.
    std::unique_ptr<PrerequisiteInstaller> Make(InterbootContext* context = nullptr) {
        // The installer gets the address of options, not a snapshot made by the test, so a test
        // may still change the prerequisites after Make and read results such as Downloaded or
        // ReturnValue back from them.
        auto installer = std::make_unique<PrerequisiteInstaller>(&host, &options, nullptr,
                                                                 RcString(folder.Path()), context);
        auto scripted = std::make_unique<ScriptedBatch>(RcString(folder.Path()));
        // The raw pointer is taken before the move because the installer owns the batch
        // afterwards. It is valid only as long as that installer lives, and a further call of Make
        // points it at the new batch.
        batch = scripted.get();
        installer->ReplaceDownloadBatch(std::move(scripted));
        return installer;
    }
    std::wstring Target(const wchar_t* name) const { return folder.File(std::wstring(name) + L"\\tool.exe"); }

    LaunchLog log;
    FileLauncher::Seams savedLauncher{};
    PrerequisiteInstaller::Seams savedInstaller{};
    ScratchFolder folder;
    SetupOptions options;
    ScriptedBatch* batch = nullptr;
    RecordingProgress progress;
    CountingHost host;
};

}  // namespace

// The stored state is not simply returned. An unselected entry becomes kPrereqNotSelected, a
// download that is already there becomes kPrereqDownloaded, and an entry that was found but is
// selected anyway gets the state that its location calls for.
TEST(PrerequisiteInstaller, ItemStatesAndPendingMandatoryCount) {
    SetupOptions options;
    Prerequisite foundUrl = Entry(kPrereqFound, true);
    foundUrl.LocationKind = kLocationUrl;
    foundUrl.Location = L"http://127.0.0.1:9/never-there.exe";
    Prerequisite foundLocalUrl = foundUrl;
    foundLocalUrl.Location = L"file:///C:/windows/notepad.exe";
    Prerequisite foundSite = Entry(kPrereqFound, true);
    foundSite.LocationKind = kLocationSite;
    options.Prerequisites = {
        Entry(kPrereqDownload, true, L"m", true),       // downloaded already: 5
        Entry(kPrereqDownload, true, L"", false),       // 2
        Entry(kPrereqInstallFromPackage, false, L"m"),  // not selected: 7, still pending
        Entry(kPrereqOpenSite, true, L"xm"),
        Entry(kPrereqFound, true, L"m"),  // selected although found: by its location kind
        Entry(kPrereqNotForSystem, true, L"m"),
        foundUrl,
        foundLocalUrl,
        foundSite,
    };
    PrerequisiteInstaller installer(nullptr, &options, nullptr, L"C:\\tw-dl", nullptr);
    const std::vector<int32_t> expected = {kPrereqDownloaded,   kPrereqDownload, kPrereqNotSelected,
                                           kPrereqOpenSite,     kPrereqInstallFromPackage, kPrereqNotForSystem,
                                           kPrereqDownload,     kPrereqDownloaded, kPrereqOpenSite};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], installer.GetItemState(static_cast<int>(i))) << i;
    // An index just past the end and a negative one are both answered with kPrereqNotEvaluated
    // instead of an access outside the list.
    EXPECT_EQ(kPrereqNotEvaluated, installer.GetItemState(static_cast<int>(expected.size())));
    EXPECT_EQ(kPrereqNotEvaluated, installer.GetItemState(-1));
    // Five entries carry the letter m, but three count: the letter alone does not make an entry
    // pending, its state matters as well.
    EXPECT_EQ(3, installer.CountMarkedPending());
    // The folder was passed without a trailing backslash; the batch keeps it with one.
    EXPECT_EQ(L"C:\\tw-dl\\", installer.GetDownloadBatch().Folder.Std());
}

// Each case downloads the same 24 bytes and varies what they are checked against. A size of 0 and
// an empty digest switch the respective check off. A rejected file is deleted at once and ends the
// phase with 1603, whatever KeepFiles says.
TEST_F(PrerequisiteInstallerRun, DownloadChecksSizeAndDigest) {
    const std::wstring digest = DigestOf(kPayload);
    const int32_t size = static_cast<int32_t>(sizeof(kPayload) - 1);
    struct Case {
        const char* what;
        uint64_t exactSize;
        std::wstring md5;
        int32_t keepFiles;
        int32_t result;
        bool keptAfterEnd;
    } cases[] = {
        {"size and digest match", size, digest, kKeepNothing, 0, false},
        {"no checks", 0, L"", kKeepNothing, 0, false},
        {"kept for prereqs", size, digest, kKeepPrereqs, 0, true},
        {"kept complete", 0, digest, kKeepComplete, 0, true},
        {"one digit off", size, OffByOne(digest), kKeepPrereqs, 1603, false},
        {"size off", size + 1, L"", kKeepPrereqs, 1603, false},
        {"size off by 4 GiB", size + (uint64_t{1} << 32), L"", kKeepPrereqs, 1603, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        options.General.KeepFiles = c.keepFiles;
        Prerequisite prerequisite = Download(L"a");
        prerequisite.ExactSize = c.exactSize;
        prerequisite.MD5 = c.md5.c_str();
        options.Prerequisites = {prerequisite};
        RecordingProgress seen;
        {
            // The installer lives only in this inner block. An accepted file must be there while
            // it lives, and its destruction removes the file again unless KeepFiles asks to keep
            // it, which is checked after the block.
            auto installer = Make();
            EXPECT_EQ(c.result, installer->Download(&seen));
            EXPECT_EQ(c.result == 0, options.Prerequisites[0].Downloaded);
            EXPECT_EQ(c.result == 0, PathExists(Target(L"a")));
            if (c.result != 0) {
                EXPECT_FALSE(PathExists(folder.File(L"a"))) << "the emptied folder goes too";
                ASSERT_EQ(1u, seen.errors.size());
                EXPECT_EQ(kErrorDownloadRejected, seen.errors[0]);
                EXPECT_EQ(L"tool.exe", seen.subjects[0]);
            }
        }
        EXPECT_EQ(c.keptAfterEnd, PathExists(Target(L"a")));
        // A file kept by one case would otherwise satisfy the existence checks of the next.
        FileUtil::DeleteFolderContents(RcString(folder.Path()));
    }
}

// The optional a fails and the phase goes on without reporting an error; the mandatory b fails and
// ends it with 1603. So two fetches are recorded, and c and d are not tried.
TEST_F(PrerequisiteInstallerRun, FailedDownloadsStopOnlyForMandatoryOnes) {
    options.Prerequisites = {Download(L"a"), Download(L"b", L"m"), Download(L"c", L"m"), Download(L"d")};
    auto installer = Make();
    batch->fail = {L"http://127.0.0.1:9/a.exe", L"http://127.0.0.1:9/b.exe", L"http://127.0.0.1:9/c.exe"};
    EXPECT_EQ(1603, installer->Download(&progress));
    EXPECT_EQ(2u, batch->fetched.size()) << "the first mandatory failure ends the phase";
    EXPECT_EQ(std::vector<int>{kErrorMandatoryPrerequisiteFailed}, progress.errors);
    EXPECT_EQ(std::vector<std::wstring>{L"b"}, progress.subjects);
}

// A cancelled download phase returns 0 even though the mandatory a is missing. Install is where a
// cancel turns into an exit code of its own.
TEST_F(PrerequisiteInstallerRun, CancelSkipsEveryDownload) {
    options.Prerequisites = {Download(L"a", L"m"), Download(L"b")};
    auto installer = Make();
    ProgressCancelled cancelled;
    EXPECT_EQ(0, installer->Download(&cancelled));
    EXPECT_TRUE(batch->fetched.empty());
}

// The Downloaded flag and an existing file are not enough: the digest of the old content does not
// match, so the file is fetched once more and overwritten.
TEST_F(PrerequisiteInstallerRun, StaleDownloadIsFetchedAgain) {
    Prerequisite prerequisite = Download(L"a");
    prerequisite.MD5 = DigestOf(kPayload).c_str();
    prerequisite.Downloaded = true;
    options.Prerequisites = {prerequisite};
    FileUtil::CreateFolderPath(RcString(Target(L"a")), false);
    WriteTextFile(Target(L"a"), "an older, different file");
    auto installer = Make();
    EXPECT_EQ(0, installer->Download(&progress));
    EXPECT_EQ(1u, batch->fetched.size());
    EXPECT_EQ(kPayload, ReadWhole(Target(L"a")));
}

// The letters in the general options choose among three command lines: none takes the full one, b
// the basic one, q the quiet one. All three are set in each case, so a wrong choice shows up as
// wrong text.
TEST_F(PrerequisiteInstallerRun, CommandLineFollowsTheUiMode) {
    struct Case {
        const wchar_t* letters;
        const wchar_t* expected;
    } cases[] = {{L"", L"/full"}, {L"b", L"/basic"}, {L"q", L"/quiet"}};
    WriteTextFile(folder.File(L"local.exe"), kPayload);
    for (const Case& c : cases) {
        options.General.Options = c.letters;
        Prerequisite prerequisite = Entry(kPrereqDownload, true, L"", true);
        prerequisite.LocationKind = kLocationUrl;
        prerequisite.Location = RcString(L"file:///") + folder.File(L"local.exe").c_str();
        // Makes a proper file URL with forward slashes. The launch below is expected to get the
        // path with backslashes again.
        prerequisite.Location.Replace(L'\\', L'/');
        prerequisite.CommandLine = L"/full";
        prerequisite.BasicUiCommandLine = L"/basic";
        prerequisite.NoUiCommandLine = L"/quiet";
        options.Prerequisites = {prerequisite};
        // The log belongs to the fixture and outlives a single case, so the entries of the
        // previous case must go before counting.
        log.files.clear();
        log.parameters.clear();
        auto installer = Make();
        EXPECT_EQ(0, installer->Install(nullptr)) << c.letters;
        ASSERT_EQ(1u, log.parameters.size()) << c.letters;
        EXPECT_EQ(c.expected, log.parameters[0]);
        EXPECT_EQ(folder.File(L"local.exe"), log.files[0]);
        EXPECT_FALSE(log.writableWhileRunning) << "the checked file is held while it runs";
    }
}

// All three files are named tool.exe and so end with 7. The optional a stores its code and the
// phase continues, the mandatory b ends it with 1603, and c is not launched. The code of a must
// arrive both in the prerequisite and in the store under the name given in RetValPropName.
TEST_F(PrerequisiteInstallerRun, ExitCodesReachThePrerequisiteAndTheStore) {
    InterbootContext store("Software\\TwTests\\InstallerInterboot", nullptr, nullptr, true);
    options.General.Options = L"q";
    Prerequisite fails = Download(L"a");
    fails.RetValPropName = L"A_RESULT";
    Prerequisite mandatory = Download(L"b", L"m");
    Prerequisite never = Download(L"c");
    options.Prerequisites = {fails, mandatory, never};
    auto installer = Make(&store);
    ASSERT_EQ(0, installer->Download(&progress));
    log.exitCodes[L"tool.exe"] = 7;
    EXPECT_EQ(1603, installer->Install(&progress));
    EXPECT_EQ(2u, log.files.size()) << "a failing optional setup does not stop the phase; a mandatory one does";
    EXPECT_EQ(7, options.Prerequisites[0].ReturnValue);
    EXPECT_TRUE(options.Prerequisites[0].HasReturnValue);
    int kept = 0;
    EXPECT_EQ(kInterbootOk, store.GetInt("A_RESULT", &kept));
    EXPECT_EQ(7, kept);
    EXPECT_EQ(std::vector<int>{kErrorMandatoryPrerequisiteFailed}, progress.errors);
    EXPECT_EQ(std::vector<std::wstring>{L"b"}, progress.subjects);
}

// The digest is checked again right before the launch, not just after the download. Content
// swapped between the two phases makes the mandatory entry fail with 1603, and nothing is started.
TEST_F(PrerequisiteInstallerRun, ChangedDownloadIsNotRun) {
    Prerequisite prerequisite = Download(L"a", L"m");
    prerequisite.MD5 = DigestOf(kPayload).c_str();
    options.Prerequisites = {prerequisite};
    auto installer = Make();
    ASSERT_EQ(0, installer->Download(&progress));
    WriteTextFile(Target(L"a"), "replaced after the download");
    EXPECT_EQ(1603, installer->Install(&progress));
    EXPECT_TRUE(log.files.empty());
}

// A restart follows either from the letter r, even with exit code 0, or from exit code 3010, the
// Windows code for success with a restart required. The phase then returns 1603 although the setup
// succeeded, because the remaining entries have not run.
TEST_F(PrerequisiteInstallerRun, RebootAfterSetupEndsThePhase) {
    struct Case {
        const wchar_t* options;
        DWORD exitCode;
        bool rebooted;
    } cases[] = {{L"r", 0, true}, {L"", 3010, true}, {L"", 0, false}};
    options.General.Options = L"q";
    for (const Case& c : cases) {
        WriteTextFile(folder.File(L"local.exe"), kPayload);
        Prerequisite prerequisite = Entry(kPrereqDownload, true, c.options, true);
        prerequisite.LocationKind = kLocationUrl;
        prerequisite.Location = RcString(L"file:///") + folder.File(L"local.exe").c_str();
        // The same entry twice: one launch shows that the restart ended the phase, two show that
        // it went on.
        options.Prerequisites = {prerequisite, prerequisite};
        // Assigned in place, so g_log still points at the same object while all its counters and
        // lists start afresh.
        log = LaunchLog();
        log.exitCodes[L"local.exe"] = c.exitCode;
        RecordingProgress seen;
        auto installer = Make();
        EXPECT_EQ(c.rebooted ? 1603 : 0, installer->Install(&seen)) << c.options << c.exitCode;
        EXPECT_EQ(c.rebooted, installer->IsRebootInProgress());
        EXPECT_EQ(c.rebooted ? 1 : 0, log.reboots) << "quiet: restarted without a question";
        EXPECT_EQ(c.rebooted ? 1u : 2u, log.files.size());
        EXPECT_EQ(c.rebooted ? std::vector<int>{kErrorPrerequisiteReboot} : std::vector<int>{}, seen.errors);
    }
}

// Unlike the download phase, Install answers a cancel with 1602, the Windows Installer code for a
// user exit, and launches nothing.
TEST_F(PrerequisiteInstallerRun, CancelBeforeASetupEndsWithUserExit) {
    WriteTextFile(folder.File(L"local.exe"), kPayload);
    Prerequisite prerequisite = Entry(kPrereqDownload, true, L"", true);
    prerequisite.LocationKind = kLocationUrl;
    prerequisite.Location = RcString(L"file:///") + folder.File(L"local.exe").c_str();
    options.Prerequisites = {prerequisite};
    ProgressCancelled cancelled;
    EXPECT_EQ(1602, Make()->Install(&cancelled));
    EXPECT_TRUE(log.files.empty());
}

TEST_F(PrerequisiteInstallerRun, SitesOpenThroughShortcutFiles) {
    auto installer = Make();
    // The prerequisite list is still empty here. The same installer is used again below after the
    // list has been filled.
    installer->OpenSite(nullptr);
    EXPECT_EQ(1, log.resumes) << "the resume is scheduled without any site too";
    EXPECT_TRUE(log.opened.empty());

    Prerequisite site = Entry(kPrereqOpenSite, true);
    site.LocationKind = kLocationSite;
    site.Location = L"http://127.0.0.1:9/get-it";
    Prerequisite injected = site;
    // In a shortcut file each line is a setting of its own, so the line break would add an
    // IconFile entry behind the URL. This location must be skipped while the plain one is still
    // opened.
    injected.Location = L"http://127.0.0.1:9/x\r\nIconFile=C:\\evil.ico";
    options.Prerequisites = {site, injected};
    installer->OpenSite(nullptr);
    ASSERT_EQ(1u, log.opened.size()) << "a location with a line break is not written";
    const std::wstring shortcut = log.opened[0];
    EXPECT_EQ(L".url", FileUtil::GetExtensionPart(RcString(shortcut)).Std());
    // A find result of 0 means that the file name begins with URL.
    EXPECT_EQ(0u, FileUtil::GetFileNamePart(RcString(shortcut)).Std().find(L"URL"));
    EXPECT_EQ("[InternetShortcut]\r\nURL=http://127.0.0.1:9/get-it\r\n", ReadWhole(shortcut));
    // The shortcut still exists after OpenSite returns, as the read above relies on, so the test
    // removes it itself.
    DeleteFileW(shortcut.c_str());
}
