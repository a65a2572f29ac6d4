// The real setup.exe with PackJars: the application files travel in a zip
// archive holding Pack200 files, and each "*.jar.pack" becomes its JAR
// through a runtime's unpack200.exe (here tools/unpack200, a stand-in that
// records its command lines beside itself).
#include "platform/core/Holders.h"
#include "tests/e2e/ExtractionDialogRunPayload.h"
#include "tests/e2e/ExtractionDialogRunWatch.h"
#include "tests/e2e/HostPackageBuild.h"
#include "tests/e2e/NativeDialogsRun.h"
#include "tests/e2e/SetupRunSupport.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiDriver.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace extractionrun;
using setuprun::Printable;

constexpr DWORD kRunLimitMs = 180000;
const wchar_t kRuntimesKey[] = L"Software\\JavaSoft\\Java Runtime Environment";
const wchar_t kNoTool[] =
    L"The Java Runtime Environment version 1.5 or later must be installed in order to unpack JAR files.";

std::wstring Tool() { return BuildFile(L"tools\\unpack200\\unpack200.exe"); }

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::vector<std::wstring> Lines(const std::string& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(Wide(text.substr(start, end - start)));
    return lines;
}

std::wstring WithoutLongPrefix(const std::wstring& path) {
    return path.compare(0, 4, L"\\\\?\\") == 0 ? path.substr(4) : path;
}

// One recorded call: "<tool>" --verbose --log-file="<log>" --remove-pack-file "<pack>" "<jar>".
struct Call {
    bool wellFormed = false;
    std::wstring tool, log, pack, jar;
};

Call ParseCall(const std::wstring& line) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (size_t quote; (quote = line.find(L'"', start)) != std::wstring::npos; start = quote + 1)
        parts.push_back(line.substr(start, quote - start));
    parts.push_back(line.substr(start));
    Call call;
    call.wellFormed = parts.size() == 9 && parts[0].empty() && parts[2] == L" --verbose --log-file=" &&
                      parts[4] == L" --remove-pack-file " && parts[6] == L" " && parts[8].empty();
    if (call.wellFormed) {
        call.tool = parts[1];
        call.log = parts[3];
        call.pack = WithoutLongPrefix(parts[5]);
        call.jar = WithoutLongPrefix(parts[7]);
    }
    return call;
}

// Installed Java runtimes as the registry lists them (the 32-bit view the
// setup reads), each with a "JavaHome" folder; removed at the end.
class JavaRuntimes {
public:
    ~JavaRuntimes() {
        for (const std::wstring& version : added_)
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(kRuntimesKey) + L"\\" + version).c_str());
        if (createdRoot_)
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, kRuntimesKey);
    }
    bool Add(const std::wstring& version, const std::wstring& home) {
        HKEY key = nullptr;
        DWORD disposition = 0;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRuntimesKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition) != ERROR_SUCCESS)
            return false;
        if (disposition == REG_CREATED_NEW_KEY)
            createdRoot_ = true;
        RegCloseKey(key);
        const std::wstring sub = std::wstring(kRuntimesKey) + L"\\" + version;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition) != ERROR_SUCCESS)
            return false;
        added_.push_back(version);
        const LONG set = RegSetValueExW(key, L"JavaHome", 0, REG_SZ, reinterpret_cast<const BYTE*>(home.c_str()),
                                        static_cast<DWORD>((home.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        return set == ERROR_SUCCESS;
    }

private:
    std::vector<std::wstring> added_;
    bool createdRoot_ = false;
};

class JarRun : public ::testing::Test {
protected:
    static constexpr wchar_t kId[] = L"E7D20000000000000000000000000001";

    // The zip's folder "jar" of the payload folder.
    void AddPack(const std::wstring& relative, const std::string& text) {
        EXPECT_TRUE(payload_.WriteText(L"jar\\" + relative, text));
    }
    void AddLocalTool(const std::wstring& runtimeFolder) {
        EXPECT_TRUE(payload_.Copy(Tool(), L"jar\\" + runtimeFolder + L"\\bin\\unpack200.exe"));
    }
    // A runtime folder outside the payload (its calls file outlives the run).
    std::wstring RuntimeHome(const std::wstring& version, bool withTool) {
        const std::wstring home = runtimes_.File(version);
        CreateDirectoryW(home.c_str(), nullptr);
        CreateDirectoryW((home + L"\\bin").c_str(), nullptr);
        if (withTool) {
            EXPECT_TRUE(CopyFileW(Tool().c_str(), (home + L"\\bin\\unpack200.exe").c_str(), FALSE));
        }
        return home;
    }
    static std::vector<std::wstring> Calls(const std::wstring& toolFolder) {
        return Lines(hostbuild::ReadBytes(toolFolder + L"\\bin\\unpack200-calls.txt"));
    }

    std::wstring WriteSetup(const std::string& settings) {
        const std::string id(kId, kId + wcslen(kId));
        return payload_.Write("jars", kId, 0x202,
                              "[GeneralOptions]\r\n" + settings +
                                  "KeepFiles=complete\r\nPackJars=true\r\nFileExtractFirst=product.msi\r\n"
                                  "DefaultProdCode={6C3F1D52-7A43-4E0B-9F0E-2D5B8C1A9E10}\r\n"
                                  "ExtractionFolder=[TempFolder]tw-run-" + id + "\\\r\n",
                              FileEntry("product.msi", 1, 0, payload_.HostPath(RunPackage())) + DecoderEntry() +
                                  ZipFolderEntry("files.zip", 7, 6, "jar"));
    }

    // A quiet run with its log.
    DWORD RunQuiet(const std::wstring& setup) {
        const std::wstring logFile = payload_.File(L"setup.log");
        const ProcessResult result = RunProcess(setup, L"/exelog \"" + logFile + L"\"", kRunLimitMs);
        EXPECT_TRUE(result.started);
        EXPECT_FALSE(result.timedOut);
        log_ = setuprun::ReadLog(logFile);
        return result.exitCode;
    }

    setuprun::RunScope scope_{kId};
    PayloadWriter payload_;
    ScratchFolder runtimes_;
    std::wstring log_;
};

constexpr char kQuiet[] = "Options=q\r\nMainAppCmdLine=/qn\r\n";

}  // namespace

