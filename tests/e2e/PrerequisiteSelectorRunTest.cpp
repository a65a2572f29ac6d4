// End to end: the built setup.exe shows "prereqsel.msi" with a
// PrerequisiteSelector over its TW_PreRequisite features. The header carries
// the columns of the control's text; the mandatory P1 shows a greyed check
// and ignores Space; P2, whose condition finds it present, starts checked,
// Space unchecks it, and after Next P2 is not installed.
// In setup mode (a dialog of the package's BootstrapperUISequence) the same
// control lists the setup's own prerequisites: the one unchecked there is
// not run.
#include <windows.h>
#include <commctrl.h>
#include <msi.h>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/FileUtil.h"
#include "platform/core/Holders.h"
#include "tests/e2e/HostPackageBuild.h"
#include "tests/e2e/NativeDialogsRun.h"
#include "tests/e2e/SetupRunSupport.h"
#include "tests/e2e/PrerequisiteSelectorRunPackage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"

namespace {

using nativedialogs::NativeDialogsRun;

// The dialogs of the package, handed to WaitUntilIdle. The setup-mode fixture replaces the list
// with its own dialog.
const std::vector<std::wstring> kDialogs = {L"SelDlg", L"ExitDialog", L"UserExit", L"FatalError"};

// Milliseconds. The first window gets much longer than a step, since the setup must start and open
// the package before it shows anything.
constexpr DWORD kFirstWindowLimit = 90000;
constexpr DWORD kStepLimit = 15000;
constexpr DWORD kRunLimit = 180000;

std::string N(const std::wstring& text) { return WindowTree::Narrow(text); }

// Window class names are not case-sensitive, so neither is this comparison.
bool IsClass(const WindowInfo& info, const wchar_t* name) { return _wcsicmp(info.className.c_str(), name) == 0; }

// Searches depth first and gives the first match; an empty text matches any. A hidden window is
// not returned itself, but its children are still searched.
HWND Descendant(const WindowInfo& info, const wchar_t* className, const std::wstring& text) {
    for (const WindowInfo& child : info.children) {
        if (child.visible && IsClass(child, className) && (text.empty() || child.text == text))
            return child.handle;
        if (HWND inner = Descendant(child, className, text))
            return inner;
    }
    return nullptr;
}

// Recognises a dialog by the text of one of its Static controls, because the title bar is the same
// on every dialog here.
HWND WindowShowing(const NativeDialogsRun& run, const std::wstring& text) {
    for (HWND w : run.VisibleWindows())
        if (Descendant(WindowTree::Capture(w), L"Static", text))
            return w;
    return nullptr;
}

// A buffer in the setup's process: tree and header messages that take
// pointers are not carried across processes.
class RemoteBuffer {
public:
    // The structure lies at the start and its text from byte 256, so a structure may take at most
    // 256 bytes. That leaves 768 bytes for text; the callers ask for 100 characters, which is 200
    // bytes.
    static constexpr SIZE_T kSize = 1024;
    static constexpr SIZE_T kTextOffset = 256;

