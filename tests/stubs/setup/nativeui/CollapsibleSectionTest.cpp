// Collapsible sections on a test dialog of plain system controls: a group box
// 120 px high with a header of 20 (the test painter stands in for the group
// box's own), windows below it, the wizard buttons and a background covering
// the whole client area.
#include "stubs/setup/nativeui/CollapsibleGroups.h"
#include "stubs/setup/nativeui/CollapsibleSectionPainter.h"
#include "tests/support/nativeui/ForwardingDbSupport.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include "platform/ui/WindowBase.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Test layouts use literal coordinates chosen for this client area: the wizard buttons at y 265,
// 24 high, end at 289 and so lie inside its 300 px.
constexpr int kClientWidth = 400;
constexpr int kClientHeight = 300;

// Header 20; records the states it is told and the texts that reach it.
class TestPainter : public CollapsibleSectionPainter {
public:
    // Most numbers expected below follow from this value: the 120 px group box collapses to 20, so
    // a plain collapse takes away 100 px.
    int GetHeaderHeight() override { return 20; }
    // Setup classifies the windows, so a handle has to be in declined before MakeGroups is called
    // to have an effect there.
    bool AcceptsWindow(HWND window) override { return declined.count(window) == 0; }
    bool WantsShown() override { return true; }
    // Keeps every call in order. One test compares the whole list, so a superfluous notification
    // fails it just as a missing one does.
    void OnStateChanged(bool expanded, bool visible) override { states.emplace_back(expanded, visible); }
    void OnPositionChanged(const WINDOWPOS&) override { ++moves; }
    // Counts text changes and returns false with the result untouched, so the painter observes the
    // message without answering it.
    bool OnMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT&) override {
        if (message == WM_SETTEXT)
            ++texts;
        return false;
    }

    std::set<HWND> declined;
    std::vector<std::pair<bool, bool>> states;
    int moves = 0;
    int texts = 0;
};

// The dialog stand-in: a popup of a 400 x 300 client area that, like the
// dialog window, refuses size changes that go through WM_WINDOWPOSCHANGING,
// and that runs the sections' animation timer (the frame's part).
class SectionDialog : public WindowBase, public FrameAnimationTimer {
public:
    // AdjustWindowRectEx grows the wanted client rectangle by the border, so that the client area
    // and not the outer window measures 400 x 300. Can be called again after DestroyWindow, which
    // the animation test does for its second pass.
    bool Open() {
        RECT rect = {60, 60, 60 + kClientWidth, 60 + kClientHeight};
        AdjustWindowRectEx(&rect, WS_POPUP | WS_BORDER, FALSE, 0);
        if (!Create(L"TwSectionTestDialog", nullptr, rect, L"Sections", WS_POPUP | WS_BORDER | WS_CLIPCHILDREN))
            return false;
        // Shows the dialog without activating it, so a test run doesn't take the focus from the
        // window in use.
        ShowWindow(GetHwnd(), SW_SHOWNOACTIVATE);
        return true;
    }
    HWND Add(const wchar_t* className, const wchar_t* text, DWORD style, int x, int y, int width, int height) {
        // The group box and the background overlap other controls. WS_CLIPSIBLINGS keeps a control
        // from painting over siblings that lie above it in the Z order.
        HWND child = CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, x, y, width,
                                     height, GetHwnd(), nullptr, GetModuleHandleW(nullptr), nullptr);
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        return child;
    }
    // The address of the animation serves as the timer id, so that WM_TIMER brings it back in
    // wParam and no separate table from id to animation is needed.
    void Start(UINT intervalMs, FrameAnimation* animation) override {
        started_.insert(animation);
        SetTimer(GetHwnd(), reinterpret_cast<UINT_PTR>(animation), intervalMs, nullptr);
    }
    // KillTimer doesn't remove a WM_TIMER that is already in the queue. Taking the animation out
    // of started_ makes ProcessWindowMessage ignore such a late message.
    void Stop(FrameAnimation* animation) override {
        started_.erase(animation);
        KillTimer(GetHwnd(), reinterpret_cast<UINT_PTR>(animation));
    }
    bool ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        if (message == WM_WINDOWPOSCHANGING) {
            // Changes the request in place and returns false, so that processing goes on with the
            // altered flags: a move still passes, a new size is dropped. A SetWindowPos with
            // SWP_NOSENDCHANGING sends no such message and isn't held back here.
            reinterpret_cast<WINDOWPOS*>(lParam)->flags |= SWP_NOSIZE;
            return false;
        }
        if (message == WM_TIMER) {
            auto* animation = reinterpret_cast<FrameAnimation*>(wParam);
            // Compares the pointer value before anything is read through it, because wParam may
            // name an animation that was stopped and destroyed in the meantime, or another timer's
            // id.
            if (started_.count(animation) == 0)
                return false;
            animation->Step();
            result = 0;
            return true;
        }
        return false;
    }

