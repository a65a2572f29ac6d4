// The real setup.exe, quiet, on payloads whose prerequisite is downloaded
// from the loopback HTTP server or taken from a file: address: the setup of
// a local one runs with NoUiCommandLine and its exit code is logged; a
// download resumes its ".part" and is checked (and kept with
// KeepFiles=prereqs; an ExactSize past 4 GiB keeps its width), and a rejected
// mandatory one ends the run with 1603 and runs nothing.
#include "tests/e2e/HostPackageBuild.h"
#include "tests/e2e/SetupRunSupport.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/net/NetFixtures.h"
#include "platform/core/FileMd5.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <msi.h>
#include <string>
#include <vector>

namespace {

// Packs an MSI and a generated settings.ini into a copy of the setup, runs it, and checks the exit
// code, the order of lines in its log, and whether the product got installed. The fixture makes
// product.msi once per test; WritePayload then writes the settings, a JSON description and a shell
// script, and waits for the script to build the executable. Each test varies the lines of the one
// prerequisite section, App1, and sometimes the general ones. What the prerequisite itself went
// through is read from files in the scratch folder, from the HTTP server's request log or from the
// temporary folder.
const wchar_t kProductCode[] = L"{4A1C7E20-2B3D-4C5E-9F60-71829304A6C7}";
const wchar_t kPayloadId[] = L"C5A0000000000000000000000000021F";
constexpr DWORD kRunLimitMs = 180000;
constexpr size_t kServedSize = 100000;
// The request check in the resume test spells this number out as "bytes=40000-", so both have to
// change together.
constexpr size_t kPartialSize = 40000;

void Uninstall() {
    if (MsiQueryProductStateW(kProductCode) == INSTALLSTATE_UNKNOWN) return;
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    MsiConfigureProductW(kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
}

// Makes text fit for a JSON string: quotes and backslashes get a backslash in front, and line
// breaks become \r and \n, since JSON allows no raw ones. A path C:\a becomes C:\\a. Working byte
// by byte is fine in UTF-8, where bytes of longer characters never equal these ASCII ones.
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

std::wstring DigestOf(const std::wstring& path) {
    // Room for the 32 hex digits of an MD5 and the terminating null.
    wchar_t digest[33] = {};
    EXPECT_TRUE(FileMd5(path.c_str(), digest, 0));
    return digest;
}

class PrerequisiteRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        setup_ = BuildFile(L"setup.exe");
        if (GetFileAttributesW(setup_.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "setup.exe is not built";
        Uninstall();
        // The package must lie in the scratch folder under this name, because the payload
        // description refers to it by bare name and the script runs in that folder.
        TestPackageBuilder b(folder_.File(L"product.msi"));
        EXPECT_TRUE(b.AddMinimalPackage(kProductCode));
        // The package walks the setup's prerequisite steps.
        EXPECT_TRUE(b.Execute(L"CREATE TABLE `BootstrapperUISequence` (`Action` CHAR(72) NOT NULL, "
                              L"`Condition` CHAR(255), `Sequence` SHORT PRIMARY KEY `Action`)"));
        // The increment inside the loop numbers the steps 10, 20, 30 and 40, so their order in the
        // list is their order in the sequence.
        int sequence = 0;
        for (const wchar_t* step : {L"SearchPrereq", L"FinishPrereqSearch", L"ProcessPrereq", L"FinishPrereqInstall"})
            EXPECT_TRUE(b.Insert(L"BootstrapperUISequence", {L"Action", L"Sequence"}, {step, sequence += 10}));
        EXPECT_TRUE(b.Finish());
    }
    void TearDown() override {
        Uninstall();
        setuprun::RemoveTree(setuprun::ExtractionFolder(kPayloadId));
    }

    // setup-<name>.exe: quiet, its download folder in the scratch folder,
    // more general lines, the prerequisite section App1 given as lines.
    std::wstring WritePayload(const std::string& name, const std::wstring& app, const std::wstring& general = L"") {
        // The general lines are placed in the middle of [GeneralOptions] and must end with \r\n,
        // or the DownloadFolder key would be glued to the last of them. The app lines come last
        // and so belong to [App1]. The name Tool given here is the one the log lines show.
        const std::wstring settings = L"[GeneralOptions]\r\nOptions=q\r\nMainAppCmdLine=/qn\r\n" + general +
                                      L"DownloadFolder=" + DownloadFolder() +
                                      L"\r\nDefaultProdCode={12345678-1234-1234-1234-123456789ABC}\r\n"
                                      L"ExtractionFolder=[TempFolder]tw-run-" +
                                      std::wstring(kPayloadId) + L"\\\r\n[PREREQUISITES]\r\nApp1=Tool\r\n[App1]\r\n" +
                                      app;
        const std::string description =
            "{\"id\": \"" + hostbuild::Utf8(kPayloadId) + "\", \"flags\": 514, \"entries\": [" +
            "{\"name\": \"settings.ini\", \"group\": 0, \"kind\": 3, \"text16\": \"" + JsonText(settings) + "\"}," +
            "{\"name\": \"product.msi\", \"group\": 1, \"kind\": 0, \"file\": \"product.msi\"}]}";
        const std::string unixFolder = hostbuild::UnixPath(folder_.Path());
        // The exit code goes to a partial file that is then renamed, so payload.status never
        // appears before its content is complete.
        const std::string script = "cd '" + unixFolder + "' && rm -f payload.status && python3 '" +
                                   hostbuild::UnixPath(SourceDir()) + "/tools/payload/write_payload.py' --desc " +
                                   name + ".json --exe '" + hostbuild::UnixPath(setup_) + "' --out setup-" + name +
                                   ".exe > payload.log 2>&1\n"
                                   "echo $? > payload.status.partial && mv payload.status.partial payload.status\n";
        const std::wstring status = folder_.File(L"payload.status");
        // A test that builds several payloads would otherwise still have the previous status here
        // and could take an old "0" for the new result.
        DeleteFileW(status.c_str());
        // Widening character by character is right for ASCII only, so payload names have to stay
        // ASCII.
        const std::wstring wideName(name.begin(), name.end());
        EXPECT_TRUE(hostbuild::WriteBytes(folder_.File(wideName + L".json"), description));
        EXPECT_TRUE(hostbuild::WriteBytes(folder_.File(L"payload.sh"), script));
        EXPECT_TRUE(hostbuild::RunHostScript(unixFolder + "/payload.sh", status));
        EXPECT_EQ("0\n", hostbuild::ReadBytes(status)) << hostbuild::ReadBytes(folder_.File(L"payload.log"));
        return folder_.File(L"setup-" + wideName + L".exe");
    }

    // Runs the setup with a log; the log's text.
    std::wstring Run(const std::wstring& exe, DWORD expectedExitCode) {
        const std::wstring log = exe + L".log";
        const ProcessResult run = RunProcess(exe, L"/exelog \"" + log + L"\"", kRunLimitMs);
        EXPECT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        // The log is read before the exit code is compared so that a mismatch can print it.
        const std::wstring text = setuprun::ReadLog(log);
        EXPECT_EQ(expectedExitCode, run.exitCode) << setuprun::Printable(text);
        return text;
    }

    std::wstring DownloadFolder() const { return folder_.File(L"downloads"); }

    std::wstring setup_;
    ScratchFolder folder_;
};

// Type 0 looks for a file that is not there: the prerequisite is missing.
const wchar_t kMissingCriterion[] = L"SearchType1=0\r\nSearchString1=C:\\tw-not-there\\tool.exe\r\n";

}  // namespace

TEST_F(PrerequisiteRunTest, LocalSetupRunsWithTheQuietCommandLine) {
    const std::wstring tool = folder_.File(L"tool.exe");
    ASSERT_TRUE(CopyFileW(BuildFile(L"tools\\psdouble.exe").c_str(), tool.c_str(), FALSE));
    // The 7 set here must come back in the log as the launched file's return code, while the setup
    // itself is still expected to end with 0.
    ASSERT_TRUE(hostbuild::WriteBytes(folder_.File(L"behaviour.txt"), "exit=7\r\n"));
    std::wstring url = L"file:///" + tool;
    const std::wstring exe = WritePayload(
        "local", L"Url=" + url + L"\r\nCommandLine=/full\r\nNoUiCommandLine=/from-noui\r\nMD5=" + DigestOf(tool) +
                     L"\r\nRetValPropName=TOOL_RESULT\r\n" + kMissingCriterion);
    const std::wstring log = Run(exe, 0);
    setuprun::ExpectInOrder(log, {L"Launching file:" + tool, L"Return code of launched file:7"});
    const std::string seen = hostbuild::ReadBytes(folder_.File(L"cmdline.txt"));
    // The file holds raw wide characters, so the byte count is divided by the size of wchar_t to
    // get the length.
    const std::wstring commandLine(reinterpret_cast<const wchar_t*>(seen.data()), seen.size() / sizeof(wchar_t));
    EXPECT_NE(std::wstring::npos, commandLine.find(L"/from-noui")) << setuprun::Printable(commandLine);
    // Both command lines are in the settings, but Options=q makes the run quiet, so only the one
    // from NoUiCommandLine may be used.
    EXPECT_EQ(std::wstring::npos, commandLine.find(L"/full"));
}

TEST_F(PrerequisiteRunTest, DownloadResumesThePartAndChecksTheDigest) {
    TW_REQUIRE_NET_SERVERS();
    // This local copy of the served content exists only to compute its digest.
    netfixtures::WriteFileBytes(folder_.File(L"served"), netfixtures::Pattern(0, kServedSize));
    const std::wstring digest = DigestOf(folder_.File(L"served"));
    std::wstring offByOne = digest;
    // Changes the last of the 32 digits, to 1 if it was 0 and to 0 otherwise. The result is still
    // a well-formed digest and is sure to differ from the real one.
    offByOne[31] = offByOne[31] == L'0' ? L'1' : L'0';
    struct Case {
        const char* name;
        std::wstring md5;
        const wchar_t* options;
        const wchar_t* general;
        DWORD exitCode;
        const wchar_t* verdict;
        // Says whether the downloaded file must outlast the run. Only the case with
        // KeepFiles=prereqs expects that.
        bool kept;
    } cases[] = {
        {"rejected", offByOne, L"m", L"", ERROR_INSTALL_FAILURE, L"Downloaded file was rejected.(Invalid size or MD5).",
         false},
        // The served bytes are no program: their launch fails, which an
        // optional prerequisite survives.
        {"accepted", digest, L"", L"", 0, L"Downloaded file was accepted.", false},
        {"kept", digest, L"", L"KeepFiles=prereqs\r\n", 0, L"Downloaded file was accepted.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh token per case keeps the requests of earlier cases out of the count below.
        const std::wstring token = netfixtures::NewToken();
        const std::wstring target = DownloadFolder() + L"\\dl\\tool.exe";
        // CreateDirectoryW makes one level at a time, so the parent comes first. If an earlier
        // case left the folder behind, the call fails without harm.
        CreateDirectoryW(DownloadFolder().c_str(), nullptr);
        CreateDirectoryW((DownloadFolder() + L"\\dl").c_str(), nullptr);
        // The partial file holds the first 40000 bytes of the same pattern, so the 60000 still
        // missing complete it to the content the digest was taken from.
        netfixtures::WriteFileBytes(target + L".part", netfixtures::Pattern(0, kPartialSize));
        const std::wstring url =
            netfixtures::HttpUrl(L"/tool.exe?size=" + std::to_wstring(kServedSize) + L"&tok=" + token);
        const std::wstring exe =
            WritePayload(c.name, L"Url=" + url + L"\r\nFolder=dl?tool.exe\r\nExactSize=" +
                                     std::to_wstring(kServedSize) + L"\r\nMD5=" + c.md5 + L"\r\nOptions=" +
                                     c.options + L"\r\nNoUiCommandLine=/from-noui\r\n" + kMissingCriterion,
                         c.general);
        const std::wstring log = Run(exe, c.exitCode);
        setuprun::ExpectInOrder(log, {L"Starting download of:Tool", L"Download completed succesfully.", c.verdict});
        // The launch line must appear exactly when the run ends with 0, so a rejected file is
        // never started.
        EXPECT_EQ(c.exitCode == 0, log.find(L"Launching file:" + target) != std::wstring::npos);
        const std::string requests = netfixtures::Log(token);
        // A single request starting at byte 40000 shows that the download was resumed and not
        // begun again from zero.
        EXPECT_EQ(1u, netfixtures::RequestCount(requests)) << requests;
        EXPECT_NE(std::string::npos, requests.find("Range: bytes=40000-")) << requests;
        if (c.kept) {
            EXPECT_EQ(netfixtures::Pattern(0, kServedSize), hostbuild::ReadBytes(target)) << "the whole file stays";
        } else {
            EXPECT_FALSE(GetFileAttributesW((DownloadFolder() + L"\\dl").c_str()) != INVALID_FILE_ATTRIBUTES)
                << "the file and its folder are gone";
        }
        EXPECT_EQ(c.exitCode == 0, MsiQueryProductStateW(kProductCode) != INSTALLSTATE_UNKNOWN);
        // Each case checks the installed state, so the product must not carry over to the next
        // one.
        Uninstall();
    }
}

// An ExactSize past 4 GiB whose low 32 bits are the served size: the download
// is refused, never taken for the wrapped size.
TEST_F(PrerequisiteRunTest, ExactSizePastFourGibibytesIsNotWrapped) {
    TW_REQUIRE_NET_SERVERS();
    const std::wstring token = netfixtures::NewToken();
    const std::wstring url = netfixtures::HttpUrl(L"/tool.exe?size=" + std::to_wstring(kServedSize) + L"&tok=" + token);
    // The sum is 4295067296, and its low 32 bits are 100000, exactly what the server sends. A size
    // cut to 32 bits would therefore match and let the download through. The 64-bit one is needed
    // because shifting a 32-bit value by 32 is undefined.
    const uint64_t wrapped = (uint64_t{1} << 32) + kServedSize;
    // No MD5 line is given, so the size is the only thing that can refuse the file, and Options=m
    // turns that refusal into a failed run.
    const std::wstring exe = WritePayload("wide", L"Url=" + url + L"\r\nFolder=dl?tool.exe\r\nExactSize=" +
                                                      std::to_wstring(wrapped) + L"\r\nOptions=m\r\n" +
                                                      kMissingCriterion);
    const std::wstring log = Run(exe, ERROR_INSTALL_FAILURE);
    setuprun::ExpectInOrder(log, {L"Starting download of:Tool", L"Download failed. Error:"});
    EXPECT_EQ(std::wstring::npos, log.find(L"Download completed succesfully.")) << setuprun::Printable(log);
    EXPECT_EQ(std::wstring::npos, log.find(L"Launching file:"));
    EXPECT_EQ(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));
}

TEST_F(PrerequisiteRunTest, SiteOnlyPrerequisiteIsOpenedThroughAShortcut) {
    // Sites stay on the loopback: nothing answers there.
    const std::wstring site = L"http://127.0.0.1:9/get-the-tool";
    // There is no Url line, only the site, and no Options=m, so the run is expected to end with 0
    // although the tool stays missing.
    const std::wstring exe = WritePayload("site", L"OpenSite=" + site + L"\r\n" + kMissingCriterion);
    const std::wstring log = Run(exe, 0);
    setuprun::ExpectInOrder(log, {L"Launching URL:" + site});

    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    WIN32_FIND_DATAW found{};
    std::vector<std::wstring> shortcuts;
    HANDLE search = FindFirstFileW((std::wstring(temp) + L"URL*.url").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // GetTempPathW returns a path ending in a backslash, so the name can be appended
            // directly.
            const std::wstring path = std::wstring(temp) + found.cFileName;
            // The whole content is compared, so shortcuts other programs left under similar names
            // are neither counted nor deleted.
            if (hostbuild::ReadBytes(path) == "[InternetShortcut]\r\nURL=" + hostbuild::Utf8(site) + "\r\n")
                shortcuts.push_back(path);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    EXPECT_EQ(1u, shortcuts.size()) << "one shortcut holding exactly the address";
    // The address is the same in every run, so a shortcut left here would be counted by the next
    // one and break the check for exactly one.
    for (const std::wstring& path : shortcuts) DeleteFileW(path.c_str());
}