// A local "jre" runs for every ".jar.pack" below the archive's folder, in
// sub-folders too and whatever the case of the name; other files stay.
TEST_F(JarRun, QuietRunUnpacksEveryPackWithTheLocalRuntime) {
    AddPack(L"a.jar.pack", "A-pack");
    AddPack(L"b.pack", "B-pack");
    AddPack(L"C.JAR.PACK", "C-pack");
    AddPack(L"d.jar", "D-jar");
    AddPack(L"sub\\deep\\e.jar.pack", "E-pack");
    AddLocalTool(L"jre");
    // Local runtimes come before installed ones.
    JavaRuntimes installed;
    ASSERT_TRUE(installed.Add(L"1.8", RuntimeHome(L"1.8", true)));

    EXPECT_EQ(0u, RunQuiet(WriteSetup(kQuiet))) << Printable(log_);
    EXPECT_TRUE(setuprun::IsInstalled());
    const std::wstring folder = scope_.Folder();
    struct Expected {
        const wchar_t* file;
        const char* bytes;  // null: gone
    } files[] = {
        {L"a.jar", "A-pack"}, {L"C.JAR", "C-pack"}, {L"sub\\deep\\e.jar", "E-pack"},
        {L"a.jar.pack", nullptr}, {L"C.JAR.PACK", nullptr}, {L"sub\\deep\\e.jar.pack", nullptr},
        {L"b.pack", "B-pack"}, {L"d.jar", "D-jar"},
    };
    for (const Expected& e : files) {
        SCOPED_TRACE(Printable(e.file));
        if (e.bytes) {
            EXPECT_EQ(e.bytes, hostbuild::ReadBytes(folder + e.file));
        } else {
            EXPECT_FALSE(PathExists(folder + e.file));
        }
    }

    const std::vector<std::wstring> calls = Calls(folder + L"jre");
    std::set<std::wstring> packs;
    for (const std::wstring& line : calls) {
        SCOPED_TRACE(Printable(line));
        const Call call = ParseCall(line);
        ASSERT_TRUE(call.wellFormed);
        EXPECT_EQ(folder + L"jre\\bin\\unpack200.exe", WithoutLongPrefix(call.tool));
        EXPECT_EQ(call.pack.substr(0, call.pack.size() - 5), call.jar);
        EXPECT_FALSE(call.log.empty());
        packs.insert(call.pack);
    }
    EXPECT_EQ((std::set<std::wstring>{folder + L"a.jar.pack", folder + L"C.JAR.PACK",
                                      folder + L"sub\\deep\\e.jar.pack"}),
              packs);
    EXPECT_EQ(3u, calls.size());
    EXPECT_TRUE(Calls(runtimes_.File(L"1.8")).empty());
}

// Without a local runtime the newest installed one of at least 1.5 that has
// the tool runs it; without any, the run ends with the runtime message.
TEST_F(JarRun, InstalledRuntimesOrNoRuntime) {
    AddPack(L"a.jar.pack", "A-pack");
    AddPack(L"sub\\e.jar.pack", "E-pack");
    const std::wstring setup = WriteSetup(kQuiet);
    {
        JavaRuntimes installed;
        ASSERT_TRUE(installed.Add(L"1.4.2", RuntimeHome(L"1.4.2", true)));
        ASSERT_TRUE(installed.Add(L"1.5", RuntimeHome(L"1.5", true)));
        ASSERT_TRUE(installed.Add(L"1.8", RuntimeHome(L"1.8", true)));
        ASSERT_TRUE(installed.Add(L"1.8.0_301", RuntimeHome(L"1.8.0_301", false)));

        EXPECT_EQ(0u, RunQuiet(setup)) << Printable(log_);
        EXPECT_EQ(2u, Calls(runtimes_.File(L"1.8")).size());
        EXPECT_TRUE(Calls(runtimes_.File(L"1.5")).empty());
        EXPECT_TRUE(Calls(runtimes_.File(L"1.4.2")).empty());
        EXPECT_EQ("A-pack", hostbuild::ReadBytes(scope_.Folder() + L"a.jar"));
        EXPECT_EQ("E-pack", hostbuild::ReadBytes(scope_.Folder() + L"sub\\e.jar"));
        setuprun::Uninstall();
        setuprun::RemoveTree(scope_.Folder());
    }

    EXPECT_EQ(1u, RunQuiet(setup)) << Printable(log_);
    EXPECT_NE(std::wstring::npos, log_.find(kNoTool)) << Printable(log_);
    EXPECT_FALSE(setuprun::IsInstalled());
}

