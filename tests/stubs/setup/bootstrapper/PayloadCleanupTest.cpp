/*
 * Checks what a payload extractor deletes after its work and how it settles on the folder it
 * extracts to. Most cleanup tests open a fixture package, extract some groups into a scratch
 * folder, run the cleanup and look at what is left on disk. The decision for a single entry is
 * tested apart from files, as a table over cleanup mode, group and keep flag. Process-wide hooks
 * for the script launcher and the system queries are swapped by scoped guards that put the old
 * ones back, so tests don't affect each other.
 */
#include "stubs/setup/bootstrapper/PayloadExtractor.h"

#include "platform/core/SetupLog.h"
#include "stubs/setup/bootstrapper/DeferredDeleteScript.h"
#include "tests/stubs/setup/bootstrapper/PayloadTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace {

// Converts unit by unit without a code page, so the result is right only for ASCII text.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// GetSeams returns a reference to shared state. The constructor copies the old value before
// overwriting it, and the destructor writes that copy back.
class ScopedExtractorSeams {
public:
    explicit ScopedExtractorSeams(const PayloadExtractor::Seams& seams) : saved_(PayloadExtractor::GetSeams()) {
        PayloadExtractor::GetSeams() = seams;
    }
    ~ScopedExtractorSeams() { PayloadExtractor::GetSeams() = saved_; }

private:
    PayloadExtractor::Seams saved_;
};

std::vector<std::wstring> g_launched;
void RecordLaunch(const std::wstring& script, const std::wstring&, bool) { g_launched.push_back(script); }

// Records script paths in place of launching them. The list is cleared on entry so that index 0
// belongs to the current test. As no script runs, the destructor deletes the script files itself.
class ScopedLauncher {
public:
    ScopedLauncher() : saved_(DeferredDeleteScript::GetLauncher()) {
        g_launched.clear();
        DeferredDeleteScript::GetLauncher() = &RecordLaunch;
    }
    ~ScopedLauncher() {
        DeferredDeleteScript::GetLauncher() = saved_;
        for (const std::wstring& script : g_launched) DeleteFileW(script.c_str());
    }

private:
    DeferredDeleteScript::Launcher saved_;
};

class PayloadCleanupTest : public testing::Test {
protected:
    // Sets the package, then the extraction folder, then opens, requiring 0 from the calls that
    // return a status. It can run twice in one test: creating a folder that already exists fails
    // harmlessly, and its files stay.
    void OpenFixture(const wchar_t* name, PayloadExtractor& extractor) {
        CreateDirectoryW(Out().c_str(), nullptr);
        ASSERT_EQ(0, extractor.GetPackagePath(PayloadFixture(name)));
        extractor.SetExtractionFolder(Out());
        ASSERT_EQ(0, extractor.Open());
    }
    std::wstring Out() const { return scratch.Path() + L"\\out\\"; }

    ScratchFolder scratch;
};

// Each string is indexed by mode. For group 1 the plain string "dkkkdd" deletes in modes 0, 4 and
// 5, while with the keep flag "kkkkdk" deletes in mode 4 only. For groups 100, 0x80000000, 5 and 2
// the two strings are equal, so the flag has no effect there.
TEST(PayloadCleanupModes, EachModeDeletesItsGroups) {
    // Per mode 0..5: 'd' deleted, 'k' kept, for an entry without and with the keep flag.
    struct Row {
        uint32_t group;
        const char* plain;
        const char* keep;
    };
    const Row rows[] = {
        {1, "dkkkdd", "kkkkdk"},          {3, "dkkkdd", "kkkkdk"},          {7, "dkkkdd", "kkkkdk"},
        {8, "dkkkdd", "kkkkdk"},          {9, "dkdkdd", "kkkkkk"},          {10, "dkdkdd", "kkkkkk"},
        {100, "ddkkdk", "ddkkdk"},        {0x80000000u, "ddkkdk", "ddkkdk"}, {5, "dddkdd", "dddkdd"},
        {2, "dddkdd", "dddkdd"},
    };
    for (const Row& row : rows) {
        for (int mode = 0; mode < 6; ++mode) {
            EXPECT_EQ(row.plain[mode] == 'd', PayloadExtractor::ShouldDeleteEntry(mode, row.group, 0))
                << "group " << row.group << " mode " << mode;
            EXPECT_EQ(row.keep[mode] == 'd', PayloadExtractor::ShouldDeleteEntry(mode, row.group, 1))
                << "kept group " << row.group << " mode " << mode;
        }
    }
    EXPECT_FALSE(PayloadExtractor::ShouldDeleteEntry(7, 100, 0)) << "unknown modes keep";
}

