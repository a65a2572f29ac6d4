// End to end: the built setup.exe installs a package at reduced UI whose
// custom action (a DLL of the build) raises an error box through the
// installer. The test answers the box with Yes; afterwards the package's
// ControlEvent row of "ErrorDlg"/"Y" has set ERRSEEN, which the execute
// phase writes to the registry.
#include <windows.h>
#include <msi.h>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GdiHolders.h"
#include "platform/core/Holders.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/PngSnapshot.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"

namespace {

// The package writes its two values here, ReadTestValue reads them back and TearDown deletes the
// key, so all three must use the same path.
const wchar_t kRegistryKey[] = L"Software\\TwTests\\ErrorBoxRowsTest";
const wchar_t kProductCode[] = L"{4A8D2C63-7E1F-4B5A-9C3D-6E0F1A2B3C84}";
// FindBox looks for this as a substring, so the message the DLL raises must contain it exactly,
// case included.
const wchar_t kBoxWords[] = L"Test error box";

std::wstring ReadTestValue(const wchar_t* name) {
    wchar_t buffer[256] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, kRegistryKey, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

std::vector<uint8_t> ReadBytes(const std::wstring& path) {
    std::ifstream file(std::string(path.begin(), path.end()), std::ios::binary);
    // Stream buffer iterators take raw bytes and skip no whitespace, which a DLL image needs. A
    // file that cannot be opened yields an empty vector, and the test takes that as "not built".
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Carries the result out of EnumWindows through its LPARAM; found stays null until FindBox has a
// match.
struct BoxSearch {
    HWND found = nullptr;
};

// A visible message box of another process whose text holds kBoxWords.
BOOL CALLBACK FindBox(HWND window, LPARAM param) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Class names longer than 15 characters are cut to fit, which cannot turn them into "#32770",
    // the system's dialog class.
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (process == GetCurrentProcessId() || !IsWindowVisible(window) || wcscmp(className, L"#32770") != 0)
        return TRUE;
    wchar_t text[512] = {};
    GetDlgItemTextW(window, 0xFFFF, text, 512);  // a message box's text control
    if (!wcsstr(text, kBoxWords))
        return TRUE;
    reinterpret_cast<BoxSearch*>(param)->found = window;
    // Stopping the enumeration makes EnumWindows itself return FALSE, so the caller looks at found
    // and not at the return value.
    return FALSE;
}

// What the screen shows of window (frame included) as
// <build>\screenshots\<name>.png.
bool SaveScreenShot(HWND window, const std::wstring& name) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    // The bitmap is made for the screen DC: a new memory DC holds a monochrome bitmap, and one
    // compatible with it would lose the colours.
    ScopedBitmap bitmap(CreateCompatibleBitmap(screen, width, height));
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap.Get());
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    // The bitmap has to leave the DC before it is read or deleted, because GDI restricts both
    // while it is selected.
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return !SaveBitmapPng(bitmap.Get(), name).empty();
}

class ErrorBoxRowsTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so an installation that got halfway is still removed. UI
    // level NONE keeps the removal from waiting for a dialog, and deleting the key stops a later
    // run from reading old values.
    void TearDown() override {
        if (MsiQueryProductStateW(kProductCode) != INSTALLSTATE_UNKNOWN) {
            MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
            MsiConfigureProductW(kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
        }
        RegDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
    }

    ScratchFolder folder_;
};

}  // namespace

