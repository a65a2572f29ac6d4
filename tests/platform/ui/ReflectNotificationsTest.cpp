// Reflection of child notifications on real controls.
#include "platform/ui/ReflectNotifications.h"

#include "platform/ui/WindowBase.h"
#include "platform/ui/WindowMessages.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kButtonId = 100;
constexpr int kListId = 102;
constexpr LRESULT kAnswer = 0x77;

class PlainWindow : public WindowBase {
public:
    bool ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&) override { return false; }
};

// Notes the reflected messages of its control and answers kAnswer to them;
// with useDefault it leaves them to DefaultReflectionHandler instead.
class ReflectionRecorder : public WindowBase {
public:
    explicit ReflectionRecorder(bool useDefault = false) : useDefault_(useDefault) {}
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        // A reflected message is OCM_BASE plus the original number, which lies below WM_USER. The
        // range test leaves the control's ordinary traffic, WM_PAINT for instance, to the control
        // itself, so seen holds nothing but reflections and a test can check its exact size.
        if (message < OCM_BASE || message >= OCM_BASE + WM_USER)
            return false;
        seen.push_back(MSG{window, message, wParam, lParam, 0, {}});
        if (useDefault_)
            return DefaultReflectionHandler(window, message, wParam, lParam, result);
        result = kAnswer;
        return true;
    }
    std::vector<MSG> seen;

private:
    bool useDefault_;
};

class ReflectionFixture : public testing::Test {
protected:
    // The parent comes first because the children are created inside it. edit_ gets no recorder
    // here, which leaves it free for the second test to attach one of its own.
    void SetUp() override {
        ASSERT_TRUE(parent_.Create(L"TwTestReflectParent", nullptr, RECT{0, 0, 300, 200}, L"", WS_POPUP));
        button_ = Child(L"BUTTON", kButtonId);
        list_ = Child(L"LISTBOX", kListId);
        edit_ = Child(L"EDIT", 103);
        ASSERT_TRUE(buttonRecorder_.SubclassWindow(button_));
        ASSERT_TRUE(listRecorder_.SubclassWindow(list_));
    }
    // Takes the children down as well. The recorders are members and outlive this call, so they
    // are still there for their controls' last messages.
    void TearDown() override { parent_.DestroyWindow(); }