// No cleanup mode is set, so this covers the default. The nested folders under "sub" have to go
// along with their files. IsCleaned is true although kept.txt remains, so a file kept on purpose
// doesn't count as a failure.
TEST_F(PayloadCleanupTest, ModeZeroRemovesWhatWasExtractedButKeptFiles) {
    PayloadExtractor x;
    OpenFixture(L"extract-plain", x);
    ASSERT_EQ(0, x.ExtractGroups({1, 5, 7}, nullptr));
    ASSERT_TRUE(PathExists(Out() + L"sub\\deep\\file.txt"));
    x.DeleteExtractedFiles();
    EXPECT_TRUE(x.IsCleaned());
    for (const wchar_t* name : {L"pkg.msi", L"big.bin", L"1033.dll", L"sub"}) {
        EXPECT_FALSE(PathExists(Out() + name)) << Narrow(name);
    }
    EXPECT_TRUE(PathExists(Out() + L"kept.txt"));
}

TEST_F(PayloadCleanupTest, ModeThreeKeepsEntriesButNotTheListedFiles) {
    PayloadExtractor x;
    OpenFixture(L"extract-plain", x);
    x.SetCleanupMode(3);
    ASSERT_EQ(0, x.ExtractGroups({5, 7}, nullptr));
    x.DeleteExtractedFiles();
    EXPECT_FALSE(PathExists(Out() + L"1033.dll"));
    EXPECT_TRUE(PathExists(Out() + L"big.bin"));
    EXPECT_TRUE(PathExists(Out() + L"sub\\deep\\file.txt"));
    EXPECT_FALSE(x.IsCleaned()) << "its folders are not empty";
}

TEST_F(PayloadCleanupTest, AFileInUseGoesToTheDeferredScript) {
    ScopedLauncher launcher;
    PayloadExtractor x;
    OpenFixture(L"extract-plain", x);
    ASSERT_EQ(0, x.ExtractGroups({7}, nullptr));
    const std::wstring locked = Out() + L"sub\\deep\\file.txt";
    // A share mode of 0 makes every other open or delete of the file fail while this handle lives,
    // so it has to stay open until the cleanup has run.
    HANDLE holder = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    wchar_t shortForm[MAX_PATH];
    // The script names the file by its short path, so the test gets that form while the file
    // surely exists.
    ASSERT_NE(0u, GetShortPathNameW(locked.c_str(), shortForm, MAX_PATH));
    x.DeleteExtractedFiles();
    CloseHandle(holder);

    ASSERT_EQ(1u, g_launched.size());
    EXPECT_EQ(L".bat", g_launched[0].substr(g_launched[0].size() - 4));
    const std::vector<uint8_t> script = ReadWholeFile(g_launched[0]);
    const std::string text(script.begin(), script.end());
    EXPECT_NE(std::string::npos, text.find("del \"" + Narrow(shortForm) + "\""));
    // The locked file is still there, so the cleanup isn't complete, but one failure must not stop
    // the rest: big.bin is gone.
    EXPECT_FALSE(x.IsCleaned());
    EXPECT_FALSE(PathExists(Out() + L"big.bin"));
}