    // If the process cannot be opened or the memory not be reserved, address_ stays null. Write
    // and Read then return false, which is how callers learn of it.
    explicit RemoteBuffer(HWND window) {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        process_.Reset(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId));
        if (process_)
            address_ = static_cast<char*>(
                VirtualAllocEx(process_.Get(), nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    // The body runs before the members are destroyed, so the process handle is still open when the
    // memory is released. MEM_RELEASE requires the size 0.
    ~RemoteBuffer() {
        if (address_)
            VirtualFreeEx(process_.Get(), address_, 0, MEM_RELEASE);
    }
    // A copy would release the same remote memory a second time.
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;

    char* Address() const { return address_; }
    // An address in the other process: it may be put into a message structure but must not be
    // dereferenced here.
    wchar_t* Text() const { return reinterpret_cast<wchar_t*>(address_ + kTextOffset); }
    bool Write(const void* data, SIZE_T size) {
        SIZE_T done = 0;
        return address_ && WriteProcessMemory(process_.Get(), address_, data, size, &done) && done == size;
    }
    bool Read(void* data, SIZE_T size, SIZE_T offset = 0) {
        SIZE_T done = 0;
        return address_ && ReadProcessMemory(process_.Get(), address_ + offset, data, size, &done) && done == size;
    }
    // Reads one character less than the array holds, so the text stays terminated even if the
    // remote one is not. A failed read gives an empty string.
    std::wstring ReadText() {
        wchar_t text[128] = {};
        Read(text, sizeof text - sizeof(wchar_t), kTextOffset);
        return text;
    }

private:
    ScopedHandle process_;
    char* address_ = nullptr;
};

// For TVGN_ROOT and TVGN_CARET the item is not used and may be null. The handle returned has a
// meaning only to this tree, so it serves for further messages and comparisons.
HTREEITEM NextItem(HWND tree, HTREEITEM item, WPARAM relation) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

// The index of the state image lies in bits 12 to 15: a state of 0x2000 gives 2. In the rows
// expected below 1 is unchecked, 2 checked and 6 the greyed check of a mandatory row. A null item
// gives -1.
int CheckState(HWND tree, HTREEITEM item) {
    return item ? static_cast<int>((SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item),
                                                 TVIS_STATEIMAGEMASK) >> 12) & 0xF)
                : -1;
}

// The tree reads the structure in its own process, pointers included. It therefore has to be
// copied there in this process's layout, which fits only if both have the same pointer size.
std::wstring ItemText(HWND tree, HTREEITEM item) {
    RemoteBuffer remote(tree);
    TVITEMW data = {};
    data.mask = TVIF_HANDLE | TVIF_TEXT;
    data.hItem = item;
    data.pszText = remote.Text();
    data.cchTextMax = 100;
    if (!remote.Write(&data, sizeof data) || !SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote.Address())))
        return L"<unread>";
    return remote.ReadText();
}

RECT ItemTextRect(HWND tree, HTREEITEM item) {
    RemoteBuffer remote(tree);
    RECT rect = {};
    // TVM_GETITEMRECT expects the item handle in the first bytes of the rectangle it is going to
    // fill.
    std::memcpy(&rect, &item, sizeof item);
    // TRUE asks for the label alone, without check box and indent. The result is in client
    // coordinates; a failure, such as an item scrolled out of view, gives an empty rectangle that
    // Space rejects.
    if (!remote.Write(&rect, sizeof rect) ||
        !SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(remote.Address())))
        return RECT{};
    remote.Read(&rect, sizeof rect);
    return rect;
}

// "Name 200, Action 120".
std::wstring HeaderColumns(HWND header) {
    std::wstring text;
    const int count = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    RemoteBuffer remote(header);
    for (int i = 0; i < count; ++i) {
        // Filled and written anew for each column, because the header puts its answer into the
        // same remote structure.
        HDITEMW item = {};
        item.mask = HDI_TEXT | HDI_WIDTH;
        item.pszText = remote.Text();
        item.cchTextMax = 100;
        if (!remote.Write(&item, sizeof item) ||
            !SendMessageW(header, HDM_GETITEMW, i, reinterpret_cast<LPARAM>(remote.Address())))
            return L"<unread>";
        // The width comes back in the structure, while the text is fetched from its own place in
        // the buffer.
        remote.Read(&item, sizeof item);
        text += (text.empty() ? L"" : L", ") + remote.ReadText() + L" " + std::to_wstring(item.cxy);
    }
    return text;
}

// The selector's items as "<label> <check state>", roots in order.
std::wstring Rows(HWND tree) {
    // Only root items are walked, joined with a comma. A mandatory P1 and a checked P2 give
    // "Runtime P1 6, Runtime P2 2.0+ 2", the form ExpectRows compares.
    std::wstring text;
    for (HTREEITEM item = NextItem(tree, nullptr, TVGN_ROOT); item; item = NextItem(tree, item, TVGN_NEXT))
        text += (text.empty() ? L"" : L", ") + ItemText(tree, item) + L" " + std::to_wstring(CheckState(tree, item));
    return text;
}