    HWND Child(const wchar_t* className, int id) {
        // For a child window the menu argument carries the control id.
        return CreateWindowExW(0, className, L"", WS_CHILD | WS_VISIBLE, 0, 0, 80, 60, parent_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    }

    PlainWindow parent_;
    HWND button_ = nullptr;
    HWND list_ = nullptr;
    HWND edit_ = nullptr;
    ReflectionRecorder buttonRecorder_;
    ReflectionRecorder listRecorder_;
};

TEST_F(ReflectionFixture, NotificationsGoBackToTheControlThatSentThem) {
    NMHDR notify = {button_, kButtonId, static_cast<UINT>(NM_CLICK)};
    DRAWITEMSTRUCT draw = {};
    draw.CtlID = kButtonId;
    draw.hwndItem = button_;
    // This structure has no window handle, so the list can be found only by its id among the
    // parent's children.
    MEASUREITEMSTRUCT measure = {};
    measure.CtlID = kListId;
    COMPAREITEMSTRUCT compare = {};
    compare.CtlID = kListId;
    compare.hwndItem = list_;
    DELETEITEMSTRUCT remove = {};
    remove.CtlID = kListId;
    remove.hwndItem = list_;
    // A handle that is not null yet names no window: it is destroyed before the table below uses
    // it.
    HWND gone = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    // Not a real device context: the recorders answer by themselves, so the value only has to
    // arrive unchanged.
    const LPARAM dc = 0x1234;

    // Rows with a null target show what decides against reflection. In "draw a menu item" the
    // structure still names button_, but wParam 0 marks the item as a menu's and must be enough to
    // stop it. In "click on a child" lParam holds coordinates, where "child created" has a window.
    const struct {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        HWND target;  // null: not reflected
    } cases[] = {
        {"command from a control", WM_COMMAND, MAKEWPARAM(kButtonId, BN_CLICKED), reinterpret_cast<LPARAM>(button_), button_},
        {"command from a menu", WM_COMMAND, 7, 0, nullptr},
        {"command naming the parent", WM_COMMAND, 7, reinterpret_cast<LPARAM>(parent_.GetHwnd()), nullptr},
        {"command from a destroyed window", WM_COMMAND, 7, reinterpret_cast<LPARAM>(gone), nullptr},
        {"notify", WM_NOTIFY, kButtonId, reinterpret_cast<LPARAM>(&notify), button_},
        {"draw item", WM_DRAWITEM, kButtonId, reinterpret_cast<LPARAM>(&draw), button_},
        {"draw a menu item", WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw), nullptr},
        {"measure item", WM_MEASUREITEM, kListId, reinterpret_cast<LPARAM>(&measure), list_},
        {"measure a menu item", WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure), nullptr},
        {"compare item", WM_COMPAREITEM, kListId, reinterpret_cast<LPARAM>(&compare), list_},
        {"delete item", WM_DELETEITEM, kListId, reinterpret_cast<LPARAM>(&remove), list_},
        {"key to item", WM_VKEYTOITEM, MAKEWPARAM(VK_DOWN, 0), reinterpret_cast<LPARAM>(list_), list_},
        {"char to item", WM_CHARTOITEM, MAKEWPARAM('a', 0), reinterpret_cast<LPARAM>(list_), list_},
        {"scroll from a control", WM_HSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(list_), list_},
        {"scroll of the window itself", WM_VSCROLL, SB_LINEDOWN, 0, nullptr},
        {"button colour", WM_CTLCOLORBTN, static_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(button_), button_},
        {"list colour", WM_CTLCOLORLISTBOX, static_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(list_), list_},
        {"child created", WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, kButtonId), reinterpret_cast<LPARAM>(button_), button_},
        {"click on a child", WM_PARENTNOTIFY, MAKEWPARAM(WM_LBUTTONDOWN, 0), MAKELPARAM(5, 5), nullptr},
        {"anything else", WM_APP, 0, reinterpret_cast<LPARAM>(button_), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        buttonRecorder_.seen.clear();
        listRecorder_.seen.clear();
        // A value neither recorder gives, so finding -5 afterwards shows that nothing was written.
        LRESULT result = -5;
        const bool reflected = ReflectNotifications(parent_, c.message, c.wParam, c.lParam, result);
        EXPECT_EQ(c.target != nullptr, reflected);
        EXPECT_EQ(reflected ? kAnswer : -5, result) << "the control's answer, or untouched";
        for (ReflectionRecorder* recorder : {&buttonRecorder_, &listRecorder_}) {
            // With a null target both recorders take this branch, since each holds a live control;
            // otherwise only the one not addressed does.
            if (recorder->GetHwnd() != c.target) {
                EXPECT_TRUE(recorder->seen.empty());
                continue;
            }
            ASSERT_EQ(1u, recorder->seen.size());
            EXPECT_EQ(OCM_BASE + c.message, recorder->seen[0].message);
            EXPECT_EQ(c.wParam, recorder->seen[0].wParam);
            EXPECT_EQ(c.lParam, recorder->seen[0].lParam);
        }
    }
}

TEST_F(ReflectionFixture, UnhandledReflectionsAnswerAsTheDefaultWindowProcedure) {
    // This recorder hands each reflection to DefaultReflectionHandler, which has to give what the
    // parent would have got without reflection.
    ReflectionRecorder defaults(true);
    ASSERT_TRUE(defaults.SubclassWindow(edit_));
    HDC dc = GetDC(edit_);
    const struct {
        UINT message;
        WPARAM wParam;
    } cases[] = {
        {WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc)},
        {WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc)},
        {WM_VKEYTOITEM, VK_DOWN},
        {WM_COMMAND, MAKEWPARAM(103, EN_CHANGE)},
    };
    for (const auto& c : cases) {
        LRESULT result = 0;
        ASSERT_TRUE(ReflectNotifications(parent_, c.message, c.wParam, reinterpret_cast<LPARAM>(edit_), result));
        // The expected value comes from asking the default procedure with the plain message and
        // the parent's window, while the control was asked with OCM_BASE added.
        EXPECT_EQ(DefWindowProcW(parent_, c.message, c.wParam, reinterpret_cast<LPARAM>(edit_)), result)
            << c.message;
    }
    // Names the brush outright, where the loop only compared two answers with each other.
    LRESULT brush = 0;
    ReflectNotifications(parent_, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(edit_), brush);
    EXPECT_EQ(reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW)), brush);
    ReleaseDC(edit_, dc);
    LRESULT result = 0;
    EXPECT_FALSE(DefaultReflectionHandler(edit_, WM_APP, 0, 0, result)) << "only reflected messages";
    // WM_CLOSE puts this number inside the reflected range, but it is no child notification, so
    // the range alone must not be enough; WM_APP above lies outside the range.
    EXPECT_FALSE(DefaultReflectionHandler(edit_, OCM_BASE + WM_CLOSE, 0, 0, result));
}

}  // namespace
