// Command links built from real packages through the factory, in both
// forms: the Windows Vista command link (note, default style, Data icon, a
// click that runs the rows) and the arrow button before Vista (left-aligned,
// tooltip, the shared Tahoma font, the package's "cmdlinkarrow" icon laid
// out left with the capped margin).
#include "stubs/setup/controls/CommandLinkButtonControl.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/eventsystem/MsiEventHandler.h"
#include "stubs/setup/nativeui/ControlFactory.h"
#include "tests/platform/core/TestIconFile.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"
#include <commctrl.h>
#include <gtest/gtest.h>

using namespace controls_test;

namespace {

DWORD ButtonType(NativeControl* control) {
    return static_cast<DWORD>(GetWindowLongW(control->GetWindow(), GWL_STYLE)) & BS_TYPEMASK;
}

// Notes the text of each BCM_SETNOTE, as a second subclass.
class NoteRecorder : public WindowBase {
public:
    bool ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM lParam, LRESULT&) override {
        if (message == BCM_SETNOTE)
            notes.push_back(lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"(null)");
        return false;
    }
    std::vector<std::wstring> notes;
};

// Answers TwIsElevationReq.
class ElevationAnswer : public EventSubscriber {
public:
    explicit ElevationAnswer(bool answer) : answer_(answer) {}
    bool OnEvent(const Event&) override { return answer_; }
    std::wstring GetName() const override { return L"ElevationAnswer"; }

protected:
    const EventId* GetEventIds() const override {
        static const EventId ids[] = {EventIds::TwIsElevationReq, 0};
        return ids;
    }

private:
    bool answer_;
};

// Counts the BCM_SETSHIELD messages, as a second subclass.
class ShieldCounter : public WindowBase {
public:
    bool ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT&) override {
        if (message == BCM_SETSHIELD)
            ++count;
        return false;
    }
    int count = 0;
};

class CommandLinkTest : public PackageControlsTest {
protected:
    void TearDown() override {
        EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
        PackageControlsTest::TearDown();
    }
    // "Links": Install (Help with a note, ControlEvent row setting LINKED),
    // Repair (TW_ControlEx Data naming the Binary icon "LinkIcon", shown at
    // 32 x 32), Plain
    // (no Help); the package carries "cmdlinkarrow".
    void AddLinks() {
        ASSERT_TRUE(InsertDialog(*package_, L"Links", 300, 150, L"Install"));
        const struct {
            const wchar_t* name;
            int y;
            const wchar_t* text;
            const wchar_t* help;
            int attributes;
            const wchar_t* next;
        } rows[] = {
            {L"Install", 10, L"&Install now", L"Installs every feature|Longer help", 0x3, L"Repair"},
            // IconSize32: without a size the icon would fill the width.
            {L"Repair", 55, L"&Repair", L"Puts the files back", 0x400003, L"Plain"},
            {L"Plain", 100, L"&Plain link", L"", 0x3, L"Install"},
        };
        for (const auto& row : rows) {
            ASSERT_TRUE(package_->Insert(L"Control",
                                         {L"Dialog_", L"Control", L"Type", L"X", L"Y", L"Width", L"Height",
                                          L"Attributes", L"Text", L"Help", L"Control_Next"},
                                         {L"Links", row.name, L"CommandLinkButton", 10, row.y, 280, 40, row.attributes,
                                          row.text, row.help, row.next}));
        }
        ASSERT_TRUE(package_->Insert(L"TW_ControlEx", {L"Dialog_", L"Control", L"Type", L"Parent", L"Attributes", L"Data"},
                                     {L"Links", L"Repair", L"CommandLinkButton", UiValue::MakeNull(), 0, L"LinkIcon"}));
        ASSERT_TRUE(InsertBinary(*package_, L"LinkIcon", MakeIconFile({{32, RGB(30, 140, 60)}, {16, RGB(30, 140, 60)}})));
        ASSERT_TRUE(InsertBinary(*package_, L"cmdlinkarrow", MakeIconFile({{16, RGB(0, 100, 200)}})));
        ASSERT_TRUE(package_->Execute(
            L"CREATE TABLE `ControlEvent` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` "
            L"CHAR(50) NOT NULL, `Argument` CHAR(255) NOT NULL, `Condition` CHAR(255), `Ordering` SHORT PRIMARY KEY "
            L"`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`)"));
        ASSERT_TRUE(package_->Insert(L"ControlEvent",
                                     {L"Dialog_", L"Control_", L"Event", L"Argument", L"Condition", L"Ordering"},
                                     {L"Links", L"Install", L"[LINKED]", L"yes", L"1", 1}));
    }
    // Built as the dialog does, with a note recorder between Create and Init.
    CommandLinkButtonControl* BuildRecorded(const wchar_t* name, NoteRecorder& notes) {
        ControlRecord* record = reader_->Find(name);
        std::unique_ptr<NativeControl> made = ControlFactory::CreateControl(record, &host_, nullptr);
        EXPECT_NE(nullptr, made);
        if (!made)
            return nullptr;
        auto* link = static_cast<CommandLinkButtonControl*>(made.get());
        link->SetRecord(record);
        link->Create();
        EXPECT_TRUE(notes.SubclassWindow(link->GetWindow()));
        link->Init();
        link->Show(true);
        link->SubscribeEvents();
        dialog_.controls.push_back(link);
        controls_.push_back(std::move(made));
        return link;
    }
};

}  // namespace

