/*
 * Checks message boxes, the free-space prompt and string resources without putting a real box on
 * screen. The fixture installs a table of fake system calls that record their arguments in a
 * FakeScreen and take scripted answers from it. These fakes are plain functions with no context
 * argument, so they find the current FakeScreen through g_fake. A test scripts answers, windows
 * and volumes first, calls the code, then compares what was recorded. Outside the fixture, one
 * test asks a real volume and another replaces three entries of the real call table.
 */
#include "platform/core/SetupLog.h"
#include "platform/core/UserMessageSeams.h"
#include "platform/core/UserMessages.h"
#include "resources/resource.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// What the fake system calls saw and answer; one per test.
struct FakeScreen {
    struct Box {
        HWND owner;
        std::wstring text;
        bool hasCaption;
        UINT type;
    };
    std::vector<Box> boxes;
    std::deque<int> answers;  // IDOK when empty
    std::deque<uint64_t> freeAfterBox;  // the first volume's free bytes once each box closes
    std::vector<std::wstring> debugOutput;
    std::vector<HWND> raised;
    HWND active = nullptr;
    HWND foreground = nullptr;
    // Disk queries: the paths asked, and the free bytes for paths that exist.
    std::vector<std::wstring> queried;
    std::vector<std::pair<std::wstring, uint64_t>> volumes;
};

// Set while a UserMessagesTest object lives and null otherwise. The fakes use it unchecked, so
// they may be called only within that time.
FakeScreen* g_fake = nullptr;

int WINAPI FakeMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    // Null text is recorded as an empty string because a std::wstring cannot be built from null.
    // For the caption only its presence is kept.
    g_fake->boxes.push_back({owner, text ? text : L"", caption != nullptr, type});
    // The new figure is in place before the answer is returned, so a space query made after Retry
    // already sees it.
    if (!g_fake->freeAfterBox.empty() && !g_fake->volumes.empty()) {
        g_fake->volumes[0].second = g_fake->freeAfterBox.front();
        g_fake->freeAfterBox.pop_front();
    }
    if (g_fake->answers.empty())
        return IDOK;
    int answer = g_fake->answers.front();
    g_fake->answers.pop_front();
    return answer;
}

HWND WINAPI FakeActiveWindow() { return g_fake->active; }

HWND WINAPI FakeForegroundWindow() { return g_fake->foreground; }

BOOL WINAPI FakeSetForegroundWindow(HWND window) {
    g_fake->raised.push_back(window);
    return TRUE;
}

void WINAPI FakeOutputDebugString(LPCWSTR text) { g_fake->debugOutput.push_back(text); }

BOOL WINAPI FakeDiskFreeSpace(LPCWSTR path, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER, PULARGE_INTEGER) {
    g_fake->queried.push_back(path);
    for (const auto& volume : g_fake->volumes) {
        if (volume.first == path) {
            freeToCaller->QuadPart = volume.second;
            return TRUE;
        }
    }
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
}

UserMessageSeams FakeSeams() {
    // The order must follow the fields of UserMessageSeams. The two window getters share one
    // signature, so swapping them would still compile and only fail in the owner checks.
    return UserMessageSeams{FakeMessageBox,          FakeActiveWindow,      FakeForegroundWindow,
                            FakeSetForegroundWindow, FakeOutputDebugString, FakeDiskFreeSpace};
}

class UserMessagesTest : public testing::Test {
protected:
    UserMessagesTest() : seams_(FakeSeams()) { g_fake = &fake_; }
    ~UserMessagesTest() override {
        // The flag outlives the fixture. FreeSpacePromptAsksUntilSpaceOrCancel begins without
        // setting it and expects the quiet state.
        SetUiShown(false);
        g_fake = nullptr;
    }

    FakeScreen fake_;
    ScopedUserMessageSeams seams_;
};

// Made-up handles that differ from each other. The fakes only store and compare them, so no window
// needs to exist.
const HWND kActive = reinterpret_cast<HWND>(0x1230);
const HWND kForeground = reinterpret_cast<HWND>(0x4560);

std::string ReadBytes(const std::wstring& path) {
    std::string data;
    // Sharing for writing lets the file be opened even while another handle still has it open for
    // writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that cannot be opened reads as empty, which makes the caller's search fail instead of
    // stopping the run here.
    if (file == INVALID_HANDLE_VALUE)
        return data;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        data.append(buffer, read);
    CloseHandle(file);
    return data;
}

}  // namespace

