/*
 * Checks the deletion of a file or folder by a batch script that keeps trying until the target is
 * gone and then deletes itself. A DeferredDeleteScript is given its target with SetPath, and the
 * script has been started by the time the object has left its scope. The script text and the path
 * conversion are tested directly. The other tests replace process-wide hooks for launching, short
 * paths and restart-time deletion, so they save each hook, let the object go while the replacement
 * is in place, and only then restore it.
 */
#include "stubs/setup/bootstrapper/DeferredDeleteScript.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::wstring> g_started;
// Stands in for the launcher: it notes the script's path and starts nothing.
void RecordStart(const std::wstring& script, const std::wstring&, bool) { g_started.push_back(script); }

// A percent sign in the path is doubled, because a batch file would otherwise take it as the start
// of a variable. Files are removed with del, folders with rd.
TEST(DeferredDeleteScript, ScriptText) {
    struct Case {
        const char* target;
        bool folder;
        uint32_t retries;
        const char* expected;
    };
    // Ping to the loopback address serves as the wait, about a second between requests. The count
    // is raised before it is tested, so a limit of 3 gives four attempts: 1, 2 and 3 go on, 4
    // leaves the loop. With "-n 6" that is some 20 seconds. Zero retries stands for the default
    // limit of 3599, which is 3600 attempts of about one second, or roughly an hour.
    const Case cases[] = {
        {"C:\\PROGRA~1\\SETUP.EXE", false, 0,
         "@echo off \r\n"
         "\"C:\\windows\\system32\\attrib.exe\" -r \"C:\\PROGRA~1\\SETUP.EXE\" \r\n"
         "SET count=0 \r\n"
         ":try \r\n"
         "\"C:\\windows\\system32\\ping.exe\" -n 2 127.0.0.1 >nul \r\n"
         "SET /a count=%count%+1\r\n"
         "del \"C:\\PROGRA~1\\SETUP.EXE\" \r\n"
         "if %count% GTR 3599 goto break\r\n"
         "if exist \"C:\\PROGRA~1\\SETUP.EXE\" goto try\r\n"
         ":break \r\n"
         "\"C:\\windows\\system32\\attrib.exe\" -r \"C:\\TEMP\\EXE1.bat\" \r\n"
         "del \"C:\\TEMP\\EXE1.bat\" | cls"},
        {"C:\\T\\100%\\DIR", true, 3,
         "@echo off \r\n"
         "\"C:\\windows\\system32\\attrib.exe\" -r \"C:\\T\\100%%\\DIR\" \r\n"
         "SET count=0 \r\n"
         ":try \r\n"
         "\"C:\\windows\\system32\\ping.exe\" -n 6 127.0.0.1 >nul \r\n"
         "SET /a count=%count%+1\r\n"
         "rd \"C:\\T\\100%%\\DIR\" \r\n"
         "if %count% GTR 3 goto break\r\n"
         "if exist \"C:\\T\\100%%\\DIR\" goto try\r\n"
         ":break \r\n"
         "\"C:\\windows\\system32\\attrib.exe\" -r \"C:\\TEMP\\EXE1.bat\" \r\n"
         "del \"C:\\TEMP\\EXE1.bat\" | cls"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, DeferredDeleteScript::BuildScript(c.target, "C:\\TEMP\\EXE1.bat", c.folder, c.retries,
                                                                "C:\\windows\\system32"))
            << c.target;
    }
}

TEST(DeferredDeleteScript, PathsThatWouldChangeInTheConsoleCodePageAreRefused) {
    struct Case {
        const wchar_t* path;
        bool written;
    };
    // The percent sign passes here because BuildScript doubles it later. A quote is refused since
    // it would end the quoted path inside the script.
    const Case cases[] = {
        {L"C:\\TEMP\\SETUP~1.EXE", true},
        {L"C:\\a b\\100%.txt", true},
        {L"C:\\\x4E2D\x6587.txt", false},  // no OEM form: '?' would be a wildcard to del
        {L"C:\\a\"b", false},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(c.written, DeferredDeleteScript::ToConsoleText(c.path, text)) << testing::PrintToString(std::wstring(c.path));
    }
}

