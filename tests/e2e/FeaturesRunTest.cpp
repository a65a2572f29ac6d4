// End to end: the built setup.exe shows "features.msi" (wixl and msibuild)
// with a SelectionTree of its visible features, a VolumeCostList of the fixed
// volumes, a VolumeSelectCombo, a CheckList and a ListView. Keys sent as a
// user's walk the tree, publish the selection texts and refresh the costs;
// the state menu makes a feature absent through the installer thread's post
// action while the dialog stays; the states chosen reach the execute process
// as ADDLOCAL and REMOVE and decide which files are installed, the combo and
// the check list reach it as their properties.
#include <windows.h>
#include <commctrl.h>
#include <msi.h>
#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/FileUtil.h"
#include "platform/core/Holders.h"
#include "tests/e2e/FeaturesRunPackage.h"
#include "tests/e2e/NativeDialogsRun.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"
#include "tests/support/WineCheck.h"

namespace {

using nativedialogs::NativeDialogsRun;

// The same four names as the rows of kDialogIdt.
const std::vector<std::wstring> kDialogs = {L"FeaturesDlg", L"ExitDialog", L"UserExit", L"FatalError"};

// Milliseconds: 90 s for the first page, 15 s for a step, 180 s for the install or the exit.
constexpr DWORD kFirstWindowLimit = 90000;
constexpr DWORD kStepLimit = 15000;
constexpr DWORD kRunLimit = 180000;

std::string N(const std::wstring& text) { return WindowTree::Narrow(text); }

// Windows compares window class names without regard to case.
bool IsClass(const WindowInfo& info, const wchar_t* name) { return _wcsicmp(info.className.c_str(), name) == 0; }

// The first window below root (any depth) with this class, null when none.
HWND Descendant(const WindowInfo& root, const wchar_t* className) {
    for (const WindowInfo& child : root.children) {
        if (IsClass(child, className))
            return child.handle;
        if (HWND found = Descendant(child, className))
            return found;
    }
    return nullptr;
}

// Looks at direct children only and wants the whole text to match. A hidden Static does not count,
// so a text that is no longer on screen is not found.
HWND VisibleStatic(HWND window, const std::wstring& text) {
    for (const WindowInfo& child : WindowTree::Capture(window).children)
        if (child.visible && IsClass(child, L"Static") && child.text == text)
            return child.handle;
    return nullptr;
}

// The dialogs of the package share one caption, so the text of their Title control tells them
// apart: "Custom setup", "Completed" or "Interrupted".
HWND WindowShowing(const NativeDialogsRun& run, const std::wstring& text) {
    for (HWND w : run.VisibleWindows())
        if (VisibleStatic(w, text))
            return w;
    return nullptr;
}

// The text of the index-th Static (from the top) right of leftOf whose top
// lies within leftOf's height; "<none>" when there is none.
std::wstring StaticAt(HWND dialog, HWND leftOf, int index) {
    RECT anchor = {};
    GetWindowRect(leftOf, &anchor);
    std::vector<WindowInfo> statics;
    // In the units of ControlIdt the tree covers x 20 to 200 and y 28 to 148. This keeps the
    // Statics at x 210 and y 28, 74 and 94: Describe, Size and Action. Title lies too far left,
    // and Ran, at y 214, too low.
    for (const WindowInfo& child : WindowTree::Capture(dialog).children)
        if (IsClass(child, L"Static") && child.windowRect.left > anchor.right &&
            child.windowRect.top >= anchor.top && child.windowRect.top < anchor.bottom)
            statics.push_back(child);
    // The order of child windows need not follow their place on screen; sorted by top edge, index
    // 0 is the highest.
    std::sort(statics.begin(), statics.end(),
              [](const WindowInfo& a, const WindowInfo& b) { return a.windowRect.top < b.windowRect.top; });
    return index < static_cast<int>(statics.size()) ? statics[static_cast<size_t>(index)].text : L"<none>";
}

// Memory inside another process for the messages whose pointers the system
// does not carry across (tree-view, list-view and header messages).
class RemoteMemory {
public:
    // A process that cannot be opened, or memory that cannot be had, leaves address_ null; Write
    // and Read then return false, which is how callers learn of it.
    RemoteMemory(HWND window, size_t size) : size_(size) {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        process_.Reset(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId));
        if (process_)
            address_ = static_cast<char*>(
                VirtualAllocEx(process_.Get(), nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    ~RemoteMemory() {
        // process_ is still open here, since members are destroyed after this body. MEM_RELEASE
        // takes the start address and size 0.
        if (address_)
            VirtualFreeEx(process_.Get(), address_, 0, MEM_RELEASE);
    }
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;

    // An address in the other process: it goes into messages and structures sent there and must
    // not be dereferenced here.
    LPARAM At(size_t offset) const { return reinterpret_cast<LPARAM>(address_ + offset); }
    bool Write(const void* bytes, size_t size, size_t offset = 0) const {
        SIZE_T done = 0;
        // A range beyond the block is refused, and a transfer that moved fewer bytes than asked
        // counts as a failure.
        return address_ && offset + size <= size_ &&
               WriteProcessMemory(process_.Get(), address_ + offset, bytes, size, &done) && done == size;
    }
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

constexpr size_t kTextChars = 128;

struct TreeItem {
    std::wstring text;
    int image = -1;
    bool expanded = false;
};

// The block holds the structure first and the text buffer right behind it, and pszText carries the
// buffer's address in the other process. The structure is copied byte for byte, so test and setup
// need the same pointer size. On failure the answer keeps its defaults: empty text, image -1, not
// expanded.
TreeItem ReadTreeItem(HWND tree, HTREEITEM handle) {
    RemoteMemory memory(tree, sizeof(TVITEMW) + kTextChars * sizeof(wchar_t));
    TVITEMW item = {};
    item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_STATE | TVIF_HANDLE;
    item.hItem = handle;
    item.stateMask = TVIS_EXPANDED;
    item.cchTextMax = kTextChars;
    item.pszText = reinterpret_cast<LPWSTR>(memory.At(sizeof item));
    wchar_t text[kTextChars] = {};
    TreeItem answer;
    // The steps run in this order and stop at the first failure. Zeros go over first, and the last
    // read leaves out one character, so text stays terminated even when the control fills the
    // whole buffer.
    if (!memory.Write(&item, sizeof item) || !memory.Write(text, sizeof text, sizeof item) ||
        !SendMessageW(tree, TVM_GETITEMW, 0, memory.At(0)) || !memory.Read(&item, sizeof item) ||
        !memory.Read(text, sizeof text - sizeof(wchar_t), sizeof item))
        return answer;
    answer.text = text;
    answer.image = item.iImage;
    answer.expanded = (item.state & TVIS_EXPANDED) != 0;
    return answer;
}

// This message carries only handles and numbers, so it needs no RemoteMemory; an HTREEITEM is a
// token that means something to the tree alone.
HTREEITEM NextItem(HWND tree, HTREEITEM item, WPARAM relation) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

// The children of parent (null: the roots) as {text, handle}.
std::vector<std::pair<std::wstring, HTREEITEM>> TreeChildren(HWND tree, HTREEITEM parent) {
    std::vector<std::pair<std::wstring, HTREEITEM>> children;
    // Walks by handle and not by what is visible, so the children of a collapsed item are listed
    // too.
    for (HTREEITEM item = parent ? NextItem(tree, parent, TVGN_CHILD) : NextItem(tree, nullptr, TVGN_ROOT); item;
         item = NextItem(tree, item, TVGN_NEXT))
        children.emplace_back(ReadTreeItem(tree, item).text, item);
    return children;
}

std::vector<std::wstring> Texts(const std::vector<std::pair<std::wstring, HTREEITEM>>& items) {
    std::vector<std::wstring> texts;
    for (const auto& item : items)
        texts.push_back(item.first);
    return texts;
}

HTREEITEM Named(const std::vector<std::pair<std::wstring, HTREEITEM>>& items, const std::wstring& text) {
    for (const auto& item : items)
        if (item.first == text)
            return item.second;
    return nullptr;
}

HTREEITEM Selected(HWND tree) { return NextItem(tree, nullptr, TVGN_CARET); }

std::wstring CellText(HWND list, int row, int column) {
    RemoteMemory memory(list, sizeof(LVITEMW) + kTextChars * sizeof(wchar_t));
    LVITEMW item = {};
    item.iSubItem = column;
    item.cchTextMax = kTextChars;
    item.pszText = reinterpret_cast<LPWSTR>(memory.At(sizeof item));
    wchar_t text[kTextChars] = {};
    if (!memory.Write(&item, sizeof item) || !memory.Write(text, sizeof text, sizeof item))
        return L"<unreadable>";
    // The row travels in wParam, and the structure gives only the column and the buffer. An empty
    // cell reads as an empty text, whereas <unreadable> means the memory could not be written.
    SendMessageW(list, LVM_GETITEMTEXTW, row, memory.At(0));
    memory.Read(text, sizeof text - sizeof(wchar_t), sizeof item);
    return text;
}

std::vector<std::wstring> Column(HWND list, int column) {
    std::vector<std::wstring> cells;
    const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row)
        cells.push_back(CellText(list, row, column));
    return cells;
}

std::vector<int> SelectedRows(HWND list) {
    std::vector<int> rows;
    // The search starts after the given row: -1 begins at row 0, and a result of -1 ends the loop.
    for (int row = -1; (row = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, row, LVNI_SELECTED))) >= 0;)
        rows.push_back(row);
    return rows;
}

struct HeaderItem {
    std::wstring text;
    int format = 0;
    int image = -1;
};

std::vector<HeaderItem> HeaderItems(HWND list) {
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    std::vector<HeaderItem> items;
    const int count = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        RemoteMemory memory(header, sizeof(HDITEMW) + kTextChars * sizeof(wchar_t));
        HDITEMW item = {};
        item.mask = HDI_TEXT | HDI_FORMAT | HDI_IMAGE;
        item.cchTextMax = kTextChars;
        item.pszText = reinterpret_cast<LPWSTR>(memory.At(sizeof item));
        wchar_t text[kTextChars] = {};
        HeaderItem answer;
        if (memory.Write(&item, sizeof item) && memory.Write(text, sizeof text, sizeof item) &&
            SendMessageW(header, HDM_GETITEMW, i, memory.At(0)) && memory.Read(&item, sizeof item) &&
            memory.Read(text, sizeof text - sizeof(wchar_t), sizeof item))
            answer = HeaderItem{text, item.fmt, item.iImage};
        // A column that cannot be read still gets an entry, so positions in items stay equal to
        // the column numbers that HeaderIndex hands out.
        items.push_back(answer);
    }
    return items;
}

