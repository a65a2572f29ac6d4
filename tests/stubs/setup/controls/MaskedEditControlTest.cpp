// Masked edits built from real packages through the factory and typed into
// as a user would: literals the template completes, a literal typed again
// swallowed, wrong characters refused with the error balloon and a beep,
// the end of the template refused with a beep alone.
#include "stubs/setup/controls/MaskedEditControl.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"
#include <commctrl.h>
#include <gtest/gtest.h>
#include <atomic>
#include <vector>

using namespace controls_test;
using control_test::WindowText;

namespace {

// Presses real keys in masked edit fields and checks the text, the stored property, the beeps and
// the balloon that follow. The beep is replaced by a counting function, and a thread hook records
// the messages that set the tooltip up. SetUp builds three fields from one package: one with
// digits and a hyphen, one that starts with a literal and one without a template. The hook has to
// exist before the key that is to be refused, since it records just what is sent during its
// lifetime.
std::atomic<int> g_beeps{0};
std::atomic<UINT> g_beepType{0};

// Has the signature of MessageBeep so that it can take its place in the filter. A plain function
// has no object to write to, which is why count and type are global.
BOOL WINAPI CountBeep(UINT type) {
    ++g_beeps;
    g_beepType = type;
    return TRUE;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The text the tooltip holds for the tool window.
std::wstring TipText(HWND tooltip, HWND tool) {
    wchar_t text[256] = {};
    TOOLINFOW info = {};
    info.cbSize = TTTOOLINFOW_V1_SIZE;
    // A tooltip finds a tool by the pair of window and id, so both must match the values the
    // control registered. With no match the buffer stays empty and so does the result.
    info.hwnd = tool;
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    info.lpszText = text;
    SendMessageW(tooltip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&info));
    return text;
}

// The tooltip set-up messages sent on this thread while it lives. Wine's
// tooltip answers TTM_GETTITLE with nothing (measured: the balloon shows
// its title and icon all the same), so the title is read where it is set.
class TipMessageHook {
public:
    // Holds copies of the fields, because the TOOLINFOW behind the message need not outlive the
    // call that sends it.
    struct Added {
        UINT size;
        UINT flags;
        HWND owner;
        UINT_PTR id;
    };
    TipMessageHook() {
        // Set before the hook is installed, so Proc has an object to write to from its first call.
        // There is one static pointer, so two hooks must not be alive at once.
        active_ = this;
        hook_ = SetWindowsHookExW(WH_CALLWNDPROC, &TipMessageHook::Proc, nullptr, GetCurrentThreadId());
    }
    // The hook goes first and the pointer after it, the reverse of the constructor, so Proc does
    // not run for an object that is gone.
    ~TipMessageHook() {
        if (hook_)
            UnhookWindowsHookEx(hook_);
        active_ = nullptr;
    }
    // A copy would remove the same hook twice and leave active_ pointing to just one of the two
    // objects.
    TipMessageHook(const TipMessageHook&) = delete;
    TipMessageHook& operator=(const TipMessageHook&) = delete;