TEST(CommandLinkLayout, TheImageMarginIsHalfTheSpareHeightAtMostSeven) {
    const struct {
        int client;
        int image;
        int margin;
    } rows[] = {{40, 32, 4}, {41, 32, 4}, {60, 16, 7}, {30, 16, 7}, {16, 16, 0}, {15, 16, 0}, {10, 16, -3}};
    for (const auto& row : rows)
        EXPECT_EQ(row.margin, CommandLinkButtonControl::ImageMargin(row.client, row.image)) << row.client;
}

TEST_F(CommandLinkTest, OnVistaACommandLinkWithItsNoteDefaultStyleIconAndRows) {
    AddLinks();
    OpenPackage(L"Links");
    MsiEventHandler session(package_->Db(), &dispatcher_);
    session.Subscribe(&dispatcher_);
    ScopedFakeSystem fake;  // Vista or later, themes on
    NoteRecorder installNotes, repairNotes, plainNotes;
    CommandLinkButtonControl* install = BuildRecorded(L"Install", installNotes);
    CommandLinkButtonControl* repair = BuildRecorded(L"Repair", repairNotes);
    CommandLinkButtonControl* plain = BuildRecorded(L"Plain", plainNotes);
    ASSERT_TRUE(install && repair && plain);
    install->SetNext(repair);
    repair->SetNext(plain);
    plain->SetNext(install);

    const WindowInfo info = WindowTree::Describe(install->GetWindow());
    EXPECT_EQ(L"Button", info.className);
    EXPECT_EQ(0x46032000u | BS_COMMANDLINK, info.style & ~WS_VISIBLE);
    EXPECT_EQ(L"&Install now", info.text);
    EXPECT_FALSE(install->HasTooltip());
    // The Help text before "|" is the note.
    EXPECT_EQ((std::vector<std::wstring>{L"Installs every feature"}), installNotes.notes);
    EXPECT_EQ((std::vector<std::wstring>{L""}), plainNotes.notes);
    // The window holds it (measured here: Wine answers for command-link
    // types only, as Windows does).
    EXPECT_EQ(22, SendMessageW(install->GetWindow(), BCM_GETNOTELENGTH, 0, 0));
    wchar_t note[64] = {};
    DWORD noteSize = 64;
    EXPECT_TRUE(SendMessageW(install->GetWindow(), BCM_GETNOTE, reinterpret_cast<WPARAM>(&noteSize),
                             reinterpret_cast<LPARAM>(note)));
    EXPECT_STREQ(L"Installs every feature", note);
    installNotes.UnsubclassWindow();
    repairNotes.UnsubclassWindow();
    plainNotes.UnsubclassWindow();

    // The Data names a Binary icon: it is shown; without Data there is none.
    EXPECT_NE(nullptr, repair->GetButtonIcon());
    EXPECT_EQ(nullptr, install->GetButtonIcon());
    EXPECT_EQ(nullptr, install->GetArrowIcon());

    // Default: BS_DEFCOMMANDLINK, taken back from the others.
    EXPECT_TRUE(install->MakeDefault(false));
    EXPECT_EQ(static_cast<DWORD>(BS_DEFCOMMANDLINK), ButtonType(install));
    EXPECT_TRUE(plain->MakeDefault(false));
    EXPECT_EQ(static_cast<DWORD>(BS_COMMANDLINK), ButtonType(install));
    EXPECT_EQ(static_cast<DWORD>(BS_DEFCOMMANDLINK), ButtonType(plain));
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"commandlinks-vista")));

    // A click runs the control's rows on a publisher thread.
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    ASSERT_TRUE(UiDriver::ClickCentre(install->GetWindow()));
    EXPECT_TRUE(control_test::PumpUntil([&] { return package_->Db()->GetProperty(L"LINKED") == L"yes"; }));
    EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
}

