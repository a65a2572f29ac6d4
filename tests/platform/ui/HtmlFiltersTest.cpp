// The browser host's two filters: which URLs open, and which forwarded
// input reaches the page.
#include "platform/ui/HtmlNavigationFilter.h"

#include "platform/core/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs tables of inputs through two filter functions and compares each answer with the expected
// one. IsNavigationAllowed gets a URL, with a real file and folder on disk behind the file rows.
// FilterInputMessage gets a hand-built message, the state of the modifier keys and a callback that
// says whether the focus is in an editable field. Both loops carry on after a failed row, and the
// row's URL or label goes into the failure text, so one run shows all the wrong rows.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(HtmlNavigationFilterTest, AllowsExistingFilesAndWebAddressesOnly) {
    const std::wstring folder = MakeUniqueTempFolder(L"twn");
    // Must hold before the paths are built: with an empty folder the file would be \page.html, in
    // the root of the current drive.
    ASSERT_FALSE(folder.empty());
    const std::wstring file = folder + L"\\page.html";
    // An empty file is enough, as only its existence counts. The handle is closed at once, because
    // share mode 0 would keep others from opening the file and would make the deletion below fail.
    CloseHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    // A trailing # refuses a URL whatever stands before it, so the existing page.html is allowed
    // and the same path with # is not.
    const struct {
        std::wstring url;
        bool allowed;
    } cases[] = {
        {L"", false},
        {L"file:///" + file, true},
        {L"file:///" + folder + L"\\missing.html", false},
        {L"file:///" + folder, false},             // a folder
        {L"file:///", false},
        {L"FILE:///" + folder, true},              // not the exact prefix: no file test
        {L"file:///" + file + L"#", false},
        {L"http://example.test/page#", false},
        {L"http://example.test/", true},
        {L"about:blank", true},
        {L"res://setup.exe/page", true},
        {L"#", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.allowed, IsNavigationAllowed(c.url)) << Narrow(c.url);
    // The file goes first: RemoveDirectoryW removes only an empty folder.
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(HtmlInputFilterTest, BlocksModifiedClicksShortcutsHistoryAndFunctionKeys) {
    const HtmlKeyState none, shift{true, false, false}, ctrl{false, true, false}, alt{false, false, true};
    // The field editable is what the callback will answer. It decides the backspace rows: the same
    // WM_KEYDOWN passes with true and is blocked with false.
    const struct {
        const char* what;
        UINT message;
        WPARAM key;
        HtmlKeyState keys;
        bool editable;
        bool blocked;
    } cases[] = {
        {"plain click", WM_LBUTTONDOWN, 0, none, false, false},
        {"shift click", WM_LBUTTONDOWN, 0, shift, false, true},
        {"ctrl wheel", WM_MOUSEWHEEL, 0, ctrl, false, true},
        {"alt right click", WM_RBUTTONUP, 0, alt, false, true},
        {"shift on a non-input message", WM_PAINT, 0, shift, false, false},
        {"ctrl+C", WM_KEYDOWN, 'C', ctrl, false, false},
        {"ctrl+V", WM_KEYDOWN, 'V', ctrl, false, false},
        {"ctrl+X", WM_KEYDOWN, 'X', ctrl, false, false},
        {"ctrl+P", WM_KEYDOWN, 'P', ctrl, false, true},
        {"ctrl+N up", WM_KEYUP, 'N', ctrl, false, true},
        {"ctrl+F char", WM_CHAR, 'F', ctrl, false, true},
        {"alt+left", WM_SYSKEYDOWN, VK_LEFT, alt, false, true},
        {"alt+right", WM_SYSKEYDOWN, VK_RIGHT, alt, false, true},
        {"alt+up", WM_SYSKEYDOWN, VK_UP, alt, false, false},
        {"backspace in a text field", WM_KEYDOWN, VK_BACK, none, true, false},
        {"backspace elsewhere", WM_KEYDOWN, VK_BACK, none, false, true},
        {"backspace released", WM_KEYUP, VK_BACK, none, false, false},
        {"F1", WM_KEYDOWN, VK_F1, none, false, true},
        {"F5", WM_KEYDOWN, VK_F5, none, false, true},
        {"F12", WM_KEYDOWN, VK_F12, none, false, true},
        {"F13", WM_KEYDOWN, VK_F13, none, false, false},
        {"letter", WM_KEYDOWN, 'A', none, false, false},
        {"shift+letter", WM_KEYDOWN, 'A', shift, false, false},
        {"tab", WM_KEYDOWN, VK_TAB, none, false, false},
    };
    for (const auto& c : cases) {
        // Window and lParam stay zero. The modifiers come from the row, not from the real
        // keyboard, so a key held during the run changes nothing.
        MSG message = {};
        message.message = c.message;
        message.wParam = c.key;
        int asked = 0;
        const bool blocked = FilterInputMessage(message, c.keys, [&] {
            ++asked;
            return c.editable;
        });
        EXPECT_EQ(c.blocked, blocked) << c.what;
        // The callback must run exactly once when backspace goes down without ctrl. In the other
        // rows, such as backspace released, a count of one is a failure.
        EXPECT_EQ(c.message == WM_KEYDOWN && c.key == VK_BACK && !c.keys.ctrl, asked == 1) << c.what;
    }
}

}  // namespace