TEST_F(UserMessagesTest, ErrorMessageFollowsTheUiLevelAndLogs) {
    ScratchFolder scratch;
    std::wstring logPath = scratch.File(L"messages.log");
    SetupLog& log = SetupLog::Instance();
    // The log is one shared object, so its path is kept here and put back below for later tests.
    RcString savedPath = log.GetPath();
    log.SetPath(logPath.c_str());
    SetLoggingOn(true);

    SetUiShown(false);
    ShowErrorMessage(L"Quiet text", true);
    SetUiShown(true);
    fake_.active = kActive;
    ShowErrorMessage(L"Shown text", true);

    // Logging is stopped and the path restored before the first ASSERT, since a failing ASSERT
    // leaves the function at once and would leave the log pointing into the scratch folder.
    SetLoggingOn(false);
    log.Close();
    log.SetPath(savedPath);

    // Both messages must reach the log, but only the quiet one goes to the debug output and only
    // the shown one to a box.
    ASSERT_EQ(fake_.debugOutput, std::vector<std::wstring>{L"Quiet text"});
    ASSERT_EQ(fake_.boxes.size(), 1u);
    EXPECT_EQ(fake_.boxes[0].text, L"Shown text");
    std::string bytes = ReadBytes(logPath);
    // The log is searched as raw bytes for UTF-16 text, hence two bytes per character: "-Quiet
    // text\r\n" is 13 characters, so 26 bytes. Nothing needs to be known about the start of the
    // file or of the line.
    for (const wchar_t* text : {L"-Quiet text\r\n", L"-Shown text\r\n"}) {
        std::wstring wide(text);
        EXPECT_NE(bytes.find(std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2)),
                  std::string::npos)
            << text;
    }
}

TEST_F(UserMessagesTest, BoxStyleAndOwner) {
    struct Case {
        HWND active;
        HWND foreground;
        bool topmost;
        HWND owner;
        bool raisesOwner;
    };
    // The active window is the owner when there is one, and is not raised. Otherwise the
    // foreground window becomes the owner and is raised too. With neither, the box has no owner.
    // MB_TOPMOST follows the argument alone.
    const Case cases[] = {
        {kActive, kForeground, true, kActive, false},
        {kActive, nullptr, false, kActive, false},
        {nullptr, kForeground, true, kForeground, true},
        {nullptr, nullptr, false, nullptr, false},
    };
    SetUiShown(true);
    for (const Case& c : cases) {
        fake_.boxes.clear();
        fake_.raised.clear();
        fake_.active = c.active;
        fake_.foreground = c.foreground;
        ShowErrorMessage(L"text", c.topmost);
        ASSERT_EQ(fake_.boxes.size(), 1u);
        EXPECT_EQ(fake_.boxes[0].owner, c.owner);
        EXPECT_FALSE(fake_.boxes[0].hasCaption);
        EXPECT_EQ(fake_.boxes[0].type, UINT(MB_OK | MB_ICONERROR | (c.topmost ? MB_TOPMOST : 0)));
        EXPECT_EQ(fake_.raised, c.raisesOwner ? std::vector<HWND>{c.owner} : std::vector<HWND>{});
    }
    EXPECT_TRUE(fake_.debugOutput.empty());
}

TEST_F(UserMessagesTest, FreeSpacePromptAsksUntilSpaceOrCancel) {
    // Quiet: no question at all.
    EXPECT_FALSE(PromptForFreeSpace(L"C:\\Target", 100));
    EXPECT_TRUE(fake_.boxes.empty());

    SetUiShown(true);
    fake_.foreground = kForeground;
    // The first Retry finds exactly the required bytes (not enough), the
    // second one byte more.
    fake_.volumes = {{L"C:\\Target", 0}};
    fake_.freeAfterBox = {100, 101};
    fake_.answers = {IDRETRY, IDRETRY};
    EXPECT_TRUE(PromptForFreeSpace(L"C:\\Target", 100));
    ASSERT_EQ(fake_.boxes.size(), 2u);
    EXPECT_EQ(fake_.boxes[0].text,
              L"There is not enough space in folder:C:\\Target\r\n"
              L"Please free some space and press Retry or press Cancel to abort the installation.");
    EXPECT_EQ(fake_.boxes[0].type, UINT(MB_RETRYCANCEL | MB_ICONERROR));
    EXPECT_EQ(fake_.boxes[0].owner, kForeground);
    // The owner is raised again for the second box, not just once for the whole prompt.
    EXPECT_EQ(fake_.raised.size(), 2u);

    fake_.boxes.clear();
    fake_.answers = {IDCANCEL};
    // The volume still has the 101 bytes left by the last box, too few for 1000, so the prompt
    // must ask.
    EXPECT_FALSE(PromptForFreeSpace(L"C:\\Target", 1000));
    EXPECT_EQ(fake_.boxes.size(), 1u);
    fake_.boxes.clear();
    // An answer of 0 has to end the loop just as Cancel does; treated as Retry, it would bring up
    // another box.
    fake_.answers = {0};  // the box could not be shown
    EXPECT_FALSE(PromptForFreeSpace(L"C:\\Target", 1000));
    EXPECT_EQ(fake_.boxes.size(), 1u);
}

