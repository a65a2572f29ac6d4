/*
 * Checks how placeholders in text are expanded: folder names in square brackets, environment
 * variables between percent signs and registry values between exclamation marks. The expected
 * folders are asked from Windows while the tests run, so they hold wherever Windows and the user's
 * folders lie. ScopedEnvironment and ScratchRegistryValue set up the outside state a case needs
 * and undo it at the end of the scope. The folder lookup is tested alone first, then as part of
 * whole texts, and last comes the comparison of a text with a literal or a string resource.
 */
#include "stubs/setup/bootstrapper/FormattedReferences.h"

#include "platform/core/Holders.h"
#include "resources/resource.h"
#include "stubs/setup/bootstrapper/FolderProperties.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <string>

namespace {

std::wstring WithBackslash(std::wstring path) {
    if (path.empty() || path.back() != L'\\')
        path += L'\\';
    return path;
}

std::wstring ShellFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    EXPECT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, 0, path))) << csidl;
    return WithBackslash(path);
}

std::wstring WindowsFolder() {
    wchar_t path[MAX_PATH] = {};
    GetWindowsDirectoryW(path, MAX_PATH);
    return WithBackslash(path);
}

std::wstring SystemDirectory() {
    wchar_t path[MAX_PATH] = {};
    GetSystemDirectoryW(path, MAX_PATH);
    return WithBackslash(path);
}

// GetTempPathW already ends its result with a backslash, so nothing is added.
std::wstring TempPath() {
    wchar_t path[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, path);
    return path;
}

std::wstring ExecutableFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text = path;
    return text.substr(0, text.rfind(L'\\') + 1);
}

// Sets an environment variable for the scope and restores its old value.
class ScopedEnvironment {
public:
    ScopedEnvironment(const wchar_t* name, const wchar_t* value) : name_(name) {
        wchar_t old[4096] = {};
        const DWORD length = GetEnvironmentVariableW(name, old, 4096);
        // The call returns 0 when there is nothing to read and the needed size when the buffer is
        // too small, so only 1 to 4095 counts as an old value. Otherwise the destructor passes
        // null, which removes the variable.
        hadValue_ = length > 0 && length < 4096;
        old_ = old;
        SetEnvironmentVariableW(name, value);
    }
    ~ScopedEnvironment() { SetEnvironmentVariableW(name_.c_str(), hadValue_ ? old_.c_str() : nullptr); }

private:
    std::wstring name_;
    std::wstring old_;
    bool hadValue_;
};

TEST(ResolveFolderProperty, KnownNamesGiveFoldersWithBackslash) {
    struct Case {
        const wchar_t* name;
        bool use64Bit;
        std::wstring expected;
    } cases[] = {
        {L"ProgramFilesFolder", false, ShellFolder(CSIDL_PROGRAM_FILES)},
        {L"ProgramFiles", false, ShellFolder(CSIDL_PROGRAM_FILES)},
        {L"CommonFilesFolder", false, ShellFolder(CSIDL_PROGRAM_FILES_COMMON)},
        {L"AppDataFolder", false, ShellFolder(CSIDL_APPDATA)},
        {L"LocalAppDataFolder", false, ShellFolder(CSIDL_LOCAL_APPDATA)},
        {L"CommonAppDataFolder", false, ShellFolder(CSIDL_COMMON_APPDATA)},
        {L"DesktopFolder", false, ShellFolder(CSIDL_DESKTOPDIRECTORY)},
        {L"ProgramMenuFolder", false, ShellFolder(CSIDL_PROGRAMS)},
        {L"FontsFolder", false, ShellFolder(CSIDL_FONTS)},
        {L"SystemFolder", false, ShellFolder(CSIDL_SYSTEMX86)},
        {L"SystemFolder", true, ShellFolder(CSIDL_SYSTEM)},
        {L"System32Folder", false, SystemDirectory()},
        {L"WindowsFolder", false, WindowsFolder()},
        {L"WindowsVolume", false, WindowsFolder().substr(0, 3)},
        {L"TempFolder", false, TempPath()},
        {L"SETUPEXEDIR", false, ExecutableFolder()},
    };
    for (const Case& c : cases) {
        // The name is both input and output: on success the folder replaces it.
        RcString name = c.name;
        EXPECT_TRUE(ResolveFolderProperty(name, c.use64Bit)) << c.name;
        EXPECT_EQ(c.expected, name.Std()) << c.name;
    }
}

// Names match exactly, so other case or a trailing blank is enough to miss. The false result with
// an unchanged name lets a caller keep the original text.
TEST(ResolveFolderProperty, UnknownNamesStayAsTheyAre) {
    for (const wchar_t* unknown : {L"UnknownFolder", L"programfilesfolder", L"", L"ProgramFilesFolder "}) {
        RcString name = unknown;
        EXPECT_FALSE(ResolveFolderProperty(name, false)) << unknown;
        EXPECT_EQ(std::wstring(unknown), name.Std());
    }
}

