// The real setup.exe on a package whose execute sequence schedules a restart:
// the run ends with 3010 as msiexec.exe's would, whether the execute phase
// ran in the second process, in msiexec.exe or behind a setup payload; and a
// setup without a payload says what failed.
#include "platform/core/Holders.h"
#include "tests/e2e/HostPackageBuild.h"
#include "tests/e2e/SetupRunSupport.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/UiDriver.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <msi.h>
#include <atomic>
#include <string>
#include <thread>
#include <utility>

namespace {

// Starts setup.exe in its own process and judges a run by its exit code, the product state the
// installer reports and the message boxes that appear. The fixture builds packages into a scratch
// folder and removes the test product around a test, since both kinds of package carry the same
// product code. A BoxAnswerer, created before the run it watches, answers and counts boxes from a
// thread of its own. The payload test first has a host script join the package and its settings to
// setup.exe, then runs the result without arguments.
const wchar_t kProductCode[] = L"{3E7A2C19-6B4D-4F20-8A1C-5D9E0B7F2A63}";
// Goes into both the payload's description and its ExtractionFolder setting, so the test can work
// out where the extracted files land.
const wchar_t kPayloadId[] = L"C5A0000000000000000000000000026A";
constexpr DWORD kRunLimitMs = 180000;

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

// Returns early when the installer doesn't know the product, so it can be called before and after
// a run whatever state that run left. The UI level is set to none first, so the removal shows no
// windows.
void Uninstall() {
    if (MsiQueryProductStateW(kProductCode) == INSTALLSTATE_UNKNOWN) return;
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    MsiConfigureProductW(kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
}

// Answers another process's message boxes whose text holds words with the
// button, saving a shot of the first one as <build>\ui-shots\restart\<shot>.png.
class BoxAnswerer {
public:
    BoxAnswerer(std::wstring words, int button, std::wstring shot)
        : words_(std::move(words)), button_(button), shot_(std::move(shot)), thread_([this] { Watch(); }) {}
    // Watch sees the flag only between two passes, so the join can wait until a box in hand has
    // been dealt with. Without the join, destroying a running std::thread would end the test
    // program.
    ~BoxAnswerer() {
        stop_ = true;
        thread_.join();
    }
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;
    int Answered() const { return answered_.load(); }
    // The text of the last box answered; read once the process has ended.
    std::wstring LastText() const { return lastText_; }

private:
    struct Search {
        const std::wstring* words;
        HWND found = nullptr;
        std::wstring text;
    };
    // Called by EnumWindows for one top-level window after another: TRUE moves on to the next,
    // FALSE stops at the first match, which is left in the Search behind param. A match is a
    // visible dialog of another process whose text contains the words, case included. Without a
    // text control the buffer stays empty and nothing matches.
    static BOOL CALLBACK Visit(HWND window, LPARAM param) {
        Search& search = *reinterpret_cast<Search*>(param);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t className[16] = {};
        GetClassNameW(window, className, 16);
        wchar_t text[1024] = {};
        GetDlgItemTextW(window, 0xFFFF, text, 1024);  // a message box's text
        if (process == GetCurrentProcessId() || !IsWindowVisible(window) || wcscmp(className, L"#32770") != 0 ||
            !wcsstr(text, search.words->c_str()))
            return TRUE;
        search.found = window;
        search.text = text;
        return FALSE;
    }
    void Watch() {
        while (!stop_) {
            Search search{&words_};
            EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
            if (search.found) {
                if (answered_ == 0) {
                    Sleep(300);  // painted
                    UiDriver::SaveShot(search.found, L"restart\\" + shot_);
                }
                // Stored before answered_ is raised, so whoever has seen the new count also sees
                // the text of that box.
                lastText_ = search.text;
                // Acts as a click on the button: its id is in the low word, BN_CLICKED in the high
                // one. Posting returns at once, so this thread doesn't wait for the other process
                // to handle it.
                PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(button_, BN_CLICKED), 0);
                ++answered_;
                // Waits up to 100 x 20 ms = 2 s for the box to go; otherwise the next pass could
                // find the same box and count it twice.
                for (int i = 0; i < 100 && IsWindow(search.found); ++i) Sleep(20);
            }
            Sleep(20);
        }
    }

    const std::wstring words_;
    const int button_;
    const std::wstring shot_;
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
    std::wstring lastText_;
    // Must stay the last member: members are initialised in declaration order, and Watch uses the
    // others as soon as the thread starts.
    std::thread thread_;
};

class RestartResultTest : public ::testing::Test {
protected:
    void SetUp() override {
        setup_ = BuildFile(L"setup.exe");
        // A skip here still runs TearDown, which then finds no product to remove unless an earlier
        // run left one.
        if (GetFileAttributesW(setup_.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "setup.exe is not built";
        Uninstall();
    }
    void TearDown() override { Uninstall(); }

    // A package whose UI sequence the program walks itself (TW_LSTMSI).
    std::wstring BuildPackage(const std::wstring& name, bool schedulesRestart) {
        const std::wstring path = folder_.File(name);
        TestPackageBuilder builder(path);
        EXPECT_TRUE(builder.AddMinimalPackage(kProductCode));
        EXPECT_TRUE(builder.SetProperty(L"TW_LSTMSI", L"1"));
        if (schedulesRestart) {
            // The only row in which the two packages differ, so a different exit code comes from
            // the scheduled restart alone.
            EXPECT_TRUE(builder.Insert(L"InstallExecuteSequence", {L"Action", L"Sequence"}, {L"ScheduleReboot", 6650}));
        }
        EXPECT_TRUE(builder.Finish());
        return path;
    }

    std::wstring setup_;
    ScratchFolder folder_;
};

TEST_F(RestartResultTest, RunsEndWithTheRestartResultOfMsiexec) {
    struct Case {
        const char* what;
        bool schedulesRestart;
        const wchar_t* switches;
        int questions;  // restart questions answered No
        DWORD exitCode;
    };
    const Case cases[] = {
        {"reduced UI, execute phase in the second process", true, L"/qr /norestart", 0, ERROR_SUCCESS_REBOOT_REQUIRED},
        {"quiet, handed to msiexec.exe", true, L"/qn /norestart", 0, ERROR_SUCCESS_REBOOT_REQUIRED},
        {"reduced UI, the restart declined", true, L"/qr", 1, ERROR_SUCCESS_REBOOT_REQUIRED},
        {"reduced UI, one thread", true, L"/qr /norestart /uithread", 0, ERROR_SUCCESS_REBOOT_REQUIRED},
        {"no restart needed", false, L"/qr", 0, ERROR_SUCCESS},
    };
    const std::wstring restarting = BuildPackage(L"restart.msi", true);
    const std::wstring plain = BuildPackage(L"plain.msi", false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Created anew for each case and before the process starts, so the count begins at 0 and
        // an early box isn't missed.
        BoxAnswerer decliner(L"restart", IDNO, L"question");
        const std::wstring package = c.schedulesRestart ? restarting : plain;
        const ProcessResult run = RunProcess(setup_, L"/i " + Quoted(package) + L" " + c.switches, kRunLimitMs);
        ASSERT_TRUE(run.started);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(c.exitCode, run.exitCode);
        // Where 0 is expected, this also shows that no box mentioning a restart was answered
        // during the run.
        EXPECT_EQ(c.questions, decliner.Answered());
        EXPECT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));
        // The next case installs the same product code, so it has to start with the product gone.
        Uninstall();
    }
}

// The setup path: payloads with the restarting package, run by msiexec.exe
// (quiet) or in-process (reduced UI). The clean-up treats the run as a
// success: "complete" keeps the extracted package, where a failed run
// deletes it.
TEST_F(RestartResultTest, SetupPayloadEndsWith3010AndKeepsWhatASuccessKeeps) {
    struct Case {
        const char* what;
        const char* options;      // the settings' Options letters
        const char* commandLine;  // the settings' MainAppCmdLine
    };
    const Case cases[] = {
        {"quiet payload", "q", "/qn"},
        {"reduced UI in-process", "", "/qr /norestart"},
    };
    BuildPackage(L"product.msi", true);
    const std::string unixFolder = hostbuild::UnixPath(folder_.Path());
    const std::string unixSource = hostbuild::UnixPath(SourceDir());
    const std::string unixSetup = hostbuild::UnixPath(setup_);
    ASSERT_FALSE(unixFolder.empty() || unixSource.empty() || unixSetup.empty()) << "no host paths (not under Wine?)";
    // Ends with a backslash, so a file name can be appended directly.
    const std::wstring extracted = setuprun::ExtractionFolder(kPayloadId);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case keeps its files on success; left in place, they would satisfy the
        // check for product.msi even if this run had deleted its own.
        setuprun::RemoveTree(extracted);
        // Escaped twice, for C++ and for the JSON it is put into: "\\r\\n" here is \r\n in the
        // JSON and a real line break in settings.ini. The run of backslashes after the id likewise
        // ends as one backslash, closing the folder path, and a line break.
        const std::string settings = std::string("[GeneralOptions]\\r\\nOptions=") + c.options +
                                     "\\r\\nMainAppCmdLine=" + c.commandLine +
                                     "\\r\\nKeepFiles=complete\\r\\nExtractionFolder=[TempFolder]tw-run-" +
                                     hostbuild::Utf8(kPayloadId) + "\\\\\\r\\n";
        const std::string description =
            "{\"id\": \"" + hostbuild::Utf8(kPayloadId) + "\", \"flags\": 514, \"entries\": [" +
            "{\"name\": \"settings.ini\", \"group\": 0, \"kind\": 3, \"text16\": \"" + settings + "\"}," +
            "{\"name\": \"product.msi\", \"group\": 1, \"kind\": 0, \"file\": \"product.msi\"}]}";
        // The status is written under another name and then renamed, so payload.status never
        // exists half written. It holds the exit code of the whole && chain, not just of the
        // Python call.
        const std::string script = "cd '" + unixFolder + "' && rm -f payload.status && python3 '" + unixSource +
                                   "/tools/payload/write_payload.py' --desc payload.json --exe '" + unixSetup +
                                   "' --out restart-setup.exe > payload.log 2>&1\n"
                                   "echo $? > payload.status.partial && mv payload.status.partial payload.status\n";
        const std::wstring status = folder_.File(L"payload.status");
        // A status left by the previous case could otherwise be taken for the result of this
        // build.
        DeleteFileW(status.c_str());
        ASSERT_TRUE(hostbuild::WriteBytes(folder_.File(L"payload.json"), description));
        ASSERT_TRUE(hostbuild::WriteBytes(folder_.File(L"payload.sh"), script));
        ASSERT_TRUE(hostbuild::RunHostScript(unixFolder + "/payload.sh", status));
        ASSERT_EQ("0\n", hostbuild::ReadBytes(status)) << hostbuild::ReadBytes(folder_.File(L"payload.log"));

        const ProcessResult run = RunProcess(folder_.File(L"restart-setup.exe"), L"", kRunLimitMs);
        ASSERT_TRUE(run.started);
        ASSERT_FALSE(run.timedOut);
        // The cast gives both sides the same unsigned type for the comparison.
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS_REBOOT_REQUIRED), run.exitCode);
        EXPECT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((extracted + L"product.msi").c_str()));
        Uninstall();
    }
    // The last successful run keeps its files too, so the test removes them itself.
    setuprun::RemoveTree(extracted);
}

