// The real setup.exe running the libraries a package carries: "Prereq.dll"
// answers for the action TW_InstallPrerequisite, "Quillmeter.dll" is fed the
// UI process's installer messages. The doubles come from tools/prereqdll and
// tools/quillmeter.
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <msi.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Builds small MSI packages in a scratch folder, runs the setup on them and judges each run by its
// exit code, by whether the product is installed afterwards, and by which temporary files remain.
// The fixture reads both libraries into memory, BuildPackage embeds the ones a test asks for, and
// Run starts the setup on the result. The packages share one product code, so the product has to
// be removed between runs or an earlier install would hide a later failure. The library fed with
// messages is followed through the log file named by TW_QM_LOG.
const wchar_t kProductCode[] = L"{8B0D2F45-6E7A-4C9B-8D1E-2F3A4B5C6D7E}";
constexpr DWORD kRunLimitMs = 120000;

std::vector<uint8_t> ReadAll(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ReadLines(const std::wstring& path) {
    std::ifstream in(path.c_str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Names in the temporary folder that begin with prefix.
std::vector<std::wstring> TempFiles(const std::wstring& prefix) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((std::wstring(temp) + prefix + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        // Names stay in the order the search returns them, and the tests compare whole vectors, so
        // a changed order counts as a difference just as a new name does.
        names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

void Uninstall() {
    if (MsiQueryProductStateW(kProductCode) == INSTALLSTATE_UNKNOWN)
        return;
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    MsiConfigureProductW(kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
}

class PackagePrepareDoublesTest : public ::testing::Test {
protected:
    // A skip or a failed ASSERT here returns at once and keeps the test body from running, but
    // TearDown still runs, so it must cope with a half-finished setup.
    void SetUp() override {
        setup_ = BuildFile(L"setup.exe");
        if (GetFileAttributesW(setup_.c_str()) == INVALID_FILE_ATTRIBUTES)
            GTEST_SKIP() << "setup.exe is not built";
        prereq_ = ReadAll(BuildFile(L"tools\\prereqdll\\prereqdll.dll"));
        quillmeter_ = ReadAll(BuildFile(L"tools\\quillmeter\\quillmeter.dll"));
        // ReadAll gives an empty vector for a file it cannot open, so emptiness stands for a
        // library that was not built.
        ASSERT_FALSE(prereq_.empty() || quillmeter_.empty()) << "the prereqdll and quillmeter targets are not built";
        log_ = folder_.File(L"qm.log");
        // A child that inherits this environment gets it as it is when the child starts, so the
        // variable has to be set before any run.
        SetEnvironmentVariableW(L"TW_QM_LOG", log_.c_str());
        Uninstall();
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"TW_QM_LOG", nullptr);
        Uninstall();
    }

    // A package whose UI sequence, walked by the setup, holds the action.
    std::wstring BuildPackage(const wchar_t* prereqResult, bool withPrereq, bool withQuillmeter) {
        // The counter gives each package its own file, doubles1.msi, doubles2.msi and so on, when
        // one test builds several.
        const std::wstring path = folder_.File(L"doubles" + std::to_wstring(++packages_) + L".msi");
        TestPackageBuilder builder(path);
        // The ASSERT macros need a function that returns void. This one returns a path, so a
        // failed step is recorded with EXPECT and building goes on.
        EXPECT_TRUE(builder.AddMinimalPackage(kProductCode));
        EXPECT_TRUE(builder.SetProperty(L"TW_LSTMSI", L"1"));
        EXPECT_TRUE(builder.SetProperty(L"PrereqResult", prereqResult));
        // The row inserted below needs this table. Its type 51 sets the property named in Source
        // to the Target text, so the package's own action merely sets PrereqRan to "action" and
        // cannot yield 1603.
        EXPECT_TRUE(builder.Execute(L"CREATE TABLE `CustomAction` (`Action` CHAR(72) NOT NULL, `Type` SHORT NOT "
                                    L"NULL, `Source` CHAR(72), `Target` CHAR(255) PRIMARY KEY `Action`)"));
        // Without the library the package's own action of that name runs.
        EXPECT_TRUE(builder.Insert(L"CustomAction", {L"Action", L"Type", L"Source", L"Target"},
                                   {L"TW_InstallPrerequisite", 51, L"PrereqRan", L"action"}));
        EXPECT_TRUE(builder.AddUiSequenceAction(L"TW_InstallPrerequisite", 1010));
        if (withPrereq) {
            EXPECT_TRUE(builder.AddBinary(L"Prereq.dll", prereq_));
        }
        if (withQuillmeter) {
            EXPECT_TRUE(builder.SetProperty(L"TW_QM_APPLICATION_ID", L"app-e2e"));
            EXPECT_TRUE(builder.AddBinary(L"Quillmeter.dll", quillmeter_));
        }
        EXPECT_TRUE(builder.Finish());
        return path;
    }
    ProcessResult Run(const std::wstring& package) {
        ProcessResult run = RunProcess(setup_, L"/i \"" + package + L"\"", kRunLimitMs);
        EXPECT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        return run;
    }

    std::wstring setup_;
    ScratchFolder folder_;
    std::wstring log_;
    std::vector<uint8_t> prereq_;
    std::vector<uint8_t> quillmeter_;
    int packages_ = 0;
};

}  // namespace

TEST_F(PackagePrepareDoublesTest, PrereqDllResultBecomesTheActionsAndLeavesNoFile) {
    const std::vector<std::wstring> before = TempFiles(L"pre");
    // The last two rows differ only in the library: with PrereqResult at 1603 the run ends with
    // 1603 when the library is present and with 0 when it is not, so the property alone does not
    // cause the failure.
    const struct {
        const wchar_t* prereqResult;
        bool withPrereq;
        DWORD exitCode;
    } cases[] = {
        {L"0", true, 0},
        {L"1603", true, 1603},
        {L"1603", false, 0},
    };
    for (const auto& c : cases) {
        // The first case leaves the product installed. Without this removal the second would find
        // it and fail its check that nothing was installed.
        Uninstall();
        const ProcessResult run = Run(BuildPackage(c.prereqResult, c.withPrereq, false));
        EXPECT_EQ(c.exitCode, run.exitCode) << c.prereqResult << " " << c.withPrereq;
        EXPECT_EQ(c.exitCode == 0, MsiQueryProductStateW(kProductCode) != INSTALLSTATE_UNKNOWN);
    }
    EXPECT_EQ(before, TempFiles(L"pre"));
}

TEST_F(PackagePrepareDoublesTest, QuillmeterIsFedByTheUiProcessOnlyAndRemoved) {
    const std::vector<std::wstring> before = TempFiles(L"QLM");
    const ProcessResult run = Run(BuildPackage(L"0", false, true));
    EXPECT_EQ(0u, run.exitCode);
    const std::vector<std::string> lines = ReadLines(log_);
    // This has to be fatal, because front(), back() and the index size() - 2 below need a log with
    // enough lines.
    ASSERT_GE(lines.size(), 4u);
    // One library, in the UI process: the execute process loads none.
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "Initialize"));
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "Shutdown"));
    EXPECT_EQ("Initialize", lines.front());
    EXPECT_EQ("Shutdown", lines.back());
    EXPECT_EQ("InstallEnd 1", lines[lines.size() - 2]);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("Message 08", 0) == 0; }));
    EXPECT_EQ(before, TempFiles(L"QLM"));
}
