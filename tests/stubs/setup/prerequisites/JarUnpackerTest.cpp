// JAR unpacking with a stand-in for unpack200.exe (tools/unpack200): which
// files are found, how the tool is found and started, and how failures,
// cancels and the viewer are reported.
#include "stubs/setup/prerequisites/JarUnpacker.h"
#include "stubs/setup/prerequisites/JavaRuntimeSearch.h"

#include "platform/core/FileUtil.h"
#include "platform/core/UserMessageSeams.h"
#include "platform/core/UserMessages.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistryKey.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

std::vector<std::wstring> g_messages;
void WINAPI RecordMessage(LPCWSTR text) { g_messages.push_back(text ? text : L""); }

// Messages go to the recorder (no UI, so no box).
class MessageRecorder {
public:
    MessageRecorder() : seams_(Seams()), uiShown_(IsUiShown()) {
        g_messages.clear();
        SetUiShown(false);
    }
    ~MessageRecorder() { SetUiShown(uiShown_); }

private:
    static UserMessageSeams Seams() {
        UserMessageSeams seams = RealUserMessageSeams();
        seams.outputDebugString = RecordMessage;
        return seams;
    }
    ScopedUserMessageSeams seams_;
    bool uiShown_;
};

// What the unpacker tells its viewer; cancels once cancelAfterSteps steps are done.
class RecordingViewer : public IItemProgress {
public:
    void SetCancelAllowed(bool) override {}
    void ShowModal() override {}
    void SetIndeterminate() override { calls.push_back(L"indeterminate"); }
    void SetRange(int count) override { calls.push_back(L"range " + std::to_wstring(count)); }
    void Close() override { calls.push_back(L"close"); }
    void SetFileText(const wchar_t* path) override { files.push_back(path); }
    void Step() override { ++steps; }
    bool IsCancelled() override { return cancelAfterSteps >= 0 && steps >= cancelAfterSteps; }
    void SetReadyEvent(HANDLE) override {}

    std::vector<std::wstring> calls;
    std::vector<std::wstring> files;
    int steps = 0;
    int cancelAfterSteps = -1;
};

void Write(const std::wstring& path, const char* text) {
    const size_t slash = path.rfind(L'\\');
    FileUtil::CreateFolderPath(RcString(path.substr(0, slash)), true);
    WriteTextFile(path, text);
}

std::wstring ToolDouble() { return BuildFile(L"tools\\unpack200\\unpack200.exe"); }

void PlaceTool(const std::wstring& runtime) {
    FileUtil::CreateFolderPath(RcString(runtime + L"\\bin"), true);
    ASSERT_TRUE(CopyFileW(ToolDouble().c_str(), (runtime + L"\\bin\\unpack200.exe").c_str(), FALSE))
        << "build the unpack200 stand-in first";
}

std::string ReadBytes(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string bytes;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0)
        bytes.append(chunk, read);
    CloseHandle(file);
    return bytes;
}

