// Push buttons built from real packages: the default-button rule, images in
// place of text (and at other resolutions), the SelectionBrowse rule, the
// elevation shield decision and a click that publishes the control's rows.
#include "stubs/setup/controls/PushButtonControl.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/nativeui/ControlFactory.h"
#include "stubs/setup/nativeui/InstallerUnits.h"
#include "tests/platform/core/TestIconFile.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include <gtest/gtest.h>
#include <mutex>

using namespace controls_test;
using control_test::WindowText;

namespace {

// Builds push buttons from package rows and checks their window style, image, shield message and
// visibility, and the events a click sends out. Tables are filled before the package is opened,
// and the buttons are built after that. Helper subscribers on the fixture's dispatcher either
// answer a question a button asks or record what it publishes. They are locals, so they are
// unsubscribed before they go out of scope. A click publishes from another thread, so that test
// waits for the run to finish before it reads the record.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The button type is a number in the low style bits, not a set of flags, so it has to be masked
// and compared whole. BS_AUTOCHECKBOX is 3 and BS_DEFPUSHBUTTON is 1: testing with & alone would
// take a check box for a default button.
DWORD ButtonType(NativeControl* control) {
    return static_cast<DWORD>(GetWindowLongW(control->GetWindow(), GWL_STYLE)) & BS_TYPEMASK;
}

// Answers TwIsElevationReq.
class ElevationAnswer : public EventSubscriber {
public:
    explicit ElevationAnswer(bool answer) : answer_(answer) {}
    // Counting the calls lets a test tell "asked and told no" from "not asked at all".
    bool OnEvent(const Event&) override {
        ++asked;
        return answer_;
    }
    std::wstring GetName() const override { return L"ElevationAnswer"; }
    int asked = 0;

protected:
    // The list ends with 0. It is static because the caller gets a bare pointer that must stay
    // valid after the return.
    const EventId* GetEventIds() const override {
        static const EventId ids[] = {EventIds::TwIsElevationReq, 0};
        return ids;
    }

private:
    bool answer_;
};

// Notes the events of a click's run and the threads they came on.
class RunRecorder : public EventSubscriber {
public:
    struct Seen {
        EventId id;
        std::wstring arg1;
        std::wstring arg2;
        DWORD thread;
    };
    // Runs on the publisher's thread while the test thread polls, so both sides take lock_. The
    // thread id is taken here because this is the thread the event came on.
    bool OnEvent(const Event& event) override {
        std::lock_guard<std::mutex> guard(lock_);
        seen_.push_back(Seen{event.Id, event.Arg1, event.Arg2, GetCurrentThreadId()});
        return true;
    }
    std::wstring GetName() const override { return L"RunRecorder"; }
    // Hands out a copy, so the caller can walk it without the lock while more events arrive.
    std::vector<Seen> GetSeen() {
        std::lock_guard<std::mutex> guard(lock_);
        return seen_;
    }

protected:
    // Only these three ids are recorded, which is what lets the click test expect an exact count.
    const EventId* GetEventIds() const override {
        static const EventId ids[] = {EventIds::SetProperty, EventIds::TwDdxSaveTop, EventIds::TwStopPublishing, 0};
        return ids;
    }

private:
    std::mutex lock_;
    std::vector<Seen> seen_;
};

class PushButtonTest : public PackageControlsTest {
protected:
    void AddControlEventTable() {
        ASSERT_TRUE(package_->Execute(
            L"CREATE TABLE `ControlEvent` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` "
            L"CHAR(50) NOT NULL, `Argument` CHAR(255) NOT NULL, `Condition` CHAR(255), `Ordering` SHORT PRIMARY KEY "
            L"`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`)"));
    }
    // The condition is fixed at "1", so each row applies. The table must have been created first
    // by AddControlEventTable.
    bool AddControlEvent(const wchar_t* dialog, const wchar_t* control, const wchar_t* event, const wchar_t* argument,
                         int ordering) {
        return package_->Insert(L"ControlEvent",
                               {L"Dialog_", L"Control_", L"Event", L"Argument", L"Condition", L"Ordering"},
                               {dialog, control, event, argument, L"1", ordering});
    }
};

}  // namespace