POINT HeaderCentre(HWND list, int column) {
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    RemoteMemory memory(header, sizeof(RECT));
    RECT rect = {};
    // The rectangle comes in client coordinates of the header, not of the list, so the header is
    // the window to convert it from.
    SendMessageW(header, HDM_GETITEMRECT, column, memory.At(0));
    memory.Read(&rect, sizeof rect);
    POINT centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(header, &centre);
    return centre;
}

POINT RowCentre(HWND list, int row) {
    RemoteMemory memory(list, sizeof(RECT));
    // LVM_GETITEMRECT reads from left which part of the row is wanted, so the rectangle must be
    // written before the message is sent.
    RECT rect = {LVIR_LABEL, 0, 0, 0};
    if (memory.Write(&rect, sizeof rect))
        SendMessageW(list, LVM_GETITEMRECT, row, memory.At(0));
    memory.Read(&rect, sizeof rect);
    POINT centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(list, &centre);
    return centre;
}

std::vector<int> CheckedRows(HWND list) {
    std::vector<int> rows;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    // Bits 12 to 15 of the state hold the number of the state image; 1 is an empty box and 2 a
    // checked one, so 0x2000 >> 12 gives 2.
    for (int row = 0; row < count; ++row)
        if ((SendMessageW(list, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK) >> 12) == 2)
            rows.push_back(row);
    return rows;
}

