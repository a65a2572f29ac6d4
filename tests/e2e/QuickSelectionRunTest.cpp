// End to end: the built setup.exe shows "quick.msi" with a QuickSelectionTree
// of its visible features, or with a QuickSelectionList of its top-level
// ones. Space and a click on a state icon, sent as a
// user's, check and uncheck subtrees; a feature that cannot be absent stays
// checked; the boxes chosen reach the execute process as ADDLOCAL and REMOVE
// and decide which files are installed.
#include <windows.h>
#include <commctrl.h>
#include <msi.h>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/FileUtil.h"
#include "platform/core/Holders.h"
#include "tests/e2e/NativeDialogsRun.h"
#include "tests/e2e/QuickSelectionRunPackage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"

namespace {

using nativedialogs::NativeDialogsRun;

const std::vector<std::wstring> kDialogs = {L"QuickDlg", L"ExitDialog", L"UserExit", L"FatalError"};

// The first limit also covers the start of setup.exe and the loading of the package, a step limit
// one redisplay of the dialog. The run limit bounds the installation and the last try at closing
// the final dialog.
constexpr DWORD kFirstWindowLimit = 90000;
constexpr DWORD kStepLimit = 15000;
constexpr DWORD kRunLimit = 180000;

std::string N(const std::wstring& text) { return WindowTree::Narrow(text); }

// Window class names are not case-sensitive in Windows, so the comparison ignores case.
bool IsClass(const WindowInfo& info, const wchar_t* name) { return _wcsicmp(info.className.c_str(), name) == 0; }

// Returns the first visible match; an empty text accepts any child of the class.
HWND Child(HWND window, const wchar_t* className, const std::wstring& text) {
    for (const WindowInfo& child : WindowTree::Capture(window).children)
        if (child.visible && IsClass(child, className) && (text.empty() || child.text == text))
            return child.handle;
    return nullptr;
}

// Looks for a label inside the window rather than at its caption, since the package gives its
// dialogs the same caption.
HWND WindowShowing(const NativeDialogsRun& run, const std::wstring& text) {
    for (HWND w : run.VisibleWindows())
        if (Child(w, L"Static", text))
            return w;
    return nullptr;
}

// A TVHITTESTINFO in the setup's process: the tree's hit test takes a
// pointer that the system does not carry across.
class RemoteHitTest {
public:
    // Allocates the buffer inside the process that owns the tree. If opening or allocating fails,
    // address_ stays null and the methods return an empty result. The structure holds an item
    // handle, so setup and test must have the same pointer size for its layout to agree.
    explicit RemoteHitTest(HWND tree) : tree_(tree) {
        DWORD processId = 0;
        GetWindowThreadProcessId(tree, &processId);
        process_.Reset(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId));
        if (process_)
            address_ = VirtualAllocEx(process_.Get(), nullptr, sizeof(TVHITTESTINFO), MEM_COMMIT | MEM_RESERVE,
                                      PAGE_READWRITE);
    }
    // The item's text rectangle (TVM_GETITEMRECT takes the item in the
    // rectangle's first bytes).
    RECT TextRect(HTREEITEM item) {
        RECT rect = {};
        std::memcpy(&rect, &item, sizeof item);
        SIZE_T done = 0;
        if (!address_ || !WriteProcessMemory(process_.Get(), address_, &rect, sizeof rect, &done))
            return RECT{};
        // TRUE asks for the rectangle of the text alone. Its left edge is where StateIconPoint
        // ends its search for the icon. The buffer was sized for TVHITTESTINFO, which is large
        // enough for a RECT.
        SendMessageW(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(address_));
        ReadProcessMemory(process_.Get(), address_, &rect, sizeof rect, &done);
        return rect;
    }
    // The process handle is still open here, because members are destroyed after the destructor's
    // body. MEM_RELEASE requires a size of 0.
    ~RemoteHitTest() {
        if (address_)
            VirtualFreeEx(process_.Get(), address_, 0, MEM_RELEASE);
    }
    // A copy would release the same remote block a second time.
    RemoteHitTest(const RemoteHitTest&) = delete;
    RemoteHitTest& operator=(const RemoteHitTest&) = delete;