// "/qn /i" without a value takes the setup path of the bare executable: its
// box names the file that holds no payload and the failed step, never the
// text of error 0.
TEST_F(RestartResultTest, SetupWithoutPayloadSaysWhatFailed) {
    for (const wchar_t* args : {L"/qn /i", L""}) {
        SCOPED_TRACE(setuprun::Printable(args));
        BoxAnswerer box(L"Failed to read from file", IDOK, L"no-payload");
        const ProcessResult run = RunProcess(setup_, args, kRunLimitMs);
        ASSERT_TRUE(run.started);
        ASSERT_FALSE(run.timedOut);
        // Stops here if no box was answered, as there would be no text to examine.
        ASSERT_EQ(1, box.Answered());
        // The system's text of the failed seek follows "Error: " (Wine:
        // "Negative seek.").
        const std::wstring text = box.LastText();
        EXPECT_NE(std::wstring::npos, text.find(L"\\setup.exe\". Error: ")) << setuprun::Printable(text);
        // "Error: " has 7 characters, so at least two more must follow it: found at 40, it needs a
        // text of 49 or more, with the message starting at 47.
        EXPECT_GT(text.size(), text.find(L"Error: ") + 8) << setuprun::Printable(text);
        // Error 0 reads "Success" in Wine and "completed successfully" in Windows, so both
        // wordings are ruled out.
        EXPECT_EQ(std::wstring::npos, text.find(L"Success")) << setuprun::Printable(text);
        EXPECT_EQ(std::wstring::npos, text.find(L"completed successfully")) << setuprun::Printable(text);
    }
}

}  // namespace