TEST_F(PayloadCleanupTest, ForcedCleanupTakesFilesOfTheEntrySize) {
    {
        PayloadExtractor first;
        OpenFixture(L"extract-plain", first);
        // Mode 3 leaves the files for the second extractor, which extracts nothing itself and so
        // has no record of having written them.
        first.SetCleanupMode(3);
        ASSERT_EQ(0, first.ExtractGroups({1, 7}, nullptr));
    }
    // One extra byte makes big.bin differ in size from its entry, while pkg.msi still matches.
    HANDLE grow = CreateFileW((Out() + L"big.bin").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, grow);
    SetFilePointer(grow, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(grow, "x", 1, &written, nullptr);
    CloseHandle(grow);

    PayloadExtractor second;
    OpenFixture(L"extract-plain", second);
    // Forced cleanup also takes files this extractor didn't write, using the size to tell them
    // from foreign files of the same name. The match deletes pkg.msi and the extra byte saves
    // big.bin.
    second.SetForceCleanup(true);
    second.DeleteExtractedFiles();
    EXPECT_FALSE(PathExists(Out() + L"pkg.msi"));
    EXPECT_TRUE(PathExists(Out() + L"big.bin")) << "its size differs from the entry";
}

TEST_F(PayloadCleanupTest, ThePackageFolderGoesButNeverTheExtractionFolder) {
    PayloadExtractor plain;
    OpenFixture(L"extract-plain", plain);
    ASSERT_EQ(0, plain.ExtractEntry(plain.FindEntry(0, 1), nullptr));
    plain.DeletePackageFolder();
    EXPECT_TRUE(PathExists(Out() + L"pkg.msi")) << "a package without a folder has none to remove";

    PayloadExtractor archive;
    OpenFixture(L"extract-archive", archive);
    // The package folder is made by hand, with a file one level down, so the cleanup has to remove
    // a whole tree and not just an empty folder. The extraction folder above it must survive.
    CreateDirectoryW((Out() + L"1234567").c_str(), nullptr);
    CreateDirectoryW((Out() + L"1234567\\inner").c_str(), nullptr);
    CloseHandle(CreateFileW((Out() + L"1234567\\inner\\package.msi").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            0, nullptr));
    archive.DeleteExtractedFiles();
    EXPECT_FALSE(PathExists(Out() + L"1234567"));
    EXPECT_TRUE(PathExists(Out()));
}

// Modes 1, 2 and 3 (the extraction-only modes' "keep everything") keep the
// decoded package; 0, 4 and 5 remove it.
TEST_F(PayloadCleanupTest, OnlyTheDeletingModesRemoveThePackageFolder) {
    const bool removed[] = {true, false, false, false, true, true};
    for (int mode = 0; mode < 6; ++mode) {
        SCOPED_TRACE(mode);
        PayloadExtractor archive;
        OpenFixture(L"extract-archive", archive);
        archive.SetCleanupMode(mode);
        CreateDirectoryW((Out() + L"1234567").c_str(), nullptr);
        // All six modes use the same scratch folder, and modes 1 to 3 leave the file behind.
        // CREATE_ALWAYS lets the next round write over it, where CREATE_NEW would fail.
        CloseHandle(CreateFileW((Out() + L"1234567\\package.msi").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                0, nullptr));
        archive.DeleteExtractedFiles();
        EXPECT_EQ(!removed[mode], PathExists(Out() + L"1234567\\package.msi"));
    }
}

// Changing the folder makes the extractor forget that the package was extracted, so it can be
// written again in the new place. The old copy moves to the delete list, or nothing would remember
// it. The final cleanup then removes both copies, and the prerequisite from its own folder.
TEST_F(PayloadCleanupTest, ANewExtractionFolderListsTheOldFilesAndExtractsAgain) {
    PayloadExtractor x;
    OpenFixture(L"extract-plain", x);
    const int package = x.FindEntry(0, 1);
    const int prereq = x.FindEntryByName(L"prereq.exe", 4);
    x.SetPrerequisiteFolder((scratch.Path() + L"\\prq\\").c_str());
    ASSERT_EQ(0, x.ExtractEntry(package, nullptr));
    ASSERT_EQ(0, x.ExtractEntry(prereq, nullptr));
    const std::wstring other = scratch.Path() + L"\\other\\";
    x.SetExtractionFolder(other);
    EXPECT_FALSE(x.GetEntry(package).extracted);
    EXPECT_TRUE(x.GetEntry(prereq).extracted) << "the prerequisite folder did not change";
    ASSERT_EQ(1u, x.GetDeleteList().size());
    EXPECT_EQ(RcString(L"\\\\?\\") + Out().c_str() + L"pkg.msi", x.GetDeleteList()[0]);
    ASSERT_EQ(0, x.ExtractEntry(package, nullptr));
    EXPECT_TRUE(PathExists(other + L"pkg.msi"));
    x.DeleteExtractedFiles();
    EXPECT_FALSE(PathExists(Out() + L"pkg.msi"));
    EXPECT_FALSE(PathExists(other + L"pkg.msi"));
    EXPECT_FALSE(PathExists(scratch.Path() + L"\\prq\\prereq.exe"));
}

// A missing final backslash is added, and a relative folder is resolved against the current
// directory. Network paths and paths that already have the prefix stay as they are.
TEST(PayloadFolders, DrivePathsGetTheLongPathPrefixOnce) {
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    std::wstring cwd = current;
    // Only the root of a drive comes back with a final backslash, so it is added just where it's
    // missing.
    if (cwd.back() != L'\\') cwd += L'\\';
    struct Case {
        std::wstring folder;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"C:\\x\\", L"\\\\?\\C:\\x\\"},
        {L"C:\\x", L"\\\\?\\C:\\x\\"},
        {L"\\\\srv\\share\\x\\", L"\\\\srv\\share\\x\\"},
        {L"\\\\?\\C:\\y\\", L"\\\\?\\C:\\y\\"},
        {L"rel\\", L"\\\\?\\" + cwd + L"rel\\"},
    };
    for (const Case& c : cases) {
        PayloadExtractor x;
        x.SetExtractionFolder(c.folder.c_str());
        EXPECT_EQ(c.expected, x.GetExtractionFolder().Std()) << Narrow(c.folder);
    }
}