    // The point is in the tree's client coordinates. The message returns the item, but the flags
    // come back in the structure, so it is read again afterwards. When the buffer cannot be
    // written, flags is left as it was and the caller must have set it.
    HTREEITEM At(POINT point, UINT& flags) {
        TVHITTESTINFO hit = {};
        hit.pt = point;
        SIZE_T done = 0;
        if (!address_ || !WriteProcessMemory(process_.Get(), address_, &hit, sizeof hit, &done))
            return nullptr;
        const auto item = reinterpret_cast<HTREEITEM>(
            SendMessageW(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(address_)));
        ReadProcessMemory(process_.Get(), address_, &hit, sizeof hit, &done);
        flags = hit.flags;
        return item;
    }

private:
    HWND tree_;
    ScopedHandle process_;
    // An address in the other process: it may be passed to messages and to the process memory
    // functions, but not dereferenced here.
    void* address_ = nullptr;
};

// Item handles travel in the message parameters themselves, so this needs no remote memory.
// TVGN_ROOT takes a null item.
HTREEITEM NextItem(HWND tree, HTREEITEM item, WPARAM relation) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

// The state image index sits in bits 12 to 15, so 0x2000 gives 2. In these tests 1 is unchecked, 2
// checked and 3 partly checked; -1 stands for an item that was not found.
int CheckState(HWND tree, HTREEITEM item) {
    return item ? static_cast<int>((SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item),
                                                 TVIS_STATEIMAGEMASK) >> 12) & 0xF)
                : -1;
}

// The items by their place in the tree (found anew on every call: each
// check change shows the dialog again). A and F are the roots, C and B A's
// children (the one placed later first), D is B's child.
struct QuickTree {
    // Not owned, and valid until the dialog is shown again; ExpectTree then supplies a new one.
    HWND tree = nullptr;
    HTREEITEM Item(wchar_t feature) const {
        HTREEITEM a = NextItem(tree, nullptr, TVGN_ROOT);
        switch (feature) {
        case L'A': return a;
        // H has Display 0 and is not in the tree, so F is the root next to A.
        case L'F': return a ? NextItem(tree, a, TVGN_NEXT) : nullptr;
        case L'C': return a ? NextItem(tree, a, TVGN_CHILD) : nullptr;
        // Goes through C, the first child, to its next sibling. If that order changed, both
        // letters would quietly name the wrong items.
        case L'B': {
            HTREEITEM c = Item(L'C');
            return c ? NextItem(tree, c, TVGN_NEXT) : nullptr;
        }
        case L'D': {
            HTREEITEM b = Item(L'B');
            return b ? NextItem(tree, b, TVGN_CHILD) : nullptr;
        }
        default: return nullptr;
        }
    }
    // "A2 B2 C2 D2 F2".
    std::wstring Checks() const {
        // A missing item shows as -1, as in "A-1", which equals no expected text. A tree that is
        // still being filled therefore keeps the caller waiting.
        std::wstring text;
        for (wchar_t feature : std::wstring(L"ABCDF"))
            text += (text.empty() ? L"" : L" ") + std::wstring(1, feature) +
                    std::to_wstring(CheckState(tree, Item(feature)));
        return text;
    }
};