std::wstring RegistryText(const wchar_t* name) {
    wchar_t buffer[512] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, prereqselrun::kRegistryKey, name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

// "v=A,C" as {A, C}.
std::set<std::wstring> ListedFeatures(const std::wstring& value) {
    std::set<std::wstring> names;
    // "v=" alone is an empty set and "v=P2" is {P2}. Text without the prefix is returned in angle
    // brackets, so that a missing value cannot pass for an empty list. A set makes the order of
    // the features irrelevant.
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
    ExpandEnvironmentStringsW(L"%ProgramFiles%", folder, MAX_PATH);
    return std::wstring(folder) + L"\\" + prereqselrun::kFolderName + L"\\" + name;
}

class PrerequisiteSelectorRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        setup_ = BuildFile(L"setup.exe");
        // A fatal failure here keeps the test body from running.
        ASSERT_TRUE(PathExists(setup_)) << "setup.exe is not built";
        Clean();
    }
    void TearDown() override {
        // Space leaves the pointer on the label it clicked; this takes it to a fixed point before
        // the next test.
        UiDriver::MoveTo(POINT{1270, 1010});
        Clean();
    }
    // A product that is there must also be removed successfully, otherwise the test fails: a
    // leftover installation would change the feature states of the next run. The key may be
    // absent, so that result is ignored.
    static void Clean() {
        if (MsiQueryProductStateW(prereqselrun::kProductCode) != INSTALLSTATE_UNKNOWN) {
            MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
            EXPECT_EQ(static_cast<UINT>(ERROR_SUCCESS),
                      MsiConfigureProductExW(prereqselrun::kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT,
                                             nullptr));
        }
        RegDeleteKeyW(HKEY_CURRENT_USER, prereqselrun::kRegistryKey);
    }
    // The showing of SelDlg whose selector lists rows, once no control-event
    // run goes on; false when it did not come. Every check change shows the
    // dialog again: windows are found anew.
    bool ExpectRows(const NativeDialogsRun& run, const std::wstring& rows, DWORD timeoutMs) {
        // A start value that no tree produces: an empty tree gives an empty text, so the failure
        // message shows whether a selector was ever read.
        std::wstring last = L"-";
        const bool shown = UiDriver::WaitUntil(
            [&] {
                // The three handles are renewed on every poll and stay in the fixture for Space
                // and for the test. They are good only until the next check change, after which
                // ExpectRows must be called again.
                dialog_ = WindowShowing(run, title_);
                const WindowInfo info = dialog_ ? WindowTree::Capture(dialog_) : WindowInfo();
                tree_ = Descendant(info, L"SysTreeView32", L"");
                header_ = Descendant(info, L"SysHeader32", L"");
                // Rows are not read before a control of the dialog has the focus, so a dialog
                // still being built is polled again.
                if (!tree_ || !WindowTree::FocusOf(dialog_))
                    return false;
                last = Rows(tree_);
                return last == rows;
            },
            timeoutMs, 100);
        EXPECT_TRUE(shown) << "no selector with " << N(rows) << ", last " << N(last) << "\n" << N(run.Dump());
        if (!shown)
            return false;
        // Matching rows can appear while the dialog's events are still running. Input sent then
        // could reach a window about to be replaced, hence the wait for idle and the short pause.
        EXPECT_TRUE(run.WaitUntilIdle(dialogs_, kStepLimit));
        Sleep(300);
        return true;
    }
    // The root'th root item selected by a click on its label, then Space as
    // a user's key.
    void Space(int root) {
        // root counts from 0. With too few items the walk ends at null, and the assertion below
        // stops the helper.
        HTREEITEM item = NextItem(tree_, nullptr, TVGN_ROOT);
        for (int i = 0; i < root && item; ++i)
            item = NextItem(tree_, item, TVGN_NEXT);
        ASSERT_NE(nullptr, item);
        const RECT label = ItemTextRect(tree_, item);
        ASSERT_LT(label.left, label.right);
        // The middle of the label, away from the check box, so the click selects the item without
        // toggling it. A label from 40 to 100 is clicked at 70.
        POINT point{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
        ClientToScreen(tree_, &point);
        ASSERT_TRUE(UiDriver::Activate(dialog_));
        ASSERT_TRUE(UiDriver::ClickAt(point));
        // The key acts on the item with the caret, so it must not be sent before the click has
        // moved the caret there.
        ASSERT_TRUE(UiDriver::WaitUntil([&] { return NextItem(tree_, nullptr, TVGN_CARET) == item; }, kStepLimit));
        Sleep(200);
        // A failed assertion leaves only this helper. Callers therefore check HasFatalFailure
        // after each call.
        ASSERT_TRUE(UiDriver::PressKey(VK_SPACE));
    }

    ScratchFolder folder_;
    std::wstring setup_;
    HWND dialog_ = nullptr;
    HWND tree_ = nullptr;
    HWND header_ = nullptr;
    // Static text by which ExpectRows finds the dialog. The setup-mode fixture sets another one.
    std::wstring title_ = L"Choose prerequisites";
    std::vector<std::wstring> dialogs_ = kDialogs;
};

