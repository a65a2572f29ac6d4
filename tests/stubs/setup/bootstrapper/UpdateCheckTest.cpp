// The whole update check: update file by "file:" URL, the question, the new
// setup downloaded from the loopback server in the download dialog, and what
// is started. Message boxes go through the user-message seams.
#include "stubs/setup/bootstrapper/UpdateChecker.h"

#include "platform/core/SetupLog.h"
#include "platform/core/UserMessageSeams.h"
#include "platform/core/UserMessages.h"
#include "stubs/setup/bootstrapper/PreparingDialog.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/WineCheck.h"
#include "tests/support/net/NetFixtures.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// The boxes' answers, in order, and the texts they were shown.
std::deque<int> g_answers;
std::vector<std::wstring> g_boxes;

// Notes each box as "caption|text" and hands out the next prepared answer. With no answer left it
// returns IDCANCEL, so an unexpected box cannot block the test and shows up in the comparison of
// g_boxes instead.
int WINAPI AnswerBox(HWND, LPCWSTR text, LPCWSTR caption, UINT) {
    g_boxes.push_back(std::wstring(caption) + L"|" + text);
    if (g_answers.empty())
        return IDCANCEL;
    const int answer = g_answers.front();
    g_answers.pop_front();
    return answer;
}
HWND WINAPI NoWindow() { return nullptr; }
BOOL WINAPI Foreground(HWND) { return TRUE; }

// Sends the process-wide setup log to a file of its own for the lifetime of the object, then puts
// back the former path and the logging switch.
class CapturedLog {
public:
    // The old path and switch are read in the initializer list, before the body replaces them.
    explicit CapturedLog(const std::wstring& path)
        : path_(path), previous_(SetupLog::Instance().GetPath()), wasOn_(IsLoggingOn()) {
        SetupLog::Instance().Close();
        SetupLog::Instance().SetPath(path_.c_str());
        SetLoggingOn(true);
    }
    ~CapturedLog() {
        SetupLog::Instance().Close();
        SetupLog::Instance().SetPath(previous_);
        SetLoggingOn(wasOn_);
    }
    // Closes the log before reading its file, then joins the bytes in pairs, low byte first,
    // starting at 2 to pass over the byte order mark. An empty file gives an empty text, and an
    // odd last byte is dropped.
    std::wstring Text() {
        SetupLog::Instance().Close();
        const std::string bytes = netfixtures::ReadFileBytes(path_);
        std::wstring text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8));
        return text;
    }

private:
    std::wstring path_;
    RcString previous_;
    bool wasOn_;
};

class TestChecker : public UpdateChecker {
public:
    TestChecker(PreparingDialog& dialog, const std::wstring& url, const std::wstring& folder)
        : UpdateChecker(0, url.c_str(), L"1.4.9.0"), folder_(folder) {
        SetPreparingDialog(&dialog);
    }

    std::vector<std::wstring> launched;

protected:
    RcString GetDownloadFolder() override { return folder_.c_str(); }
    // Noted as "path|arguments|folder". Answering true lets the check go on as if the new setup
    // had started.
    bool Launch(const RcString& path, const RcString& arguments, const RcString& folder) override {
        launched.push_back(path.Std() + L"|" + arguments.Std() + L"|" + folder.Std());
        return true;
    }

private:
    std::wstring folder_;
};

std::wstring FileUrl(const std::wstring& path) {
    std::wstring url = L"file:///" + path;
    for (wchar_t& ch : url)
        if (ch == L'\\')
            ch = L'/';
    return url;
}

// Cuts each character to one byte, which keeps the text intact only for ASCII such as the URLs,
// sizes and file names used here.
std::string Ansi(const std::wstring& text) { return std::string(text.begin(), text.end()); }

}  // namespace

