// The real setup.exe, quiet, searching prerequisites of every kind on this
// machine: version-patched file copies, registry values, an installed test
// package, probe programs from the payload. Each prerequisite logs its own
// "Search result:"; under Operator 0 a failed criterion keeps the probe after
// it from running; the found and missing lists and a setup's exit code reach
// the installation, whose component writes them to the registry.
#include "platform/core/Holders.h"
#include "tests/e2e/HostPackageBuild.h"
#include "tests/e2e/SetupRunSupport.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestPackageBuilder.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <msi.h>
#include <string>
#include <vector>

namespace {

// Code of product.msi. Clean removes the product by it before and after each test, and both tests
// ask for it at the end to see that the installation took place.
const wchar_t kProductCode[] = L"{4A1C7E20-2B3D-4C5E-9F60-71829304A7D8}";
const wchar_t kTargetProduct[] = L"{6C3A1B52-0D8E-4B7A-9F11-3E5D2C7A9C02}";
// Upgrade code of target.msi, which BuildPackages installs as version 2.5.1. The type 4 criteria
// search for it with a minimum of 2.0, which it meets, and of 3.0, which it does not.
const wchar_t kTargetUpgrade[] = L"{7D4B2C63-1E9F-4C8B-A022-4F6E3D8BAD13}";
const wchar_t kTargetComponent[] = L"{8E5C3D74-2FA0-4D9C-B133-507F4E9CBE24}";
// Used twice and must agree: the settings name the extraction folder after it, and Clean removes
// the extraction folder of the same id.
const wchar_t kPayloadId[] = L"C5A0000000000000000000000000021A";
// Where the package writes its lists and where the registry criteria look.
const wchar_t kResultKey[] = L"Software\\TwTests\\PrerequisiteSearchRun";
const wchar_t kSearchKey[] = L"Software\\TwTests\\PrerequisiteSearchRunValues";
constexpr DWORD kRunLimitMs = 180000;

const wchar_t kFoundText[] = L"Search result:An acceptable version was found.";
const wchar_t kMissingText[] = L"Search result:No acceptable version found. It must be installed from package.";

// Asks for the product's state first, so a machine without it is left alone. The result of the
// removal is ignored; the UI level is set for the whole process and keeps Windows Installer from
// showing anything.
void UninstallProduct(const wchar_t* code) {
    if (MsiQueryProductStateW(code) == INSTALLSTATE_UNKNOWN) return;
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    MsiConfigureProductW(code, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
}

std::wstring ReadResult(const wchar_t* name) {
    wchar_t buffer[512] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, kResultKey, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

// Escapes text for a JSON string literal, byte by byte over its UTF-8 form. C:\a followed by a
// line break becomes C:\\a\r\n with the break spelled out. Bytes of multi-byte characters pass
// through unchanged; control characters other than CR and LF are not escaped.
std::string JsonText(const std::wstring& text) {
    std::string out;
    for (char c : hostbuild::Utf8(text)) {
        if (c == '\\' || c == '"') out += '\\', out += c;
        else if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

// A copy of the built setup.exe whose fixed file version reads major.minor.
void WriteVersionedCopy(const std::wstring& source, const std::wstring& path, WORD major, WORD minor) {
    // FALSE lets the copy replace a file already at path. The patch below then works on the copy
    // only, so the built setup.exe keeps its version.
    ASSERT_TRUE(CopyFileW(source.c_str(), path.c_str(), FALSE)) << GetLastError();
    std::string bytes = hostbuild::ReadBytes(path);
    // The resource stores this key as UTF-16, so it is searched for as the raw bytes of a wide
    // string, without its terminator.
    const std::wstring key = L"VS_VERSION_INFO";
    const std::string keyBytes(reinterpret_cast<const char*>(key.c_str()), key.size() * sizeof(wchar_t));
    const size_t at = bytes.find(keyBytes);
    ASSERT_NE(std::string::npos, at) << "no version resource";
    // The signature 0xFEEF04BD of VS_FIXEDFILEINFO in little-endian order. The search starts at
    // the key, so the same bytes earlier in the executable are not taken for it.
    const size_t fixed = bytes.find(std::string("\xBD\x04\xEF\xFE", 4), at);
    ASSERT_NE(std::string::npos, fixed) << "no fixed file version";
    // The high word carries the major number and the low word the minor one: 2.5 becomes
    // 0x00020005. The second DWORD, build and revision, is zero.
    const DWORD version[2] = {MAKELONG(minor, major), 0};
    // The file version follows the signature and the structure version, four bytes each, hence
    // offset 8. Exactly as many bytes are replaced as are written, so nothing behind them moves.
    bytes.replace(fixed + 8, sizeof version, reinterpret_cast<const char*>(version), sizeof version);
    ASSERT_TRUE(hostbuild::WriteBytes(path, bytes));
}

// One prerequisite of a payload together with the outcome its search must have.
struct SearchCase {
    const wchar_t* name;
    std::wstring lines;  // the section's criteria and more
    bool found;
};

class PrerequisiteSearchRunTest : public ::testing::Test {
protected:
    // Cleans before the test as well as after it, so that products or keys left by an interrupted
    // run cannot satisfy a search or a final check.
    void SetUp() override {
        setup_ = BuildFile(L"setup.exe");
        if (GetFileAttributesW(setup_.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "setup.exe is not built";
        Clean();
    }
    void TearDown() override { Clean(); }

    // Also runs when nothing is there: the results of the registry deletions are ignored. The
    // products go first, while their registration is still complete, then the keys and the
    // extracted files.
    void Clean() {
        UninstallProduct(kProductCode);
        UninstallProduct(kTargetProduct);
        RegDeleteTreeW(HKEY_CURRENT_USER, kResultKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kSearchKey);
        setuprun::RemoveTree(setuprun::ExtractionFolder(kPayloadId));
    }

    // product.msi walks the prerequisite steps and writes both lists; the
    // target package is installed here for the installer searches.
    void BuildPackages() {
        {
            TestPackageBuilder b(folder_.File(L"product.msi"));
            EXPECT_TRUE(b.AddMinimalPackage(kProductCode));
            EXPECT_TRUE(b.SetProperty(L"TW_LSTMSI", L"1"));
            // Windows Installer resolves the bracketed properties when it writes the values, so
            // the registry shows what the installation itself received. A property that did not
            // arrive is written as empty text.
            EXPECT_TRUE(b.AddRegistryValue(kResultKey, L"Found", L"[TW_FOUND_PREREQS]"));
            EXPECT_TRUE(b.AddRegistryValue(kResultKey, L"Missing", L"[TW_MISSING_PREREQS]"));
            EXPECT_TRUE(b.AddRegistryValue(kResultKey, L"ToolResult", L"[TOOL_RESULT]"));
            EXPECT_TRUE(b.Execute(L"CREATE TABLE `BootstrapperUISequence` (`Action` CHAR(72) NOT NULL, "
                                  L"`Condition` CHAR(255), `Sequence` SHORT PRIMARY KEY `Action`)"));
            int sequence = 0;
            // The steps get the sequence numbers 10, 20, 30 and 40, because a braced list is
            // evaluated from left to right.
            for (const wchar_t* step : {L"SearchPrereq", L"FinishPrereqSearch", L"ProcessPrereq", L"FinishPrereqInstall"})
                EXPECT_TRUE(b.Insert(L"BootstrapperUISequence", {L"Action", L"Sequence"}, {step, sequence += 10}));
            EXPECT_TRUE(b.Finish());
        }
        const std::wstring target = folder_.File(L"target.msi");
        {
            TestPackageBuilder b(target);
            EXPECT_TRUE(b.AddMinimalPackage(kTargetProduct));
            EXPECT_TRUE(b.SetProperty(L"UpgradeCode", kTargetUpgrade));
            EXPECT_TRUE(b.SetProperty(L"ProductVersion", L"2.5.1"));
            // Puts a fixed id in place of the one the minimal package came with, so that the type
            // 11 criterion can search for this component.
            EXPECT_TRUE(b.Execute(L"UPDATE `Component` SET `ComponentId` = ? WHERE `Component` = 'MainComp'",
                                  {kTargetComponent}));
            EXPECT_TRUE(b.Finish());
        }
        // The builder is destroyed at the end of its block, before Windows Installer opens
        // target.msi.
        MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
        ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiInstallProductW(target.c_str(), L""));
    }

    // setup-search.exe: quiet, the prerequisites in the given order, each
    // with tool.exe of the payload as its setup (ending with toolExit);
    // cmd.exe travels as probe.
    std::wstring WritePayload(const std::vector<SearchCase>& cases, int toolExit = 0) {
        // The list and the sections grow in separate strings, since the [PREREQUISITES] list must
        // be complete before the first [App1] header starts another section. The first case
        // becomes App1=<name>, and its criteria stand under [App1].
        std::wstring list = L"[PREREQUISITES]\r\n";
        std::wstring sections;
        for (size_t i = 0; i < cases.size(); ++i) {
            const std::wstring app = L"App" + std::to_wstring(i + 1);
            list += app + L"=" + cases[i].name + L"\r\n";
            sections += L"[" + app + L"]\r\nSetupFile=tool.exe\r\n" + cases[i].lines;
        }
        const std::wstring settings = L"[GeneralOptions]\r\nOptions=q\r\nMainAppCmdLine=/qn\r\n"
                                      L"DefaultProdCode={12345678-1234-1234-1234-123456789ABC}\r\n"
                                      L"ExtractionFolder=[TempFolder]tw-run-" +
                                      std::wstring(kPayloadId) + L"\\\r\n" + list + sections;
        wchar_t system[MAX_PATH] = {};
        GetSystemDirectoryW(system, MAX_PATH);
        EXPECT_TRUE(CopyFileW((std::wstring(system) + L"\\cmd.exe").c_str(), folder_.File(L"cmd.exe").c_str(), FALSE));
        EXPECT_TRUE(CopyFileW(BuildFile(L"tools\\psdouble.exe").c_str(), folder_.File(L"tool.exe").c_str(), FALSE));
        // Travels in the payload next to tool.exe and carries the exit code the double is to end
        // with.
        EXPECT_TRUE(hostbuild::WriteBytes(folder_.File(L"behaviour.txt"), "exit=" + std::to_string(toolExit) + "\r\n"));
        // The files are named without a folder because the script changes into the scratch folder
        // first. The settings go in as text, so their backslashes and line breaks have to pass
        // through JsonText.
        const std::string description =
            "{\"id\": \"" + hostbuild::Utf8(kPayloadId) + "\", \"flags\": 514, \"entries\": [" +
            "{\"name\": \"settings.ini\", \"group\": 0, \"kind\": 3, \"text16\": \"" + JsonText(settings) + "\"}," +
            "{\"name\": \"product.msi\", \"group\": 1, \"kind\": 0, \"file\": \"product.msi\"}," +
            "{\"name\": \"cmd.exe\", \"group\": 1, \"kind\": 4, \"file\": \"cmd.exe\"}," +
            "{\"name\": \"tool.exe\", \"group\": 1, \"kind\": 4, \"file\": \"tool.exe\"}," +
            "{\"name\": \"behaviour.txt\", \"group\": 1, \"kind\": 4, \"file\": \"behaviour.txt\"}]}";
        const std::string unixFolder = hostbuild::UnixPath(folder_.Path());
        // The exit code is written to a partial file and then renamed, so whoever waits for
        // payload.status cannot read it half written. If cd fails, python3 does not run and the
        // failure of cd is what gets recorded.
        const std::string script = "cd '" + unixFolder + "' && python3 '" + hostbuild::UnixPath(SourceDir()) +
                                   "/tools/payload/write_payload.py' --desc search.json --exe '" +
                                   hostbuild::UnixPath(setup_) + "' --out setup-search.exe > payload.log 2>&1\n"
                                   "echo $? > payload.status.partial && mv payload.status.partial payload.status\n";
        const std::wstring status = folder_.File(L"payload.status");
        // A status left by an earlier call would look like the end of this one.
        DeleteFileW(status.c_str());
        EXPECT_TRUE(hostbuild::WriteBytes(folder_.File(L"search.json"), description));
        EXPECT_TRUE(hostbuild::WriteBytes(folder_.File(L"payload.sh"), script));
        EXPECT_TRUE(hostbuild::RunHostScript(unixFolder + "/payload.sh", status));
        EXPECT_EQ("0\n", hostbuild::ReadBytes(status)) << hostbuild::ReadBytes(folder_.File(L"payload.log"));
        return folder_.File(L"setup-search.exe");
    }

    std::wstring setup_;
    ScratchFolder folder_;
};

// Builds the numbered keys of one criterion: Criterion(2, 10, L"cmd.exe") gives SearchType2=10 and
// SearchString2=cmd.exe. The keys in extra are appended as they are, so they must carry the same
// number and end with a line break.
std::wstring Criterion(int n, int type, const std::wstring& searchString, const std::wstring& extra = L"") {
    const std::wstring i = std::to_wstring(n);
    return L"SearchType" + i + L"=" + std::to_wstring(type) + L"\r\nSearchString" + i + L"=" + searchString +
           L"\r\n" + extra;
}

}  // namespace

TEST_F(PrerequisiteSearchRunTest, EveryTypeLogsItsOwnResult) {
    BuildPackages();
    const std::wstring files = folder_.File(L"files");
    CreateDirectoryW(files.c_str(), nullptr);
    CreateDirectoryW((files + L"\\sub").c_str(), nullptr);
    // The top folder holds 1.0 and only sub holds 2.5. With a minimum of 2.0, FileDeep can succeed
    // only through its ?1 suffix, FileTop must fail, and FileAnyVersion accepts 1.0 because it
    // sets no minimum.
    WriteVersionedCopy(setup_, files + L"\\tool.exe", 1, 0);
    WriteVersionedCopy(setup_, files + L"\\sub\\tool.exe", 2, 5);

    {
        ScopedRegKey key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kSearchKey, 0, nullptr, 0, KEY_SET_VALUE,
                                                 nullptr, key.Receive(), nullptr));
        // Stored as text on purpose of the case Greater: as text "9" sorts after "10", as a number
        // it is below 10. Expecting no match there tells a numeric comparison from a textual one.
        const wchar_t nine[] = L"9";
        const DWORD sixteen = 16;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValueExW(key.Get(), L"Nine", 0, REG_SZ, reinterpret_cast<const BYTE*>(nine), sizeof nine));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key.Get(), L"Sixteen", 0, REG_DWORD,
                                                reinterpret_cast<const BYTE*>(&sixteen), sizeof sixteen));
    }