TEST_F(PrerequisiteSelectorRunTest, MandatoryRowStaysAndAnUncheckedPrerequisiteIsNotInstalled) {
    const std::wstring package = prereqselrun::BuildPrerequisiteSelectorRunPackage(folder_.Path());
    ASSERT_FALSE(package.empty());
    NativeDialogsRun run(setup_, L"/i \"" + package + L"\" /no_ini");
    ASSERT_TRUE(run.Started());
    // P2's range has a minimum only: its label comes from PrColMinOnly.
    ASSERT_TRUE(ExpectRows(run, L"Runtime P1 6, Runtime P2 2.0+ 2", kFirstWindowLimit));
    // Without this check a missing header would show up only as unread columns.
    ASSERT_NE(nullptr, header_);
    EXPECT_EQ("Name 200, Action 120", N(HeaderColumns(header_)));
    EXPECT_FALSE(UiDriver::SaveShot(dialog_, L"prereqselector\\loaded").empty());

    // Mandatory: Space changes nothing.
    Space(0);
    ASSERT_FALSE(HasFatalFailure());
    // The expected rows are the same as before the key, so ExpectRows would succeed at once. The
    // pause gives an unwanted change time to appear.
    Sleep(1000);
    ASSERT_TRUE(ExpectRows(run, L"Runtime P1 6, Runtime P2 2.0+ 2", kStepLimit));

    Space(1);
    ASSERT_FALSE(HasFatalFailure());
    // Only P2's state goes from 2 to 1; P1 keeps its 6.
    ASSERT_TRUE(ExpectRows(run, L"Runtime P1 6, Runtime P2 2.0+ 1", kStepLimit));
    EXPECT_FALSE(UiDriver::SaveShot(dialog_, L"prereqselector\\p2-unchecked").empty());

    ASSERT_TRUE(UiDriver::Activate(dialog_));
    // The letter comes from the button's text "&Next".
    ASSERT_TRUE(UiDriver::AltLetter('N'));
    // The installation itself runs between Next and this dialog, hence the limit for a whole run.
    HWND exit = UiDriver::WaitForWindow([&] { return WindowShowing(run, L"Completed"); }, kRunLimit);
    ASSERT_NE(nullptr, exit) << N(run.Dump());
    Sleep(300);
    // Enter on Finish; pressed again when a loaded machine lost the key.
    DWORD exitCode = 1;
    bool ended = false;
    // The first two attempts wait 15 seconds each, the last one the full run limit. A window that
    // has already closed gets no key, so a slow exit after an accepted Enter is simply waited for.
    for (int attempt = 0; attempt < 3 && !ended; ++attempt) {
        if (IsWindow(exit) && UiDriver::Activate(exit))
            UiDriver::Enter();
        ended = run.WaitForExit(attempt < 2 ? 15000 : kRunLimit, exitCode);
    }
    ASSERT_TRUE(ended) << N(run.Dump());
    EXPECT_EQ(0u, exitCode);

    // The unchecked feature reaches the installation through REMOVE, and P1 must not be listed
    // there.
    EXPECT_EQ((std::set<std::wstring>{L"P2"}), ListedFeatures(RegistryText(L"REMOVE"))) << N(RegistryText(L"REMOVE"));
    EXPECT_EQ(INSTALLSTATE_LOCAL, MsiQueryFeatureStateW(prereqselrun::kProductCode, L"P1"));
    // The product is installed while this feature is not, so anything but a local installation is
    // accepted.
    EXPECT_NE(INSTALLSTATE_LOCAL, MsiQueryFeatureStateW(prereqselrun::kProductCode, L"P2"));
    // The feature states are what Windows Installer has registered; these files show what is
    // really on the disk.
    const struct {
        const wchar_t* file;
        bool present;
    } files[] = {{L"main.bin", true}, {L"p1.bin", true}, {L"p2.bin", false}};
    for (const auto& f : files)
        EXPECT_EQ(f.present, PathExists(ProgramFilesFile(f.file))) << N(f.file);
}