    std::vector<std::pair<WPARAM, std::wstring>> titles;  // icon, title
    std::vector<Added> added;
    std::vector<LPARAM> maxWidths;
    std::vector<POINT> points;  // TTM_TRACKPOSITION, screen

private:
    // This kind of hook sees messages sent with SendMessage before the window procedure gets them;
    // posted ones do not pass here. It just records, and the message goes on unchanged.
    static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam) {
        const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && active_) {
            if (message->message == TTM_SETTITLEW) {
                const auto* title = reinterpret_cast<const wchar_t*>(message->lParam);
                active_->titles.emplace_back(message->wParam, title ? title : L"");
            } else if (message->message == TTM_ADDTOOLW) {
                const auto* tool = reinterpret_cast<const TOOLINFOW*>(message->lParam);
                active_->added.push_back(Added{tool->cbSize, tool->uFlags, tool->hwnd, tool->uId});
            } else if (message->message == TTM_SETMAXTIPWIDTH) {
                active_->maxWidths.push_back(message->lParam);
            } else if (message->message == TTM_TRACKPOSITION) {
                // The position is two packed 16-bit values. The cast to short keeps the sign, so
                // 0xFFF6 becomes -10 and not 65526, as happens on a screen left of or above the
                // main one.
                active_->points.push_back(POINT{static_cast<short>(LOWORD(message->lParam)),
                                                static_cast<short>(HIWORD(message->lParam))});
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static TipMessageHook* active_;
    HHOOK hook_ = nullptr;
};
TipMessageHook* TipMessageHook::active_ = nullptr;

class MaskedEditTest : public PackageControlsTest {
protected:
    void SetUp() override {
        PackageControlsTest::SetUp();
        // The counters are global and would otherwise carry beeps over from the test before.
        g_beeps = 0;
        g_beepType = 0;
        ASSERT_TRUE(package_->Execute(L"CREATE TABLE `Error` (`Error` SHORT NOT NULL, `Message` CHAR(0) "
                                      L"LOCALIZABLE PRIMARY KEY `Error`)"));
        const struct {
            int code;
            const wchar_t* message;
        } errors[] = {{4181, L"Invalid input"}, {4182, L"Only a digit fits here."},
                      {4183, L"Type the character the template shows."}};
        for (const auto& error : errors)
            ASSERT_TRUE(package_->Insert(L"Error", {L"Error", L"Message"}, {error.code, error.message}));
        ASSERT_TRUE(InsertDialog(*package_, L"Masks", 300, 110, L"Serial"));
        // The template is the part between the angle brackets, here ###-##. A text without
        // brackets, as for Bare below, gives an empty template.
        ASSERT_TRUE(InsertControl(*package_, L"Masks", L"Serial", L"MaskedEdit", 10, 10, 120, 18, 0x3, L"SERIAL",
                                  L"<###-##>", L"Code"));
        // Too low for the tip's point below the text: the tip goes to its centre.
        ASSERT_TRUE(InsertControl(*package_, L"Masks", L"Code", L"MaskedEdit", 10, 35, 120, 8, 0x3, L"CODE",
                                  L"[CODEMASK]", L"Bare"));
        ASSERT_TRUE(InsertControl(*package_, L"Masks", L"Bare", L"MaskedEdit", 10, 60, 120, 18, 0x3, L"BARE",
                                  L"no template", L"Serial"));
        // The template comes from the formatted text.
        ASSERT_TRUE(package_->SetProperty(L"CODEMASK", L"<X##>"));
        ASSERT_TRUE(package_->SetProperty(L"BARE", L"abc"));
        OpenPackage(L"Masks");
        // Exists before the controls load and are typed into, so it is there to store the
        // properties they publish; the tests read SERIAL back from the database.
        session_ = std::make_unique<control_test::SessionStandIn>(&dispatcher_, package_->Db());
        BuildAll(L"");
        dispatcher_.Publish(Event(EventIds::TwDdxLoad, control_test::WindowValue(dialog_)));
        for (const wchar_t* name : {L"Serial", L"Code", L"Bare"}) {
            auto* masked = dynamic_cast<MaskedEditControl*>(Find(name));
            ASSERT_NE(nullptr, masked);
            // The filter belongs to its control, so the replacement can be set only once the
            // controls are built, and for each of them separately.
            masked->GetMaskFilter().SetBeep(&CountBeep);
        }
        ASSERT_TRUE(UiDriver::Activate(dialog_));
    }
    void TearDown() override {
        // The session uses the dispatcher and the database of the base fixture, so it has to go
        // before the base class takes those down.
        session_.reset();
        PackageControlsTest::TearDown();
    }
    // A missing name records a failure and gives null. A control of another type gives null
    // without that failure; SetUp asserts on all three names before a test uses them.
    MaskedEditControl* Find(const wchar_t* name) {
        for (auto& control : controls_) {
            if (control->GetRecord() && control->GetRecord()->GetName() == name)
                return dynamic_cast<MaskedEditControl*>(control.get());
        }
        ADD_FAILURE() << "no control " << Narrow(name);
        return nullptr;
    }
    // Presses the key and serves messages until the key-up went through.
    static void Type(WORD key) {
        ASSERT_TRUE(UiDriver::PressKey(key));
        // Keys arrive through the message queue, and the template's literal is added on key-up, so
        // reading the text right after the press would be too early.
        PumpMessagesFor(120);
    }

    std::unique_ptr<control_test::SessionStandIn> session_;
};

}  // namespace

TEST_F(MaskedEditTest, LiteralsCompleteWrongCharactersShowTheBalloonAndTheEndBeeps) {
    MaskedEditControl* serial = Find(L"Serial");
    HWND edit = serial->GetWindow();
    EXPECT_EQ(L"###-##", serial->GetMaskFilter().GetTemplate());
    // Key presses go to the window with the focus, so the test waits until the field really has
    // it.
    SetFocus(edit);
    ASSERT_TRUE(control_test::PumpUntil([&] { return GetFocus() == edit; }));

    for (WORD key : std::initializer_list<WORD>{'1', '2', '3'})
        Type(key);
    // Three keys give four characters: the third digit completes the first group and its key-up
    // adds the hyphen.
    EXPECT_EQ(L"123-", WindowText(edit));
    EXPECT_EQ(L"123-", package_->Db()->GetProperty(L"SERIAL"));
    Type(VK_OEM_MINUS);  // the hyphen is there already
    EXPECT_EQ(L"123-", WindowText(edit));
    EXPECT_EQ(0, g_beeps.load());
    EXPECT_FALSE(serial->GetBalloonTip().IsShown());

    // Created before the first refusal, because the title, tool and width messages of the balloon
    // are expected on its first showing.
    TipMessageHook hook;
    Type('A');
    EXPECT_EQ(L"123-", WindowText(edit));
    EXPECT_EQ(1, g_beeps.load());
    EXPECT_EQ(static_cast<UINT>(MB_ICONHAND), g_beepType.load());
    ASSERT_TRUE(serial->GetBalloonTip().IsShown());
    HWND tooltip = serial->GetBalloonTip().GetTooltipWindow();
    ASSERT_NE(nullptr, tooltip);
    const WindowInfo tip = WindowTree::Describe(tooltip);
    EXPECT_EQ(L"tooltips_class32", tip.className);
    // 0x80000063 is a popup with the tooltip styles balloon (0x40), no fade (0x20), no prefix
    // (0x02) and always tip (0x01). The two masked bits may vary without being part of the design.
    EXPECT_EQ(0x80000063u, tip.style & ~static_cast<DWORD>(WS_VISIBLE | WS_CLIPSIBLINGS)) << std::hex << tip.style;
    EXPECT_TRUE(tip.visible);
    EXPECT_EQ(GetAncestor(edit, GA_ROOT), tip.owner);
    ASSERT_EQ(1u, hook.titles.size());
    EXPECT_EQ(static_cast<WPARAM>(TTI_ERROR), hook.titles[0].first);
    EXPECT_EQ(L"Invalid input", hook.titles[0].second);
    ASSERT_EQ(1u, hook.added.size());
    // 44 is the size of the 32-bit structure up to and including lParam, without the reserved
    // pointer that follows it.
    EXPECT_EQ(44u, hook.added[0].size);
    // 0xA1 combines TTF_ABSOLUTE (0x80), TTF_TRACK (0x20) and TTF_IDISHWND (0x01). The last one
    // makes the id a window handle, so owner and id are both the edit.
    EXPECT_EQ(0xA1u, hook.added[0].flags);
    EXPECT_EQ(edit, hook.added[0].owner);
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(edit), hook.added[0].id);
    ASSERT_EQ(1u, hook.maxWidths.size());
    EXPECT_EQ(300, hook.maxWidths[0]);
    EXPECT_EQ(L"Only a digit fits here.", TipText(tooltip, edit));
    // 10 pixels right of and below the last character ("-").
    const LRESULT last = SendMessageW(edit, EM_POSFROMCHAR, 3, 0);
    // The message returns client coordinates packed in two words, while the tracked position is in
    // screen coordinates, hence the conversion.
    POINT expected = {static_cast<short>(LOWORD(last)) + 10, static_cast<short>(HIWORD(last)) + 10};
    ClientToScreen(edit, &expected);
    ASSERT_EQ(1u, hook.points.size());
    EXPECT_EQ(expected.x, hook.points[0].x);
    EXPECT_EQ(expected.y, hook.points[0].y);
    EXPECT_FALSE(UiDriver::SaveShot(tooltip, L"controls\\masked-edit-balloon").empty());
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"masked-edit-refused")));

    // The next key hides the balloon; the sixth digit only beeps.
    Type('4');
    EXPECT_FALSE(serial->GetBalloonTip().IsShown());
    Type('5');
    EXPECT_EQ(L"123-45", WindowText(edit));
    Type('6');
    EXPECT_EQ(L"123-45", WindowText(edit));
    // Counts from the start of the test: one beep for the letter A and one for the digit past the
    // end.
    EXPECT_EQ(2, g_beeps.load());
    EXPECT_FALSE(serial->GetBalloonTip().IsShown());

    // Backspace passes, and the literal is typed again after it.
    Type(VK_BACK);
    // Two presses take 123-45 to 123-4 and then to 123-. The hyphen stays until the third press
    // below deletes it.
    Type(VK_BACK);
    EXPECT_EQ(L"123-", WindowText(edit));
    Type(VK_BACK);
    EXPECT_EQ(L"123-", WindowText(edit)) << "the key-up put the hyphen back";
    // A selection is replaced unchecked.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    Type('Z');
    // The template would refuse a letter in first place, so its arrival shows that the check is
    // skipped over a selection. It is lower case because Shift is not held.
    EXPECT_EQ(L"z", WindowText(edit));
    EXPECT_EQ(L"z", package_->Db()->GetProperty(L"SERIAL"));
}