std::wstring RegistryText(const wchar_t* name) {
    wchar_t buffer[512] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, quickrun::kRegistryKey, name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

// "v=A,C,H" as {A, C, H}.
std::set<std::wstring> ListedFeatures(const std::wstring& value) {
    // A set, because the order in which the installer lists the features does not matter to the
    // tests.
    std::set<std::wstring> names;
    if (value.compare(0, 2, L"v=") != 0)
        return {L"<" + value + L">"};
    std::wstringstream stream(value.substr(2));
    for (std::wstring name; std::getline(stream, name, L',');)
        if (!name.empty())
            names.insert(name);
    return names;
}

std::wstring ProgramFilesFile(const std::wstring& name) {
    wchar_t folder[MAX_PATH] = {};
    // Expanded from the environment of the test process, not from that of setup.exe.
    ExpandEnvironmentStringsW(L"%ProgramFiles%", folder, MAX_PATH);
    return std::wstring(folder) + L"\\" + quickrun::kFolderName + L"\\" + name;
}

class QuickSelectionRunTest : public ::testing::Test {
protected:
    // Cleans up before the test as well as after it, since a run that was cut short can leave the
    // product installed and its registry values in place.
    void SetUp() override {
        setup_ = BuildFile(L"setup.exe");
        ASSERT_TRUE(PathExists(setup_)) << "setup.exe is not built";
        Clean();
    }
    void TearDown() override {
        // Leaves the pointer at the same place whatever was clicked last.
        UiDriver::MoveTo(POINT{1270, 1010});
        Clean();
    }
    static void Clean() {
        // A product unknown to the installer needs no removal. The UI level is set to none first
        // so that the uninstall shows no window and waits for nobody.
        if (MsiQueryProductStateW(quickrun::kProductCode) != INSTALLSTATE_UNKNOWN) {
            MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
            EXPECT_EQ(static_cast<UINT>(ERROR_SUCCESS),
                      MsiConfigureProductExW(quickrun::kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT,
                                             nullptr));
        }
        // The result is ignored because the key may not exist. Deleting it keeps the values of an
        // earlier run from being taken for those of the next.
        RegDeleteKeyW(HKEY_CURRENT_USER, quickrun::kRegistryKey);
    }
    // The showing of QuickDlg whose tree shows checks, once no control-event
    // run goes on; a null tree when it did not come.
    QuickTree ExpectTree(const NativeDialogsRun& run, const std::wstring& checks, DWORD timeoutMs) {
        // Polls until one showing of the dialog has the tree, the focus and the expected boxes all
        // at once. As a side effect dialog_ is set to that showing, and the later clicks and
        // screenshots depend on it.
        QuickTree found;
        const bool shown = UiDriver::WaitUntil(
            [&] {
                // Looked up again on each poll, because a check change replaces the dialog and
                // leaves the old handles stale.
                dialog_ = WindowShowing(run, L"Quick setup");
                found.tree = dialog_ ? Child(dialog_, L"SysTreeView32", L"QuickSelectionTree") : nullptr;
                return found.tree && WindowTree::FocusOf(dialog_) && found.Checks() == checks;
            },
            timeoutMs, 100);
        // The message holds the wanted and the last seen boxes. Callers must test the returned
        // tree for null before using it.
        if (!shown) {
            ADD_FAILURE() << "no tree with " << N(checks) << ", last " << N(found.tree ? found.Checks() : L"-")
                          << "\n"
                          << N(run.Dump());
            return QuickTree();
        }
        // Matching boxes do not yet mean that setup has finished handling the change; input sent
        // before that could go to a dialog about to be replaced.
        EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
        Sleep(300);
        return found;
    }
    // Selects the feature's item and presses Space in the tree.
    void Space(const QuickTree& tree, wchar_t feature) {
        // The click goes to the item's text, not to its icon, so it gives the tree the focus
        // without changing the box. Space then acts on the selected item. A failed assertion
        // leaves just this helper; the test itself stops at the next ExpectTree.
        SendMessageW(tree.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(tree.Item(feature)));
        ASSERT_TRUE(UiDriver::Activate(dialog_));
        ASSERT_TRUE(UiDriver::ClickAt(StateIconPoint(tree, feature, false)));
        Sleep(200);
        ASSERT_TRUE(UiDriver::PressKey(VK_SPACE));
    }
    // The centre of the feature's state icon, or of its text.
    POINT StateIconPoint(const QuickTree& tree, wchar_t feature, bool icon) {
        // Returns screen coordinates, ready for a click.
        const HTREEITEM item = tree.Item(feature);
        RemoteHitTest hit(tree.tree);
        const RECT text = hit.TextRect(item);
        const int y = (text.top + text.bottom) / 2;
        if (!icon) {
            POINT point{(text.left + text.right) / 2, y};
            ClientToScreen(tree.tree, &point);
            return point;
        }
        int first = -1;
        int last = -1;
        // Icons lie left of the text at an indent that depends on the depth, so the spot is
        // measured by hit testing pixel by pixel at mid-height. If x from 20 to 35 hits the icon,
        // the result is (20 + 35) / 2 = 27.
        for (int x = 0; x < text.left; ++x) {
            UINT flags = 0;
            if (hit.At(POINT{x, y}, flags) == item && (flags & TVHT_ONITEMSTATEICON)) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first >= 0) {
            POINT point{(first + last) / 2, y};
            ClientToScreen(tree.tree, &point);
            return point;
        }
        // The failure is recorded here because a function returning a point cannot use a fatal
        // assertion; the caller still goes on to click at the returned point.
        ADD_FAILURE() << "no point found";
        return POINT{0, 0};
    }

    ScratchFolder folder_;
    std::wstring setup_;
    // The dialog as last seen by a wait, not owned. It has to be refreshed after each check
    // change.
    HWND dialog_ = nullptr;
};

}  // namespace