TEST(UpdateCheck, AsksDownloadsAndStartsTheNewSetup) {
    TW_REQUIRE_NET_SERVERS();
    ScratchFolder scratch;
    const std::wstring localSetup = scratch.File(L"local.msi");
    // Three bytes, matching the Size=3 that the loop writes for a "file:" URL.
    WriteTextFile(localSetup, "msi");
    const std::wstring question = L"Quill Setup|There is a newer version of Quill (2.0.0.0).\r\n"
                                  L"Would you like to download and install it?";
    const std::wstring sizeBox =
        L"Quill Setup|Failed to download newer version (Error: Downloaded file does not have expected size). "
        L"Would you like to retry or proceed and install current version?";
    // Must outlive the table, whose rows keep the pointer from its c_str().
    const std::wstring failedLine = L"Failed to download a newer version. Error:Downloaded file does not have expected size";
    struct Case {
        const char* name;
        bool uiShown;
        const char* marker;
        std::wstring url;
        const wchar_t* serverFileName;
        // Used up one per box, in order. A row without answers also expects no boxes, so any
        // question there fails the comparison.
        std::vector<int> answers;
        bool started;
        std::vector<std::wstring> boxes;
        // "<folder>" stands for the download folder, which is created anew in each round and so is
        // not known when the table is built.
        std::wstring launched;  // empty: nothing started
        const wchar_t* logged;
    } cases[] = {
        {"accepted", true, ";twu;", netfixtures::HttpUrl(L"/new.exe?size=1000"), L"new.exe", {IDYES}, true,
         {question}, L"<folder>new.exe|/exenoupdates|<folder>", L"User accepted to install a newer version."},
        {"refused", true, ";twu;", netfixtures::HttpUrl(L"/new.exe?size=1000"), L"new.exe", {IDNO}, false,
         {question}, L"", L"User refused to install a newer version."},
        // 999 bytes and no length announced: only the final size check sees it.
        {"short, retried", true, ";twu;", netfixtures::HttpUrl(L"/short.exe?size=999&nolength=1"), L"short.exe",
         {IDYES, IDRETRY}, false, {question, sizeBox}, L"", failedLine.c_str()},
        {"short, not retried", true, ";twu;", netfixtures::HttpUrl(L"/short.exe?size=999&nolength=1"),
         L"short.exe", {IDYES, IDCANCEL}, false, {question, sizeBox}, L"", failedLine.c_str()},
        {"local, not an exe", true, ";twu;", FileUrl(localSetup), L"", {IDYES}, true, {question},
         localSetup + L"||" + scratch.Path(), L"Newer version is at a local URL."},
        {"quiet", false, ";twu;", netfixtures::HttpUrl(L"/new.exe?size=1000"), L"new.exe", {}, false, {}, L"",
         L"Found a newer version on server. Version found:2.0.0.0"},
        {"no marker", true, "; updates", netfixtures::HttpUrl(L"/new.exe?size=1000"), L"new.exe", {}, false, {},
         L"", nullptr},
    };
    // Boxes are answered by AnswerBox and no real window is looked up or brought forward; debug
    // output and the disk space query stay the real functions.
    ScopedUserMessageSeams seams(UserMessageSeams{&AnswerBox, &NoWindow, &NoWindow, &Foreground,
                                                  RealUserMessageSeams().outputDebugString,
                                                  RealUserMessageSeams().getDiskFreeSpaceEx});
    const bool wasShown = IsUiShown();
    for (const Case& c : cases) {
        // A new folder for each case, so a file left by one case cannot disturb the checks for
        // leftovers in the next.
        ScratchFolder downloads;
        const std::wstring updateFile = scratch.File(L"updates.twu");
        // The short rows also announce 1000 while the server sends 999 bytes, which is what makes
        // their size check fail.
        const std::wstring size = c.url.compare(0, 5, L"file:") == 0 ? L"3" : L"1000";
        // The list "<1.5;=2.0" admits the checker's 1.4.9.0. When serverFileName is empty the
        // whole line is left out, not written with an empty value.
        WriteTextFile(updateFile, (std::string(c.marker) + "\r\n[u]\r\nProductVersion=2.0.0.0\r\n"
                                   "UpdatedApplicationVersions=<1.5;=2.0\r\nURL=" + Ansi(c.url) +
                                   "\r\nSize=" + Ansi(size) + "\r\n" +
                                   (*c.serverFileName ? "ServerFileName=" + Ansi(c.serverFileName) + "\r\n" : ""))
                                      .c_str());
        g_answers.assign(c.answers.begin(), c.answers.end());
        g_boxes.clear();
        SetUiShown(c.uiShown);
        PreparingDialog dialog;
        dialog.SetProductName(L"Quill");
        CapturedLog log(scratch.File(L"check.log"));
        bool started = false;
        std::vector<std::wstring> launched;
        {
            TestChecker checker(dialog, FileUrl(updateFile), downloads.Path());
            started = checker.CheckForUpdates();
            // Copied out because the checker ends with this block, before the results are
            // compared.
            launched = checker.launched;
        }
        EXPECT_EQ(c.started, started) << c.name;
        EXPECT_EQ(c.boxes, g_boxes) << c.name;
        // With download folder D, "<folder>new.exe|/exenoupdates|<folder>" becomes
        // "D\new.exe|/exenoupdates|D\" and then loses its last backslash. The loop ends because a
        // Windows path cannot contain "<", so no replacement brings the mark back.
        std::wstring expectedLaunch = c.launched;
        for (size_t at; (at = expectedLaunch.find(L"<folder>")) != std::wstring::npos;)
            expectedLaunch.replace(at, 8, downloads.Path() + L"\\");
        // The folder argument is the download folder without its backslash.
        if (!expectedLaunch.empty() && expectedLaunch.back() == L'\\')
            expectedLaunch.pop_back();
        // Comparing whole lists also catches a second launch, not just a wrong one.
        EXPECT_EQ(expectedLaunch.empty() ? std::vector<std::wstring>() : std::vector<std::wstring>{expectedLaunch},
                  launched)
            << c.name;
        const std::wstring text = log.Text();
        if (c.logged) {
            EXPECT_NE(std::wstring::npos, text.find(c.logged)) << c.name;
        }
        // A second failure ends the check without a second question.
        if (c.boxes.size() == 2) {
            const size_t first = text.find(failedLine);
            EXPECT_NE(std::wstring::npos, first) << c.name;
            // If the line was not found at all, first + 1 wraps to 0 and this search finds nothing
            // either; the check above reports that case.
            EXPECT_EQ(std::wstring::npos, text.find(failedLine, first + 1)) << c.name;
        }
        if (!c.started) {
            // The short rows fail after their bytes have arrived, so neither the finished file nor
            // its ".part" form may remain.
            EXPECT_FALSE(PathExists(downloads.File(L"short.exe"))) << c.name;
            EXPECT_FALSE(PathExists(downloads.File(L"short.exe.part"))) << c.name;
        }
        // Text() has closed the log, so its file can be deleted. Otherwise a line logged by this
        // case could satisfy the search of the next one.
        DeleteFileW(scratch.File(L"check.log").c_str());
    }
    SetUiShown(wasShown);
}

