// Path edits built from real packages through the factory: a path whose
// folder or a parent of it exists is shown (and selected when focused), a
// path on a missing drive keeps the old text and is reported in the 1314
// message box, and typing saves without asking for the check.
#include "stubs/setup/controls/PathEditControl.h"
#include "stubs/setup/eventsystem/InstallerUiSeams.h"
#include "stubs/setup/eventsystem/WiCallBackHandler.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include "tests/support/UiDriver.h"
#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace controls_test;
using control_test::WindowText;

namespace {


// Follows a path from a package property into a PathEdit control and watches what comes back. A
// load or property-change event makes the control ask CheckTargetPath, which PathChecker answers
// and counts. A refused path ends in RecordBox, which takes the message box's place through the
// seams and fills g_boxes. Events may be published from a second thread, so the boxes are kept
// under a lock and the counter is atomic. The checker has to be subscribed before the first load
// event, or that question goes unanswered.
struct ShownBox {
    HWND owner;
    std::wstring text;
    std::wstring caption;
    UINT type;
    DWORD thread;
};
std::mutex g_boxesLock;
std::vector<ShownBox> g_boxes;

// Returns at once instead of waiting for a click, so the publishing thread is not held up. The
// strings are copied because the caller's pointers need not outlive the call, and null becomes
// empty text.
int WINAPI RecordBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    std::lock_guard<std::mutex> guard(g_boxesLock);
    g_boxes.push_back(ShownBox{owner, text ? text : L"", caption ? caption : L"", type, GetCurrentThreadId()});
    return IDOK;
}

// Hands out a copy, so a test can examine the boxes without holding the lock.
std::vector<ShownBox> Boxes() {
    std::lock_guard<std::mutex> guard(g_boxesLock);
    return g_boxes;
}

// Answers CheckTargetPath as the installer's handler does.
class PathChecker : public EventSubscriber {
public:
    bool OnEvent(const Event& event) override {
        // Counted before the check runs, so refused paths are included in the total.
        ++asked;
        return WiCallBackHandler::CheckTargetPath(event.Arg1);
    }
    std::wstring GetName() const override { return L"PathChecker"; }
    std::atomic<int> asked{0};

protected:
    const EventId* GetEventIds() const override {
        static const EventId ids[] = {EventIds::CheckTargetPath, 0};
        return ids;
    }
};

// GetTempPathW ends its result with a backslash, so callers append a folder name directly.
std::wstring TempFolder() {
    wchar_t buffer[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, buffer);
    return buffer;
}

class PathEditTest : public PackageControlsTest {
protected:
    void SetUp() override {
        PackageControlsTest::SetUp();
        {
            // The list is global and would otherwise carry boxes over from the previous test.
            std::lock_guard<std::mutex> guard(g_boxesLock);
            g_boxes.clear();
        }
        // Starts from the current seams so that just the message box is replaced and the others
        // stay as they are.
        InstallerUiSeams seams = GetInstallerUiSeams();
        seams.messageBox = &RecordBox;
        seams_ = std::make_unique<ScopedInstallerUiSeams>(seams);
    }
    void TearDown() override {
        checker_.Unsubscribe(&dispatcher_);
        session_.reset();
        PackageControlsTest::TearDown();
        // Released last, so a box raised while the base class tears down still goes to RecordBox.
        seams_.reset();
    }
    // Publishes from a second thread while this one pumps messages. The window belongs to this
    // thread, so a plain join could deadlock with a handler that sends it a message. The join
    // comes before the return because the thread uses done and event by reference.
    void PublishElsewhere(const Event& event) {
        std::atomic<bool> done(false);
        std::thread publisher([&] {
            dispatcher_.Publish(event);
            done = true;
        });
        EXPECT_TRUE(control_test::PumpUntil([&] { return done.load(); }));
        publisher.join();
    }

    PathChecker checker_;
    std::unique_ptr<control_test::SessionStandIn> session_;
    std::unique_ptr<ScopedInstallerUiSeams> seams_;
};

}  // namespace