TEST_F(PushButtonTest, OnlyAnEnabledButtonBecomesTheDefaultAndTheOthersLoseIt) {
    ASSERT_TRUE(InsertDialog(*package_, L"Buttons", 300, 100, L"Back"));
    ASSERT_TRUE(InsertControl(*package_, L"Buttons", L"Back", L"PushButton", 10, 60, 56, 17, 0x1, nullptr, L"< &Back", L"Next"));
    ASSERT_TRUE(InsertControl(*package_, L"Buttons", L"Next", L"PushButton", 70, 60, 56, 17, 0x3, nullptr, L"&Next >", L"Cancel"));
    ASSERT_TRUE(InsertControl(*package_, L"Buttons", L"Cancel", L"PushButton", 130, 60, 56, 17, 0x3, nullptr, L"Cancel", L"Back"));
    OpenPackage(L"Buttons");
    // The argument names the default button, so Cancel starts out with the default style although
    // the dialog row names Back.
    BuildAll(L"Cancel");
    ASSERT_EQ(3u, controls_.size());
    NativeControl* back = controls_[0].get();
    NativeControl* next = controls_[1].get();
    NativeControl* cancel = controls_[2].get();
    for (auto& control : controls_)
        EXPECT_EQ(0, GetDlgCtrlID(control->GetWindow()));  // buttons have no identifier
    EXPECT_EQ(static_cast<DWORD>(BS_DEFPUSHBUTTON), ButtonType(cancel));
    EXPECT_EQ(L"&Next >", WindowText(next->GetWindow()));

    // False leaves the focus alone and moves only the default look. The former default loses its
    // style in the same call, so there are never two.
    EXPECT_TRUE(next->MakeDefault(false));
    EXPECT_EQ(static_cast<DWORD>(BS_DEFPUSHBUTTON), ButtonType(next));
    EXPECT_EQ(static_cast<DWORD>(BS_PUSHBUTTON), ButtonType(cancel));

    // A disabled button refuses and changes nothing.
    EXPECT_FALSE(back->MakeDefault(true));
    // Back has attributes 0x1, without the enabled bit 2. The refusal comes before anything is
    // changed: Next stays the default and the focus does not move, even though true asked for it.
    EXPECT_EQ(static_cast<DWORD>(BS_PUSHBUTTON), ButtonType(back));
    EXPECT_EQ(static_cast<DWORD>(BS_DEFPUSHBUTTON), ButtonType(next));
    EXPECT_NE(back->GetWindow(), GetFocus());

    // RemoveDefault on a button that is not the default only redraws it.
    MessageCounter paints(WM_PAINT);
    ASSERT_TRUE(paints.SubclassWindow(cancel->GetWindow()));
    cancel->RemoveDefault();
    EXPECT_EQ(static_cast<DWORD>(BS_PUSHBUTTON), ButtonType(cancel));
    // The count is read without pumping messages, so the repaint has to happen inside
    // RemoveDefault itself.
    EXPECT_EQ(1, paints.count);
    paints.UnsubclassWindow();
    // Next is the real default here, so this time the style does change, and the dialog is left
    // with no default until the next call.
    next->RemoveDefault();
    EXPECT_EQ(static_cast<DWORD>(BS_PUSHBUTTON), ButtonType(next));

    // With focus: the button takes it.
    EXPECT_TRUE(cancel->MakeDefault(true));
    EXPECT_EQ(cancel->GetWindow(), GetFocus());
    EXPECT_EQ(static_cast<DWORD>(BS_DEFPUSHBUTTON), ButtonType(cancel));
}

