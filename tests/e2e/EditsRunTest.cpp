// End to end: the built setup.exe shows "edits.msi" (wixl and msibuild) with
// its edit fields, check box, radio groups, group box, command link, combo and
// list boxes, licence text and hyperlink, once plain and once with
// TW_CONTROL_VISUAL_STYLE (the rich variants). The windows of the real dialogs
// carry the row's styles; keys and clicks sent as a user's reach the
// properties (and the Texts that show them), the masked edit refuses with a
// balloon, the path edit refuses a missing drive, the licence enables Next
// once read, the link opens through the shell; what was chosen reaches the
// execute process, which writes it to the registry.
#include <windows.h>
#include <commctrl.h>
#include <msi.h>
#include <algorithm>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/FileUtil.h"
#include "platform/core/Holders.h"
#include "tests/e2e/EditsRunPackage.h"
#include "tests/e2e/NativeDialogsRun.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"
#include "tests/support/WineCheck.h"

namespace {

using nativedialogs::NativeDialogsRun;

// Passed to every WaitUntilIdle call below. The three end dialogs are listed beside the two pages
// because the same waits also serve the last step of a run.
const std::vector<std::wstring> kDialogs = {L"EditsDlg", L"ChoicesDlg", L"ExitDialog", L"UserExit", L"FatalError"};

// All limits are in milliseconds. The first one covers only the start of setup until its first
// page shows, the second an ordinary step, the third the installation itself and the exit of the
// process.
constexpr DWORD kFirstWindowLimit = 90000;
constexpr DWORD kStepLimit = 15000;
constexpr DWORD kRunLimit = 180000;
// The border colour of the rich variants: the third of kVisualStyle.
constexpr COLORREF kRichBorder = 6710886;
constexpr COLORREF kRichHotBorder = 9868950;  // the fourth

// Test messages and traces are streams of narrow characters, so wide texts pass through here
// before they are printed.
std::string N(const std::wstring& text) { return WindowTree::Narrow(text); }

// Window class names are not case sensitive in Windows, so the comparison ignores case as well.
bool IsClass(const WindowInfo& info, const wchar_t* name) { return _wcsicmp(info.className.c_str(), name) == 0; }

// The direct child of dialog with this class and text, a default one (null
// handle) when there is none.
WindowInfo ChildWith(HWND dialog, const wchar_t* className, const std::wstring& text) {
    // Only one level is searched and the text must match exactly, ampersands of the mnemonics
    // included. With two equal children the first one captured wins.
    for (const WindowInfo& child : WindowTree::Capture(dialog).children)
        if (IsClass(child, className) && child.text == text)
            return child;
    return WindowInfo();
}

// The visible Static child of window with this text, null when none.
HWND VisibleStatic(HWND window, const std::wstring& text) {
    // Hidden labels are skipped, so a text counts as shown only when a user could see it.
    for (const WindowInfo& child : WindowTree::Capture(window).children)
        if (child.visible && IsClass(child, L"Static") && child.text == text)
            return child.handle;
    return nullptr;
}

// Recognises a page by a label on it, not by the window's caption. It returns null while the page
// is not there, which lets it serve directly as the condition of a wait.
HWND WindowShowing(const NativeDialogsRun& run, const std::wstring& text) {
    for (HWND w : run.VisibleWindows())
        if (VisibleStatic(w, text))
            return w;
    return nullptr;
}

// Describes the window anew at each call, so a wait that polls it sees the current text.
std::wstring TextOf(HWND window) { return WindowTree::Describe(window).text; }

// Memory inside another process for the messages whose pointers the system
// does not carry across (list-view and tooltip messages).
class RemoteMemory {
public:
    // A failed open or allocation leaves address_ null. Nothing is reported here; Write and Read
    // then return false, and the helpers below act on that.
    RemoteMemory(HWND window, size_t size) : size_(size) {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        // VirtualAllocEx and VirtualFreeEx need the operation right, and the copies in each
        // direction need the read and the write right.
        process_.Reset(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId));
        if (process_)
            address_ = static_cast<char*>(
                VirtualAllocEx(process_.Get(), nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    // The body runs before the members are destroyed, so process_ still holds the handle that
    // VirtualFreeEx needs. MEM_RELEASE demands a size of 0 and frees the whole block.
    ~RemoteMemory() {
        if (address_)
            VirtualFreeEx(process_.Get(), address_, 0, MEM_RELEASE);
    }
    // A copy would free the same remote block a second time.
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;

    bool IsValid() const { return address_ != nullptr; }
    // The result is an address in the other process. It may be put into a message or a structure,
    // but must not be dereferenced here.
    char* At(size_t offset) const { return address_ + offset; }
    // Refuses a transfer that would run past the block, and counts a partial copy as a failure.
    // With a block of 1024 bytes, 200 bytes at offset 900 are refused, since 1100 is larger than
    // 1024.
    bool Write(const void* bytes, size_t size, size_t offset = 0) const {
        SIZE_T done = 0;
        return address_ && offset + size <= size_ &&
               WriteProcessMemory(process_.Get(), address_ + offset, bytes, size, &done) && done == size;
    }
    // Same bounds as Write. On false the caller's buffer may not hold the remote bytes, so callers
    // fill it with a usable value first.
    bool Read(void* bytes, size_t size, size_t offset = 0) const {
        SIZE_T done = 0;
        return address_ && offset + size <= size_ &&
               ReadProcessMemory(process_.Get(), address_ + offset, bytes, size, &done) && done == size;
    }

private:
    ScopedHandle process_;
    char* address_ = nullptr;
    size_t size_;
};

// The title of a tooltip of another process (TTM_GETTITLE).
std::wstring TooltipTitle(HWND tooltip) {
    // One block holds both parts: the TTGETTITLE at offset 0 and the text buffer of 100 characters
    // directly behind it.
    RemoteMemory memory(tooltip, 1024);
    wchar_t title[100] = {};
    TTGETTITLE get = {};
    get.dwSize = sizeof get;
    get.cch = 100;
    // The tooltip's own process follows this pointer, so it has to be the remote address of the
    // buffer and not that of the local title.
    get.pszTitle = reinterpret_cast<WCHAR*>(memory.At(sizeof get));
    // The zeroed title is copied too, so a tooltip that fills in nothing reads back as an empty
    // string and not as leftover memory.
    if (!memory.Write(&get, sizeof get) || !memory.Write(title, sizeof title, sizeof get))
        return L"<unreadable>";
    // The time limit of two seconds keeps a hung window from blocking the whole test.
    SendMessageTimeoutW(tooltip, TTM_GETTITLE, 0, reinterpret_cast<LPARAM>(memory.At(0)), SMTO_ABORTIFHUNG, 2000,
                        nullptr);
    // Reads 99 of the 100 characters. The last one keeps its zero from the initialisation, so the
    // string ends even when the other side filled the buffer.
    memory.Read(title, sizeof title - sizeof(wchar_t), sizeof get);
    return title;
}

// A list-view row's text and its rectangle in screen coordinates.
std::wstring RowText(HWND list, int row) {
    // Laid out as in TooltipTitle: the LVITEMW first, its text buffer behind it, and pszText
    // pointing to the remote copy.
    RemoteMemory memory(list, 1024);
    wchar_t text[100] = {};
    LVITEMW item = {};
    item.iSubItem = 0;
    item.cchTextMax = 100;
    item.pszText = reinterpret_cast<LPWSTR>(memory.At(sizeof item));
    if (!memory.Write(&item, sizeof item) || !memory.Write(text, sizeof text, sizeof item))
        return L"<unreadable>";
    SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(memory.At(0)));
    // The last character is left out of the read, so the local zero always ends the text.
    memory.Read(text, sizeof text - sizeof(wchar_t), sizeof item);
    return text;
}

// Gives the point in screen coordinates, as ClickUntil needs it. The rectangle makes a round trip
// through the list's process.
POINT RowCentre(HWND list, int row) {
    RemoteMemory memory(list, sizeof(RECT));
    // LVM_GETITEMRECT takes the wanted part of the row in the left field and then overwrites the
    // whole rectangle. LVIR_LABEL keeps the click on the row's text.
    RECT rect = {LVIR_LABEL, 0, 0, 0};
    if (memory.Write(&rect, sizeof rect))
        SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(memory.At(0)));
    memory.Read(&rect, sizeof rect);
    // For a label from 4 to 84 across and 17 to 35 down this gives (44, 26), still relative to the
    // list's client area until ClientToScreen moves it.
    POINT centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(list, &centre);
    return centre;
}

std::vector<int> SelectedRows(HWND list) {
    std::vector<int> rows;
    // The search starts behind the given row, so -1 begins at the top and each hit is the start of
    // the next search. With only row 1 selected the calls answer 1 and then -1, which ends the
    // loop.
    for (int row = -1; (row = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, row, LVNI_SELECTED))) >= 0;)
        rows.push_back(row);
    return rows;
}