// The first pack the tool cannot convert ends the phase: the message names
// the JAR from its last backslash with the tool's log less its line end, and
// no later pack is tried.
TEST_F(JarRun, AFailingPackStopsThePhaseWithItsLog) {
    // Files of a folder are listed before its sub-folders.
    AddPack(L"a.jar.pack", "FAIL");
    AddPack(L"sub\\e.jar.pack", "E-pack");
    JavaRuntimes installed;
    ASSERT_TRUE(installed.Add(L"1.8", RuntimeHome(L"1.8", true)));

    EXPECT_EQ(1u, RunQuiet(WriteSetup(kQuiet))) << Printable(log_);
    EXPECT_NE(std::wstring::npos,
              log_.find(L"The \\a.jar file can't be unpacked. Error message: error: corrupted pack file\r\n"))
        << Printable(log_);
    const std::vector<std::wstring> calls = Calls(runtimes_.File(L"1.8"));
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(scope_.Folder() + L"a.jar.pack", ParseCall(calls[0]).pack);
    EXPECT_FALSE(setuprun::IsInstalled());
}

// Full UI, five slow packs: the dialog shows each pack; Cancel while the
// third runs lets it finish and tries no other.
TEST_F(JarRun, CancelInTheThirdOfFiveSlowPacks) {
    for (int i = 1; i <= 5; ++i)
        AddPack(L"p" + std::to_wstring(i) + L".jar.pack", "SLOW " + std::to_string(i));
    JavaRuntimes installed;
    ASSERT_TRUE(installed.Add(L"1.8", RuntimeHome(L"1.8", true)));
    const std::wstring setup = WriteSetup("");

    const std::wstring logFile = payload_.File(L"setup.log");
    nativedialogs::NativeDialogsRun run(setup, L"/exelog \"" + logFile + L"\"");
    ASSERT_TRUE(run.Started());
    const std::wstring prefix = L"Unpacking file:" + scope_.Folder() + L"p";
    std::set<std::wstring> shown;
    HWND dialog = nullptr;
    while (shown.size() < 3) {
        const std::wstring text = WaitForDialogText(run, prefix, 60000, &dialog);
        ASSERT_FALSE(text.empty()) << Printable(run.Dump());
        shown.insert(text);
        if (shown.size() < 3)
            UiDriver::WaitUntil([&] { return WaitForDialogText(run, prefix, 0) != text; }, 10000, 20);
    }
    EXPECT_FALSE(UiDriver::SaveShot(dialog, L"extraction\\unpacking-third").empty());
    EXPECT_TRUE(UiDriver::ClickCentre(GetDlgItem(dialog, IDCANCEL)));

    DWORD code = 0;
    ASSERT_TRUE(run.WaitForExit(kRunLimitMs, code));
    EXPECT_EQ(static_cast<DWORD>(-1), code);
    // The decoded members stay after a cancel (only payload entries are
    // cleaned up): three JARs, the two packs that were not reached.
    std::set<std::wstring> jars;
    std::set<std::wstring> packs;
    for (int i = 1; i <= 5; ++i) {
        const std::wstring pack = scope_.Folder() + L"p" + std::to_wstring(i) + L".jar.pack";
        if (PathExists(pack.substr(0, pack.size() - 5)))
            jars.insert(pack);
        if (PathExists(pack))
            packs.insert(pack);
    }
    EXPECT_EQ(3u, jars.size());
    EXPECT_EQ(2u, packs.size());
    const std::vector<std::wstring> calls = Calls(runtimes_.File(L"1.8"));
    EXPECT_EQ(3u, calls.size());
    for (const std::wstring& line : calls) {
        const std::wstring pack = ParseCall(line).pack;
        EXPECT_NE(0u, shown.count(L"Unpacking file:" + pack)) << Printable(line);
        EXPECT_NE(0u, jars.count(pack)) << Printable(line);
    }
    EXPECT_FALSE(setuprun::IsInstalled());
    const std::wstring log = setuprun::ReadLog(logFile);
    EXPECT_EQ(std::wstring::npos, log.find(L"can't be unpacked")) << Printable(log);
}