TEST_F(QuickSelectionRunTest, BoxesCheckSubtreesAndReachTheInstall) {
    const std::wstring package = quickrun::BuildQuickSelectionRunPackage(folder_.Path());
    ASSERT_FALSE(package.empty());
    // The path is quoted so that spaces in it do not split the argument.
    NativeDialogsRun run(setup_, L"/i \"" + package + L"\" /no_ini");
    ASSERT_TRUE(run.Started());
    QuickTree tree = ExpectTree(run, L"A2 B2 C2 D2 F2", kFirstWindowLimit);
    ASSERT_NE(nullptr, tree.tree);
    EXPECT_FALSE(UiDriver::SaveShot(dialog_, L"quickselection\\tree-loaded").empty());

    // D unchecked: B and A partly checked.
    Space(tree, L'D');
    tree = ExpectTree(run, L"A3 B3 C2 D1 F2", kStepLimit);
    ASSERT_NE(nullptr, tree.tree);
    EXPECT_FALSE(UiDriver::SaveShot(dialog_, L"quickselection\\tree-d-unchecked").empty());

    // F may not be absent: Space keeps its box.
    Space(tree, L'F');
    // The expected boxes are the ones already shown, so the wait below could succeed before the
    // key is handled. The pause gives a wrong change time to appear.
    Sleep(1000);
    tree = ExpectTree(run, L"A3 B3 C2 D1 F2", kStepLimit);
    ASSERT_NE(nullptr, tree.tree);

    // A click on A's state icon checks the whole subtree.
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    ASSERT_TRUE(UiDriver::ClickAt(StateIconPoint(tree, L'A', true)));
    tree = ExpectTree(run, L"A2 B2 C2 D2 F2", kStepLimit);
    ASSERT_NE(nullptr, tree.tree);

    // Unchecks D once more, so that the installation starts with one feature left out.
    Space(tree, L'D');
    tree = ExpectTree(run, L"A3 B3 C2 D1 F2", kStepLimit);
    ASSERT_NE(nullptr, tree.tree);
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    // N is the accelerator of "&Next", which ends the dialog and lets the installation start.
    ASSERT_TRUE(UiDriver::AltLetter('N'));
    HWND exit = UiDriver::WaitForWindow([&] { return WindowShowing(run, L"Completed"); }, kRunLimit);
    ASSERT_NE(nullptr, exit) << N(run.Dump());
    Sleep(300);
    // Enter on Finish; pressed again when a loaded machine lost the key.
    DWORD exitCode = 1;
    bool ended = false;
    // Waits 15 seconds after each of the first two tries and the full run limit after the third.
    // IsWindow skips the key when the dialog has already closed and the process is still ending.
    for (int attempt = 0; attempt < 3 && !ended; ++attempt) {
        if (IsWindow(exit) && UiDriver::Activate(exit))
            UiDriver::Enter();
        ended = run.WaitForExit(attempt < 2 ? 15000 : kRunLimit, exitCode);
    }
    ASSERT_TRUE(ended) << N(run.Dump());
    EXPECT_EQ(0u, exitCode);

    // H and H1 are not shown in the tree but stay selected, so they are listed too. H appears
    // although it has no component.
    EXPECT_EQ((std::set<std::wstring>{L"A", L"B", L"C", L"F", L"H", L"H1"}),
              ListedFeatures(RegistryText(L"ADDLOCAL")))
        << N(RegistryText(L"ADDLOCAL"));
    EXPECT_EQ((std::set<std::wstring>{L"D"}), ListedFeatures(RegistryText(L"REMOVE")))
        << N(RegistryText(L"REMOVE"));
    // Checks the disk as well, because the properties show what was requested and not what was
    // installed.
    const struct {
        const wchar_t* file;
        bool present;
    } files[] = {{L"a.bin", true}, {L"b.bin", true}, {L"c.bin", true}, {L"f.bin", true}, {L"h1.bin", true},
                 {L"d.bin", false}};
    for (const auto& f : files)
        EXPECT_EQ(f.present, PathExists(ProgramFilesFile(f.file))) << N(f.file);
}