TEST_F(PushButtonTest, FocusMakesOnlyPushTypeButtonsLookDefault) {
    ASSERT_TRUE(InsertDialog(*package_, L"Focus", 300, 100, L"Go"));
    ASSERT_TRUE(InsertControl(*package_, L"Focus", L"Go", L"PushButton", 10, 10, 56, 17, 0x3, nullptr, L"Go"));
    OpenPackage(L"Focus");
    NativeControl* go = Build(L"Go");
    ASSERT_NE(nullptr, go);
    // Made directly rather than from a package row, to run the shared OnFocus on a button of
    // another type.
    TestCheckBox box(&host_, BS_AUTOCHECKBOX);
    box.Create();
    ASSERT_NE(nullptr, box.GetWindow());

    // OnFocus is told which window got the focus and reacts only if that is its own.
    go->OnFocus(box.GetWindow());  // another window: nothing
    EXPECT_EQ(static_cast<DWORD>(BS_PUSHBUTTON), ButtonType(go));
    go->OnFocus(go->GetWindow());
    EXPECT_EQ(static_cast<DWORD>(BS_DEFPUSHBUTTON), ButtonType(go));
    // BS_DEFPUSHBUTTON would turn a check box into another kind of button.
    box.OnFocus(box.GetWindow());
    EXPECT_EQ(static_cast<DWORD>(BS_AUTOCHECKBOX), ButtonType(&box));
}

TEST_F(PushButtonTest, ImagesReplaceTheTextAndFitTheWindowAwayFrom96Dpi) {
    SetInstallerUnitScale(12);  // one unit a pixel
    ASSERT_TRUE(InsertDialog(*package_, L"Images", 400, 200, L"Both"));
    ASSERT_TRUE(InsertBinary(*package_, L"ButtonIcon", MakeIconFile({{48, RGB(250, 200, 0)}})));
    ASSERT_TRUE(InsertBinary(*package_, L"ButtonPicture", MakeSolidBmp(20, 10, RGB(0, 90, 180))));
    // Bit 0x40000 asks for a bitmap, 0x80000 for an icon and 0x400000 for the 32 pixel icon size.
    // Both, 0xC0003, sets the first two and the bitmap wins. Icon32, 0x480003, is an icon held to
    // 32, while IconOnly has no fixed size and its 48 pixel source comes out at 64 in a button 70
    // wide.
    const struct {
        const wchar_t* name;
        int attributes;
        const wchar_t* text;
        int dpi;
        bool bitmap;
        int iconSide;  // 0: no icon
        const wchar_t* windowText;
    } rows[] = {
        {L"Both", 0xC0003, L"ButtonPicture", 96, true, 0, L""},
        {L"IconOnly", 0x80003, L"ButtonIcon", 96, false, 64, L""},
        {L"Icon32", 0x480003, L"ButtonIcon", 96, false, 32, L""},
        // At 120 dpi IconSize32 no longer applies: the largest side that fits.
        {L"Icon32At120", 0x480003, L"ButtonIcon", 120, false, 64, L""},
        {L"Missing", 0x40003, L"NoSuchPicture", 96, false, 0, L""},
        {L"Words", 0x3, L"&Words", 96, false, 0, L"&Words"},
    };
    int x = 0;
    for (const auto& row : rows) {
        ASSERT_TRUE(InsertControl(*package_, L"Images", row.name, L"PushButton", x, 10, 70, 70, row.attributes,
                                  nullptr, row.text));
        // Steps of 72 keep buttons that are 70 wide from overlapping in the picture.
        x += 72;
    }
    OpenPackage(L"Images");
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.name));
        ScopedFakeSystem fake;
        // Set before Build, because the image size is chosen while the button is built. The fake
        // system lasts for one pass, so no row sees the resolution of another.
        FakeSystem().dpi = row.dpi;
        auto* button = static_cast<PushButtonControl*>(Build(row.name));
        ASSERT_NE(nullptr, button);
        HWND window = button->GetWindow();
        const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
        // An image button shows no text, and that holds for Missing too: when the picture is not
        // found, its name does not appear as a caption.
        EXPECT_EQ(row.windowText, WindowText(window));
        EXPECT_EQ(row.bitmap, button->GetButtonBitmap() != nullptr);
        if (row.bitmap) {
            EXPECT_NE(0u, style & BS_BITMAP);
            // Asks the window itself, which shows that the bitmap was handed to the button and not
            // only loaded.
            EXPECT_EQ(reinterpret_cast<LRESULT>(button->GetButtonBitmap()), SendMessageW(window, BM_GETIMAGE, IMAGE_BITMAP, 0));
        }
        EXPECT_EQ(row.iconSide != 0, button->GetButtonIcon() != nullptr);
        if (row.iconSide) {
            // Both bits are in the mask, so equality also proves that BS_BITMAP is not set beside
            // BS_ICON.
            EXPECT_EQ(static_cast<DWORD>(BS_ICON), style & (BS_ICON | BS_BITMAP));
            EXPECT_EQ(row.iconSide, IconSize(button->GetButtonIcon()).cx);
            EXPECT_EQ(reinterpret_cast<LRESULT>(button->GetButtonIcon()), SendMessageW(window, BM_GETIMAGE, IMAGE_ICON, 0));
        }
    }
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    const std::wstring shot = ShotPath(L"button-images");
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, shot));
}