TEST_F(ErrorBoxRowsTest, TheErrorDialogsYesRowsRunAfterTheBoxIsAnswered) {
    const std::wstring setup = BuildFile(L"setup.exe");
    const std::wstring action = BuildFile(L"tools\\erroraction\\erroraction.dll");
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(setup.c_str())) << "setup.exe is not built";
    const std::vector<uint8_t> actionBytes = ReadBytes(action);
    ASSERT_FALSE(actionBytes.empty()) << "the erroraction target is not built";

    const std::wstring package = folder_.File(L"errorbox.msi");
    {
        // The inner scope destroys the builder before setup.exe opens the package.
        TestPackageBuilder builder(package);
        ASSERT_TRUE(builder.AddMinimalPackage(kProductCode));
        ASSERT_TRUE(builder.SetProperty(L"TW_LSTMSI", L"1"));
        // Both start values differ from the expected ones ("no" against "1", "none" against "6"),
        // so the final checks cannot pass on defaults.
        ASSERT_TRUE(builder.SetProperty(L"ERRSEEN", L"no"));
        ASSERT_TRUE(builder.SetProperty(L"ERRANSWER", L"none"));
        ASSERT_TRUE(builder.Execute(
            L"CREATE TABLE `Binary` (`Name` CHAR(72) NOT NULL, `Data` OBJECT NOT NULL PRIMARY KEY `Name`)"));
        ASSERT_TRUE(builder.Insert(L"Binary", {L"Name", L"Data"}, {L"ErrAction", TestValue::MakeStream(actionBytes)}));
        ASSERT_TRUE(builder.Execute(L"CREATE TABLE `CustomAction` (`Action` CHAR(72) NOT NULL, `Type` SHORT NOT "
                                    L"NULL, `Source` CHAR(72), `Target` CHAR(255) PRIMARY KEY `Action`)"));
        // Type 1: a function of a DLL in the Binary table.
        ASSERT_TRUE(builder.Insert(L"CustomAction", {L"Action", L"Type", L"Source", L"Target"},
                                   {L"RaiseError", 1, L"ErrAction", L"RaiseError"}));
        // The action runs in the UI sequence, while the registry is written in the execute phase.
        // ERRSEEN is all upper case because only public properties are handed from one to the
        // other.
        ASSERT_TRUE(builder.Insert(L"InstallUISequence", {L"Action", L"Sequence"}, {L"RaiseError", 1100}));
        ASSERT_TRUE(builder.Execute(
            L"CREATE TABLE `ControlEvent` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` "
            L"CHAR(50) NOT NULL, `Argument` CHAR(255) NOT NULL, `Condition` CHAR(255), `Ordering` SHORT PRIMARY "
            L"KEY `Dialog_`, `Control_`, `Event`, `Argument`, `Condition`)"));
        ASSERT_TRUE(builder.Insert(L"ControlEvent",
                                   {L"Dialog_", L"Control_", L"Event", L"Argument", L"Condition", L"Ordering"},
                                   {L"ErrorDlg", L"Y", L"[ERRSEEN]", L"1", L"", 1}));
        ASSERT_TRUE(builder.AddRegistryValue(kRegistryKey, L"Seen", L"[ERRSEEN]"));
        ASSERT_TRUE(builder.AddRegistryValue(kRegistryKey, L"Answer", L"[ERRANSWER]"));
        ASSERT_TRUE(builder.Finish());
    }

    ProcessResult run;
    // RunProcess returns only when setup.exe has ended, so it needs its own thread while this one
    // answers the box. The thread writes run by reference; read it only after the join.
    std::thread installation([&] { run = RunProcess(setup, L"/i \"" + package + L"\" /qr /no_ini", 180000); });
    BoxSearch search;
    // Up to 1200 rounds of 100 ms, about two minutes, and it ends early once the box is found.
    for (int i = 0; i < 1200 && !search.found; ++i) {
        Sleep(100);
        EnumWindows(&FindBox, reinterpret_cast<LPARAM>(&search));
    }
    if (search.found) {
        Sleep(300);  // painted
        EXPECT_TRUE(SaveScreenShot(search.found, L"error-box-yes-no"));
        // Until the join, checks must be EXPECT: a failing ASSERT would return and destroy a
        // joinable std::thread, which terminates the test program.
        HWND yes = GetDlgItem(search.found, IDYES);
        EXPECT_NE(nullptr, yes) << "a Yes/No box";
        // This is the message a click on Yes sends to its dialog. Posting it avoids waiting on the
        // other process.
        PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), reinterpret_cast<LPARAM>(yes));
    }
    installation.join();
    ASSERT_TRUE(search.found) << "no error box appeared";
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(0u, run.exitCode);
    // The answer the callback gave reached the action (Wine would also take a
    // box that answered -1 as given).
    EXPECT_EQ(L"6", ReadTestValue(L"Answer"));
    // "1" is the Argument of the ControlEvent row, so the row ran before the registry value was
    // written.
    EXPECT_EQ(L"1", ReadTestValue(L"Seen"));
}
