/*
 * Checks the parts of the setup application that need no installation: list and folder parsing,
 * the mapping of extraction results, the one-shot command lines and the settings read from a
 * payload. BoxRecorder diverts message boxes into g_boxes and fixes the UI-shown flag for its
 * scope, so tests can tell a missing box from a hidden one. Init both parses the line and runs a
 * one-shot mode, returning true if it did, so the setup path is set before it wherever the mode
 * needs one. Result codes stay in the application object, hence a new one for each command line.
 */
#include "stubs/setup/bootstrapper/SetupApplication.h"
#include "platform/core/UserMessageSeams.h"
#include "platform/core/UserMessages.h"
#include "tests/stubs/setup/bootstrapper/PayloadTestSupport.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct ShownBox {
    std::wstring text;
    std::wstring caption;
    UINT type;
};
std::vector<ShownBox> g_boxes;

int WINAPI RecordBox(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    g_boxes.push_back({text ? text : L"", caption ? caption : L"", type});
    return IDOK;
}
void WINAPI NoDebugOutput(LPCWSTR) {}

// Boxes are recorded instead of shown; the UI-shown flag as asked.
class BoxRecorder {
public:
    // The previous flag is saved before the body changes it, and the destructor puts it back. The
    // list is emptied so that counts start at zero for each recorder.
    explicit BoxRecorder(bool uiShown) : seams_(Seams()), savedUiShown_(IsUiShown()) {
        g_boxes.clear();
        SetUiShown(uiShown);
    }
    ~BoxRecorder() { SetUiShown(savedUiShown_); }

private:
    static UserMessageSeams Seams() {
        UserMessageSeams seams = RealUserMessageSeams();
        seams.messageBox = RecordBox;
        seams.outputDebugString = NoDebugOutput;
        return seams;
    }
    ScopedUserMessageSeams seams_;
    bool savedUiShown_;
};

}  // namespace

TEST(SetupApplication, GroupListsKeepOnlyNumbers) {
    // A part counts only if the whole of it is an unsigned 32-bit number, with blanks around it
    // allowed. So "1a" is not cut to 1, "-1" does not wrap, and 4294967296, one above the maximum,
    // is dropped while 4294967295 stays. The order of the list is kept.
    struct Case {
        const wchar_t* text;
        std::vector<uint32_t> groups;
    } cases[] = {
        {L"100;101", {100, 101}},
        {L"1;3", {1, 3}},
        {L" 7 ; 8 ", {7, 8}},
        {L"", {}},
        {L"100;;x;-1;1a;4294967296", {100}},  // an empty part is no group 0
        {L"4294967295;0", {4294967295u, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.groups, SetupApplication::ParseGroupList(c.text)) << c.text;
    }
}

TEST(SetupApplication, OutputFoldersLoseQuotesAndGainABackslash) {
    wchar_t current[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 0u);
    std::wstring relative = current;
    // The current folder ends in a backslash only when it is a drive root, so one is added just in
    // the other case.
    if (relative.back() != L'\\') relative += L'\\';
    relative += L"rel\\";
    // An empty value stays empty, also when it is a pair of quotes; it does not turn into the
    // current folder as a relative name would.
    struct Case {
        std::wstring value;
        std::wstring folder;
    } cases[] = {
        {L"\"C:\\o\"", L"C:\\o\\"},
        {L"C:\\o\\", L"C:\\o\\"},
        {L"\"\"", L""},
        {L"", L""},
        {L"\\\\server\\share\\x", L"\\\\server\\share\\x\\"},
        {L"rel", relative},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.folder, SetupApplication::MakeOutputFolder(c.value.c_str()).Std()) << c.value;
    }
}

TEST(SetupApplication, ExtractionResultsBecomeResultCodesAndMessages) {
    // A text passed in wins over the built-in one for the code. Codes 0 and 15 show no box even
    // with a text, and 15 gives -1 instead of 1. Code 10 has no built-in text, so without its own
    // it fails silently.
    struct Case {
        int code;
        const wchar_t* text;
        int32_t result;
        const wchar_t* message;  // null: no box
    } cases[] = {
        {0, L"ignored", 0, nullptr},
        {15, L"ignored", -1, nullptr},
        {2, L"Failed to read from file \"x\". Error: y", 1, L"Failed to read from file \"x\". Error: y"},
        {10, L"own text", 1, L"own text"},
        {2, L"", 1, L"An error occurred while reading the file."},
        {5, L"", 1, L"This archive is corrupted."},
        {6, L"", 1, L"This archive has an unsupported version."},
        {7, L"", 1, L"Windows Installer could not be started."},
        {10, L"", 1, nullptr},
        {14, L"", 1, L"An error occurred while extracting."},
    };
    for (const Case& c : cases) {
        BoxRecorder boxes(true);
        // A null instance and an empty line are enough, since reporting needs neither a payload
        // nor Init.
        SetupApplication setup(L"", nullptr);
        setup.ReportExtractionResult(c.code, c.text);
        EXPECT_EQ(c.result, setup.GetResultCode()) << c.code;
        if (c.message == nullptr) {
            EXPECT_TRUE(g_boxes.empty()) << c.code;
        } else {
            ASSERT_EQ(1u, g_boxes.size()) << c.code;
            EXPECT_EQ(c.message, g_boxes[0].text);
            EXPECT_EQ(0u, g_boxes[0].type & MB_TOPMOST);
        }
    }
}