TEST(ResolveFolderProperty, ProgramFiles64FolderComesFromTheEnvironment) {
    {
        // The variable's value has no backslash at the end; the lookup adds it.
        ScopedEnvironment set(L"ProgramW6432", L"D:\\Programs64");
        RcString name = L"ProgramFiles64Folder";
        EXPECT_TRUE(ResolveFolderProperty(name, false));
        EXPECT_EQ(L"D:\\Programs64\\", name.Std());
    }
    {
        ScopedEnvironment unset(L"ProgramW6432", nullptr);
        RcString name = L"ProgramFiles64Folder";
        EXPECT_TRUE(ResolveFolderProperty(name, false));
        EXPECT_EQ(ShellFolder(CSIDL_PROGRAM_FILES), name.Std()) << "falls back to the 32-bit folder";
    }
}

// A value under HKCU\Software\TwTest\<unique>, removed at the end.
class ScratchRegistryValue {
public:
    ScratchRegistryValue() {
        // The process id keeps test runs at the same time out of each other's key.
        path_ = L"Software\\TwTest\\formatted_" + std::to_wstring(GetCurrentProcessId());
        ScopedRegKey key;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, key.Receive(), nullptr));
        const wchar_t text[] = L"C:\\From Registry";
        // The size covers the closing null, which belongs to REG_SZ data.
        RegSetValueExW(key.Get(), L"Dir", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text));
        const DWORD number = 42;
        RegSetValueExW(key.Get(), L"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
    }
    ~ScratchRegistryValue() { RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()); }
    // For Dir and process 1234 this gives !HKCU\Software\TwTest\formatted_1234\Dir!.
    std::wstring Reference(const wchar_t* value) const { return L"!HKCU\\" + path_ + L"\\" + value + L"!"; }

private:
    std::wstring path_;
};

TEST(ResolveFormatted, ReplacesEveryKindOfReference) {
    ScopedEnvironment variable(L"TW_FORMAT_TEST", L"C:\\Env Dir");
    ScopedEnvironment unset(L"TW_FORMAT_NOT_SET", nullptr);
    ScratchRegistryValue registry;
    const std::wstring programFiles = ShellFolder(CSIDL_PROGRAM_FILES);

    // An unknown folder name stays with its brackets, while an unset variable or a missing
    // registry value leaves nothing behind. A sign without its partner is plain text, as in "100%
    // sure". In the last case, with Windows on C:, a[WindowsVolume]b%TW_FORMAT_TEST%c[x turns into
    // aC:\bC:\Env Dirc[x: two references are replaced and the open bracket stays.
    struct Case {
        std::wstring text;
        std::wstring expected;
    } cases[] = {
        {L"", L""},
        {L"plain text", L"plain text"},
        {L"[ProgramFilesFolder]Vendor\\App", programFiles + L"Vendor\\App"},
        {L"[UnknownFolder]x", L"[UnknownFolder]x"},
        {L"[programfilesfolder]", L"[programfilesfolder]"},
        {L"[ProgramFilesFolder", L"[ProgramFilesFolder"},
        {L"%TW_FORMAT_TEST%\\a", L"C:\\Env Dir\\a"},
        {L"%TW_FORMAT_NOT_SET%x", L"x"},
        {L"100% sure", L"100% sure"},
        {L"%%x", L"x"},
        {registry.Reference(L"Dir") + L"\\bin", L"C:\\From Registry\\bin"},
        {registry.Reference(L"Count"), L"42"},
        {registry.Reference(L"Missing") + L"tail", L"tail"},
        // A registry reference names at least one character.
        {L"!!x", L"!!x"},
        {L"Hi! there", L"Hi! there"},
        // References do not nest and replacements are not scanned again.
        {L"[%TW_FORMAT_TEST%]", L"[%TW_FORMAT_TEST%]"},
        {L"%TW_FORMAT_TEST%[WindowsVolume]", L"C:\\Env Dir" + WindowsFolder().substr(0, 3)},
        {L"a[WindowsVolume]b%TW_FORMAT_TEST%c[x", L"a" + WindowsFolder().substr(0, 3) + L"bC:\\Env Dirc[x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ResolveFormatted(c.text, false).Std()) << testing::PrintToString(c.text);
}

// The flag given to ResolveFormatted reaches the folder lookup; on 64-bit Windows the two results
// are different folders.
TEST(ResolveFormatted, SystemFolderFollowsThe64BitFlag) {
    EXPECT_EQ(ShellFolder(CSIDL_SYSTEMX86) + L"msiexec.exe", ResolveFormatted(L"[SystemFolder]msiexec.exe", false).Std());
    EXPECT_EQ(ShellFolder(CSIDL_SYSTEM) + L"msiexec.exe", ResolveFormatted(L"[SystemFolder]msiexec.exe", true).Std());
}

TEST(EqualsText, ComparesWithLiteralsAndResources) {
    EXPECT_TRUE(EqualsText(L"complete", "complete"));
    EXPECT_FALSE(EqualsText(L"Complete", "complete"));
    EXPECT_FALSE(EqualsText(L"complete ", "complete"));
    // The number form compares with the resource text as stored, so %s is compared as two plain
    // characters.
    EXPECT_TRUE(EqualsText(L"Downloading %s", IDS_STAGE_DOWNLOADING_PREREQ));
    EXPECT_FALSE(EqualsText(L"downloading %s", IDS_STAGE_DOWNLOADING_PREREQ));
    // Empty text is the telling input, since a missing resource read as an empty string would
    // match it.
    EXPECT_FALSE(EqualsText(L"", 64999u)) << "a missing resource equals nothing";
}

}  // namespace