TEST_F(PushButtonTest, TheShieldFollowsTheElevationAnswerAndTheRights) {
    ASSERT_TRUE(InsertDialog(*package_, L"Shield", 300, 100, L"Install"));
    ASSERT_TRUE(InsertControl(*package_, L"Shield", L"Install", L"PushButton", 10, 10, 80, 17, 0x800003, nullptr, L"Install"));
    ASSERT_TRUE(InsertControl(*package_, L"Shield", L"Plain", L"PushButton", 10, 40, 80, 17, 0x3, nullptr, L"Plain"));
    OpenPackage(L"Shield");
    // A shield takes three things: the 0x800000 attribute, a yes to the elevation question and a
    // user who is not an administrator. The question is asked even for an administrator, so the
    // second row expects 1 asked and 0 shields.
    const struct {
        const wchar_t* name;
        bool elevationNeeded;
        bool admin;
        int asked;
        int shields;
    } rows[] = {
        {L"Install", true, false, 1, 1},
        {L"Install", true, true, 1, 0},  // administrators get no shield
        {L"Install", false, false, 1, 0},
        {L"Plain", true, false, 0, 0},   // no ElevationShield attribute: not even asked
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(Narrow(row.name)) + (row.elevationNeeded ? " needed" : "") + (row.admin ? " admin" : ""));
        ScopedFakeSystem fake;
        FakeSystem().admin = row.admin;
        ElevationAnswer answer(row.elevationNeeded);
        // Must be subscribed before Init, where the button asks its question.
        answer.Subscribe(&dispatcher_);
        // Built step by step instead of with Build, because the counter has to be attached between
        // Create, which makes the window, and Init, which sends the shield message.
        std::unique_ptr<NativeControl> button = ControlFactory::CreateControl(reader_->Find(row.name), &host_, nullptr);
        ASSERT_NE(nullptr, button);
        button->SetRecord(reader_->Find(row.name));
        button->Create();
        MessageCounter shields(BCM_SETSHIELD);
        ASSERT_TRUE(shields.SubclassWindow(button->GetWindow()));
        button->Init();
        EXPECT_EQ(row.asked, answer.asked);
        EXPECT_EQ(row.shields, shields.count);
        answer.Unsubscribe(&dispatcher_);
    }
}

