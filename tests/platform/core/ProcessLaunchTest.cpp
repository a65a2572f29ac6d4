/*
 * Starts real programs and a batch file and checks what the launch functions return. After a
 * successful start the code argument holds the exit code, and after a failed one the Windows
 * error. The programs are cmd.exe from the system folder or copies of it, told by their arguments
 * which code to exit with, and scratch folders hold the other files.
 */
#include "platform/core/ProcessLaunch.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>

namespace {

std::wstring SystemFile(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\" + name;
}

std::string ReadFirstLine(const std::wstring& path) {
    std::ifstream in(path.c_str());
    std::string line;
    std::getline(in, line);
    // getline removes the line feed; a carriage return or blank before it would spoil the
    // comparison.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// Cuts each character to one byte, so it suits plain ASCII paths and messages.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(RunProcessAndWait, StoresExitCodeOrStartError) {
    const std::wstring cmd = SystemFile(L"cmd.exe");
    struct Case {
        std::wstring application;
        std::wstring commandLine;
        bool noRedirection;
        bool started;
        DWORD code;
    };
    const Case cases[] = {
        {cmd, L"cmd.exe /c exit 3", false, true, 3},
        {L"", L"\"" + cmd + L"\" /c exit 4", false, true, 4},
        // With redirection off the system folder holds the native cmd.
        {cmd, L"cmd.exe /c exit 5", true, true, 5},
        {L"C:\\tw\\no\\such\\program.exe", L"", false, false, ERROR_PATH_NOT_FOUND},
        {SystemFile(L"tw_no_such_program.exe"), L"", false, false, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // No row expects this value, so a call that leaves the code unwritten fails the test.
        DWORD code = 0xDEAD;
        EXPECT_EQ(c.started,
                  RunProcessAndWait(c.application.c_str(), c.commandLine.c_str(), &code, 0, c.noRedirection))
            << Narrow(c.commandLine);
        EXPECT_EQ(c.code, code) << Narrow(c.commandLine);
    }
    EXPECT_TRUE(RunProcessAndWait(cmd.c_str(), L"cmd.exe /c exit 0", nullptr, CREATE_NO_WINDOW, false));
}

TEST(ShellExecuteAndWait, OpensWithoutLongPathPrefixInTheFilesFolder) {
    ScratchFolder folder;
    ScratchFolder other;
    // The script records its current folder and exits with 7. The temporary stream closes the file
    // at the end of the statement, before the script is run.
    std::ofstream(folder.File(L"tool.bat").c_str()) << "@cd > cwd.txt\r\n@exit /b 7\r\n";

    struct Case {
        std::wstring file;
        std::wstring workingFolder;
        std::wstring expectedFolder;
    };
    // An empty working folder means the folder of the file. In the second row the two differ, so
    // the record must turn up in other.
    const Case cases[] = {
        {L"\\\\?\\" + folder.File(L"tool.bat"), L"", folder.Path()},
        {folder.File(L"tool.bat"), L"\\\\?\\" + other.Path(), other.Path()},
    };
    for (const Case& c : cases) {
        DWORD code = 0;
        EXPECT_TRUE(ShellExecuteAndWait(c.file.c_str(), L"", &code, true, c.workingFolder.c_str())) << Narrow(c.file);
        EXPECT_EQ(7u, code) << Narrow(c.file);
        std::wstring written = c.expectedFolder + L"\\cwd.txt";
        EXPECT_EQ(Narrow(c.expectedFolder), ReadFirstLine(written)) << Narrow(c.file);
        DeleteFileW(written.c_str());
    }

    DWORD code = 0;
    EXPECT_FALSE(ShellExecuteAndWait(folder.File(L"missing.bat").c_str(), L"", &code, true, L""));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), code);
}

}  // namespace

TEST(RunProcessAndWait, UnquotedPathWithBlankNeverStartsAShorterPrefix) {
    // "<scratch>\a b\prog.exe" unquoted would start "<scratch>\a.exe" when the
    // system is left to guess where the program path ends.
    ScratchFolder folder;
    // A decoy that really runs: if the path were cut at the blank, the start would succeed and the
    // check below would fail.
    ASSERT_TRUE(CopyFileW(SystemFile(L"cmd.exe").c_str(), folder.File(L"a.exe").c_str(), FALSE));
    CreateDirectoryW(folder.File(L"a b").c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(SystemFile(L"cmd.exe").c_str(), folder.File(L"a b\\prog.exe").c_str(), FALSE));

    DWORD code = 0;
    EXPECT_FALSE(RunProcessAndWait(nullptr, (folder.File(L"a b\\prog.exe") + L" /c exit 7").c_str(), &code, 0, false));

    // Quoted, the same program runs.
    EXPECT_TRUE(RunProcessAndWait(nullptr, (L"\"" + folder.File(L"a b\\prog.exe") + L"\" /c exit 7").c_str(), &code,
                                  0, false));
    EXPECT_EQ(7u, code);
}