private:
    // The animations whose timer is running; Start and Stop keep it in step with SetTimer and
    // KillTimer.
    std::set<FrameAnimation*> started_;
};

// Gives the rectangle in the dialog's client coordinates, the same ones that Add takes, so results
// compare directly with the layout numbers wherever the dialog stands on the screen.
RECT RectIn(HWND dialog, HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    // A RECT is laid out as two POINTs, so one call with a count of 2 converts both corners. The
    // null source window stands for screen coordinates.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

bool Visible(HWND window) {
    // Reads the window's own style bit. IsWindowVisible would also depend on the parent windows
    // being visible, and the tests ask what was done to this one control.
    return (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

bool SameRect(const RECT& a, const RECT& b) {
    return EqualRect(&a, &b) != FALSE;
}

int Height(const RECT& rect) {
    return rect.bottom - rect.top;
}

// <build>/ui-shots/frames/<name>.png, the folders created.
std::wstring FrameShotPath(const wchar_t* name) {
    std::wstring path = ScreenshotPath(L"unused");
    const size_t cut = path.rfind(L"\\screenshots\\");
    std::wstring folder = (cut == std::wstring::npos ? std::wstring(L".") : path.substr(0, cut)) + L"\\ui-shots";
    // CreateDirectoryW creates one level at a time, so the parent comes first. The results are
    // ignored because the folders usually exist from an earlier shot; a folder that can't be made
    // shows up when Shot saves the picture.
    CreateDirectoryW(folder.c_str(), nullptr);
    folder += L"\\frames";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\" + name + L".png";
}

// A test first builds its controls and fills controls_, then calls MakeGroups, which hands that
// list to Setup. Controls added to the dialog afterwards are unknown to the sections until Setup
// runs again.
class CollapsibleSectionTest : public ImageTest {
protected:
    void SetUp() override {
        ImageTest::SetUp();
        ASSERT_TRUE(dialog_.Open());
    }
    void TearDown() override {
        // The sections go first, while the control windows they refer to and the dialog that runs
        // their timer still exist.
        groups_.reset();
        dialog_.DestroyWindow();
    }

    // The standard layout: group box "Group" (10, 10)-(310, 130) with two
    // members, two windows below it, the wizard buttons and the background.
    void BuildStandard() {
        // Created after its members: the group box lies below them in the Z
        // order, as the dialog places controls that are no tab stops.
        memberA_ = dialog_.Add(L"BUTTON", L"Member A", BS_AUTOCHECKBOX, 20, 35, 200, 20);
        memberB_ = dialog_.Add(L"EDIT", L"Member B", WS_BORDER, 20, 70, 200, 22);
        // Spans y 10 to 130, which encloses both members; below_ starts at 140, and that leaves
        // the gap of 10 that the visibility test counts on.
        group_ = dialog_.Add(L"BUTTON", L"Options", BS_GROUPBOX, 10, 10, 300, 120);
        below_ = dialog_.Add(L"STATIC", L"Below the group", 0, 10, 140, 300, 20);
        below2_ = dialog_.Add(L"BUTTON", L"Further below", BS_AUTOCHECKBOX, 10, 170, 300, 20);
        back_ = dialog_.Add(L"BUTTON", L"< Back", BS_PUSHBUTTON, 150, 265, 75, 24);
        next_ = dialog_.Add(L"BUTTON", L"Next >", BS_PUSHBUTTON, 230, 265, 75, 24);
        cancel_ = dialog_.Add(L"BUTTON", L"Cancel", BS_PUSHBUTTON, 315, 265, 75, 24);
        // Created last, so it lies at the bottom of the Z order and doesn't cover the other
        // controls.
        background_ = dialog_.Add(L"STATIC", L"", SS_WHITERECT, 0, 0, kClientWidth, kClientHeight);
        // The names are the keys for FindSection, SetExpanded and SetVisible. Of these entries
        // just the group box is flagged as a section and has a painter.
        controls_ = {{L"Group", group_, true, &painter_},  {L"MemberA", memberA_, false, nullptr},
                     {L"MemberB", memberB_, false, nullptr}, {L"Below", below_, false, nullptr},
                     {L"Below2", below2_, false, nullptr},   {L"Back", back_, false, nullptr},
                     {L"Next", next_, false, nullptr},       {L"Cancel", cancel_, false, nullptr},
                     {L"Background", background_, false, nullptr}};
    }
    void MakeGroups(bool animate, bool adjustHost) {
        db_.properties[L"TW_COLLAPSIBLE_GROUP_ANIMATE"] = animate ? L"1" : L"0";
        db_.properties[L"TW_COLLAPSIBLE_GROUP_ADJUST_HOST"] = adjustHost ? L"1" : L"0";
        // The properties are written before this line, so the new object finds them from its
        // construction on. If groups_ already holds an object, that one is destroyed after the new
        // one is constructed but before Setup runs.
        groups_ = std::make_unique<CollapsibleGroups>(&db_, dialog_.GetHwnd(), &dialog_);
        groups_->Setup(controls_);
    }
    RECT Rect(HWND window) const { return RectIn(dialog_.GetHwnd(), window); }
    // A snapshot keyed by window, to compare the layout before and after a toggle. It follows
    // controls_, so a window missing from that list is not compared.
    std::map<HWND, RECT> AllRects() const {
        std::map<HWND, RECT> rects;
        for (const CollapsibleGroups::Control& control : controls_)
            rects[control.window] = Rect(control.window);
        return rects;
    }
    // Height of the whole window with its border, so it is larger than kClientHeight; the tests
    // use it for comparisons and differences.
    int WindowHeight() const {
        RECT rect = {};
        GetWindowRect(dialog_.GetHwnd(), &rect);
        return Height(rect);
    }
    // Steps the animation by hand to its end; the number of steps taken.
    int RunAnimation() {
        int steps = 0;
        // The limit of 50 lets a run that doesn't end fail its test instead of hanging it; a full
        // toggle of the standard group takes 11 steps. No messages are pumped here, so the timer
        // adds no steps of its own.
        while (groups_->GetFrameAnimation().IsRunning() && steps < 50) {
            groups_->GetFrameAnimation().Step();
            ++steps;
        }
        return steps;
    }
    // pump false: no queued message runs (a running animation's timer would
    // step it).
    void Shot(const wchar_t* name, bool pump = true) {
        // RDW_UPDATENOW paints before the call returns, so the picture is up to date even when no
        // messages are pumped afterwards.
        RedrawWindow(dialog_.GetHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        if (pump)
            PumpMessagesFor(100);
        EXPECT_TRUE(SaveWholeWindowPng(dialog_.GetHwnd(), FrameShotPath(name))) << name;
    }

    SectionDialog dialog_;
    ForwardingDbSupport db_;
    TestPainter painter_;
    std::vector<CollapsibleGroups::Control> controls_;
    std::unique_ptr<CollapsibleGroups> groups_;
    HWND group_ = nullptr, memberA_ = nullptr, memberB_ = nullptr, below_ = nullptr, below2_ = nullptr;
    HWND back_ = nullptr, next_ = nullptr, cancel_ = nullptr, background_ = nullptr;
};

}  // namespace

TEST_F(CollapsibleSectionTest, SetupClassifiesTheDialogsWindowsByTheirRectangles) {
    BuildStandard();
    // Lies at (20, 100)-(120, 120), well inside the group box, so the painter's refusal is the one
    // thing that keeps it from becoming a member.
    HWND declined = dialog_.Add(L"STATIC", L"declined", 0, 20, 100, 100, 20);
    // Spans y 120 to 140 and so crosses the group's bottom edge at 130. It is neither inside nor
    // wholly below, and gets no policy.
    HWND above = dialog_.Add(L"STATIC", L"overlaps the bottom edge", 0, 320, 120, 70, 20);
    controls_.push_back({L"Declined", declined, false, nullptr});
    controls_.push_back({L"Above", above, false, nullptr});
    painter_.declined.insert(declined);
    MakeGroups(false, false);

    CollapsibleSection* section = groups_->FindSection(L"Group");
    ASSERT_NE(nullptr, section);
    // Compares as a vector, so the order counts too: the members come in the order of controls_.
    EXPECT_EQ((std::vector<HWND>{memberA_, memberB_}), section->GetMembers());
    // The background encloses the group box, so it changes its height with the group instead of
    // moving.
    EXPECT_EQ(CollapsibleSection::kStretch, section->GetPolicy(background_));
    EXPECT_EQ(CollapsibleSection::kMove, section->GetPolicy(below_));
    for (HWND button : {back_, next_, cancel_})
        EXPECT_EQ(CollapsibleSection::kKeep, section->GetPolicy(button));
    EXPECT_EQ(-1, section->GetPolicy(declined));
    EXPECT_EQ(-1, section->GetPolicy(above));
    // From the group's bottom at 130 to the top of below_ at 140.
    EXPECT_EQ(10, section->GetGap());
    // Animation off: the group box itself is hidden from the start.
    EXPECT_FALSE(Visible(group_));
    EXPECT_EQ(nullptr, groups_->FindSection(L"MemberA"));
    // Unknown names are tolerated: the query answers false and the two setters have to return
    // without doing harm.
    EXPECT_FALSE(groups_->IsExpanded(L"Nothing"));
    groups_->SetExpanded(L"Nothing", false);
    groups_->SetVisible(L"Nothing", false);

    // With the host adjusted the buttons move like any window below.
    db_.properties[L"TW_COLLAPSIBLE_GROUP_ADJUST_HOST"] = L"1";
    // The policies are set up anew with the changed property; the old sections are gone before
    // Setup runs.
    groups_ = std::make_unique<CollapsibleGroups>(&db_, dialog_.GetHwnd(), &dialog_);
    groups_->Setup(controls_);
    EXPECT_EQ(CollapsibleSection::kMove, groups_->FindSection(L"Group")->GetPolicy(next_));
}

TEST_F(CollapsibleSectionTest, CollapsingMovesTheWindowsBelowUpAndKeepsTheWizardButtons) {
    BuildStandard();
    MakeGroups(false, false);
    const std::map<HWND, RECT> expanded = AllRects();
    const int windowHeight = WindowHeight();
    Shot(L"section-plain-expanded");

    groups_->SetExpanded(L"Group", false);
    EXPECT_FALSE(groups_->IsExpanded(L"Group"));
    // 140 - (120 - 20) = 40; below2_ goes up by the same 100, from 170 to 70, so the distance
    // between the two stays.
    EXPECT_EQ(40, Rect(below_).top);
    EXPECT_EQ(70, Rect(below2_).top);
    EXPECT_EQ(Height(expanded.at(below_)), Height(Rect(below_)));
    for (HWND button : {back_, next_, cancel_})
        EXPECT_EQ(265, Rect(button).top);
    EXPECT_EQ(20, Height(Rect(group_)));
    EXPECT_EQ(0, Rect(background_).top);
    // The background shrinks with the group even though the dialog keeps its height here.
    EXPECT_EQ(kClientHeight - 100, Height(Rect(background_)));
    EXPECT_FALSE(Visible(memberA_));
    EXPECT_FALSE(Visible(memberB_));
    // The mark on a hidden member names the section that hid it; it is what tells these windows
    // from ones hidden for another reason.
    EXPECT_EQ(groups_->FindSection(L"Group"), CollapsibleSection::HiddenBy(memberA_));
    EXPECT_EQ(windowHeight, WindowHeight());
    Shot(L"section-plain-collapsed");

    groups_->SetExpanded(L"Group", false);  // the same state: nothing
    EXPECT_EQ(40, Rect(below_).top);

    groups_->SetExpanded(L"Group", true);
    EXPECT_TRUE(groups_->IsExpanded(L"Group"));
    // Going back must restore each rectangle exactly, so that repeated toggles can't let the
    // layout drift.
    for (const auto& entry : expanded)
        EXPECT_TRUE(SameRect(entry.second, Rect(entry.first))) << Rect(entry.first).top;
    EXPECT_TRUE(Visible(memberA_));
    EXPECT_TRUE(Visible(memberB_));
    EXPECT_EQ(nullptr, CollapsibleSection::HiddenBy(memberA_));
    // Three requests but two entries: the repeated collapse in between reported nothing to the
    // painter.
    EXPECT_EQ((std::vector<std::pair<bool, bool>>{{false, true}, {true, true}}), painter_.states);
}

TEST_F(CollapsibleSectionTest, WithTheHostAdjustedTheWindowShrinksAndTheButtonsMove) {
    BuildStandard();
    MakeGroups(false, true);
    const int windowHeight = WindowHeight();
    RECT client = {};

    groups_->SetExpanded(L"Group", false);
    // The dialog refuses announced size changes; the section's pass.
    EXPECT_EQ(windowHeight - 100, WindowHeight());
    GetClientRect(dialog_.GetHwnd(), &client);
    EXPECT_EQ(kClientHeight - 100, client.bottom);
    // The window loses 100 px at the bottom, and the buttons go from 265 to 165, which keeps their
    // distance to the lower edge.
    for (HWND button : {back_, next_, cancel_})
        EXPECT_EQ(165, Rect(button).top);
    EXPECT_EQ(40, Rect(below_).top);
    // The background still covers the whole client area.
    EXPECT_EQ(client.bottom, Rect(background_).bottom);
    Shot(L"section-adjusted-collapsed");

    groups_->SetExpanded(L"Group", true);
    EXPECT_EQ(windowHeight, WindowHeight());
    EXPECT_EQ(265, Rect(next_).top);
    EXPECT_EQ(kClientHeight, Rect(background_).bottom);
    Shot(L"section-adjusted-expanded");
}

TEST_F(CollapsibleSectionTest, AMemberHiddenBeforeStaysHiddenAndUserDataIsLeftAlone) {
    BuildStandard();
    MakeGroups(false, false);
    // A package control's own use of the user data survives the marks.
    SetWindowLongPtrW(memberA_, GWLP_USERDATA, 0x1234);
    ShowWindow(memberB_, SW_HIDE);  // hidden by a control condition

    groups_->SetExpanded(L"Group", false);
    // The section marks just the windows it hides itself. Without a mark memberB_ is not shown by
    // the expansion that follows.
    EXPECT_EQ(nullptr, CollapsibleSection::HiddenBy(memberB_));
    groups_->SetExpanded(L"Group", true);
    EXPECT_TRUE(Visible(memberA_));
    EXPECT_FALSE(Visible(memberB_));
    EXPECT_EQ(0x1234, GetWindowLongPtrW(memberA_, GWLP_USERDATA));

    // Destroying the sections takes their marks away.
    groups_->SetExpanded(L"Group", false);
    // Clear removes the marks but doesn't show the windows again: memberA_ stays hidden, as the
    // collapse left it.
    groups_->Clear();
    EXPECT_EQ(nullptr, CollapsibleSection::HiddenBy(memberA_));
    EXPECT_FALSE(Visible(memberA_));
}

TEST_F(CollapsibleSectionTest, SetVisibleMovesTheWindowsBelowByTheOccupiedHeightAndGap) {
    BuildStandard();
    MakeGroups(false, false);
    // Unlike a collapse, hiding takes away the header and the gap as well, so below_ moves to
    // where the group box began.
    groups_->SetVisible(L"Group", false);
    EXPECT_EQ(10, Rect(below_).top);  // 140 - (120 + gap 10)
    EXPECT_FALSE(Visible(memberA_));
    groups_->SetVisible(L"Group", true);
    EXPECT_EQ(140, Rect(below_).top);
    EXPECT_TRUE(Visible(memberA_));
    EXPECT_FALSE(Visible(group_));  // hidden at setup, stays so

    // Collapsed it occupies its header: 20 + 10. Its members stay hidden
    // when it is shown again.
    groups_->SetExpanded(L"Group", false);
    // From the collapsed position 40 the windows go up by 30 to 10, the same place as when the
    // expanded group was hidden.
    groups_->SetVisible(L"Group", false);
    EXPECT_EQ(10, Rect(below_).top);
    groups_->SetVisible(L"Group", true);
    EXPECT_EQ(40, Rect(below_).top);
    EXPECT_FALSE(Visible(memberA_));
    groups_->SetExpanded(L"Group", true);
    EXPECT_EQ(140, Rect(below_).top);
    EXPECT_TRUE(Visible(memberA_));
}

TEST_F(CollapsibleSectionTest, AnimatedTogglesStepTenPixelsIgnoreRequestsMeanwhileAndEndLikePlainOnes) {
    for (const bool adjustHost : {false, true}) {
        SCOPED_TRACE(adjustHost ? "host adjusted" : "host kept");
        // Each pass gets a new dialog. The sections must be gone before their windows are
        // destroyed, and BuildStandard then replaces the old handles in controls_.
        groups_.reset();
        dialog_.DestroyWindow();
        ASSERT_TRUE(dialog_.Open());
        BuildStandard();
        // A second section beside the group, there to show that a running animation blocks
        // requests to other sections too.
        HWND other = dialog_.Add(L"BUTTON", L"Other", BS_GROUPBOX, 320, 10, 70, 60);
        controls_.push_back({L"Other", other, true, nullptr});

        // The end rectangles of a plain collapse, as reference.
        MakeGroups(false, adjustHost);
        const std::map<HWND, RECT> expanded = AllRects();
        groups_->SetExpanded(L"Group", false);
        const std::map<HWND, RECT> collapsed = AllRects();
        const int collapsedHeight = WindowHeight();
        groups_->SetExpanded(L"Group", true);
        const int expandedHeight = WindowHeight();
        // The plain sections hid both group boxes at setup. They are removed and the boxes shown
        // again, so that the animated run starts from visible ones.
        groups_.reset();
        ShowWindow(group_, SW_SHOWNA);
        ShowWindow(other, SW_SHOWNA);

        MakeGroups(true, adjustHost);
        EXPECT_TRUE(Visible(group_));
        groups_->SetExpanded(L"Group", false);
        FrameAnimation& animation = groups_->GetFrameAnimation();
        ASSERT_TRUE(animation.IsRunning());
        CollapsibleSection* section = groups_->FindSection(L"Group");
        EXPECT_TRUE(section->IsAnimating());
        // The members disappear when the collapse starts, not when it ends; on expanding they
        // appear at the end.
        EXPECT_FALSE(Visible(memberA_));

        // Meanwhile: another section's request and this one's are ignored.
        groups_->SetExpanded(L"Other", false);
        EXPECT_TRUE(groups_->IsExpanded(L"Other"));
        groups_->SetExpanded(L"Group", true);
        // The state changes as soon as the run starts, and the request to expand is dropped,
        // neither reversing the run nor being kept for later.
        EXPECT_FALSE(groups_->IsExpanded(L"Group"));

        int top = Rect(below_).top;
        int height = WindowHeight();
        // 100 px in steps of 10 make ten steps, in which the group's height goes 110, 100 and so
        // on down to 20. The other values are compared with the previous step, so a single jump is
        // reported at the step where it happens.
        for (int step = 1; step <= 10; ++step) {
            animation.Step();
            EXPECT_EQ(top - 10, Rect(below_).top) << step;
            EXPECT_EQ(height - (adjustHost ? 10 : 0), WindowHeight()) << step;
            EXPECT_EQ(120 - 10 * step, Height(Rect(group_))) << step;
            top = Rect(below_).top;
            height = WindowHeight();
            if (step == 5)
                Shot(adjustHost ? L"section-animated-adjusted-halfway" : L"section-animated-halfway", false);
        }
        EXPECT_EQ(1, RunAnimation());  // the step that ends the run
        EXPECT_FALSE(section->IsAnimating());
        // The reference comes from the unanimated collapse, so both ways must end in the same
        // rectangles.
        for (const auto& entry : collapsed)
            EXPECT_TRUE(SameRect(entry.second, Rect(entry.first))) << Rect(entry.first).top;
        EXPECT_EQ(collapsedHeight, WindowHeight());
        EXPECT_FALSE(Visible(memberA_));
        Shot(adjustHost ? L"section-animated-adjusted-collapsed" : L"section-animated-collapsed");

        groups_->SetExpanded(L"Group", true);
        EXPECT_FALSE(Visible(memberA_));  // shown at the end
        // Ten steps that move and one that ends the run.
        EXPECT_EQ(11, RunAnimation());
        for (const auto& entry : expanded) {
            if (entry.first != group_) {  // visible now, hidden in the reference
                EXPECT_TRUE(SameRect(entry.second, Rect(entry.first))) << Rect(entry.first).top;
            }
        }
        EXPECT_EQ(120, Height(Rect(group_)));
        EXPECT_EQ(expandedHeight, WindowHeight());
        EXPECT_TRUE(Visible(memberA_));
        EXPECT_TRUE(Visible(memberB_));
        Shot(adjustHost ? L"section-animated-adjusted-expanded" : L"section-animated-expanded");
    }
}

TEST_F(CollapsibleSectionTest, TheAnimationRunsOnTheDialogsTimer) {
    BuildStandard();
    MakeGroups(true, false);
    groups_->SetExpanded(L"Group", false);
    // The deadline of 3 seconds makes the test fail when no timer message arrives, instead of
    // waiting forever. Step isn't called by hand here, so the whole way through Start, WM_TIMER
    // and Stop is covered.
    const DWORD end = GetTickCount() + 3000;
    while (groups_->GetFrameAnimation().IsRunning() && GetTickCount() < end)
        PumpMessagesFor(20);
    EXPECT_FALSE(groups_->GetFrameAnimation().IsRunning());
    EXPECT_EQ(40, Rect(below_).top);
    EXPECT_EQ(20, Height(Rect(group_)));
}

TEST_F(CollapsibleSectionTest, ASectionNestedInACollapsedOneSurvives) {
    // The inner box spans y 40 to 120 inside the outer one's 10 to 200. The inner member lies
    // within both; the outer member at 140 is below the inner box but still inside the outer one.
    HWND innerMember = dialog_.Add(L"BUTTON", L"Inner member", BS_AUTOCHECKBOX, 30, 70, 200, 20);
    HWND outerMember = dialog_.Add(L"BUTTON", L"Outer member", BS_AUTOCHECKBOX, 30, 140, 200, 20);
    HWND inner = dialog_.Add(L"BUTTON", L"Inner", BS_GROUPBOX, 20, 40, 280, 80);
    HWND outer = dialog_.Add(L"BUTTON", L"Outer", BS_GROUPBOX, 10, 10, 300, 190);
    HWND below = dialog_.Add(L"STATIC", L"Below both", 0, 10, 210, 300, 20);
    TestPainter innerPainter;
    controls_ = {{L"Outer", outer, true, &painter_},
                 {L"Inner", inner, true, &innerPainter},
                 {L"InnerMember", innerMember, false, nullptr},
                 {L"OuterMember", outerMember, false, nullptr},
                 {L"Below", below, false, nullptr}};
    MakeGroups(true, false);
    const std::map<HWND, RECT> start = AllRects();
    CollapsibleSection* innerSection = groups_->FindSection(L"Inner");
    CollapsibleSection* outerSection = groups_->FindSection(L"Outer");
    // The inner box stretches the outer one.
    EXPECT_EQ(CollapsibleSection::kStretch, innerSection->GetPolicy(outer));

    groups_->SetExpanded(L"Inner", false);
    RunAnimation();
    // The inner box goes from 80 to its header of 20, and the outer one loses the same 60. The
    // outer member moves up inside it from 140 to 80.
    EXPECT_EQ(190 - 60, Height(Rect(outer)));
    EXPECT_EQ(80, Rect(outerMember).top);
    groups_->SetExpanded(L"Outer", false);
    RunAnimation();
    EXPECT_EQ(20, Height(Rect(outer)));
    // The outer box is 130 high by now, so its own collapse to 20 takes another 110: 210 - 60 -
    // 110 = 40.
    EXPECT_EQ(210 - 60 - 110, Rect(below).top);
    EXPECT_FALSE(Visible(inner));
    // Each mark names the section that hid the window.
    EXPECT_EQ(outerSection, CollapsibleSection::HiddenBy(inner));
    // The inner member was already hidden when the outer section collapsed, so it keeps the inner
    // section's mark and isn't taken over by the outer one.
    EXPECT_EQ(innerSection, CollapsibleSection::HiddenBy(innerMember));
    Shot(L"section-nested-collapsed");

    // The hidden inner box still answers through its section.
    SetWindowTextW(inner, L"Inner (renamed)");
    EXPECT_EQ(1, innerPainter.texts);

    // Shows what the outer section hid, the inner box among it. The inner member bears the other
    // mark and stays hidden, so the inner section comes back collapsed.
    groups_->SetExpanded(L"Outer", true);
    RunAnimation();
    EXPECT_TRUE(Visible(inner));
    EXPECT_TRUE(Visible(outerMember));
    EXPECT_FALSE(Visible(innerMember));
    EXPECT_FALSE(groups_->IsExpanded(L"Inner"));

    groups_->SetExpanded(L"Inner", true);
    RunAnimation();
    EXPECT_TRUE(Visible(innerMember));
    // Both sections are expanded again, and each window must be back at its first rectangle
    // although the two toggles overlapped.
    for (const auto& entry : start)
        EXPECT_TRUE(SameRect(entry.second, Rect(entry.first))) << Rect(entry.first).top;
    Shot(L"section-nested-expanded");
}