// With short names turned off a path can have no console form: the target is
// then left to the system's restart-time deletion, never to a script.
TEST(DeferredDeleteScript, APathWithoutConsoleFormIsDeletedAtRestart) {
    ScratchFolder scratch;
    const std::wstring target = scratch.File(L"\x4E2D\x6587.txt");
    // The target has to exist, as a missing one is not scheduled at all. The handle is closed at
    // once so that it does not hold the file.
    CloseHandle(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    // Static because a lambda without captures can reach only such variables. It outlives the
    // test, hence the clearing.
    static std::vector<std::wstring> atRestart;
    atRestart.clear();
    g_started.clear();
    const auto savedLauncher = DeferredDeleteScript::GetLauncher();
    const auto savedShort = DeferredDeleteScript::GetShortPathFunction();
    const auto savedDeleter = DeferredDeleteScript::GetRebootDeleter();
    DeferredDeleteScript::GetLauncher() = &RecordStart;
    // Returning the path unchanged acts like a volume without short names, so the characters
    // outside the console code page remain.
    DeferredDeleteScript::GetShortPathFunction() = [](const std::wstring& path) { return path; };
    // Reports success without registering anything with the system, so the test leaves no pending
    // deletion behind.
    DeferredDeleteScript::GetRebootDeleter() = [](const std::wstring& path) {
        atRestart.push_back(path);
        return true;
    };
    {
        DeferredDeleteScript script;
        script.SetPath(target.c_str());
        EXPECT_TRUE(script.IsDeletedAtRestart());
        EXPECT_TRUE(script.GetShortPath().empty());
    }
    DeferredDeleteScript::GetLauncher() = savedLauncher;
    DeferredDeleteScript::GetShortPathFunction() = savedShort;
    DeferredDeleteScript::GetRebootDeleter() = savedDeleter;
    EXPECT_TRUE(g_started.empty());
    ASSERT_EQ(1u, atRestart.size());
    EXPECT_EQ(target, atRestart[0]);
}

TEST(DeferredDeleteScript, OnlyAnExistingTargetIsScheduled) {
    ScratchFolder scratch;
    DeferredDeleteScript::Launcher saved = DeferredDeleteScript::GetLauncher();
    DeferredDeleteScript::GetLauncher() = &RecordStart;
    g_started.clear();
    {
        DeferredDeleteScript missing;
        missing.SetPath(scratch.File(L"missing.txt").c_str());
        EXPECT_TRUE(missing.GetShortPath().empty());
        DeferredDeleteScript cleared;
        CloseHandle(CreateFileW(scratch.File(L"there.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        cleared.SetPath(scratch.File(L"there.txt").c_str());
        EXPECT_FALSE(cleared.GetShortPath().empty());
        // An empty path withdraws the target set before. Both objects then leave the block with
        // nothing to delete, and the launcher must not have been called for either.
        cleared.SetPath(L"");
        EXPECT_TRUE(cleared.GetShortPath().empty());
    }
    DeferredDeleteScript::GetLauncher() = saved;
    EXPECT_TRUE(g_started.empty());
}

TEST(DeferredDeleteScript, TheScriptDeletesTheTargetAndItself) {
    ScratchFolder scratch;
    const std::wstring target = scratch.File(L"read only.txt");
    // The read-only attribute makes del refuse the file, so the test passes only if the script's
    // attrib line has cleared it first.
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);

    DeferredDeleteScript::Launcher saved = DeferredDeleteScript::GetLauncher();
    std::wstring script;
    static std::wstring* started = nullptr;
    started = &script;
    // Notes where the script lies and then really launches it, since only a running script can
    // show that both files disappear.
    DeferredDeleteScript::GetLauncher() = [](const std::wstring& path, const std::wstring& folder, bool elevate) {
        *started = path;
        DeferredDeleteScript::ShellLaunch(path, folder, elevate);
    };
    {
        DeferredDeleteScript deferred;
        deferred.SetPath(target.c_str());
    }
    DeferredDeleteScript::GetLauncher() = saved;
    ASSERT_FALSE(script.empty());
    // The script runs in a process of its own, so the test polls for up to 30 seconds, 300 times
    // 100 ms. It waits for both files because the script deletes itself last, after the target.
    for (int i = 0; i < 300 && (PathExists(target) || PathExists(script)); ++i) Sleep(100);
    EXPECT_FALSE(PathExists(target));
    EXPECT_FALSE(PathExists(script));
}

}  // namespace