std::vector<std::string> CallLines(const std::wstring& runtime) {
    std::istringstream in(ReadBytes(runtime + L"\\bin\\unpack200-calls.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// HKLM of this process redirected to an empty scratch key: no runtime is
// installed unless a test registers one.
class JarUnpackerTest : public testing::Test {
protected:
    JarUnpackerTest() : hklm_(HKEY_LOCAL_MACHINE, registry_.Get()) {}

    void RegisterRuntime(const std::wstring& version, const std::wstring& home) {
        registry_.SetString(L"Software\\JavaSoft\\Java Runtime Environment\\" + version, L"JavaHome", home);
    }

    ScratchFolder folder_;
    ScratchRegistryKey registry_;
    PredefinedKeyOverride hklm_;
    MessageRecorder messages_;
};

TEST_F(JarUnpackerTest, FindsPackFilesAtAnyDepthOwnFilesFirst) {
    const std::wstring root = folder_.Path();
    for (const wchar_t* name : {L"a.jar.pack", L"b.pack", L"C.JAR.PACK", L"d.jar", L"x.jar.pack.old",
                                L"sub\\deep\\e.jar.pack", L"sub\\f.jar.pack"})
        Write(root + L"\\" + name, "data");
    std::vector<std::wstring> found;
    JarUnpacker::ListPackFiles(root, L"*.*", found);
    ASSERT_EQ(4u, found.size());
    std::vector<std::wstring> own(found.begin(), found.begin() + 2);
    std::sort(own.begin(), own.end());
    EXPECT_EQ((std::vector<std::wstring>{root + L"\\C.JAR.PACK", root + L"\\a.jar.pack"}), own);
    EXPECT_EQ(root + L"\\sub\\f.jar.pack", found[2]) << "a folder's files before its sub-folders'";
    EXPECT_EQ(root + L"\\sub\\deep\\e.jar.pack", found[3]);
}

TEST_F(JarUnpackerTest, UnpacksWithTheLocalRuntimeAndReportsEachFile) {
    const std::wstring root = folder_.Path() + L"\\app";
    for (const wchar_t* name : {L"a.jar.pack", L"b.pack", L"C.JAR.PACK", L"d.jar", L"sub\\deep\\e.jar.pack"})
        Write(root + L"\\" + name, "content");
    PlaceTool(root + L"\\jre");
    PlaceTool(root + L"\\jre64");
    // An installed runtime loses to the local one.
    PlaceTool(folder_.Path() + L"\\installed");
    RegisterRuntime(L"1.8", folder_.Path() + L"\\installed");
    // A JAR left from before is replaced, not taken for the tool's result.
    Write(root + L"\\a.jar", "stale");

    RecordingViewer viewer;
    JarUnpacker unpacker({root}, &viewer, nullptr);
    EXPECT_EQ(JarUnpacker::kDone, unpacker.Run());
    EXPECT_EQ(root + L"\\jre\\bin\\unpack200.exe", unpacker.ToolPath());

    for (const wchar_t* jar : {L"a.jar", L"C.JAR", L"sub\\deep\\e.jar"})
        EXPECT_TRUE(PathExists(root + L"\\" + jar)) << jar;
    for (const wchar_t* pack : {L"a.jar.pack", L"C.JAR.PACK", L"sub\\deep\\e.jar.pack"})
        EXPECT_FALSE(PathExists(root + L"\\" + pack)) << pack;
    EXPECT_EQ("content", ReadBytes(root + L"\\a.jar"));
    EXPECT_TRUE(PathExists(root + L"\\b.pack"));
    EXPECT_TRUE(PathExists(root + L"\\d.jar"));
    EXPECT_TRUE(g_messages.empty());

    EXPECT_EQ((std::vector<std::wstring>{L"indeterminate", L"range 3", L"close"}), viewer.calls);
    EXPECT_EQ(3, viewer.steps);
    ASSERT_EQ(3u, viewer.files.size());
    const std::vector<std::string> calls = CallLines(root + L"\\jre");
    ASSERT_EQ(3u, calls.size());
    EXPECT_TRUE(CallLines(root + L"\\jre64").empty());
    for (size_t i = 0; i < calls.size(); ++i) {
        const std::wstring& pack = viewer.files[i];
        const std::wstring jar = pack.substr(0, pack.rfind(L'.'));
        const std::string prefix = "\"" + Narrow(unpacker.ToolPath()) + "\" --verbose --log-file=\"";
        const std::string tail = "\" --remove-pack-file \"" + Narrow(pack) + "\" \"" + Narrow(jar) + "\"";
        ASSERT_EQ(0u, calls[i].find(prefix)) << calls[i];
        ASSERT_GE(calls[i].size(), tail.size());
        EXPECT_EQ(tail, calls[i].substr(calls[i].size() - tail.size())) << calls[i];
        const std::string log = calls[i].substr(prefix.size(), calls[i].size() - tail.size() - prefix.size());
        EXPECT_EQ(".log", log.substr(log.size() - 4)) << log;
    }
}

TEST_F(JarUnpackerTest, TakesTheNewestInstalledRuntimeThatHasTheTool) {
    const std::wstring base = folder_.Path();
    RegisterRuntime(L"1.4.2", base + L"\\rt142");
    RegisterRuntime(L"1.5", base + L"\\rt15");
    RegisterRuntime(L"1.8", base + L"\\rt18");
    RegisterRuntime(L"1.8.0_301", base + L"\\rt18301");
    PlaceTool(base + L"\\rt142");
    PlaceTool(base + L"\\rt15");
    PlaceTool(base + L"\\rt18");

    std::vector<std::wstring> homes;
    VersionNumber least;
    least.Parse(L"1.5");
    EnumerateJavaHomes(least, false, homes);
    EXPECT_EQ((std::vector<std::wstring>{base + L"\\rt18301", base + L"\\rt18", base + L"\\rt15"}), homes);

    Write(base + L"\\app\\a.jar.pack", "content");
    JarUnpacker unpacker({base + L"\\app"}, nullptr, nullptr);
    EXPECT_EQ(JarUnpacker::kDone, unpacker.Run());
    EXPECT_EQ(base + L"\\rt18\\bin\\unpack200.exe", unpacker.ToolPath());
    EXPECT_TRUE(PathExists(base + L"\\app\\a.jar"));
    EXPECT_EQ(1u, CallLines(base + L"\\rt18").size());
}

TEST_F(JarUnpackerTest, FailuresStopTheRunWithTheirMessage) {
    const std::wstring base = folder_.Path();
    {
        SCOPED_TRACE("no tool anywhere");
        Write(base + L"\\none\\a.jar.pack", "content");
        JarUnpacker unpacker({base + L"\\none"}, nullptr, nullptr);
        EXPECT_EQ(JarUnpacker::kFailed, unpacker.Run());
        EXPECT_TRUE(PathExists(base + L"\\none\\a.jar.pack"));
        ASSERT_EQ(1u, g_messages.size());
        EXPECT_NE(std::wstring::npos,
                  g_messages[0].find(L"The Java Runtime Environment version 1.5 or later must be installed in "
                                     L"order to unpack JAR files."))
            << g_messages[0];
    }
    g_messages.clear();
    {
        SCOPED_TRACE("a pack the tool cannot convert");
        Write(base + L"\\one\\a.jar.pack", "content");
        Write(base + L"\\two\\b.jar.pack", "FAIL");
        // A JAR from before does not make the failed run a success.
        Write(base + L"\\two\\b.jar", "stale");
        Write(base + L"\\three\\c.jar.pack", "content");
        PlaceTool(base + L"\\one\\jre");
        JarUnpacker unpacker({base + L"\\one", base + L"\\two", base + L"\\three"}, nullptr, nullptr);
        EXPECT_EQ(JarUnpacker::kFailed, unpacker.Run());
        EXPECT_TRUE(PathExists(base + L"\\one\\a.jar"));
        EXPECT_TRUE(PathExists(base + L"\\two\\b.jar.pack"));
        EXPECT_FALSE(PathExists(base + L"\\two\\b.jar"));
        EXPECT_TRUE(PathExists(base + L"\\three\\c.jar.pack")) << "later packs stay";
        EXPECT_EQ(2u, CallLines(base + L"\\one\\jre").size());
        ASSERT_EQ(1u, g_messages.size());
        // The log's text less its last two characters (the tool's line end).
        EXPECT_NE(std::wstring::npos,
                  g_messages[0].find(L"The \\b.jar file can't be unpacked. Error message: error: corrupted pack file"))
            << g_messages[0];
        EXPECT_EQ(std::wstring::npos, g_messages[0].find(L"file\r\n"));
    }
}

TEST_F(JarUnpackerTest, CancelStopsBeforeTheNextFile) {
    const std::wstring root = folder_.Path() + L"\\app";
    for (int i = 0; i < 5; ++i)
        Write(root + L"\\p" + std::to_wstring(i) + L".jar.pack", "content");
    PlaceTool(root + L"\\jre");
    RecordingViewer viewer;
    viewer.cancelAfterSteps = 3;
    JarUnpacker unpacker({root}, &viewer, nullptr);
    EXPECT_EQ(JarUnpacker::kCancelled, unpacker.Run());
    EXPECT_EQ(3, viewer.steps);
    int jars = 0, packs = 0;
    for (int i = 0; i < 5; ++i) {
        jars += PathExists(root + L"\\p" + std::to_wstring(i) + L".jar") ? 1 : 0;
        packs += PathExists(root + L"\\p" + std::to_wstring(i) + L".jar.pack") ? 1 : 0;
    }
    EXPECT_EQ(3, jars);
    EXPECT_EQ(2, packs);
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(JarUnpackerTest, NothingToUnpackLooksForNoTool) {
    Write(folder_.Path() + L"\\app\\only.jar", "content");
    RecordingViewer viewer;
    JarUnpacker unpacker({folder_.Path() + L"\\app"}, &viewer, nullptr);
    EXPECT_EQ(JarUnpacker::kDone, unpacker.Run());
    EXPECT_TRUE(unpacker.ToolPath().empty());
    EXPECT_EQ((std::vector<std::wstring>{L"indeterminate", L"range 0", L"close"}), viewer.calls);
    EXPECT_TRUE(g_messages.empty());
}

}  // namespace