// The screen point in the middle of row's check box, (-1, -1) when the hit
// test finds none.
POINT CheckBoxCentre(HWND list, int row) {
    // One block serves both messages: LVHITTESTINFO is the larger structure, so the RECT fits too.
    RemoteMemory memory(list, sizeof(LVHITTESTINFO));
    RECT bounds = {LVIR_BOUNDS, 0, 0, 0};
    if (memory.Write(&bounds, sizeof bounds))
        SendMessageW(list, LVM_GETITEMRECT, row, memory.At(0));
    memory.Read(&bounds, sizeof bounds);
    const int y = (bounds.top + bounds.bottom) / 2;
    int first = -1;
    int last = -1;
    // Tries the first 40 pixels of the row one by one and keeps the first and last that hit the
    // state icon. Hits from 4 to 17 would give x = 10.
    for (int x = bounds.left; x < bounds.left + 40; ++x) {
        LVHITTESTINFO hit = {};
        hit.pt = POINT{x, y};
        if (!memory.Write(&hit, sizeof hit))
            break;
        SendMessageW(list, LVM_HITTEST, 0, memory.At(0));
        memory.Read(&hit, sizeof hit);
        if (hit.iItem == row && (hit.flags & LVHT_ONITEMSTATEICON)) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    if (first < 0)
        return POINT{-1, -1};
    POINT centre = {(first + last) / 2, y};
    ClientToScreen(list, &centre);
    return centre;
}

int HeaderIndex(const std::vector<HeaderItem>& headers, const std::wstring& text) {
    for (size_t i = 0; i < headers.size(); ++i)
        if (headers[i].text == text)
            return static_cast<int>(i);
    return -1;
}

std::wstring RegistryText(const wchar_t* name) {
    wchar_t buffer[512] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, featuresrun::kRegistryKey, name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

// "v=A,C,H" as {A, C, H}.
std::set<std::wstring> ListedFeatures(const std::wstring& value) {
    std::set<std::wstring> names;
    if (value.compare(0, 2, L"v=") != 0)
        return {L"<" + value + L">"};
    std::wstringstream stream(value.substr(2));
    for (std::wstring name; std::getline(stream, name, L',');)
        if (!name.empty())
            names.insert(name);
    return names;
}

// ProgramFilesFolder is the 32-bit folder, while %ProgramFiles% follows the test's own process; on
// 64-bit Windows the two agree for a 32-bit test.
std::wstring ProgramFilesFile(const std::wstring& name) {
    wchar_t folder[MAX_PATH] = {};
    ExpandEnvironmentStringsW(L"%ProgramFiles%", folder, MAX_PATH);
    return std::wstring(folder) + L"\\" + featuresrun::kFolderName + L"\\" + name;
}

// The controls of one showing of FeaturesDlg.
struct FeaturesPage {
    HWND dialog = nullptr;
    HWND tree = nullptr;
    HWND list = nullptr;  // the VolumeCostList
    HWND rows = nullptr;  // the ListView
    HWND checks = nullptr;
    HWND combo = nullptr;
    std::wstring Describe() const { return StaticAt(dialog, tree, 0); }
    std::wstring Size() const { return StaticAt(dialog, tree, 1); }
    std::wstring Action() const { return StaticAt(dialog, tree, 2); }
};

// SetUp and TearDown both clean, so a product left by a run that broke off is removed before the
// next one starts. A failed ASSERT in SetUp keeps the test body from running.
class FeaturesRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        setup_ = BuildFile(L"setup.exe");
        ASSERT_TRUE(PathExists(setup_)) << "setup.exe is not built";
        Clean();
    }
    void TearDown() override {
        UiDriver::MoveTo(POINT{1270, 1010});
        Clean();
    }
    static void Clean() {
        // UNKNOWN means neither installed nor advertised, so there is nothing to remove. The
        // silent level keeps the removal from showing dialogs.
        if (MsiQueryProductStateW(featuresrun::kProductCode) != INSTALLSTATE_UNKNOWN) {
            MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
            EXPECT_EQ(static_cast<UINT>(ERROR_SUCCESS),
                      MsiConfigureProductExW(featuresrun::kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT,
                                             nullptr));
        }
        // The result is ignored, as a missing key is just as good. The first test expects CHK to
        // be absent until the install, so no old values may remain.
        RegDeleteKeyW(HKEY_CURRENT_USER, featuresrun::kRegistryKey);
    }

    // The showing of FeaturesDlg for which ready() holds, once it has a
    // focus and no control-event run goes on; a page without windows when it
    // did not come.
    FeaturesPage ExpectPage(const NativeDialogsRun& run, DWORD timeoutMs,
                            const std::function<bool(const FeaturesPage&)>& ready) const {
        FeaturesPage page;
        const bool shown = UiDriver::WaitUntil(
            [&] {
                // Built afresh at each look, so handles from a dialog that has closed are not
                // carried along.
                page = FeaturesPage();
                page.dialog = WindowShowing(run, L"Custom setup");
                if (!page.dialog)
                    return false;
                const WindowInfo all = WindowTree::Capture(page.dialog);
                page.tree = Descendant(all, L"SysTreeView32");
                for (const WindowInfo& child : all.children) {
                    // Two of the lists are known by their window text and must be tested first;
                    // the last branch takes whatever list view is left as the ListView.
                    if (IsClass(child, L"SysListView32") && child.text == L"VolumeCostList")
                        page.list = child.handle;
                    else if (IsClass(child, L"SysListView32") && child.text == L"CheckList")
                        page.checks = child.handle;
                    else if (IsClass(child, L"ComboBox"))
                        page.combo = child.handle;
                    else if (IsClass(child, L"SysListView32"))
                        page.rows = child.handle;
                }
                // ready runs last and so gets a page whose tree, list and rows are set. combo and
                // checks are not required here, so a test that uses them checks them itself.
                return page.tree && page.list && page.rows && WindowTree::FocusOf(page.dialog) && ready(page);
            },
            timeoutMs, 100);
        if (!shown) {
            ADD_FAILURE() << "FeaturesDlg did not come as expected\n" << N(run.Dump());
            return FeaturesPage();
        }
        EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
        Sleep(300);
        return page;
    }
    HWND ExpectShowing(const NativeDialogsRun& run, const std::wstring& text, DWORD timeoutMs) const {
        HWND dialog = UiDriver::WaitForWindow([&] { return WindowShowing(run, text); }, timeoutMs);
        // ADD_FAILURE does not stop the test; callers must assert the returned handle.
        if (!dialog)
            ADD_FAILURE() << "\"" << N(text) << "\" did not come\n" << N(run.Dump());
        Sleep(300);
        return dialog;
    }
    // Keys go to the window in front, hence the activation first. done should be false before the
    // key, or the wait ends at once and proves nothing.
    static bool KeyUntil(HWND dialog, WORD key, const std::function<bool()>& done) {
        EXPECT_TRUE(UiDriver::Activate(dialog));
        EXPECT_TRUE(UiDriver::PressKey(key));
        return UiDriver::WaitUntil(done, 5000);
    }
    // at is in screen coordinates, as HeaderCentre, RowCentre and CheckBoxCentre give it.
    static bool ClickUntil(HWND dialog, POINT at, const std::function<bool()>& done) {
        EXPECT_TRUE(UiDriver::Activate(dialog));
        EXPECT_TRUE(UiDriver::ClickAt(at));
        return UiDriver::WaitUntil(done, 5000);
    }

    ScratchFolder folder_;
    std::wstring setup_;
};

}  // namespace