// The items of a combo box of another process (the system carries
// CB_GETLBTEXT across).
std::vector<std::wstring> ComboItems(HWND combo) {
    std::vector<std::wstring> items;
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[100] = {};
        // The length comes without the terminating zero, so at most 99 characters fit the buffer.
        // A longer item is added as an empty string, which keeps the other items at their index.
        if (SendMessageW(combo, CB_GETLBTEXTLEN, i, 0) < 100)
            SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

// The "twlink:" protocol with the link recorder as its handler, in
// HKEY_CLASSES_ROOT or, when that is not writable, in the user's classes;
// removed at the end of the scope.
class ScopedLinkProtocol {
public:
    // The command line becomes "recorder" "log" "%1", and the shell puts the opened link in place
    // of %1. The quotes keep paths with spaces in one argument.
    ScopedLinkProtocol(const std::wstring& recorder, const std::wstring& log) {
        const std::wstring command = L"\"" + recorder + L"\" \"" + log + L"\" \"%1\"";
        for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER}) {
            // Write uses root_, so it is set before the first attempt under each root.
            root_ = root;
            path_ = root == HKEY_CLASSES_ROOT ? L"twlink" : L"Software\\Classes\\twlink";
            // The shell treats a class as a link protocol only when it has a value named "URL
            // Protocol". All three writes must succeed for the registration to count.
            if (Write(path_, nullptr, L"URL:twlink") && Write(path_, L"URL Protocol", L"") &&
                Write(path_ + L"\\shell\\open\\command", nullptr, command))
                return;
            // A root that took only some of the writes is cleared before the next one is tried, so
            // no half registration stays behind.
            RegDeleteTreeW(root_, path_.c_str());
        }
        // Null tells IsRegistered that neither root worked and tells the destructor that there is
        // nothing to remove.
        root_ = nullptr;
    }
    ~ScopedLinkProtocol() {
        if (root_)
            RegDeleteTreeW(root_, path_.c_str());
    }
    ScopedLinkProtocol(const ScopedLinkProtocol&) = delete;
    ScopedLinkProtocol& operator=(const ScopedLinkProtocol&) = delete;
    bool IsRegistered() const { return root_ != nullptr; }

private:
    // A null name writes the key's default value. RegCreateKeyExW also creates missing parent
    // keys, so the long path of the command needs just one call.
    bool Write(const std::wstring& path, const wchar_t* name, const std::wstring& text) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(root_, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return false;
        // The size is in bytes and includes the terminating zero: "URL:twlink" has 10 characters
        // and is stored with 22 bytes.
        const LONG written = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        return written == ERROR_SUCCESS;
    }

    HKEY root_ = nullptr;
    std::wstring path_;
};