TEST_F(MaskedEditTest, AWrongLiteralShowsItsOwnMessageUntilTheControlUnsubscribes) {
    MaskedEditControl* code = Find(L"Code");
    HWND edit = code->GetWindow();
    EXPECT_EQ(L"X##", code->GetMaskFilter().GetTemplate());
    SetFocus(edit);
    ASSERT_TRUE(control_test::PumpUntil([&] { return GetFocus() == edit; }));
    TipMessageHook hook;
    Type('Y');
    // Refused; its key-up then types the literal the template starts with.
    EXPECT_EQ(L"X", WindowText(edit));
    // The key-up that typed the X left the balloon standing; the next key press is what hides it.
    ASSERT_TRUE(code->GetBalloonTip().IsShown());
    ASSERT_EQ(1u, hook.titles.size());
    EXPECT_EQ(L"Invalid input", hook.titles[0].second);
    EXPECT_EQ(L"Type the character the template shows.", TipText(code->GetBalloonTip().GetTooltipWindow(), edit));
    RECT bounds = {};
    GetWindowRect(edit, &bounds);
    ASSERT_EQ(1u, hook.points.size());
    // The field is just 8 high, so the point 10 below the text would fall outside it and the
    // centre of the window is used instead, already in screen coordinates.
    EXPECT_EQ((bounds.left + bounds.right) / 2, hook.points[0].x);
    EXPECT_EQ((bounds.top + bounds.bottom) / 2, hook.points[0].y);
    EXPECT_EQ(1, g_beeps.load());
    // A control that stops listening must not leave its balloon behind, so both the control's own
    // state and the real tooltip window are checked.
    code->UnsubscribeEvents();
    EXPECT_FALSE(code->GetBalloonTip().IsShown());
    EXPECT_FALSE(IsWindowVisible(code->GetBalloonTip().GetTooltipWindow()));
}

TEST_F(MaskedEditTest, WithoutATemplateNoTypedCharacterIsTaken) {
    MaskedEditControl* bare = Find(L"Bare");
    HWND edit = bare->GetWindow();
    EXPECT_EQ(L"", bare->GetMaskFilter().GetTemplate());
    EXPECT_EQ(L"abc", WindowText(edit));
    SetFocus(edit);
    ASSERT_TRUE(control_test::PumpUntil([&] { return GetFocus() == edit; }));
    // Puts the caret behind the last character, where Backspace would delete the c and the other
    // keys would append if they got through.
    SendMessageW(edit, EM_SETSEL, 3, 3);
    for (WORD key : std::initializer_list<WORD>{'1', 'Q', VK_SPACE, VK_BACK})
        Type(key);
    EXPECT_EQ(L"abc", WindowText(edit));
    // Without a template the keys are dropped silently: not a single beep and no balloon, unlike a
    // refusal by a template.
    EXPECT_EQ(0, g_beeps.load());
    EXPECT_FALSE(bare->GetBalloonTip().IsShown());
}