TEST_F(UserMessagesTest, FreeSpaceClimbsToAnExistingFolder) {
    struct Case {
        const wchar_t* path;
        const wchar_t* existing;  // the one folder the fake volume knows
        uint64_t freeBytes;
        bool result;
        std::vector<std::wstring> queried;
    };
    // On a drive path the trailing backslash is cut, then the path climbs one folder at a time,
    // down to the root C:\. Share paths are asked with a trailing backslash and climb past the
    // share to the server. The climb stops at the first folder that answers, even when that has
    // too little space, as the row with 5 free bytes shows.
    const Case cases[] = {
        {L"C:\\a\\b\\", L"C:\\a", 10, true, {L"C:\\a\\b", L"C:\\a"}},
        {L"C:\\a\\b", L"C:\\", 10, true, {L"C:\\a\\b", L"C:\\a", L"C:\\"}},
        {L"C:\\a", L"none", 10, false, {L"C:\\a", L"C:\\"}},
        {L"C:\\a", L"C:\\a", 5, false, {L"C:\\a"}},  // exactly the required bytes
        {L"\\\\srv\\share\\d", L"\\\\srv\\share\\", 10, true, {L"\\\\srv\\share\\d\\", L"\\\\srv\\share\\"}},
        {L"\\\\srv\\share\\d\\", L"none", 10, false, {L"\\\\srv\\share\\d\\", L"\\\\srv\\share\\", L"\\\\srv\\"}},
    };
    for (const Case& c : cases) {
        fake_.queried.clear();
        fake_.volumes = {{c.existing, c.freeBytes}};
        EXPECT_EQ(HasFreeSpace(c.path, 5), c.result) << c.path;
        EXPECT_EQ(fake_.queried, c.queried) << c.path;
    }

    fake_.queried.clear();
    EXPECT_FALSE(HasFreeSpace(nullptr, 0));
    // Null and the 603-character path are refused before any disk query, and even a requirement of
    // 0 bytes does not turn that into true.
    EXPECT_FALSE(HasFreeSpace((L"C:\\" + std::wstring(600, L'x')).c_str(), 0));
    EXPECT_TRUE(fake_.queried.empty());
}

TEST(FreeSpaceTest, MissingFolderOnARealVolume) {
    ScratchFolder scratch;
    // None of the three levels exists, so the figure has to come from a folder further up.
    std::wstring missing = scratch.File(L"not\\yet\\there");
    EXPECT_TRUE(HasFreeSpace(missing.c_str(), 0));
    // No free-byte count can exceed the largest 64-bit value, so this is false on whatever volume
    // the test runs.
    EXPECT_FALSE(HasFreeSpace(missing.c_str(), ~uint64_t(0)));
}

TEST(SetupStringTest, LoadsFromTheResourceModule) {
    EXPECT_EQ(LoadSetupString(IDS_NOT_ENOUGH_SPACE),
              L"There is not enough space in folder:%s\r\n"
              L"Please free some space and press Retry or press Cancel to abort the installation.");
    EXPECT_EQ(GetSetupString(IDS_NOT_ENOUGH_SPACE), LoadSetupString(IDS_NOT_ENOUGH_SPACE));
    // An id without a string gives an empty text, and formatting with it gives an empty text as
    // well, without the argument.
    EXPECT_EQ(LoadSetupString(64999), L"");
    EXPECT_EQ(FormatResourceString(64999, L"x"), L"");
    // The first 38 characters are the 36 up to the colon after "folder" plus "D:", which shows the
    // argument in the place of %s.
    EXPECT_EQ(FormatResourceString(IDS_NOT_ENOUGH_SPACE, L"D:\\").Left(38), L"There is not enough space in folder:D:");
}

namespace {

std::vector<HWND> g_owners;
// Fails for any owner and succeeds without one, so g_owners ends up with one entry per attempt.
int WINAPI OwnerGoneBox(HWND owner, LPCWSTR, LPCWSTR, UINT) {
    g_owners.push_back(owner);
    if (owner) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);  // what a destroyed owner gives
        return -1;
    }
    return IDOK;
}
HWND WINAPI NoActiveWindow() { return nullptr; }
HWND WINAPI GoneForeground() { return reinterpret_cast<HWND>(0x7770); }

}  // namespace

TEST(UserMessages, BoxWhoseOwnerIsGoneIsShownWithoutOwner) {
    UserMessageSeams seams = RealUserMessageSeams();
    seams.messageBox = OwnerGoneBox;
    seams.getActiveWindow = NoActiveWindow;
    seams.getForegroundWindow = GoneForeground;
    ScopedUserMessageSeams scoped(seams);
    // There is no fixture here to reset the flag, so the test saves and restores it itself.
    const bool saved = IsUiShown();
    SetUiShown(true);
    g_owners.clear();
    ShowErrorMessage(L"text", false);
    SetUiShown(saved);
    // The first attempt uses the foreground window and fails with -1; the second goes without an
    // owner, so the message is not lost.
    EXPECT_EQ((std::vector<HWND>{reinterpret_cast<HWND>(0x7770), nullptr}), g_owners);
}