// One run: the tree and the lists as loaded, a header sort, the keys to B,
// the menu's Absent, back to A, a check and a volume chosen, Install,
// Finish; then what the execute process was told and installed.
TEST_F(FeaturesRunTest, TreeChoicesReachTheCostsAndTheInstall) {
    const std::wstring package = featuresrun::BuildFeaturesRunPackage(folder_.Path(), L"");
    ASSERT_FALSE(package.empty());
    NativeDialogsRun run(setup_, L"/i \"" + package + L"\" /no_ini");
    ASSERT_TRUE(run.Started());
    // The dialog alone is not enough: the tree must have published A's description and the cost
    // list must have at least two rows.
    FeaturesPage page = ExpectPage(run, kFirstWindowLimit, [](const FeaturesPage& p) {
        return p.Describe() == L"About A" && SendMessageW(p.list, LVM_GETITEMCOUNT, 0, 0) >= 2;
    });
    ASSERT_NE(nullptr, page.dialog);
    EXPECT_FALSE(UiDriver::SaveShot(page.dialog, L"featuresrun\\loaded").empty());
    HWND tree = page.tree;
    HWND list = page.list;
    {
        SCOPED_TRACE("the tree as loaded");
        const auto roots = TreeChildren(tree, nullptr);
        // Display 0 hides H, and with it H1, although H1's own Display is 1.
        ASSERT_EQ(std::vector<std::wstring>{L"Title A"}, Texts(roots)) << "no H, no H1";
        HTREEITEM a = roots[0].second;
        const auto underA = TreeChildren(tree, a);
        // Siblings of equal Display: the one placed later comes first.
        EXPECT_EQ((std::vector<std::wstring>{L"Title C", L"Title B"}), Texts(underA));
        HTREEITEM b = Named(underA, L"Title B");
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(std::vector<std::wstring>{L"Title D"}, Texts(TreeChildren(tree, b)));
        // An even Display, here 2, starts a feature collapsed and an odd one expanded.
        EXPECT_FALSE(ReadTreeItem(tree, a).expanded);
        EXPECT_EQ(a, Selected(tree));
        // The images asserted in this test pair up: 0 and 1 are local, 4 and 5 absent, the odd one
        // for the selected item; 3 is partly local and selected.
        EXPECT_EQ(1, ReadTreeItem(tree, a).image) << "local and selected";
        EXPECT_EQ(tree, WindowTree::FocusOf(page.dialog));
    }
    {
        SCOPED_TRACE("the ListView on a property with a quote");
        // Without the Sorted attribute the list view sorts by text.
        EXPECT_EQ((std::vector<std::wstring>{L"One", L"Three", L"Two"}), Column(page.rows, 0));
    }
    int required = -1;
    {
        SCOPED_TRACE("the volume costs as loaded");
        const std::vector<HeaderItem> headers = HeaderItems(list);
        std::vector<std::wstring> titles;
        for (const HeaderItem& h : headers)
            titles.push_back(h.text);
        // Available has width 0: no column.
        EXPECT_EQ((std::vector<std::wstring>{L"Volume", L"Disk Size", L"Required", L"Difference"}), titles);
        required = HeaderIndex(headers, L"Required");
        ASSERT_GE(required, 0);
        // Needs a machine whose fixed volumes are exactly C: and Z:, as the later steps do too.
        EXPECT_EQ((std::vector<std::wstring>{L"C:", L"Z:"}), Column(list, 0));
        // All five files: 16 MiB.
        EXPECT_EQ(L"16 MB", CellText(list, 0, required));
        EXPECT_TRUE(SelectedRows(list).empty()) << "no volume is short of space";
    }
    {
        SCOPED_TRACE("two clicks on Required, a row click");
        ASSERT_TRUE(ClickUntil(page.dialog, HeaderCentre(list, required),
                               [&] { return Column(list, 0) == std::vector<std::wstring>{L"Z:", L"C:"}; }))
            << "ascending: Z: needs nothing";
        Sleep(700);  // no double click with the next one
        ASSERT_TRUE(ClickUntil(page.dialog, HeaderCentre(list, required),
                               [&] { return Column(list, 0) == std::vector<std::wstring>{L"C:", L"Z:"}; }));
        // C:, Z: is also the order before the first click, so the mark on the header is what
        // proves a descending sort.
        std::vector<HeaderItem> headers = HeaderItems(list);
        EXPECT_NE(0, headers[static_cast<size_t>(required)].format & HDF_IMAGE);
        EXPECT_EQ(1, headers[static_cast<size_t>(required)].image) << "the downward mark";
        EXPECT_EQ(0, headers[0].format & HDF_IMAGE);
        Sleep(700);
        EXPECT_TRUE(UiDriver::Activate(page.dialog));
        EXPECT_TRUE(UiDriver::ClickAt(RowCentre(list, 1)));
        // Nothing can be waited for when no change is expected, so a selection gets 500 ms to show
        // up.
        Sleep(500);
        EXPECT_TRUE(SelectedRows(list).empty()) << "a row click selects nothing";
    }
    {
        SCOPED_TRACE("Right, Down, Down: B");
        HTREEITEM a = NextItem(tree, nullptr, TVGN_ROOT);
        const auto underA = TreeChildren(tree, a);
        HTREEITEM b = Named(underA, L"Title B");
        HTREEITEM c = Named(underA, L"Title C");
        ASSERT_TRUE(b && c);
        ASSERT_TRUE(UiDriver::Activate(page.dialog));
        // Each key waits for its effect before the next is sent. With A open the visible order
        // starts A, C, B, so two steps down reach B.
        ASSERT_TRUE(KeyUntil(page.dialog, VK_RIGHT, [&] { return ReadTreeItem(tree, a).expanded; }));
        ASSERT_TRUE(KeyUntil(page.dialog, VK_DOWN, [&] { return Selected(tree) == c; }));
        EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
        ASSERT_TRUE(KeyUntil(page.dialog, VK_DOWN, [&] { return Selected(tree) == b; }));
        // By the template in kUITextIdt: B's own cost, one of one child chosen, and 1024KB for D.
        EXPECT_TRUE(UiDriver::WaitUntil([&] { return page.Size() == L"11.51MB|1|1|1024KB"; }, kStepLimit))
            << N(page.Size());
        EXPECT_EQ(L"About B", page.Describe());
        EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
        Sleep(300);
        // Each selection sets TwRefreshCost: the rows are read again, in the
        // chosen order.
        const std::vector<HeaderItem> headers = HeaderItems(list);
        EXPECT_EQ(1, headers[static_cast<size_t>(required)].image) << "sort kept after TwRefreshCost";
        EXPECT_EQ((std::vector<std::wstring>{L"C:", L"Z:"}), Column(list, 0));
        EXPECT_EQ(L"16 MB", CellText(list, 0, required));
        EXPECT_FALSE(UiDriver::SaveShot(page.dialog, L"featuresrun\\b-selected").empty());
    }
    {
        SCOPED_TRACE("Space, End, Enter: B absent");
        HWND old = page.dialog;
        ASSERT_TRUE(UiDriver::Activate(page.dialog));
        ASSERT_TRUE(UiDriver::PressKey(VK_SPACE));
        HWND menu = UiDriver::WaitForWindow(
            [&]() -> HWND {
                // #32768 is the system's class for popup menus. Waiting for the window makes sure
                // that the menu is up before keys are posted to it.
                for (HWND w : run.VisibleWindows())
                    if (IsClass(WindowTree::Describe(w), L"#32768"))
                        return w;
                return nullptr;
            },
            kStepLimit);
        ASSERT_NE(nullptr, menu) << N(run.Dump());
        Sleep(300);
        EXPECT_FALSE(UiDriver::SaveShot(page.dialog, L"featuresrun\\menu").empty());
        // Another process cannot read the menu's entries (they are
        // table-tested); End picks the last one, Absent.
        PostMessageW(menu, WM_KEYDOWN, VK_END, 0);
        PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
        // The installer thread applies the state as a post action; the
        // dialog, still on screen, goes on in the same window.
        HTREEITEM a = NextItem(tree, nullptr, TVGN_ROOT);
        const auto underA = TreeChildren(tree, a);
        HTREEITEM b = Named(underA, L"Title B");
        HTREEITEM c = Named(underA, L"Title C");
        ASSERT_TRUE(b && c);
        EXPECT_TRUE(UiDriver::WaitUntil([&] { return ReadTreeItem(tree, b).image == 5; }, kStepLimit))
            << "absent and selected: " << ReadTreeItem(tree, b).image;
        // The key names the installed state first and the chosen one second. Nothing is installed,
        // so B reads absent, absent, and A further down absent, local.
        EXPECT_TRUE(UiDriver::WaitUntil([&] { return page.Action() == L"SelAbsentAbsent"; }, kStepLimit))
            << N(page.Action());
        EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
        // The same handle shows that the dialog was not closed and built again.
        EXPECT_EQ(old, WindowShowing(run, L"Custom setup"));
        Sleep(300);
        EXPECT_FALSE(UiDriver::SaveShot(page.dialog, L"featuresrun\\b-absent").empty());
        // Up, Up: back on A.
        ASSERT_TRUE(KeyUntil(page.dialog, VK_UP, [&] { return Selected(tree) == c; }));
        EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
        ASSERT_TRUE(KeyUntil(page.dialog, VK_UP, [&] { return Selected(tree) == a; }));
        const auto underB = TreeChildren(tree, b);
        ASSERT_EQ(1u, underB.size());
        EXPECT_EQ(3, ReadTreeItem(tree, a).image) << "partly local, selected";
        EXPECT_EQ(4, ReadTreeItem(tree, b).image) << "absent";
        EXPECT_EQ(0, ReadTreeItem(tree, c).image) << "local";
        // Wine difference: its MsiSetFeatureStateW also sets every child
        // (measured), so D follows B to absent.
        if (RunningUnderWine()) {
            EXPECT_EQ(4, ReadTreeItem(tree, underB[0].second).image);
        }
        EXPECT_TRUE(UiDriver::WaitUntil([&] { return page.Action() == L"SelAbsentLocal"; }, kStepLimit))
            << N(page.Action());
        EXPECT_EQ(L"About A", page.Describe());
        // Own 1 MiB; of two children only C (2 MiB) still installs.
        EXPECT_TRUE(UiDriver::WaitUntil([&] { return page.Size() == L"1024KB|1|2|2048KB"; }, kStepLimit))
            << N(page.Size());
        const int column = HeaderIndex(HeaderItems(list), L"Required");
        ASSERT_GE(column, 0);
        // B's 11.5 MiB and D's 1 MiB drop out of the 16: 1 + 2 + 0.5 is left. H1 counts although
        // the tree hides it.
        EXPECT_TRUE(UiDriver::WaitUntil([&] { return CellText(list, 0, column) == L"3.50 MB"; }, kStepLimit))
            << "A, C and H1: " << N(CellText(list, 0, column));
        EXPECT_EQ(L"C:", CellText(list, 0, 0));
        EXPECT_FALSE(UiDriver::SaveShot(page.dialog, L"featuresrun\\a-again").empty());
    }
    {
        SCOPED_TRACE("the volume combo and the check list");
        ASSERT_TRUE(page.combo && page.checks);
        EXPECT_EQ(L"C:\\", WindowTree::Describe(page.combo).text) << "VOLP \"C:\"";
        // Rows count from 0, so 0 and 2 are Alpha and Gamma.
        EXPECT_EQ((std::vector<int>{0, 2}), CheckedRows(page.checks)) << "CHK \"a,c\"";
        EXPECT_TRUE(SelectedRows(page.checks).empty());
        // The install writes the registry values, so none may exist yet.
        EXPECT_EQ(L"<none>", RegistryText(L"CHK"));
        EXPECT_EQ(nullptr, VisibleStatic(page.dialog, L"ran a,c")) << "loading runs no rows";
        const POINT box = CheckBoxCentre(page.checks, 1);
        ASSERT_GE(box.x, 0);
        // The click puts b into CHK, and the row's event then writes CHKRAN as "ran [CHK]". Seeing
        // b in the text shows that CHK was updated before the event ran.
        EXPECT_TRUE(ClickUntil(page.dialog, box, [&] { return VisibleStatic(page.dialog, L"ran a,b,c") != nullptr; }))
            << N(WindowTree::ToText(WindowTree::Capture(page.dialog)));
        EXPECT_EQ((std::vector<int>{0, 1, 2}), CheckedRows(page.checks));
        EXPECT_TRUE(SelectedRows(page.checks).empty());
        EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
        Sleep(600);  // no double click with the next one

        RECT r = {};
        GetWindowRect(page.combo, &r);
        // Six pixels in from the right edge is where the drop button lies. The list must be open
        // before the keys below, since Enter on a closed one could press the default button, Next.
        ASSERT_TRUE(ClickUntil(page.dialog, {r.right - 6, (r.top + r.bottom) / 2},
                               [&] { return SendMessageW(page.combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }));
        Sleep(300);
        EXPECT_TRUE(UiDriver::PressKey(VK_DOWN));
        EXPECT_TRUE(UiDriver::Enter());
        EXPECT_TRUE(UiDriver::WaitUntil(
            [&] {
                // The text can change while the list is still down, so both conditions are
                // awaited.
                return SendMessageW(page.combo, CB_GETDROPPEDSTATE, 0, 0) == 0 &&
                       WindowTree::Describe(page.combo).text == L"Z:\\";
            },
            kStepLimit))
            << N(WindowTree::Describe(page.combo).text);
        EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
        Sleep(300);
        EXPECT_FALSE(UiDriver::SaveShot(page.dialog, L"featuresrun\\combo-checks").empty());
    }
    ASSERT_TRUE(UiDriver::Activate(page.dialog));
    ASSERT_TRUE(UiDriver::AltLetter('I'));
    // "Completed" is the title of the success dialog; a failed install shows "Failed" instead, and
    // the wait here then times out.
    HWND exit = ExpectShowing(run, L"Completed", kRunLimit);
    ASSERT_NE(nullptr, exit);
    ASSERT_TRUE(UiDriver::Activate(exit));
    ASSERT_TRUE(UiDriver::Enter());
    // Starts at 1 so that a code left unset cannot pass as success.
    DWORD exitCode = 1;
    ASSERT_TRUE(run.WaitForExit(kRunLimit, exitCode)) << N(run.Dump());
    EXPECT_EQ(0u, exitCode);

    // H and H1 are asked for although the tree hides them and so offers no way to turn them off.
    EXPECT_EQ((std::set<std::wstring>{L"A", L"C", L"H", L"H1"}), ListedFeatures(RegistryText(L"ADDLOCAL")))
        << N(RegistryText(L"ADDLOCAL"));
    // D is absent through B (on Wine its own request is absent too).
    EXPECT_EQ((std::set<std::wstring>{L"B", L"D"}), ListedFeatures(RegistryText(L"REMOVE")))
        << N(RegistryText(L"REMOVE"));
    // The property went in as C: and comes out in the form the combo shows, with a backslash.
    EXPECT_EQ(L"v=Z:\\", RegistryText(L"VOLP"));
    EXPECT_EQ(L"v=a,b,c", RegistryText(L"CHK"));
    EXPECT_EQ(L"v=ran a,b,c", RegistryText(L"CHKRAN"));
    const struct {
        const wchar_t* file;
        bool present;
    } files[] = {{L"a.bin", true}, {L"c.bin", true}, {L"h1.bin", true}, {L"b.bin", false}, {L"d.bin", false}};
    // h1.bin shows that the hidden branch was installed, and the missing d.bin that an absent
    // parent takes its child with it.
    for (const auto& f : files)
        EXPECT_EQ(f.present, PathExists(ProgramFilesFile(f.file))) << N(f.file);
}

// TW_CONTROL_VISUAL_STYLE "16777215;16777215;255;255": the tree and the list
// ListView get a one-pixel frame of the third colour (red; the fourth, while
// hot, is red too) instead of their own edge. Cancel leaves without
// installing.
TEST_F(FeaturesRunTest, AVisualStyleFramesTheTreeAndTheListInRed) {
    const std::wstring package =
        featuresrun::BuildFeaturesRunPackage(folder_.Path(), L"16777215;16777215;255;255");
    ASSERT_FALSE(package.empty());
    NativeDialogsRun run(setup_, L"/i \"" + package + L"\" /no_ini");
    ASSERT_TRUE(run.Started());
    const FeaturesPage page = ExpectPage(run, kFirstWindowLimit, [](const FeaturesPage& p) {
        return p.Describe() == L"About A" && SendMessageW(p.list, LVM_GETITEMCOUNT, 0, 0) >= 2;
    });
    ASSERT_NE(nullptr, page.dialog);
    EXPECT_FALSE(UiDriver::SaveShot(page.dialog, L"featuresrun\\visual-style").empty());
    // A COLORREF keeps red in its lowest byte, so 255 is pure red.
    constexpr COLORREF kRed = 255;
    for (HWND control : {page.tree, page.rows}) {
        const WindowInfo info = WindowTree::Describe(control);
        SCOPED_TRACE(N(info.text));
        const RECT r = info.windowRect;
        // right and bottom lie one past the window: from 100 to 280 the last column is 279. The
        // middle of each edge is sampled, away from the corners.
        const LONG midY = (r.top + r.bottom) / 2;
        const LONG midX = (r.left + r.right) / 2;
        EXPECT_EQ(kRed, UiDriver::PixelAt({r.left, midY}));
        EXPECT_EQ(kRed, UiDriver::PixelAt({r.right - 1, midY}));
        EXPECT_EQ(kRed, UiDriver::PixelAt({midX, r.top}));
        EXPECT_EQ(kRed, UiDriver::PixelAt({midX, r.bottom - 1}));
        EXPECT_NE(kRed, UiDriver::PixelAt({r.left + 1, midY})) << "one pixel wide";
    }
    ASSERT_TRUE(UiDriver::Activate(page.dialog));
    // Escape presses the control named in Control_Cancel; its EndDialog Exit leads to UserExit,
    // whose title is "Interrupted". No install runs, so the step limit is enough.
    ASSERT_TRUE(UiDriver::Escape());
    HWND exit = ExpectShowing(run, L"Interrupted", kStepLimit);
    ASSERT_NE(nullptr, exit);
    ASSERT_TRUE(UiDriver::Activate(exit));
    ASSERT_TRUE(UiDriver::Enter());
    // Starts at 0, which differs from the expected code, so a value left unset fails.
    DWORD exitCode = 0;
    ASSERT_TRUE(run.WaitForExit(kRunLimit, exitCode)) << N(run.Dump());
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSTALL_USEREXIT), exitCode);
}
