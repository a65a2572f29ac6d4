/*
 * Checks the setup folder and the two resume texts through their setters and getters. Both are
 * shared by the whole process, so each test ends by setting empty strings; the second one relies
 * on finding the resume texts empty when it starts.
 */
#include "stubs/setup/bootstrapper/SetupPaths.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

TEST(SetupPathsTest, SetupFolderDefaultsToTheExecutableFolder) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring folder(exe);
    // Keeps the last backslash: C:\Temp\tests.exe gives C:\Temp\, the form GetSetupFolder returns.
    folder.erase(folder.rfind(L'\\') + 1);

    SetSetupFolder(RcString());
    EXPECT_EQ(GetSetupFolder().Std(), folder);

    // A temporary copy reports the folder of the setup that started it.
    SetSetupFolder(L"D:\\Original\\");
    EXPECT_EQ(GetSetupFolder(), L"D:\\Original\\");
    SetSetupFolder(RcString());
    EXPECT_EQ(GetSetupFolder().Std(), folder);
}

TEST(SetupPathsTest, ResumeTextsStartEmptyAndKeepWhatIsSet) {
    EXPECT_TRUE(GetResumeSetupPath().IsEmpty());
    EXPECT_TRUE(GetResumeCommandLine().IsEmpty());
    SetResumeSetupPath(L"C:\\Setup\\setup.exe");
    SetResumeCommandLine(L"/exelang 1031 ");
    EXPECT_EQ(GetResumeSetupPath(), L"C:\\Setup\\setup.exe");
    EXPECT_EQ(GetResumeCommandLine(), L"/exelang 1031 ");
    SetResumeSetupPath(RcString());
    SetResumeCommandLine(RcString());
}