    const std::wstring values = std::wstring(L"HKCU\\") + kSearchKey;
    const std::wstring ranMarker = folder_.File(L"probe-ran.txt");
    const std::wstring stoppedMarker = folder_.File(L"probe-stopped.txt");
    // The path stands unquoted behind the > of a cmd.exe command, where a blank would cut it
    // short.
    ASSERT_EQ(std::wstring::npos, ranMarker.find(L' ')) << "the marker commands need a path without blanks";
    const std::wstring hidden = L"RefContent1=WND_HIDE\r\n";
    const std::vector<SearchCase> cases = {
        {L"FileDeep", Criterion(1, 0, files + L"\\tool.exe?1", L"VerMin1=2.0\r\n"), true},
        {L"FileTop", Criterion(1, 0, files + L"\\tool.exe", L"VerMin1=2.0\r\n"), false},
        {L"FileAnyVersion", Criterion(1, 0, files + L"\\tool.exe"), true},
        {L"RegText", Criterion(1, 2, values + L"\\Nine"), true},
        {L"Greater", Criterion(1, 9, values + L"\\Nine", L"RefContent1=G10\r\n"), false},
        {L"Equal", Criterion(1, 9, values + L"\\Nine", L"RefContent1=M9\r\n"), true},
        {L"Dword", Criterion(1, 9, values + L"\\Sixteen", L"RefContent1=M16\r\n"), true},
        {L"Upgrade", Criterion(1, 4, kTargetUpgrade, L"VerMin1=2.0\r\n"), true},
        {L"UpgradeTooOld", Criterion(1, 4, kTargetUpgrade, L"VerMin1=3.0\r\n"), false},
        {L"Component", Criterion(1, 11, kTargetComponent), true},
        {L"ProbeZero", Criterion(1, 10, L"cmd.exe", hidden + L"SearchCmdLine1=/c echo ran>" + ranMarker + L"\r\n"),
         true},
        {L"ProbeThree", Criterion(1, 10, L"cmd.exe", hidden + L"SearchCmdLine1=/c exit 3\r\n"), false},
        {L"ValueNames", Criterion(1, 12, values), true},
        {L"NoValueNames", Criterion(1, 12, values + L"\\absent"), false},
        {L"Anything", Criterion(1, 13, L"anything"), true},
        // Operator 0: the absent key decides, the probe never runs.
        {L"Stopped",
         L"Operator=0\r\n" + Criterion(1, 5, values + L"\\absent") +
             Criterion(2, 10, L"cmd.exe", L"RefContent2=WND_HIDE\r\nSearchCmdLine2=/c echo ran>" + stoppedMarker +
                                              L"\r\n"),
         false},
    };