namespace {

// The list's rows as "<title><mark>", mark "x" checked and "-" not.
std::wstring ListRows(HWND list) {
    // Stays empty when the remote buffer cannot be had, which matches no expected rows, so the
    // wait fails with a message.
    std::wstring rows;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    DWORD processId = 0;
    GetWindowThreadProcessId(list, &processId);
    ScopedHandle process(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId));
    constexpr size_t kChars = 64;
    // One remote block holds the item structure followed by the text buffer, 64 characters of 2
    // bytes.
    char* remote = process ? static_cast<char*>(VirtualAllocEx(process.Get(), nullptr, sizeof(LVITEMW) + kChars * 2,
                                                               MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))
                           : nullptr;
    for (int row = 0; row < count && remote; ++row) {
        LVITEMW item = {};
        item.cchTextMax = kChars;
        // Must be the address in the list's process, since the control writes the text there.
        item.pszText = reinterpret_cast<LPWSTR>(remote + sizeof item);
        wchar_t text[kChars] = {};
        SIZE_T done = 0;
        WriteProcessMemory(process.Get(), remote, &item, sizeof item, &done);
        // Clears the text for each row, so that a request that writes nothing reads as an empty
        // title and not as the previous row's.
        WriteProcessMemory(process.Get(), remote + sizeof item, text, sizeof text, &done);
        SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(remote));
        // Reads one character less than the buffer holds, so the last one stays zero and the text
        // is always terminated.
        ReadProcessMemory(process.Get(), remote + sizeof item, text, sizeof text - sizeof(wchar_t), &done);
        const bool checked = ((SendMessageW(list, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK) >> 12) & 0xF) == 2;
        rows += (rows.empty() ? L"" : L" ") + std::wstring(text) + (checked ? L"x" : L"-");
    }
    if (remote)
        VirtualFreeEx(process.Get(), remote, 0, MEM_RELEASE);
    return rows;
}

POINT RowTitlePoint(HWND list, int row) {
    DWORD processId = 0;
    GetWindowThreadProcessId(list, &processId);
    ScopedHandle process(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId));
    void* remote = process ? VirtualAllocEx(process.Get(), nullptr, sizeof(RECT), MEM_COMMIT | MEM_RESERVE,
                                            PAGE_READWRITE)
                           : nullptr;
    // LVM_GETITEMRECT takes the wanted part in the rectangle's left field, so the structure is
    // sent over before the call and read back after it.
    RECT rect = {LVIR_LABEL, 0, 0, 0};
    SIZE_T done = 0;
    if (remote && WriteProcessMemory(process.Get(), remote, &rect, sizeof rect, &done)) {
        SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(remote));
        ReadProcessMemory(process.Get(), remote, &rect, sizeof rect, &done);
    }
    if (remote)
        VirtualFreeEx(process.Get(), remote, 0, MEM_RELEASE);
    POINT centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(list, &centre);
    return centre;
}

}  // namespace