TEST_F(PushButtonTest, SelectionBrowseRowsMakeOneVisibleHandlerForSelectionPathOn) {
    AddControlEventTable();
    ASSERT_TRUE(InsertDialog(*package_, L"Tree", 300, 100, L"Browse"));
    ASSERT_TRUE(InsertControl(*package_, L"Tree", L"Browse", L"PushButton", 10, 10, 56, 17, 0x3, nullptr, L"Browse"));
    ASSERT_TRUE(InsertControl(*package_, L"Tree", L"Plain", L"PushButton", 10, 40, 56, 17, 0x3, nullptr, L"Plain"));
    // The DoAction row must not count, and the two SelectionBrowse rows must share one handler, so
    // Browse ends up with one pair and Plain with none.
    ASSERT_TRUE(AddControlEvent(L"Tree", L"Browse", L"DoAction", L"Nothing", 1));
    ASSERT_TRUE(AddControlEvent(L"Tree", L"Browse", L"SelectionBrowse", L"BrowseDlg", 2));
    ASSERT_TRUE(AddControlEvent(L"Tree", L"Browse", L"SelectionBrowse", L"OtherDlg", 3));
    ASSERT_TRUE(AddControlEvent(L"Tree", L"Plain", L"DoAction", L"Nothing", 1));
    OpenPackage(L"Tree");
    auto* browse = static_cast<PushButtonControl*>(Build(L"Browse"));
    auto* plain = static_cast<PushButtonControl*>(Build(L"Plain"));
    ASSERT_TRUE(browse && plain);
    EXPECT_EQ(1u, browse->GetSelectionBrowsePairs().GetHandlerCount());
    ASSERT_EQ(1u, browse->GetSelectionBrowsePairs().GetPairs().size());
    EXPECT_EQ(EventIds::SelectionPathOn, browse->GetSelectionBrowsePairs().GetPairs()[0].first);
    EXPECT_EQ(0u, plain->GetSelectionBrowsePairs().GetHandlerCount());

    // Published on the test thread, so the handler has already run when visibility is checked.
    // Plain has no such handler and stays visible.
    dispatcher_.Publish(Event(EventIds::SelectionPathOn, L"False"));
    EXPECT_FALSE(browse->IsVisible());
    EXPECT_TRUE(plain->IsVisible());
    dispatcher_.Publish(Event(EventIds::SelectionPathOn, L"True"));
    EXPECT_TRUE(browse->IsVisible());

    // Done while Browse is visible, so the "False" that follows would hide it if the handler were
    // still attached.
    browse->UnsubscribeEvents();
    EXPECT_EQ(0u, browse->GetSelectionBrowsePairs().GetHandlerCount());
    dispatcher_.Publish(Event(EventIds::SelectionPathOn, L"False"));
    EXPECT_TRUE(browse->IsVisible());
}

TEST_F(PushButtonTest, AClickPublishesTheRowsOnAPublisherThread) {
    AddControlEventTable();
    ASSERT_TRUE(InsertDialog(*package_, L"Click", 300, 100, L"Go"));
    ASSERT_TRUE(InsertControl(*package_, L"Click", L"Go", L"PushButton", 10, 10, 56, 17, 0x3, nullptr, L"Go"));
    ASSERT_TRUE(AddControlEvent(L"Click", L"Go", L"[CLICKED]", L"yes", 1));
    OpenPackage(L"Click");
    RunRecorder recorder;
    // Subscribed before the click, because the first event of the run may come as soon as the
    // publisher thread starts.
    recorder.Subscribe(&dispatcher_);
    NativeControl* go = Build(L"Go");
    ASSERT_NE(nullptr, go);

    go->Click();
    const auto stopped = [&recorder] {
        for (const auto& seen : recorder.GetSeen()) {
            if (seen.id == EventIds::TwStopPublishing)
                return true;
        }
        return false;
    };
    // Waits by pumping, so that this thread can still answer messages while the publisher runs.
    // The join then makes sure that thread has finished before the recorder is unsubscribed and
    // read.
    EXPECT_TRUE(control_test::PumpUntil(stopped));
    EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
    recorder.Unsubscribe(&dispatcher_);

    const auto seen = recorder.GetSeen();
    // One row gives three events: the save that opens the run, the property change, and the stop
    // that ends it. The brackets of [CLICKED] are gone by then, so the first argument is the bare
    // property name.
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ(EventIds::TwDdxSaveTop, seen[0].id);
    EXPECT_EQ(EventIds::SetProperty, seen[1].id);
    EXPECT_EQ(L"CLICKED", seen[1].arg1);
    EXPECT_EQ(L"yes", seen[1].arg2);
    // Shows that Click does not publish on the caller's thread, which keeps the window responsive
    // while the rows run.
    EXPECT_NE(GetCurrentThreadId(), seen[1].thread);
    EXPECT_EQ(EventIds::TwStopPublishing, seen[2].id);
}