TEST_F(PathEditTest, OnlyAnAvailablePathIsShownAndAMissingDriveIsReported) {
    ASSERT_TRUE(package_->Execute(L"CREATE TABLE `Error` (`Error` SHORT NOT NULL, `Message` CHAR(0) LOCALIZABLE "
                                  L"PRIMARY KEY `Error`)"));
    // The [2] in the message is where the refused path goes, as the box text expected further down
    // shows.
    ASSERT_TRUE(package_->Insert(L"Error", {L"Error", L"Message"}, {1314, L"The specified path [2] is unavailable."}));
    ASSERT_TRUE(package_->SetProperty(L"ProductName", L"Edits Product"));
    // Two levels are missing here, but the temp folder above them exists, so the path is accepted.
    const std::wstring first = TempFolder() + L"tw-no-such-folder\\Product";
    const std::wstring second = TempFolder() + L"another missing folder";
    ASSERT_TRUE(package_->SetProperty(L"INSTALLDIR", first));
    ASSERT_TRUE(InsertDialog(*package_, L"Folder", 300, 60, L"Path"));
    ASSERT_TRUE(InsertControl(*package_, L"Folder", L"Path", L"PathEdit", 10, 10, 260, 18, 0x3, L"INSTALLDIR",
                              nullptr, L"Path"));
    OpenPackage(L"Folder");
    checker_.Subscribe(&dispatcher_);
    session_ = std::make_unique<control_test::SessionStandIn>(&dispatcher_, package_->Db());
    BuildAll(L"");
    auto* path = dynamic_cast<PathEditControl*>(controls_.at(0).get());
    ASSERT_NE(nullptr, path);
    HWND edit = path->GetWindow();
    // WS_VISIBLE is masked out so the comparison does not depend on whether the edit is shown yet.
    EXPECT_EQ(0x46030080u, static_cast<DWORD>(GetWindowLongW(edit, GWL_STYLE)) & ~static_cast<DWORD>(WS_VISIBLE));
    EXPECT_EQ(static_cast<LONG>(WS_EX_CLIENTEDGE), GetWindowLongW(edit, GWL_EXSTYLE) & ~WS_EX_NOPARENTNOTIFY);

    dispatcher_.Publish(Event(EventIds::TwDdxLoad, control_test::WindowValue(dialog_)));
    EXPECT_EQ(first, WindowText(edit));
    EXPECT_EQ(1, checker_.asked.load());
    // Start and end begin unequal, so the equality below fails if EM_GETSEL writes nothing.
    DWORD start = 1;
    DWORD end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, end) << "not focused: nothing selected";

    // From the installer thread, with the focus in the edit: shown, all selected.
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    SetFocus(edit);
    // Clears the selection first, so a full selection afterwards must come from the control's
    // update.
    SendMessageW(edit, EM_SETSEL, 0, 0);
    ASSERT_TRUE(package_->Db()->SetProperty(L"INSTALLDIR", second));
    PublishElsewhere(Event(EventIds::TwPropertyChanged, L"INSTALLDIR"));
    EXPECT_EQ(second, WindowText(edit));
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(0u, start);
    EXPECT_EQ(second.size(), end);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"path-edit")));

    // Relies on the machine having no Q: drive.
    ASSERT_TRUE(package_->Db()->SetProperty(L"INSTALLDIR", L"Q:\\missing"));
    PublishElsewhere(Event(EventIds::TwPropertyChanged, L"INSTALLDIR"));
    const std::vector<ShownBox> boxes = Boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"The specified path Q:\\missing is unavailable.", boxes[0].text);
    EXPECT_EQ(L"Edits Product", boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), boxes[0].type);
    EXPECT_EQ(dialog_.GetHwnd(), boxes[0].owner);
    EXPECT_NE(GetCurrentThreadId(), boxes[0].thread) << "shown on the thread that changed the property";
    EXPECT_EQ(second, WindowText(edit));
    // One question each for the load, the second folder and the Q: path.
    EXPECT_EQ(3, checker_.asked.load());

    // Typing saves the text; the change coming back is not checked again.
    SendMessageW(edit, EM_SETSEL, second.size(), second.size());
    // Without Shift the key arrives as a lower-case x, and the caret at the end makes it an
    // append.
    ASSERT_TRUE(UiDriver::PressKey('X'));
    EXPECT_TRUE(control_test::PumpUntil(
        [&] { return package_->Db()->GetProperty(L"INSTALLDIR") == second + L"x"; }, 3000));
    EXPECT_EQ(3, checker_.asked.load());
    EXPECT_EQ(1u, Boxes().size());
}

// No Error row is inserted here, so the box comes up with empty text but keeps its caption and
// icon. The edit stays empty because there was no earlier text to keep.
TEST_F(PathEditTest, MissingErrorRowsStillShowTheBox) {
    ASSERT_TRUE(package_->SetProperty(L"TARGET", L"Q:\\missing\\deeper"));
    ASSERT_TRUE(InsertDialog(*package_, L"Bare", 300, 60, L"Path"));
    ASSERT_TRUE(InsertControl(*package_, L"Bare", L"Path", L"PathEdit", 10, 10, 260, 18, 0x3, L"TARGET", nullptr,
                              L"Path"));
    OpenPackage(L"Bare");
    checker_.Subscribe(&dispatcher_);
    BuildAll(L"");
    dispatcher_.Publish(Event(EventIds::TwDdxLoad, control_test::WindowValue(dialog_)));
    const std::vector<ShownBox> boxes = Boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"", boxes[0].text);
    EXPECT_EQ(package_->Db()->GetProperty(L"ProductName"), boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), boxes[0].type);
    EXPECT_EQ(L"", WindowText(controls_.at(0)->GetWindow()));
}