TEST_F(CommandLinkTest, BeforeVistaALeftAlignedArrowButtonWithTooltipAndTahoma) {
    AddLinks();
    OpenPackage(L"Links");
    ScopedFakeSystem fake;
    FakeSystem().vista = false;
    FakeSystem().windows7 = false;
    NoteRecorder installNotes, repairNotes;
    CommandLinkButtonControl* install = BuildRecorded(L"Install", installNotes);
    CommandLinkButtonControl* repair = BuildRecorded(L"Repair", repairNotes);
    ASSERT_TRUE(install && repair);
    install->SetNext(repair);
    repair->SetNext(install);
    installNotes.UnsubclassWindow();
    repairNotes.UnsubclassWindow();

    // Themes are on under Wine: the arrow-button form.
    const WindowInfo info = WindowTree::Describe(install->GetWindow());
    EXPECT_EQ(0x46032000u | BS_LEFT, info.style & ~WS_VISIBLE);
    EXPECT_TRUE(install->HasTooltip());
    EXPECT_EQ(L"Installs every feature", install->GetTooltip());
    EXPECT_TRUE(installNotes.notes.empty());

    // One shared font: Tahoma, 11 points at 96 dpi.
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(install->GetWindow(), WM_GETFONT, 0, 0));
    EXPECT_EQ(CommandLinkButtonControl::GetSharedFont(nullptr), font);
    EXPECT_EQ(font, reinterpret_cast<HFONT>(SendMessageW(repair->GetWindow(), WM_GETFONT, 0, 0)));
    LOGFONTW face = {};
    ASSERT_NE(0, GetObjectW(font, sizeof(face), &face));
    EXPECT_EQ(-15, face.lfHeight);
    EXPECT_EQ(FW_NORMAL, face.lfWeight);
    EXPECT_STREQ(L"Tahoma", face.lfFaceName);

    // Without a Data icon the package's arrow, left, with the capped margin.
    ASSERT_NE(nullptr, install->GetArrowIcon());
    BUTTON_IMAGELIST layout = {};
    ASSERT_TRUE(SendMessageW(install->GetWindow(), BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&layout)));
    EXPECT_NE(nullptr, layout.himl);
    EXPECT_EQ(static_cast<UINT>(BUTTON_IMAGELIST_ALIGN_LEFT), layout.uAlign);
    RECT client = {};
    GetClientRect(install->GetWindow(), &client);
    EXPECT_EQ(CommandLinkButtonControl::ImageMargin(client.bottom, 16), layout.margin.left);
    EXPECT_EQ(7, layout.margin.left);  // 53 px tall: 18 capped
    EXPECT_EQ(0, layout.margin.top);
    // With one, that icon and no arrow. (The button base chooses the image
    // list by the real Windows version, not the faked one: the shot shows
    // the icon without its text here.)
    EXPECT_NE(nullptr, repair->GetButtonIcon());
    EXPECT_EQ(nullptr, repair->GetArrowIcon());

    EXPECT_TRUE(install->MakeDefault(false));
    EXPECT_EQ(static_cast<DWORD>(BS_DEFPUSHBUTTON), ButtonType(install));
    EXPECT_TRUE(repair->MakeDefault(false));
    EXPECT_EQ(static_cast<DWORD>(BS_PUSHBUTTON), ButtonType(install));
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"commandlinks-xp")));
}

TEST_F(CommandLinkTest, TheShieldIsAskedForAsThePushButtonAsksForIt) {
    ASSERT_TRUE(InsertDialog(*package_, L"Shield", 300, 100, L"Elevate"));
    ASSERT_TRUE(InsertControl(*package_, L"Shield", L"Elevate", L"CommandLinkButton", 10, 10, 200, 40, 0x800003,
                              nullptr, L"&Install for everyone"));
    OpenPackage(L"Shield");
    const struct {
        bool needed;
        bool admin;
        int shields;
    } rows[] = {{true, false, 1}, {true, true, 0}, {false, false, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "needed " << row.needed << ", admin " << row.admin);
        ScopedFakeSystem fake;
        FakeSystem().admin = row.admin;
        ElevationAnswer answer(row.needed);
        answer.Subscribe(&dispatcher_);
        ControlRecord* record = reader_->Find(L"Elevate");
        std::unique_ptr<NativeControl> link = ControlFactory::CreateControl(record, &host_, nullptr);
        ASSERT_NE(nullptr, link);
        link->SetRecord(record);
        link->Create();
        ShieldCounter shields;
        ASSERT_TRUE(shields.SubclassWindow(link->GetWindow()));
        link->Init();
        EXPECT_EQ(row.shields, shields.count);
        shields.UnsubclassWindow();
        answer.Unsubscribe(&dispatcher_);
    }
}