// A click on a row's title toggles it (once); the counts follow; the
// select-all box, shown part checked, checks every row; T2 left unchecked
// is not installed.
TEST_F(QuickSelectionRunTest, ListRowsToggleByTitleAndReachTheInstall) {
    const std::wstring package = quickrun::BuildQuickListRunPackage(folder_.Path());
    ASSERT_FALSE(package.empty());
    NativeDialogsRun run(setup_, L"/i \"" + package + L"\" /no_ini");
    ASSERT_TRUE(run.Started());
    // Refreshed by the lambda below on each poll; the clicks must use this handle and not a saved
    // one.
    HWND list = nullptr;
    // The dialog with its rows and the two counts (each check change shows
    // it again: everything is looked up anew).
    auto expect = [&](const std::wstring& rows, const std::wstring& checked, DWORD timeoutMs) {
        std::wstring lastRows;
        std::wstring seen;
        const bool shown = UiDriver::WaitUntil(
            [&] {
                dialog_ = WindowShowing(run, L"Quick list");
                list = dialog_ ? Child(dialog_, L"SysListView32", L"QuickSelectionList") : nullptr;
                const std::wstring now = list ? ListRows(list) : L"-";
                // Records the rows whenever they change, so a failure message shows the states
                // passed through and not just the last one.
                if (now != lastRows)
                    seen += L"[" + now + L"]";
                lastRows = now;
                // Both counts must agree with the rows in the same showing. "rows 2" does not
                // change with the checks: T1 and T2 are the rows expected, without T3, T4 and the
                // child T1a.
                return list && WindowTree::FocusOf(dialog_) && lastRows == rows && Child(dialog_, L"Static", L"rows 2") &&
                       Child(dialog_, L"Static", L"checked " + checked);
            },
            timeoutMs, 100);
        EXPECT_TRUE(shown) << "rows seen " << N(seen) << "\n" << N(run.Dump());
        if (shown) {
            EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
            Sleep(300);
        }
        // Returned so that the caller can assert on it; a fatal assertion in here would leave the
        // lambda and not the test.
        return shown;
    };
    ASSERT_TRUE(expect(L"Title T1x Title T2x", L"2", kFirstWindowLimit));
    EXPECT_FALSE(UiDriver::SaveShot(dialog_, L"quickselection\\list-loaded").empty());

    ASSERT_TRUE(UiDriver::Activate(dialog_));
    // Rows count from 0, so 1 is T2.
    ASSERT_TRUE(UiDriver::ClickAt(RowTitlePoint(list, 1)));
    ASSERT_TRUE(expect(L"Title T1x Title T2-", L"1", kStepLimit));
    EXPECT_FALSE(UiDriver::SaveShot(dialog_, L"quickselection\\list-t2-unchecked").empty());
    // Apart by more than the double-click time: a double click runs the
    // control's rows and toggles nothing.
    Sleep(GetDoubleClickTime() + 200);
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    ASSERT_TRUE(UiDriver::ClickAt(RowTitlePoint(list, 1)));
    ASSERT_TRUE(expect(L"Title T1x Title T2x", L"2", kStepLimit));

    // Unchecks T2 again, so that one row of two is checked when the select-all box is examined.
    Sleep(GetDoubleClickTime() + 200);
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    ASSERT_TRUE(UiDriver::ClickAt(RowTitlePoint(list, 1)));
    ASSERT_TRUE(expect(L"Title T1x Title T2-", L"1", kStepLimit));

    // The select-all box shows the part checked; a click checks every row.
    HWND all = Child(dialog_, L"Button", L"Select all");
    ASSERT_NE(nullptr, all) << N(run.Dump());
    EXPECT_EQ(BST_INDETERMINATE, static_cast<int>(SendMessageW(all, BM_GETCHECK, 0, 0)));
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    ASSERT_TRUE(UiDriver::ClickCentre(all));
    ASSERT_TRUE(expect(L"Title T1x Title T2x", L"2", kStepLimit));
    // The click changed the checks and the dialog was shown again, so the earlier button handle no
    // longer serves.
    all = Child(dialog_, L"Button", L"Select all");
    ASSERT_NE(nullptr, all);
    EXPECT_EQ(BST_CHECKED, static_cast<int>(SendMessageW(all, BM_GETCHECK, 0, 0)));
    EXPECT_FALSE(UiDriver::SaveShot(dialog_, L"quickselection\\list-select-all").empty());

    // Leaves T2 out of the installation, which the file checks at the end rely on.
    Sleep(GetDoubleClickTime() + 200);
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    ASSERT_TRUE(UiDriver::ClickAt(RowTitlePoint(list, 1)));
    ASSERT_TRUE(expect(L"Title T1x Title T2-", L"1", kStepLimit));

    ASSERT_TRUE(UiDriver::Activate(dialog_));
    ASSERT_TRUE(UiDriver::AltLetter('N'));
    HWND exit = UiDriver::WaitForWindow([&] { return WindowShowing(run, L"Completed"); }, kRunLimit);
    ASSERT_NE(nullptr, exit) << N(run.Dump());
    Sleep(300);
    // Enter on Finish; pressed again when a loaded machine lost the key.
    DWORD exitCode = 1;
    bool ended = false;
    // A try is skipped when the window is gone or cannot be activated, but the wait for the
    // process still runs, so a late exit is noticed.
    for (int attempt = 0; attempt < 3 && !ended; ++attempt) {
        if (IsWindow(exit) && UiDriver::Activate(exit))
            UiDriver::Enter();
        ended = run.WaitForExit(attempt < 2 ? 15000 : kRunLimit, exitCode);
    }
    ASSERT_TRUE(ended) << N(run.Dump());
    EXPECT_EQ(0u, exitCode);
    // The presence of T1's file shows that the installation took place; without it, the absence of
    // T2's file would prove nothing.
    EXPECT_TRUE(PathExists(ProgramFilesFile(L"t1.bin")));
    EXPECT_FALSE(PathExists(ProgramFilesFile(L"t2.bin")));
}