namespace {

// The Windows path's form as the host sees it (Wine only).
std::string UnixPath(const std::wstring& path) {
    using Converter = char*(CDECL*)(const wchar_t*);
    // Wine adds this export to kernel32; on Windows the lookup gives null and the function answers
    // an empty string.
    const auto convert = reinterpret_cast<Converter>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* unix = convert ? convert(path.c_str()) : nullptr;
    if (!unix)
        return std::string();
    std::string result = unix;
    // Wine allocates the returned text on the process heap and leaves it to the caller to free, so
    // it is copied first.
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

// Runs a host shell script and waits until it wrote its status file.
bool RunHostScript(const std::wstring& script, const std::wstring& status) {
    // Wine's drive Z: is normally the host's root folder, which makes this the host's /bin/sh. As
    // a host program it needs the script's path in host form.
    std::wstring commandLine = L"Z:\\bin\\sh \"";
    for (char c : UnixPath(script))
        commandLine += static_cast<wchar_t>(static_cast<unsigned char>(c));
    commandLine += L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant.
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    // A host program's process handle tells nothing of its end: the script
    // writes status last.
    for (int waited = 0; waited < 120000 && !PathExists(status); waited += 100)
        Sleep(100);
    // False after about two minutes without the file. The status file must not exist beforehand,
    // or the wait would end at once.
    return PathExists(status);
}

// Lets a test choose which file counts as the running setup, whose signer the new setup is
// compared with. URL and download folder stay empty because the test sets its offers itself, all
// with "file:" URLs.
class SignedChecker : public TestChecker {
public:
    SignedChecker(PreparingDialog& dialog, const std::wstring& own) : TestChecker(dialog, L"", L""), own_(own) {}

protected:
    RcString GetOwnPath() override { return own_.c_str(); }

private:
    std::wstring own_;
};

}  // namespace

// Two keys with self-signed certificates of one subject; copies of the
// new-setup stand-in signed with each, one changed after signing.
TEST(UpdateCheck, SignedSetupStartsOnlyANewSetupOfItsOwnSigner) {
    if (!RunningUnderWine())
        GTEST_SKIP() << "Windows does not trust the self-signed test certificates (CERT_E_UNTRUSTEDROOT)";
    const std::wstring plain = BuildFile(L"tools\\newsetup\\newsetup.exe");
    ASSERT_TRUE(PathExists(plain));
    ScratchFolder folder;
    ASSERT_TRUE(CopyFileW(plain.c_str(), folder.File(L"plain.exe").c_str(), FALSE));
    // If the folder cannot be entered, the script stops without writing status, and RunHostScript
    // gives up only after its full wait.
    std::string script = "cd '" + UnixPath(folder.Path()) + "' || exit 1\n";
    // Both certificates carry the same subject, so signed-b.exe can be told from signed-a.exe only
    // by more than the signer's name.
    for (const std::string k : {"a", "b"}) {
        script += "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + k + ".key -out " + k +
                  ".crt -subj '/CN=Tarnwick Test Signer' -days 3 2>>log\n";
        script += "osslsigncode sign -certs " + k + ".crt -key " + k + ".key -in plain.exe -out signed-" + k +
                  ".exe >>log 2>&1\n";
    }
    script += "cp signed-a.exe own.exe && cp signed-a.exe changed-a.exe\n";
    // Overwrites the single byte at offset 1100, which breaks the signature made before. Without
    // conv=notrunc, dd would cut the file off after that byte.
    script += "printf X | dd of=changed-a.exe bs=1 seek=1100 conv=notrunc 2>>log\n";
    // The steps are not chained to this one: status says that the script reached its end, not that
    // the signing worked.
    script += "echo done > status\n";
    WriteTextFile(folder.File(L"sign.sh"), script.c_str());
    ASSERT_TRUE(RunHostScript(folder.File(L"sign.sh"), folder.File(L"status")));
    ASSERT_TRUE(PathExists(folder.File(L"changed-a.exe"))) << "openssl or osslsigncode missing?";

    // Wine-only: Windows refuses the self-signed certificate itself.
    const struct {
        const wchar_t* newSetup;
        bool started;
    } cases[] = {
        {L"signed-a.exe", true},
        {L"signed-b.exe", false},
        {L"changed-a.exe", false},
        {L"plain.exe", false},
    };
    PreparingDialog dialog;
    CapturedLog log(folder.File(L"check.log"));
    for (const auto& c : cases) {
        SignedChecker checker(dialog, folder.File(L"own.exe"));
        UpdateOffer offer;
        offer.Url = FileUrl(folder.File(c.newSetup)).c_str();
        checker.SetOffer(offer);
        // Succeeds for all four files, including those refused next: the signer is compared in
        // StartNewSetup, which needs the download done first.
        ASSERT_TRUE(checker.DownloadNewSetup());
        EXPECT_EQ(c.started, checker.StartNewSetup()) << Ansi(c.newSetup);
        // A refused setup must not reach Launch at all.
        EXPECT_EQ(c.started ? 1u : 0u, checker.launched.size()) << Ansi(c.newSetup);
    }
    EXPECT_NE(std::wstring::npos, log.Text().find(L"Failed to download a newer version. Error:"));
    // An unsigned setup keeps starting what it downloaded.
    SignedChecker unsigned_(dialog, folder.File(L"plain.exe"));
    UpdateOffer offer;
    offer.Url = FileUrl(folder.File(L"signed-b.exe")).c_str();
    unsigned_.SetOffer(offer);
    ASSERT_TRUE(unsigned_.DownloadNewSetup());
    // The same signed-b.exe was refused when own.exe was the running setup.
    EXPECT_TRUE(unsigned_.StartNewSetup());
}