// A file that does not exist yet gives no lines, so waits can poll the log before the recorder has
// written it.
std::vector<std::string> ReadLines(const std::wstring& path) {
    std::vector<std::string> lines;
    std::ifstream file(N(path));
    std::string line;
    while (std::getline(file, line)) {
        // Removes the carriage return that stays on a line when the stream does not translate line
        // ends, since the lines are compared as a whole.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::wstring RegistryText(const std::wstring& name) {
    wchar_t buffer[512] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, editsrun::kRegistryKey, name.c_str(), RRF_RT_REG_SZ, nullptr, buffer,
                     &size) != ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

// The parameter of the tests. The name ends up in the name of the test instance, and rich selects
// the package's visual style, the expected styles and the prefix of the pictures.
struct Mode {
    const char* name;
    bool rich;  // TW_CONTROL_VISUAL_STYLE set
};

// Runs each test once per Mode, from a machine state without the product and its registry key, and
// returns to that state afterwards.
class EditsRunTest : public ::testing::TestWithParam<Mode> {
protected:
    // Clean also runs before the test, because a run that was broken off may have left the product
    // installed or old values in the registry.
    void SetUp() override {
        setup_ = BuildFile(L"setup.exe");
        recorder_ = BuildFile(L"tools\\linkrecorder\\linkrecorder.exe");
        ASSERT_TRUE(PathExists(setup_)) << "setup.exe is not built";
        ASSERT_TRUE(PathExists(recorder_)) << "build the linkrecorder target";
        Clean();
    }
    void TearDown() override { Clean(); }

    static void Clean() {
        // INSTALLSTATE_UNKNOWN means the product is neither installed nor advertised, and then
        // there is nothing to remove.
        if (MsiQueryProductStateW(editsrun::kProductCode) != INSTALLSTATE_UNKNOWN) {
            // Without this the removal could show windows of its own and wait for a user.
            MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
            // A failed removal is reported but does not stop here, so the registry key is still
            // deleted.
            EXPECT_EQ(static_cast<UINT>(ERROR_SUCCESS),
                      MsiConfigureProductExW(editsrun::kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT,
                                             nullptr));
        }
        // Old values must go, or RegistryText could find what an earlier run wrote. The result is
        // ignored because the key is usually absent.
        RegDeleteKeyW(HKEY_CURRENT_USER, editsrun::kRegistryKey);
    }

    // The prefix keeps the pictures of both modes apart: "exitdialog" becomes
    // "editsrun\rich-exitdialog" or "editsrun\plain-exitdialog".
    std::wstring Shot(const std::wstring& name) const {
        return std::wstring(L"editsrun\\") + (GetParam().rich ? L"rich-" : L"plain-") + name;
    }

    // Waits for the dialog showing title, until it has a focus and painted.
    HWND Expect(const NativeDialogsRun& run, const std::wstring& title, DWORD timeoutMs = kStepLimit) const {
        // The failure added here carries a dump of the windows but does not end the test. Callers
        // must check the result for null themselves.
        HWND dialog = UiDriver::WaitForWindow([&] { return WindowShowing(run, title); }, timeoutMs);
        if (!dialog) {
            ADD_FAILURE() << "\"" << N(title) << "\" did not come\n" << N(run.Dump());
            return nullptr;
        }
        // Not having a focus within three seconds is no failure here; checks that depend on the
        // focus assert it on their own.
        UiDriver::WaitUntil([&] { return WindowTree::FocusOf(dialog) != nullptr; }, 3000);
        EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
        // Gives the dialog time to paint, since pictures are saved and pixels are read right after
        // this.
        Sleep(300);
        return dialog;
    }

    // A key (or chord) to the dialog, then a wait for done.
    static bool KeysUntil(HWND dialog, std::initializer_list<WORD> keys, const std::function<bool()>& done) {
        // Brings the dialog to the front before each input, because keys sent as a user's go to
        // the active window and not to a handle.
        EXPECT_TRUE(UiDriver::Activate(dialog));
        EXPECT_TRUE(keys.size() == 1 ? UiDriver::PressKey(*keys.begin()) : UiDriver::PressChord(keys));
        // A condition that is always false turns this into a plain wait of three seconds. The
        // tests use that to show that a key changes nothing, and ignore the result.
        return UiDriver::WaitUntil(done, 3000);
    }
    // The point is in screen coordinates, as Centre and RowCentre return it.
    static bool ClickUntil(HWND dialog, POINT at, const std::function<bool()>& done) {
        EXPECT_TRUE(UiDriver::Activate(dialog));
        EXPECT_TRUE(UiDriver::ClickAt(at));
        return UiDriver::WaitUntil(done, 3000);
    }
    static POINT Centre(HWND window) {
        RECT r = {};
        GetWindowRect(window, &r);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    void CheckEditsDialog(const NativeDialogsRun& run, HWND dialog);
    void CheckChoicesDialog(const NativeDialogsRun& run, HWND dialog, const std::wstring& log);

    ScratchFolder folder_;
    std::wstring setup_;
    std::wstring recorder_;
};

// The edit box of an editable combo box.
HWND ComboEdit(HWND combo) {
    // Only a combo box with an editable field has this child; for a plain drop-down list the
    // result is null.
    for (const WindowInfo& child : WindowTree::Capture(combo).children)
        if (IsClass(child, L"Edit"))
            return child.handle;
    return nullptr;
}

// Drops combo's list with a click on its button and clicks the item.
bool ChooseByMouse(const NativeDialogsRun& run, HWND dialog, HWND combo, int index) {
    RECT r = {};
    GetWindowRect(combo, &r);
    HWND dropped = nullptr;
    // The dropped list is a window of its own and not a child of the dialog, so it is looked for
    // among all visible windows of the run.
    const auto droppedList = [&]() -> HWND {
        for (HWND w : run.VisibleWindows())
            if (IsClass(WindowTree::Describe(w), L"ComboLBox"))
                return w;
        return nullptr;
    };
    EXPECT_TRUE(UiDriver::Activate(dialog));
    // Six pixels in from the right edge lies on the drop button. In an editable combo a click
    // further left would only set the caret.
    EXPECT_TRUE(UiDriver::ClickAt({r.right - 6, (r.top + r.bottom) / 2}));
    // The condition also stores the window it found in dropped, which the steps below use.
    if (!UiDriver::WaitUntil([&] { return (dropped = droppedList()) != nullptr; }, 3000)) {
        ADD_FAILURE() << "the list did not drop\n" << N(run.Dump());
        return false;
    }
    // The search above accepts any dropped list, so this confirms that it was this combo that
    // opened.
    EXPECT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    Sleep(300);  // the list is placed and painted
    RECT item = {};
    // The system carries this message's rectangle across processes, so a local variable will do.
    // An empty rectangle has no point to click and is refused.
    if (SendMessageW(dropped, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item)) == LB_ERR ||
        item.bottom <= item.top) {
        ADD_FAILURE() << "no item " << index;
        return false;
    }
    POINT centre = {(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    ClientToScreen(dropped, &centre);
    // The list is hidden again, not destroyed; the next click must not meet
    // the combo's mouse capture.
    const auto released = [&] {
        // GetGUIThreadInfo fails unless cbSize is set before the call.
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        return !IsWindowVisible(dropped) && GetGUIThreadInfo(GetWindowThreadProcessId(combo, nullptr), &info) &&
               info.hwndCapture == nullptr;
    };
    // True only when the click was sent and the list closed with the mouse released. Whether the
    // right item was chosen is left to the caller to check.
    const bool done = UiDriver::ClickAt(centre) && UiDriver::WaitUntil(released, 3000);
    Sleep(300);
    return done;
}

// The edit windows of the left column, from the top: Name, Secret, Count,
// Notes, Serial, Folder.
std::vector<WindowInfo> LeftEdits(HWND dialog) {
    std::vector<WindowInfo> edits;
    RECT client = {};
    GetClientRect(dialog, &client);
    for (const WindowInfo& child : WindowTree::Capture(dialog).children)
        if ((IsClass(child, L"Edit") || IsClass(child, L"RichEdit20W")) && child.rectInParent.left < client.right / 3)
            edits.push_back(child);
    // Callers use the position in the list as the identity of a field, so the order must come from
    // the layout and not from the order of the capture.
    std::sort(edits.begin(), edits.end(),
              [](const WindowInfo& a, const WindowInfo& b) { return a.rectInParent.top < b.rectInParent.top; });
    return edits;
}

// The low word of EM_GETSEL is the start of the selection, which is the caret's position as long
// as nothing is selected.
DWORD CaretOf(HWND edit) { return LOWORD(SendMessageW(edit, EM_GETSEL, 0, 0)); }

// Checks the untouched page first, then changes it by keys and clicks. The values it leaves (abxc,
// 123-45, the box cleared, Custom chosen) are those the test later expects in the registry. A
// failed ASSERT only leaves this method, so the caller has to ask HasFatalFailure.
void EditsRunTest::CheckEditsDialog(const NativeDialogsRun& run, HWND dialog) {
    const bool rich = GetParam().rich;
    const std::wstring dump = WindowTree::ToText(WindowTree::Capture(dialog));
    const std::vector<WindowInfo> edits = LeftEdits(dialog);
    // The fixed indexes 0 to 5 below are valid only with exactly six edits.
    ASSERT_EQ(6u, edits.size()) << N(dump);
    {
        SCOPED_TRACE("edit styles");
        // The part that all six edits share. WS_VISIBLE is masked out of the real style before the
        // comparison and is therefore not in here.
        const DWORD base = 0x46030080;
        const DWORD multi = ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;  // 0x1044, rich or not
        // The rich Integer edit keeps its digits itself, without ES_NUMBER.
        const DWORD styles[] = {base, base | ES_PASSWORD, rich ? base : base | ES_NUMBER, base | multi, base, base};
        // Runs parallel to styles and to the order of LeftEdits; the three must change together.
        const char* names[] = {"Name", "Secret", "Count", "Notes", "Serial", "Folder"};
        for (size_t i = 0; i < edits.size(); ++i) {
            SCOPED_TRACE(names[i]);
            const WindowInfo& edit = edits[i];
            EXPECT_EQ(rich ? L"RichEdit20W" : L"Edit", edit.className);
            // A rich edit shows (and keeps) WS_VSCROLL only while its text needs it.
            EXPECT_EQ(styles[i], edit.style & ~static_cast<DWORD>(WS_VISIBLE | (rich ? WS_VSCROLL : 0)))
                << std::hex << edit.style;
            // A rich edit draws its own border, so it must have neither system edge. A plain one
            // must have the client edge and not the static edge as well.
            EXPECT_EQ(rich ? 0u : static_cast<DWORD>(WS_EX_CLIENTEDGE),
                      edit.exStyle & static_cast<DWORD>(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
            if (rich) {
                // One pixel of the third colour (the fourth while focused: Name
                // has the focus), then the inside.
                const COLORREF border = i == 0 ? kRichHotBorder : kRichBorder;
                // Half the height keeps the sample clear of the corners.
                const int y = (edit.windowRect.top + edit.windowRect.bottom) / 2;
                EXPECT_EQ(border, UiDriver::PixelAt({edit.windowRect.left, y}));
                // The next pixel must already differ, which shows that the border is just one
                // pixel wide.
                EXPECT_NE(border, UiDriver::PixelAt({edit.windowRect.left + 1, y}));
                // The bottom of a window rectangle lies outside the window, so its last row of
                // pixels is bottom - 1.
                EXPECT_EQ(border, UiDriver::PixelAt({(edit.windowRect.left + edit.windowRect.right) / 2,
                                                     edit.windowRect.bottom - 1}));
            }
        }
        // The missing-drive step below compares with this text again.
        EXPECT_EQ(L"C:\\", edits[5].text);
    }
    {
        SCOPED_TRACE("check box and radio styles");
        EXPECT_EQ(0x46032006u, ChildWith(dialog, L"Button", L"&Keep a log").style & ~WS_VISIBLE) << N(dump);
        // One row per group: checked is the index of the item that must be marked at the start,
        // and visible tells whether the group's own window shows.
        const struct {
            const wchar_t* group;
            DWORD style;
            bool visible;
            const wchar_t* items[3];
            int checked;
        } groups[] = {
            {L"Plain group", 0x46020000 | BS_OWNERDRAW, false, {L"&Typical", L"C&ustom", L"C&omplete"}, 0},
            {L"Framed group", 0x46020000 | BS_GROUPBOX, true, {L"T&ypical", L"Cu&stom", L"Com&plete"}, 2},
        };
        for (const auto& g : groups) {
            SCOPED_TRACE(N(g.group));
            const WindowInfo group = ChildWith(dialog, L"Button", g.group);
            ASSERT_NE(nullptr, group.handle) << N(dump);
            EXPECT_EQ(g.style, group.style & ~WS_VISIBLE) << std::hex << group.style;
            EXPECT_EQ(g.visible, group.visible);
            for (int i = 0; i < 3; ++i) {
                const WindowInfo item = ChildWith(dialog, L"Button", g.items[i]);
                // Built as 0x46012009 with WS_GROUP on the first; checking a
                // radio button moves WS_TABSTOP to it (the button does that
                // itself, as on Windows).
                const DWORD style = 0x46002009u | (i == 0 ? WS_GROUP : 0u) | (i == g.checked ? WS_TABSTOP : 0u);
                // For the first group, with item 0 checked, the expected styles are 0x46032009,
                // 0x46002009 and 0x46002009. For the second, with item 2 checked, they are
                // 0x46022009, 0x46002009 and 0x46012009.
                EXPECT_EQ(style, item.style & ~WS_VISIBLE) << i << N(dump);
                // RADIO "a" matches the formatted "[ValA]"; RADIOF is "c".
                EXPECT_EQ(i == g.checked ? BST_CHECKED : BST_UNCHECKED,
                          SendMessageW(item.handle, BM_GETCHECK, 0, 0)) << i;
            }
        }
    }

    HWND name = edits[0].handle;
    HWND serial = edits[4].handle;
    HWND folder = edits[5].handle;
    // Echo: the Static level with Name, right of it.
    HWND echo = nullptr;
    for (const WindowInfo& child : WindowTree::Capture(dialog).children) {
        // Echo is found by its place and not by its text, because the typing below changes that
        // text. Its middle line must fall between the top and the bottom of Name.
        const LONG middle = (child.windowRect.top + child.windowRect.bottom) / 2;
        if (IsClass(child, L"Static") && child.windowRect.left > edits[0].windowRect.right &&
            middle > edits[0].windowRect.top && middle < edits[0].windowRect.bottom)
            echo = child.handle;
    }
    ASSERT_NE(nullptr, echo) << N(dump);
    // The next block types without clicking first, so the keys reach Name only if it already has
    // the focus.
    ASSERT_EQ(name, WindowTree::FocusOf(dialog)) << "the first control takes the focus";
    {
        SCOPED_TRACE("typing reaches [P] key by key");
        // After "abc" the caret stands at 3, the left arrow moves it to 2, and X goes in between b
        // and c: "abxc" with the caret at 3. Inserting in the middle matters because a text
        // written back to the edit could throw the caret to an end.
        const struct {
            WORD key;
            const wchar_t* text;
            DWORD caret;
        } steps[] = {{'A', L"a", 1}, {'B', L"ab", 2}, {'C', L"abc", 3}, {VK_LEFT, L"abc", 2}, {'X', L"abxc", 3}};
        for (const auto& step : steps) {
            SCOPED_TRACE(N(step.text));
            EXPECT_TRUE(KeysUntil(dialog, {step.key}, [&] { return TextOf(echo) == step.text; }))
                << N(TextOf(echo));
            EXPECT_EQ(step.text, TextOf(name));
            EXPECT_EQ(step.caret, CaretOf(name)) << "the text coming back moved the caret";
        }
    }
    {
        SCOPED_TRACE("masked ###-##");
        // Everything below types into this field, so going on without the focus would change
        // another one.
        ASSERT_TRUE(ClickUntil(dialog, Centre(serial), [&] { return WindowTree::FocusOf(dialog) == serial; }));
        EXPECT_TRUE(KeysUntil(dialog, {'1'}, [&] { return TextOf(serial) == L"1"; }));
        EXPECT_TRUE(KeysUntil(dialog, {'2'}, [&] { return TextOf(serial) == L"12"; }));
        // The third digit completes the first part of the mask, and the edit adds the hyphen
        // itself.
        EXPECT_TRUE(KeysUntil(dialog, {'3'}, [&] { return TextOf(serial) == L"123-"; })) << N(TextOf(serial));
        // Waits the full three seconds, so that a second hyphen arriving late would still be seen.
        KeysUntil(dialog, {VK_OEM_MINUS}, [] { return false; });
        EXPECT_EQ(L"123-", TextOf(serial)) << "the hyphen was there already";
        // Counts only tooltips with the balloon style, so an ordinary tooltip is not taken for the
        // refusal.
        const auto balloon = [&run]() -> HWND {
            for (HWND w : run.VisibleWindows()) {
                const WindowInfo info = WindowTree::Describe(w);
                if (IsClass(info, L"tooltips_class32") && (info.style & TTS_BALLOON))
                    return w;
            }
            return nullptr;
        };
        // No balloon may be up before the letter is typed, or the next step could pass on an old
        // one.
        EXPECT_EQ(nullptr, balloon());
        HWND tip = nullptr;
        EXPECT_TRUE(KeysUntil(dialog, {'A'}, [&] { return (tip = balloon()) != nullptr; })) << N(run.Dump());
        EXPECT_EQ(L"123-", TextOf(serial));
        // A missing balloon was reported above; the rest of the mask can still be checked without
        // it.
        if (tip) {
            // Wine difference (measured here): TTM_GETTITLE sent from another
            // process answers an empty title while the balloon shows "Invalid
            // input" (row 4181) as its title; the title is checked on the
            // picture masked-balloon.
            EXPECT_EQ(RunningUnderWine() ? L"" : L"Invalid input", TooltipTitle(tip));
            Sleep(300);
            EXPECT_FALSE(UiDriver::SaveShot(tip, Shot(L"masked-balloon")).empty());
            EXPECT_FALSE(UiDriver::SaveShot(dialog, Shot(L"masked-refused")).empty());
        }
        // The next accepted digit must both appear in the text and take the balloon away.
        EXPECT_TRUE(KeysUntil(dialog, {'4'}, [&] { return TextOf(serial) == L"123-4" && !balloon(); }));
        EXPECT_TRUE(KeysUntil(dialog, {'5'}, [&] { return TextOf(serial) == L"123-45"; }));
        // The mask is full at "123-45", so this too waits the whole time for a change that must
        // not come.
        KeysUntil(dialog, {'6'}, [] { return false; });
        EXPECT_EQ(L"123-45", TextOf(serial)) << "the sixth digit only beeps";
        EXPECT_EQ(nullptr, balloon());
    }
    {
        SCOPED_TRACE("path edit and a missing drive");
        EXPECT_TRUE(UiDriver::Activate(dialog));
        // Relies on the machine having no drive Q:, since otherwise the message awaited below need
        // not appear.
        EXPECT_TRUE(UiDriver::AltLetter('M'));
        const std::wstring message = L"The specified path Q:\\missing is unavailable.";
        HWND box = UiDriver::WaitForWindow(
            [&]() -> HWND {
                // The dialog itself is excluded, and caption and message must both match, so no
                // other window of the run is taken for the message box.
                for (HWND w : run.VisibleWindows())
                    if (w != dialog && WindowTree::Describe(w).text == editsrun::kProductName && VisibleStatic(w, message))
                        return w;
                return nullptr;
            },
            kStepLimit);
        ASSERT_NE(nullptr, box) << N(run.Dump());
        Sleep(300);
        EXPECT_FALSE(UiDriver::SaveShot(box, Shot(L"path-missing-box")).empty());
        EXPECT_TRUE(UiDriver::Activate(box));
        EXPECT_TRUE(UiDriver::Enter());
        // The box has to be gone before the next clicks, which are meant for the dialog behind it.
        EXPECT_TRUE(UiDriver::WaitForGone(box, kStepLimit));
        EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
        EXPECT_EQ(L"C:\\", TextOf(folder)) << "the edit keeps its text";
    }
    {
        SCOPED_TRACE("two check-box clicks");
        HWND box = ChildWith(dialog, L"Button", L"&Keep a log").handle;
        // The second click clears the box again, so the run ends with CHK unset and the registry
        // check expects nothing after "chk=".
        const struct {
            LRESULT state;
            const wchar_t* echo;
        } clicks[] = {{BST_CHECKED, L"Box: yes"}, {BST_UNCHECKED, L"Box: "}};
        for (const auto& click : clicks) {
            SCOPED_TRACE(N(click.echo));
            // The label is waited for as well as the mark, because it shows that the property
            // followed the click.
            EXPECT_TRUE(ClickUntil(dialog, Centre(box), [&] { return VisibleStatic(dialog, click.echo) != nullptr; }))
                << N(WindowTree::ToText(WindowTree::Capture(dialog)));
            EXPECT_EQ(click.state, SendMessageW(box, BM_GETCHECK, 0, 0));
            EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
            Sleep(200);  // no double click with the next one
        }
    }
    {
        SCOPED_TRACE("a radio item");
        HWND custom = ChildWith(dialog, L"Button", L"C&ustom").handle;
        HWND typical = ChildWith(dialog, L"Button", L"&Typical").handle;
        // This choice stays until the end of the page and is recorded as RADIO with the value "b".
        EXPECT_TRUE(ClickUntil(dialog, Centre(custom),
                               [&] { return SendMessageW(custom, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
        EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
        Sleep(300);  // a mark put back would show by now
        EXPECT_EQ(BST_CHECKED, SendMessageW(custom, BM_GETCHECK, 0, 0));
        // Choosing one item must clear the one that was marked at the start.
        EXPECT_EQ(BST_UNCHECKED, SendMessageW(typical, BM_GETCHECK, 0, 0));
    }
    EXPECT_FALSE(UiDriver::SaveShot(dialog, Shot(L"editsdlg")).empty());
}

// The order of the blocks matters: the licence has to be read before the link is tried, because
// Enter on the link proves something only while Install is enabled. Log is the file the link
// recorder appends to. The choices left here are compared with the registry after the run.
void EditsRunTest::CheckChoicesDialog(const NativeDialogsRun& run, HWND dialog, const std::wstring& log) {
    const bool rich = GetParam().rich;
    const WindowInfo tree = WindowTree::Capture(dialog);
    const std::wstring dump = WindowTree::ToText(tree);
    // The window's text still contains the link's tags, so they are part of the search.
    const WindowInfo link = ChildWith(dialog, L"Static", L"<a>Visit us</a>");
    const WindowInfo command = ChildWith(dialog, L"Button", L"&Open the guide");
    const WindowInfo frame = ChildWith(dialog, L"Button", L"Combo boxes");
    const WindowInfo list = ChildWith(dialog, L"SysListView32", L"ListBox");
    const WindowInfo next = ChildWith(dialog, L"Button", L"&Install");
    std::vector<WindowInfo> combos;
    std::vector<WindowInfo> richEdits;
    for (const WindowInfo& child : tree.children) {
        if (IsClass(child, L"ComboBox"))
            combos.push_back(child);
        if (IsClass(child, L"RichEdit20W"))
            richEdits.push_back(child);
    }
    // After sorting, index 0 is the editable combo and index 1 the drop-down list below it.
    std::sort(combos.begin(), combos.end(),
              [](const WindowInfo& a, const WindowInfo& b) { return a.rectInParent.top < b.rectInParent.top; });
    ASSERT_TRUE(link.handle && command.handle && list.handle && next.handle) << N(dump);
    // With the visual style the group box is drawn by the dialog's glass
    // host, without a window of its own.
    ASSERT_EQ(!rich, frame.handle != nullptr) << N(dump);
    ASSERT_EQ(2u, combos.size()) << N(dump);
    // The licence is a rich edit in both modes, and it must be the only one for richEdits[0] to be
    // it.
    ASSERT_EQ(1u, richEdits.size()) << N(dump);
    const WindowInfo& licence = richEdits[0];
    {
        SCOPED_TRACE("styles");
        EXPECT_EQ(static_cast<DWORD>(SS_NOTIFY), link.style & SS_NOTIFY) << std::hex << link.style;
        // The mask leaves out the lowest bit, which is all that separates a command link from its
        // default form, so both are accepted.
        EXPECT_EQ(static_cast<DWORD>(BS_COMMANDLINK), command.style & 0xE) << std::hex << command.style;
        if (!rich) {
            EXPECT_EQ(static_cast<DWORD>(BS_GROUPBOX), frame.style & BS_TYPEMASK) << std::hex << frame.style;
        }
        EXPECT_EQ(static_cast<DWORD>(CBS_SORT), combos[0].style & CBS_SORT) << "not Sorted";
        EXPECT_EQ(0u, combos[1].style & CBS_SORT) << "Sorted";
        // The kind of a combo box is a number in the two lowest bits and not a set of flags: a
        // drop-down is 2 and a drop-down list 3, so both bits must be compared.
        EXPECT_EQ(static_cast<DWORD>(CBS_DROPDOWN), combos[0].style & 3);
        EXPECT_EQ(static_cast<DWORD>(CBS_DROPDOWNLIST), combos[1].style & 3);
        EXPECT_EQ(0x46230804u, licence.style & ~WS_VISIBLE) << std::hex << licence.style;
        EXPECT_FALSE(next.enabled) << "the licence is not read yet";
    }
    {
        SCOPED_TRACE("combo rows");
        const std::wstring ay = std::wstring(L"Ay ") + editsrun::kProductName;
        // Both combos hold the same three texts. The first sorts them, the second keeps the order
        // of its table, which puts Bee at index 0 for the click further down.
        EXPECT_EQ((std::vector<std::wstring>{ay, L"Bee", L"c"}), ComboItems(combos[0].handle));
        EXPECT_EQ((std::vector<std::wstring>{L"Bee", ay, L"c"}), ComboItems(combos[1].handle));
    }
    {
        SCOPED_TRACE("list loaded");
        EXPECT_EQ(L"Ex", RowText(list.handle, 0));
        EXPECT_EQ(L"z", RowText(list.handle, 2));
        // Row 1 is selected from the start, and the click on row 0 at the end must move the
        // selection.
        EXPECT_EQ(std::vector<int>{1}, SelectedRows(list.handle));
        EXPECT_EQ(nullptr, VisibleStatic(dialog, L"ran y")) << "loading runs no rows";
    }
    ASSERT_EQ(link.handle, WindowTree::FocusOf(dialog)) << "the first control takes the focus";
    {
        SCOPED_TRACE("the licence");
        // Ctrl+End below works on the focused control, so the licence must have the focus first.
        ASSERT_TRUE(ClickUntil(dialog, Centre(licence.handle),
                               [&] { return WindowTree::FocusOf(dialog) == licence.handle; }));
        // Leaves time for a wrong enabling of Install to show before it is checked.
        Sleep(300);
        EXPECT_FALSE(IsWindowEnabled(next.handle)) << "a click reads nothing";
        EXPECT_FALSE(UiDriver::SaveShot(dialog, Shot(L"choicesdlg")).empty());
        // Going to the end of the text is what counts as reading the licence and enables Install.
        EXPECT_TRUE(KeysUntil(dialog, {VK_CONTROL, VK_END}, [&] { return IsWindowEnabled(next.handle) != FALSE; }));
        EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
        Sleep(300);
        EXPECT_FALSE(UiDriver::SaveShot(dialog, Shot(L"choicesdlg-read")).empty());
    }
    {
        // With the licence read Next is enabled and the default: Enter on the
        // focused link opens it and leaves the page.
        SCOPED_TRACE("the link by a click, then by Enter");
        // The link is the label's first word: its left end.
        const POINT onLink = {link.windowRect.left + 8, (link.windowRect.top + link.windowRect.bottom) / 2};
        // The log has a line only once the shell has started the recorder, so this covers the
        // whole way from the click to the handler.
        EXPECT_TRUE(ClickUntil(dialog, onLink, [&] { return ReadLines(log).size() >= 1; }))
            << "the click did not open the link";
        EXPECT_TRUE(UiDriver::WaitUntil([&] { return VisibleStatic(dialog, L"Link: yes") != nullptr; }, kStepLimit));
        EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
        ASSERT_EQ(link.handle, WindowTree::FocusOf(dialog)) << "the click gives the link the focus";
        // With Install disabled, Enter could not press it anyway, and the check that the page
        // stays would mean nothing.
        ASSERT_TRUE(IsWindowEnabled(next.handle));
        EXPECT_TRUE(KeysUntil(dialog, {VK_RETURN}, [&] { return ReadLines(log).size() >= 2; }))
            << "Enter did not open the link";
        EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
        Sleep(500);  // a second start, or the next page, would show by now
        const std::vector<std::string> lines = ReadLines(log);
        // One line for the click and one for Enter. A third would mean that one input opened the
        // link twice.
        EXPECT_EQ(2u, lines.size());
        for (const std::string& line : lines)
            EXPECT_EQ(N(editsrun::kLinkUrl), line);
        EXPECT_TRUE(IsWindowVisible(dialog)) << "Enter clicked Install";
        EXPECT_EQ(nullptr, WindowShowing(run, L"Completed"));
    }
    {
        SCOPED_TRACE("choosing Bee in the list combo");
        HWND edit = ComboEdit(combos[0].handle);
        ASSERT_NE(nullptr, edit);
        EXPECT_EQ(20, SendMessageW(edit, EM_GETLIMITTEXT, 0, 0));
        // Ordered keeps the table's order: Bee first.
        ASSERT_TRUE(ChooseByMouse(run, dialog, combos[1].handle, 0));
        EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
        // The closed list shows the item's text "Bee", while the registry later receives its value
        // "b".
        EXPECT_TRUE(UiDriver::WaitUntil([&] { return TextOf(combos[1].handle) == L"Bee"; }, kStepLimit));
        EXPECT_EQ(0, SendMessageW(combos[1].handle, CB_GETCURSEL, 0, 0));
    }
    {
        SCOPED_TRACE("a list click");
        // The click selects the row and also runs what belongs to it, which the label "ran x"
        // makes visible.
        EXPECT_TRUE(ClickUntil(dialog, RowCentre(list.handle, 0),
                               [&] { return VisibleStatic(dialog, L"ran x") != nullptr; }))
            << N(WindowTree::ToText(WindowTree::Capture(dialog)));
        EXPECT_EQ(std::vector<int>{0}, SelectedRows(list.handle));
        EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
        Sleep(300);
        EXPECT_FALSE(UiDriver::SaveShot(dialog, Shot(L"choicesdlg-chosen")).empty());
    }
}

}  // namespace

// One run: the edits page, the choices page, Install, Finish; then what the
// pages chose, as the execute process wrote it.
TEST_P(EditsRunTest, ControlsShowTheirStylesAndInputReachesTheInstall) {
    ScratchFolder links;
    const std::wstring log = links.File(L"links.log");
    // Declared after the folder and before the run, so it is destroyed in between: the protocol
    // stays registered while setup can still open links, and goes before the log's folder does.
    ScopedLinkProtocol protocol(recorder_, log);
    ASSERT_TRUE(protocol.IsRegistered());
    const std::wstring package =
        editsrun::BuildEditsRunPackage(folder_.Path(), GetParam().rich ? editsrun::kVisualStyle : L"");
    ASSERT_FALSE(package.empty());

    NativeDialogsRun run(setup_, L"/i \"" + package + L"\" /no_ini");
    ASSERT_TRUE(run.Started());
    HWND dialog = Expect(run, L"Edit fields", kFirstWindowLimit);
    ASSERT_NE(nullptr, dialog);
    EXPECT_FALSE(UiDriver::SaveShot(dialog, Shot(L"editsdlg-start")).empty());
    CheckEditsDialog(run, dialog);
    // An ASSERT that failed inside the method ended only the method, so the test has to stop here
    // itself.
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(UiDriver::Activate(dialog));
    ASSERT_TRUE(UiDriver::AltLetter('N'));

    dialog = Expect(run, L"Choices");
    ASSERT_NE(nullptr, dialog);
    CheckChoicesDialog(run, dialog, log);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(UiDriver::Activate(dialog));
    ASSERT_TRUE(UiDriver::AltLetter('I'));

    // The installation runs between Install and this page, hence the long limit.
    HWND exit = Expect(run, L"Completed", kRunLimit);
    ASSERT_NE(nullptr, exit);
    EXPECT_FALSE(UiDriver::SaveShot(exit, Shot(L"exitdialog")).empty());
    ASSERT_TRUE(UiDriver::Activate(exit));
    ASSERT_TRUE(UiDriver::Enter());
    // Starts with a value that is not success, so a code that was never filled in cannot pass.
    DWORD exitCode = 1;
    ASSERT_TRUE(run.WaitForExit(kRunLimit, exitCode)) << N(run.Dump());
    EXPECT_EQ(0u, exitCode);

    // Each row is the trace of one earlier input: "b" in RADIO is Custom, "b" in COMBO2 is Bee and
    // "x" in LISTV is the clicked row Ex. COMBO was never touched in this test.
    const struct {
        const wchar_t* name;
        const wchar_t* value;
    } recorded[] = {{L"P", L"abxc"},     {L"SERIAL", L"123-45"}, {L"CHK", L"chk="},   {L"RADIO", L"b"},
                    {L"COMBO", L""},     {L"COMBO2", L"b"},   {L"LISTV", L"x"},       {L"LINKED", L"yes"}, {L"EULAREAD", L"1"},
                    {L"PDIR", L"C:\\"}};
    // Uses EXPECT, so one wrong value does not hide the others.
    for (const auto& r : recorded)
        EXPECT_EQ(r.value, RegistryText(r.name)) << N(r.name);
}

// Choosing "Bee" in the editable combo leaves its Value "b" in the edit box
// and in COMBO: the dialog's save, published on a publisher thread, must not
// store the item's text that the edit box shows until the posted message
// puts the Value there.
TEST_P(EditsRunTest, ChoosingAnEditableComboItemLeavesItsValue) {
    const std::wstring package =
        editsrun::BuildEditsRunPackage(folder_.Path(), GetParam().rich ? editsrun::kVisualStyle : L"");
    ASSERT_FALSE(package.empty());
    NativeDialogsRun run(setup_, L"/i \"" + package + L"\" /no_ini");
    ASSERT_TRUE(run.Started());
    HWND dialog = Expect(run, L"Edit fields", kFirstWindowLimit);
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(UiDriver::Activate(dialog));
    // The first page is left as it is; this test needs only the second one.
    ASSERT_TRUE(UiDriver::AltLetter('N'));
    ASSERT_NE(nullptr, dialog = Expect(run, L"Choices"));
    HWND combo = nullptr;
    // The editable combo is told apart by its kind and not by its position; the drop-down list has
    // 3 in these bits.
    for (const WindowInfo& child : WindowTree::Capture(dialog).children)
        if (IsClass(child, L"ComboBox") && (child.style & 3) == CBS_DROPDOWN)
            combo = child.handle;
    ASSERT_NE(nullptr, combo);
    HWND edit = ComboEdit(combo);
    ASSERT_NE(nullptr, edit);
    // The list sorts by text: "Ay Edits Product", "Bee", "c".
    ASSERT_TRUE(ChooseByMouse(run, dialog, combo, 1));
    EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
    // The label shows the property, so this waits until the value has gone from the combo through
    // the save into COMBO.
    EXPECT_TRUE(UiDriver::WaitUntil([&] { return VisibleStatic(dialog, L"Combo: b") != nullptr; }, kStepLimit));
    Sleep(500);  // a later save would show by now
    EXPECT_NE(nullptr, VisibleStatic(dialog, L"Combo: b")) << N(WindowTree::ToText(WindowTree::Capture(dialog)));
    EXPECT_EQ(L"b", TextOf(edit)) << "the value, not the item's text";
    // The selection must still be on Bee even though the edit box shows "b".
    EXPECT_EQ(1, SendMessageW(combo, CB_GETCURSEL, 0, 0));
    // Cancel ends the dialog with Exit: UserExit, Finish.
    ASSERT_TRUE(UiDriver::Activate(dialog));
    ASSERT_TRUE(UiDriver::Escape());
    HWND exit = Expect(run, L"Interrupted");
    ASSERT_NE(nullptr, exit);
    ASSERT_TRUE(UiDriver::Activate(exit));
    ASSERT_TRUE(UiDriver::Enter());
    // Starts with 0, which differs from the expected code, so a code that was never filled in
    // fails the check.
    DWORD exitCode = 0;
    ASSERT_TRUE(run.WaitForExit(kRunLimit, exitCode)) << N(run.Dump());
    // Leaving through Cancel must reach the caller as the Windows Installer code for a user exit
    // (1602) and not as success.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSTALL_USEREXIT), exitCode);
}

// Both tests run in both modes, four runs in all. The name function gives the instances the
// endings Plain and Rich in place of an index.
INSTANTIATE_TEST_SUITE_P(EditsRun, EditsRunTest,
                         ::testing::Values(Mode{"Plain", false}, Mode{"Rich", true}),
                         [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });
