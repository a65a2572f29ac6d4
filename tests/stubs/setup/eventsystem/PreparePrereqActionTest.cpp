/*
 * Writes a small package for each case, opens it through MsiBaseInstaller and runs one action, to
 * see whether the embedded Prereq.dll or the package's own custom action answers. The evidence is
 * the code DoAction returns and the PrereqRan property, which the two routes set to different
 * values. The temp folder is listed before the first case and after the last, so files left behind
 * also fail the test.
 */
#include "stubs/setup/eventsystem/MsiBaseInstaller.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/TempFolder.h"
#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/eventsystem/InstallerQueries.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/TestPaths.h"

namespace {

class TestInstaller : public MsiBaseInstaller {
public:
    // The tests call Initialize and DoAction directly, so the other collaborators are null and Run
    // does nothing.
    explicit TestInstaller(SessionSettings* settings) : MsiBaseInstaller(settings, nullptr, nullptr, nullptr) {}
    int32_t Run() override { return 0; }
};

// A file that can't be opened gives an empty vector, which the callers treat as a target that was
// not built.
std::vector<uint8_t> ReadAll(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::wstring> TempFilesNamed(const std::wstring& prefix) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((GetTempDir() + L"\\" + prefix + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileW has already filled data with the first match, so it is stored before the next
    // one is asked for.
    do {
        names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

enum class Library { None, NotPe, WithoutEntry, Prereq };

}  // namespace

// Without a usable library the package's own action of that name runs: a
// custom action that marks PrereqRan "action".
TEST(PreparePrereqActionTest, PrereqDllAnswersForTheActionOrTheActionRunsAsUsual) {
    const std::vector<uint8_t> prereq = ReadAll(BuildFile(L"tools\\prereqdll\\prereqdll.dll"));
    ASSERT_FALSE(prereq.empty()) << "the prereqdll target is not built";
    // Loads, but exports no InstallPrereq.
    const std::vector<uint8_t> other = ReadAll(BuildFile(L"tools\\quillmeter\\quillmeter_handler.dll"));
    ASSERT_FALSE(other.empty()) << "the quillmeter_handler target is not built";

    const struct {
        Library library;
        const wchar_t* action;
        // Becomes the PrereqResult property. The library's return follows it, so "1603" gives 1603
        // in the second case. The fallback cases keep "1603" as well, so a result of 0 shows that
        // the library did not answer.
        const wchar_t* prereqResult;
        UINT result;
        const wchar_t* ran;
    } cases[] = {
        {Library::Prereq, L"TW_InstallPrerequisite", L"0", 0, L"1"},
        {Library::Prereq, L"TW_InstallPrerequisite", L"1603", 1603, L"1"},
        {Library::Prereq, L"OtherAction", L"1603", 0, L"action"},
        {Library::None, L"TW_InstallPrerequisite", L"1603", 0, L"action"},
        {Library::NotPe, L"TW_InstallPrerequisite", L"1603", 0, L"action"},
        {Library::WithoutEntry, L"TW_InstallPrerequisite", L"1603", 0, L"action"},
    };
    ScratchFolder folder;
    const std::vector<std::wstring> before = TempFilesNamed(L"pre");
    int index = 0;
    for (const auto& c : cases) {
        const std::wstring path = folder.File(L"prereq" + std::to_wstring(index++) + L".msi");
        {
            // The builder's scope ends before the installer opens the same file.
            TestPackageBuilder builder(path);
            ASSERT_TRUE(builder.AddMinimalPackage());
            ASSERT_TRUE(builder.SetProperty(L"PrereqResult", c.prereqResult));
            ASSERT_TRUE(builder.Execute(L"CREATE TABLE `CustomAction` (`Action` CHAR(72) NOT NULL, `Type` SHORT NOT "
                                        L"NULL, `Source` CHAR(72), `Target` CHAR(255) PRIMARY KEY `Action`)"));
            ASSERT_TRUE(builder.Insert(L"CustomAction", {L"Action", L"Type", L"Source", L"Target"},
                                       {c.action, 51, L"PrereqRan", L"action"}));
            if (c.library == Library::Prereq) {
                ASSERT_TRUE(builder.AddBinary(L"Prereq.dll", prereq));
            } else if (c.library == Library::WithoutEntry) {
                ASSERT_TRUE(builder.AddBinary(L"Prereq.dll", other));
            } else if (c.library == Library::NotPe) {
                // Starts like an executable but is far too short to hold the headers, so it can't
                // be loaded as a library.
                ASSERT_TRUE(builder.AddBinary(L"Prereq.dll", {'M', 'Z', 0, 1}));
            }
            ASSERT_TRUE(builder.Finish());
        }
        SessionSettings settings;
        settings.packagePath = path;
        TestInstaller installer(&settings);
        ASSERT_TRUE(installer.Initialize(false));
        // The index was already advanced, so messages count from 1: a failure on prereq0.msi is
        // reported as 1.
        EXPECT_EQ(c.result, installer.DoAction(installer.GetSession(), c.action)) << index;
        EXPECT_EQ(c.ran, GetInstallerProperty(installer.GetSession(), L"PrereqRan")) << index;
    }
    // Checked after the loop, when the last installer has been destroyed too.
    EXPECT_EQ(before, TempFilesNamed(L"pre"));
}