    // The default exit code 0 applies to the setups of the missing prerequisites, so none of them
    // reports a failure.
    const std::wstring exe = WritePayload(cases);
    const std::wstring log = folder_.File(L"search.log");
    const ProcessResult run = RunProcess(exe, L"/exelog \"" + log + L"\"", kRunLimitMs);
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    const std::wstring text = setuprun::ReadLog(log);
    EXPECT_EQ(0u, run.exitCode) << setuprun::Printable(text);

    // The result texts are the same for many cases. Only the "Searching for:" line before each one
    // ties it to its prerequisite, so both go into the ordered list.
    std::vector<std::wstring> expected;
    for (const SearchCase& c : cases) {
        expected.push_back(std::wstring(L"Searching for:") + c.name);
        expected.push_back(c.found ? kFoundText : kMissingText);
    }
    setuprun::ExpectInOrder(text, expected);
    // The marker proves that the command line was executed, which the logged result alone would
    // not.
    EXPECT_TRUE(PathExists(ranMarker)) << "the probe ran from the payload";
    EXPECT_FALSE(PathExists(stoppedMarker)) << "a failed criterion under Operator 0 ends the search";
    EXPECT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));
}

// A quiet run hands the installation over to msiexec.exe: the setup's own
// properties travel there too.
TEST_F(PrerequisiteSearchRunTest, ListsAndExitCodesReachTheQuietInstallation) {
    BuildPackages();
    // Missing prerequisites run tool.exe, which ends with 7.
    const std::wstring absent = L"C:\\tw-not-there\\tool.exe";
    // Found and missing entries are mixed so that the lists must keep the given order. Absent and
    // Seven both run tool.exe, but only Seven names a property for the exit code.
    const std::vector<SearchCase> cases = {
        {L"First", Criterion(1, 13, L"anything"), true},
        {L"Absent", Criterion(1, 0, absent), false},
        {L"Seven", Criterion(1, 0, absent, L"RetValPropName=TOOL_RESULT\r\n"), false},
        {L"Last", Criterion(1, 13, L"anything"), true},
    };
    const std::wstring exe = WritePayload(cases, 7);
    const std::wstring log = folder_.File(L"lists.log");
    const ProcessResult run = RunProcess(exe, L"/exelog \"" + log + L"\"", kRunLimitMs);
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    const std::wstring text = setuprun::ReadLog(log);
    // The setup itself ends with 0 although both launched tools ended with 7.
    EXPECT_EQ(0u, run.exitCode) << setuprun::Printable(text);
    setuprun::ExpectInOrder(text, {L"Return code of launched file:7", L"Return code of launched file:7"});

    EXPECT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));
    // Names are joined with a bar in the order of the settings, without the entries of the other
    // list.
    EXPECT_EQ(L"First|Last", ReadResult(L"Found"));
    EXPECT_EQ(L"Absent|Seven", ReadResult(L"Missing"));
    EXPECT_EQ(L"7", ReadResult(L"ToolResult")) << "the exit code under RetValPropName";
}