TEST(SetupApplication, HelpComesFirstAndStopsTheParsing) {
    BoxRecorder boxes(false);  // shown whatever the UI level
    // "/listlangs" would open a second box if the parsing went on, so the single box below proves
    // that it stopped.
    SetupApplication setup(L"/? /listlangs /exenoui", nullptr);
    // The dots in the folder and inside the name check that only the last extension is removed:
    // "my.setup.exe" becomes "my.setup".
    setup.SetSetupPath(L"C:\\dir.x\\my.setup.exe");
    EXPECT_TRUE(setup.Init());
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_EQ(L"my.setup Options", g_boxes[0].caption);
    EXPECT_EQ(0u, g_boxes[0].text.find(L"Command Line:\nmy.setup [options]\noptions:\n  /? or /help"));
    // Masked to the icon bits, so other style flags in the type do not matter.
    EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), g_boxes[0].type & MB_ICONMASK);
    // "/listlangs" stops the parsing too: written first, it is the one that runs.
    g_boxes.clear();
    SetupApplication languages(L"/listlangs /help", nullptr);
    // The file does not exist, yet the box still appears, and a name without an extension is used
    // whole.
    languages.SetSetupPath(L"C:\\missing\\noext");
    EXPECT_TRUE(languages.Init());
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_EQ(L"noext Languages", g_boxes[0].caption);
}

TEST(SetupApplication, OtherCommandLinesRunNoOneShotMode) {
    BoxRecorder boxes(false);
    // In "/qn /?" the question mark follows an msiexec option and no longer opens the setup's
    // help.
    for (const wchar_t* line : {L"", L"/exenoui /qn", L"/qn /?", L"/exelang 1033 /i x.msi"}) {
        SetupApplication setup(line, nullptr);
        EXPECT_FALSE(setup.Init()) << line;
        EXPECT_EQ(0, setup.GetResultCode()) << line;
    }
    EXPECT_TRUE(g_boxes.empty());
}

TEST(SetupApplication, PayloadModesFailWithOneWhenThePayloadCannotBeOpened) {
    // The UI counts as shown, so the empty list at the end cannot come from a suppressed box.
    BoxRecorder boxes(true);
    for (const wchar_t* line : {L"/deletelzma", L"/extractlzma", L"/groupsextract 100 /out C:\\nowhere"}) {
        SetupApplication setup(line, nullptr);
        setup.SetSetupPath(L"C:\\does-not-exist\\setup.exe");
        // True although the mode failed: it means the command line has been dealt with, and only
        // the result code tells of the failure.
        EXPECT_TRUE(setup.Init()) << line;
        EXPECT_EQ(1, setup.GetResultCode()) << line;
    }
    EXPECT_TRUE(g_boxes.empty());  // the one-shot modes say it only in the log
}

TEST(SetupApplication, LoadSettingsTakesTheSettingsOfThePayload) {
    SetupApplication setup(L"", nullptr);
    setup.SetSetupPath(PayloadFixture(L"application-settings").c_str());
    // Applies the payload's settings to the extractor, which is why the checks below ask the
    // extractor for them.
    ASSERT_TRUE(setup.LoadSettings());
    PayloadExtractor& reader = *setup.GetPayloadExtractor();
    EXPECT_EQ(kKeepComplete, reader.GetCleanupMode());
    EXPECT_EQ(L"6789ABC", reader.GetArchiveSubfolder().Std());
    EXPECT_TRUE(reader.GetUnpackJars());
    const RcString folder = reader.GetExtractionFolder();
    // Only the ends are compared: the long-path prefix of 4 characters and the last 18, which are
    // the folder name with its two backslashes. The part between is left open.
    EXPECT_EQ(0, folder.Left(4).Compare(L"\\\\?\\"));
    EXPECT_EQ(0, folder.Right(18).Compare(L"\\tw-unit-settings\\")) << folder.GetString();

    // Without flag 0x2 the same entry is not read: the defaults stand.
    SetupApplication plain(L"", nullptr);
    plain.SetSetupPath(PayloadFixture(L"application-nosettings").c_str());
    ASSERT_TRUE(plain.LoadSettings());
    EXPECT_EQ(kKeepNothing, plain.GetPayloadExtractor()->GetCleanupMode());
    EXPECT_FALSE(plain.GetPayloadExtractor()->GetUnpackJars());

    // A settings entry of odd size is refused: the document stays empty.
    SetupApplication odd(L"", nullptr);
    odd.SetSetupPath(PayloadFixture(L"extract-settingsodd").c_str());
    // Loading still succeeds with the refused entry. Reading the text directly gives the reason,
    // code 5, the one reported above as a corrupted archive.
    ASSERT_TRUE(odd.LoadSettings());
    IniDocument document;
    EXPECT_EQ(5, odd.ReadSettingsText(document));
    EXPECT_TRUE(document.GetSections().empty());
}

TEST(SetupApplication, ArchiveSubfolderIsTakenBeforeTheLastCharacter) {
    SetupApplication setup(L"", nullptr);
    // The seven characters before the closing brace are taken, "6789ABC".
    setup.SetArchiveSubfolder(L"{12345678-1234-1234-1234-123456789ABC}");
    EXPECT_EQ(L"6789ABC", setup.GetPayloadExtractor()->GetArchiveSubfolder().Std());
    // Seven characters leave only six in front of the last one, so the earlier subfolder stands.
    setup.SetArchiveSubfolder(L"1234567");  // too short: unchanged
    setup.SetArchiveSubfolder(L"");
    EXPECT_EQ(L"6789ABC", setup.GetPayloadExtractor()->GetArchiveSubfolder().Std());
}