// This product and payload have ids of their own, so cleaning up after one fixture does not touch
// what the other installs.
const wchar_t kSetupProductCode[] = L"{3E8A5C17-2B9D-4F40-9C6E-7A1D2B3C4E61}";
const wchar_t kSetupPayloadId[] = L"C5A0000000000000000000000000023E";

// The settings below hold Windows paths and line breaks, which must be escaped before they can
// stand in a JSON string: C:\a becomes C:\\a.
std::string JsonText(const std::wstring& text) {
    std::string out;
    for (char c : hostbuild::Utf8(text)) {
        if (c == '\\' || c == '"')
            out += '\\', out += c;
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// A setup with full UI whose payload carries two missing prerequisites,
// "Tool A" and "Tool B" (each a copy of the test double in a folder of its
// own, which records its command line beside itself), and a package whose
// BootstrapperUISequence searches them, shows PrereqDlg with the selector,
// then installs what is selected.
class PrerequisiteSelectorSetupRunTest : public PrerequisiteSelectorRunTest {
protected:
    // The base runs first, since it sets setup_ and removes the other package. title_ has to be
    // set before BuildPackage, which writes it into the dialog; ExpectRows later looks for the
    // same text.
    void SetUp() override {
        PrerequisiteSelectorRunTest::SetUp();
        title_ = L"Choose the setup's prerequisites";
        dialogs_ = {L"PrereqDlg"};
        UninstallProduct();
    }
    // The base moves the pointer away and cleans up its own product, then this fixture's product
    // and its extracted payload are removed.
    void TearDown() override {
        PrerequisiteSelectorRunTest::TearDown();
        UninstallProduct();
        setuprun::RemoveTree(setuprun::ExtractionFolder(kSetupPayloadId));
    }
    static void UninstallProduct() {
        if (MsiQueryProductStateW(kSetupProductCode) == INSTALLSTATE_UNKNOWN)
            return;
        MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
        MsiConfigureProductW(kSetupProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
    }
    // Once a step fails, the && skips the remaining ones and the result stays false. Finish is
    // called in either case, because it stands before ok in the last expression.
    bool BuildPackage() {
        TestPackageBuilder b(folder_.File(L"product.msi"));
        bool ok = b.AddMinimalPackage(kSetupProductCode);
        ok = ok && b.SetProperty(L"TW_LSTMSI", L"1") && b.SetProperty(L"DefaultUIFont", L"DlgFont") &&
             b.SetProperty(L"TwPrerequisitesColums", L"PrCol,PrAct") && b.AddTextStyle(L"DlgFont", L"Tahoma", 8);
        for (const auto& text : std::vector<std::pair<const wchar_t*, const wchar_t*>>{
                 {L"PrCol", L"[1]"},
                 {L"PrAct", L"[6]"},
                 {L"PrereqInstalled", L"Present"},
                 {L"PrereqInstallAction", L"Install"},
                 {L"PrereqMandatoryInstallAction", L"Required"},
                 {L"PrereqSkipAction", L"Skip"}})
            ok = ok && b.AddUIText(text.first, text.second);
        ok = ok && b.AddDialog({L"PrereqDlg", 50, 50, 370, 300, 3, L"[ProductName] Setup", L"Selector", L"Next",
                                L"Next"});
        ok = ok && b.AddControl({L"PrereqDlg", L"Title", L"Text", 20, 8, 330, 15, 3, L"", title_, L"Selector", L""});
        ok = ok && b.AddControl({L"PrereqDlg", L"Selector", L"PrerequisiteSelector", 20, 28, 330, 150, 7, L"",
                                 L"{200}{120}Name,Action", L"Next", L""});
        ok = ok && b.AddControl({L"PrereqDlg", L"Next", L"PushButton", 236, 273, 56, 17, 3, L"", L"&Next", L"Title",
                                 L""});
        ok = ok && b.AddControlEvent(L"PrereqDlg", L"Next", L"EndDialog", L"Return");
        ok = ok && b.Execute(L"CREATE TABLE `BootstrapperUISequence` (`Action` CHAR(72) NOT NULL, "
                             L"`Condition` CHAR(255), `Sequence` SHORT PRIMARY KEY `Action`)");
        int sequence = 0;
        // The numbers run from 10 to 50. PrereqDlg at 30 must come after the search, which
        // supplies its rows, and before ProcessPrereq at 40, which acts on the selection.
        for (const wchar_t* step :
             {L"SearchPrereq", L"FinishPrereqSearch", L"PrereqDlg", L"ProcessPrereq", L"FinishPrereqInstall"})
            ok = ok && b.Insert(L"BootstrapperUISequence", {L"Action", L"Sequence"}, {step, sequence += 10});
        return b.Finish() && ok;
    }
    // A copy of the double as <folder>\<name>\tool.exe.
    std::wstring Tool(const std::wstring& name) {
        // Each copy needs its own folder: both are called tool.exe and leave a cmdline.txt beside
        // them, which Ran tells apart by folder.
        const std::wstring folder = folder_.File(name);
        CreateDirectoryW(folder.c_str(), nullptr);
        const std::wstring tool = folder + L"\\tool.exe";
        EXPECT_TRUE(CopyFileW(BuildFile(L"tools\\psdouble.exe").c_str(), tool.c_str(), FALSE));
        return tool;
    }
    std::wstring WritePayload() {
        std::wstring sections;
        std::wstring list;
        int n = 0;
        // n goes up when the key is built, so the first pass gives App1 with "Tool A" and the
        // second App2 with "Tool B".
        for (const wchar_t* name : {L"a", L"b"}) {
            const std::wstring tool = Tool(name);
            const std::wstring key = L"App" + std::to_wstring(++n);
            list += key + L"=Tool " + std::wstring(1, static_cast<wchar_t>(L'A' + n - 1)) + L"\r\n";
            // Type 0 looks for a file that is not there: missing.
            sections += L"[" + key + L"]\r\nUrl=file:///" + tool + L"\r\nCommandLine=/full\r\n"
                        L"SearchType1=0\r\nSearchString1=C:\\tw-not-there\\tool.exe\r\n";
        }
        const std::wstring settings = L"[GeneralOptions]\r\nDownloadFolder=" + folder_.File(L"downloads") +
                                      L"\r\nDefaultProdCode={12345678-1234-1234-1234-123456789ABC}\r\n"
                                      L"ExtractionFolder=[TempFolder]tw-run-" +
                                      std::wstring(kSetupPayloadId) + L"\\\r\n[PREREQUISITES]\r\n" + list +
                                      sections;
        // The tools are not among the entries. The setup reaches them through the file URLs in the
        // settings, so the payload carries only settings and package.
        const std::string description =
            "{\"id\": \"" + hostbuild::Utf8(kSetupPayloadId) + "\", \"flags\": 514, \"entries\": [" +
            "{\"name\": \"settings.ini\", \"group\": 0, \"kind\": 3, \"text16\": \"" + JsonText(settings) +
            "\"}," + "{\"name\": \"product.msi\", \"group\": 1, \"kind\": 0, \"file\": \"product.msi\"}]}";
        const std::string unixFolder = hostbuild::UnixPath(folder_.Path());
        // The old status is removed before the build starts, and the new one appears by renaming
        // once it is complete.
        const std::string script = "cd '" + unixFolder + "' && rm -f payload.status && python3 '" +
                                   hostbuild::UnixPath(SourceDir()) +
                                   "/tools/payload/write_payload.py' --desc selector.json --exe '" +
                                   hostbuild::UnixPath(setup_) + "' --out setup-selector.exe > payload.log 2>&1\n"
                                   "echo $? > payload.status.partial && mv payload.status.partial payload.status\n";
        const std::wstring status = folder_.File(L"payload.status");
        EXPECT_TRUE(hostbuild::WriteBytes(folder_.File(L"selector.json"), description));
        EXPECT_TRUE(hostbuild::WriteBytes(folder_.File(L"payload.sh"), script));
        EXPECT_TRUE(hostbuild::RunHostScript(unixFolder + "/payload.sh", status));
        EXPECT_EQ("0\n", hostbuild::ReadBytes(status)) << hostbuild::ReadBytes(folder_.File(L"payload.log"));
        return folder_.File(L"setup-selector.exe");
    }
    // Looks beside the copy made by Tool, so it is true only if that copy was started in its own
    // folder.
    bool Ran(const wchar_t* name) { return PathExists(folder_.File(name) + L"\\cmdline.txt"); }
};

TEST_F(PrerequisiteSelectorSetupRunTest, TheSetupsPrerequisiteUncheckedInTheSelectorIsNotRun) {
    ASSERT_TRUE(BuildPackage());
    const std::wstring exe = WritePayload();
    // WritePayload reports its problems with EXPECT, which does not stop the test. HasFailure
    // covers those too, unlike HasFatalFailure.
    ASSERT_FALSE(HasFailure());
    const std::wstring log = folder_.File(L"setup.log");
    NativeDialogsRun run(exe, L"/exelog \"" + log + L"\"");
    ASSERT_TRUE(run.Started());
    // Both are missing and selected by the search.
    ASSERT_TRUE(ExpectRows(run, L"Tool A 2, Tool B 2", kFirstWindowLimit));
    ASSERT_NE(nullptr, header_);
    EXPECT_EQ("Name 200, Action 120", N(HeaderColumns(header_)));

    // Root 1 is Tool B, the second entry of the settings.
    Space(1);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(ExpectRows(run, L"Tool A 2, Tool B 1", kStepLimit));
    EXPECT_FALSE(UiDriver::SaveShot(dialog_, L"prereqselector\\setup-mode").empty());

    ASSERT_TRUE(UiDriver::Activate(dialog_));
    ASSERT_TRUE(UiDriver::AltLetter('N'));
    DWORD exitCode = 1;
    // The package adds no closing dialog, so after Next the setup has to run to its end without
    // further input.
    ASSERT_TRUE(run.WaitForExit(kRunLimit, exitCode)) << N(run.Dump());
    const std::wstring text = setuprun::ReadLog(log);
    EXPECT_EQ(0u, exitCode) << setuprun::Printable(text);
    // File and log are both checked for both tools: the file shows whether the program ran, the
    // log whether the setup tried to launch it.
    EXPECT_TRUE(Ran(L"a")) << setuprun::Printable(text);
    EXPECT_FALSE(Ran(L"b")) << setuprun::Printable(text);
    setuprun::ExpectInOrder(text, {L"Launching file:" + folder_.File(L"a") + L"\\tool.exe"});
    EXPECT_EQ(std::wstring::npos, text.find(L"Launching file:" + folder_.File(L"b")));
    // Leaving a prerequisite out must not keep the product itself from being installed.
    EXPECT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kSetupProductCode));
}

}  // namespace