TEST(PayloadFolders, TheSystemAccountsProfileMovesToTheWindowsVolume) {
    RcString profile;
    ASSERT_TRUE(GetEnvironmentVariableW(L"USERPROFILE", profile.GetBuffer(MAX_PATH), MAX_PATH) > 0);
    // The API wrote straight into the string's buffer, so the length has to be worked out again
    // before the string is used.
    profile.ReleaseBuffer();
    for (bool system : {true, false}) {
        PayloadExtractor::Seams seams = PayloadExtractor::RealSeams();
        // The plus turns each lambda into a plain function pointer. Without it the two branches
        // would have different types.
        seams.isLocalSystemAccount = system ? +[] { return true; } : +[] { return false; };
        seams.windowsVolume = [] { return RcString(L"D:\\"); };
        // Declared before the extractor, so the replaced seams last until the extractor is
        // destroyed.
        ScopedExtractorSeams swap(seams);
        PayloadExtractor x;
        x.SetExtractionFolder(profile + L"\\AppData\\Local\\App\\");
        const RcString expected = system ? RcString(L"\\\\?\\D:\\AppData\\Local\\App\\")
                                         : RcString(L"\\\\?\\") + profile + L"\\AppData\\Local\\App\\";
        EXPECT_EQ(expected, x.GetExtractionFolder()) << "system " << system;
    }
}

// The third call spells the folder with the long path prefix. It must count as the same folder, so
// the comparison has to use the normalized path.
TEST(PayloadFolders, SettingTheSameFolderTwiceLogsOnce) {
    ScratchFolder scratch;
    SetupLog& log = SetupLog::Instance();
    // The log is shared by the whole process and may already be open with other lines in it. The
    // search is therefore for the full line, which contains this test's scratch path.
    if (!log.IsOpen()) log.SetPath(scratch.File(L"setup.log").c_str());
    SetLoggingOn(true);
    const std::wstring folder = scratch.Path() + L"\\logged-once\\";
    {
        PayloadExtractor x;
        x.SetExtractionFolder(folder);
        x.SetExtractionFolder(folder);
        x.SetExtractionFolder(L"\\\\?\\" + folder);
    }
    SetLoggingOn(false);
    const std::vector<uint8_t> bytes = ReadWholeFile(log.GetPath().Std());
    // The log holds UTF-16 text, two bytes per character, so the byte count is halved and the
    // bytes are copied as they are.
    std::wstring text(bytes.size() / 2, L'\0');
    if (!text.empty()) memcpy(&text[0], bytes.data(), text.size() * 2);
    const std::wstring line = L"Extraction path set to: \\\\?\\" + folder;
    size_t count = 0;
    for (size_t at = text.find(line); at != std::wstring::npos; at = text.find(line, at + 1)) ++count;
    EXPECT_EQ(1u, count);
}

}  // namespace
