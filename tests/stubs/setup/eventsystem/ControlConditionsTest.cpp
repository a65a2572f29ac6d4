// The condition handler every control carries, on test controls over STATIC
// windows driven through the control base's own subscription.
#include "stubs/setup/eventsystem/ControlConditionHandler.h"
#include "stubs/setup/eventsystem/ControlConditions.h"
#include "stubs/setup/nativeui/CollapsibleGroups.h"
#include "stubs/setup/nativeui/UiState.h"
#include "tests/stubs/setup/eventsystem/MappingTestControl.h"
#include "tests/stubs/setup/eventsystem/MappingTestPackage.h"
#include "tests/stubs/setup/eventsystem/RecordingDispatcher.h"
#include "tests/support/nativeui/FakeControlHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Calls = std::vector<std::wstring>;

// The dialog is D1, the same one AddControl gives its controls; a row reaches a control only if
// the control name matches as well.
MappingTableRow Condition(const wchar_t* control, const wchar_t* action, const wchar_t* condition) {
    return {L"ControlCondition", {L"D1", control, action, condition}};
}

// A group box stand-in that may be collapsible.
class CollapsibleTestControl : public MappingTestControl {
public:
    using MappingTestControl::MappingTestControl;
    bool IsCollapsible() override { return collapsible; }
    // Open to change so that one test can try the same control both ways.
    bool collapsible = true;
};

// Records what the condition handler asks of the dialog's sections.
class RecordingGroups : public CollapsibleGroups {
public:
    RecordingGroups() : CollapsibleGroups(nullptr, nullptr, nullptr) {}
    void SetExpanded(const std::wstring& name, bool expand) override {
        calls.push_back(name + (expand ? L" expand" : L" collapse"));
    }
    Calls calls;
};

class ControlConditionsTest : public ::testing::Test {
protected:
    void SetUp() override { host_.dispatcher = &dispatcher_; }
    // The controls go first, while the conditions, UI state, host and dispatcher they were working
    // with are all still there.
    void TearDown() override {
        controls_.clear();
        LoadControlConditions(nullptr);
        ClearUiState();
    }

    // The package's rows loaded as the native UI does when it starts.
    void Load(const std::vector<MappingTableRow>& rows) {
        ASSERT_TRUE(package_.Open(rows));
        UiState state;
        state.dispatcher = &dispatcher_;
        state.dbSupport = package_.Db();
        // Set before the load because the loader writes hasControlConditions into this state,
        // which a later SetUiState would replace.
        SetUiState(state);
        LoadControlConditions(package_.Db());
        // The host shares the database that SetAndPublish writes to, so conditions are evaluated
        // against the values a test has just set.
        host_.dbSupport = package_.Db();
    }
    // A control of dialog D1 on the host window, created but not subscribed.
    MappingTestControl& AddControl(const wchar_t* name, const wchar_t* text = L"", bool visible = true) {
        // The window is made with the first control only; later ones join it.
        if (!window_.GetHwnd()) {
            window_.CreateShown(L"Control conditions");
            host_.window = window_.GetHwnd();
        }
        auto control = std::make_unique<MappingTestControl>(&host_, L"D1", name);
        control->record.text = text;
        // Controls are stacked 30 apart and are 20 high, so they do not overlap in the screenshot.
        // The count is taken before the new control is added: the first spans 10 to 30, the second
        // 40 to 60.
        control->record.rect = {10, 10 + 30 * static_cast<LONG>(controls_.size()), 330,
                                30 + 30 * static_cast<LONG>(controls_.size())};
        // The attributes have to be changed before Create(), which builds the window from the
        // record.
        if (!visible)
            control->record.attributes &= ~0x1;
        control->Create();
        // The vector holds pointers, so the returned reference stays valid when later controls
        // make it grow.
        controls_.push_back(std::move(control));
        return *controls_.back();
    }
    // The property that is set and the name that is announced are separate, so a test can change
    // one property and announce another. Setting comes first because the handler evaluates its
    // conditions during Publish.
    bool SetAndPublish(const wchar_t* property, const wchar_t* value, const wchar_t* published) {
        package_.Db()->SetProperty(property, value);
        return dispatcher_.Publish(Event(EventIds::TwPropertyChanged, published));
    }

    RecordingDispatcher dispatcher_;
    FakeControlHost host_;
    MappingTestPackage package_;
    MappingTestHost window_;
    std::vector<std::unique_ptr<MappingTestControl>> controls_;
};

}  // namespace

TEST_F(ControlConditionsTest, OnlyExtendedRowsApplyNothingAndSubscribeNoHandler) {
    Load({{L"TW_ControlConditionEx", {L"D1", L"C1", L"Hide", L"1"}}});
    EXPECT_FALSE(GetUiState().hasControlConditions);
    MappingTestControl& control = AddControl(L"C1", L"extended rows only");
    control.SubscribeEvents();
    EXPECT_TRUE(control.calls.empty());
    EXPECT_TRUE(control.HasVisibleStyle());
    // Without loaded conditions the handler is not subscribed at all, which spares the control
    // every property event.
    EXPECT_FALSE(dispatcher_.WasSubscribed(EventIds::TwPropertyChanged, &control.GetConditionHandler()));

    ControlConditionHandler& handler = control.GetConditionHandler();
    // Attached by hand to show that even direct calls change nothing: ApplyAll reports false, and
    // OnEvent still returns true.
    handler.SetControl(&control);
    EXPECT_FALSE(handler.ApplyAll());
    EXPECT_TRUE(handler.OnEvent(Event(EventIds::TwPropertyChanged, L"A")));
    EXPECT_TRUE(control.calls.empty());
    control.UnsubscribeEvents();
}

TEST_F(ControlConditionsTest, HideAndShowFollowTheirPropertyOnly) {
    Load({Condition(L"C1", L"Hide", L"A=1"), Condition(L"C1", L"Show", L"A<>1"), Condition(L"C2", L"show", L"1")});
    MappingTestControl& follows = AddControl(L"C1", L"C1: hidden while [A] is 1");
    // Starts hidden, so that a Show carried out by mistake would be visible in its style as well
    // as in its calls.
    MappingTestControl& lowerCase = AddControl(L"C2", L"C2: a \"show\" row never shows it", false);

    follows.SubscribeEvents();
    lowerCase.SubscribeEvents();
    EXPECT_TRUE(dispatcher_.WasSubscribed(EventIds::TwPropertyChanged, &follows.GetConditionHandler()));
    // Subscribing applies the rows at once. A is not set yet, so A=1 is false and A<>1 is true,
    // and Show is called although the control is already visible.
    EXPECT_EQ(Calls{L"Show"}, follows.calls);
    EXPECT_TRUE(lowerCase.calls.empty());
    EXPECT_FALSE(lowerCase.HasVisibleStyle());

    follows.calls.clear();
    EXPECT_TRUE(SetAndPublish(L"A", L"1", L"A"));
    EXPECT_FALSE(follows.HasVisibleStyle());
    EXPECT_EQ(Calls{L"Hide"}, follows.calls);

    // A changed, but only B is announced (and "a" is another name): nothing
    // is evaluated again.
    follows.calls.clear();
    // The control last saw A=1 and is hidden. A becomes 2 here, but the control may not react
    // until A itself is announced.
    SetAndPublish(L"A", L"2", L"B");
    SetAndPublish(L"A", L"2", L"a");
    EXPECT_TRUE(follows.calls.empty());
    EXPECT_FALSE(follows.HasVisibleStyle());

    // A already had this value; the announcement is what triggers the evaluation, and A<>1 is now
    // true.
    SetAndPublish(L"A", L"2", L"A");
    EXPECT_EQ(Calls{L"Show"}, follows.calls);
    EXPECT_TRUE(follows.HasVisibleStyle());
    EXPECT_TRUE(lowerCase.calls.empty());
    EXPECT_FALSE(lowerCase.HasVisibleStyle());
    EXPECT_FALSE(SaveWindowShot(window_.GetHwnd(), L"control-conditions").empty());

    follows.UnsubscribeEvents();
    lowerCase.UnsubscribeEvents();
    // A=1 would hide the control if the handler were still subscribed.
    SetAndPublish(L"A", L"1", L"A");
    EXPECT_TRUE(follows.HasVisibleStyle());
}

TEST_F(ControlConditionsTest, ApplyActionActsOnlyOnTrueConditionsAndExactActions) {
    // No rows are needed, because ApplyAction gets its condition and action as arguments.
    Load({});
    // staysHidden blocks Show, Hide and Animate but not Enable or Disable. An empty condition
    // counts as true, while one that cannot be parsed, such as "((", counts as not met, like "0"
    // or A=1 with A unset. Action names must match exactly, including case.
    const struct {
        const wchar_t* action;
        const wchar_t* condition;
        bool staysHidden;
        bool isDefault;
        Calls expected;
    } cases[] = {
        {L"Show", L"1", false, false, {L"Show"}},
        // A hidden default button shown again becomes the default again.
        {L"Show", L"", false, true, {L"Show", L"MakeDefault"}},
        {L"Show", L"1", true, true, {}},
        {L"Hide", L"1", false, false, {L"Hide"}},
        {L"Hide", L"1", true, false, {}},
        {L"Enable", L"1", false, true, {L"Enable", L"MakeDefault"}},
        {L"Enable", L"1", true, false, {L"Enable"}},
        {L"Disable", L"1", true, false, {L"Disable"}},
        {L"Default", L"1", false, false, {L"MakeDefault"}},
        {L"Animate", L"1", false, false, {L"Animate forward"}},
        {L"AnimateReverse", L"1", false, false, {L"Animate backward"}},
        {L"Animate", L"1", true, false, {}},
        {L"show", L"1", false, false, {}},
        {L"Expand", L"1", false, false, {}},
        {L"Collapse", L"1", false, false, {}},
        {L"Bogus", L"1", false, false, {}},
        {L"Hide", L"0", false, false, {}},
        {L"Hide", L"A=1", false, false, {}},
        {L"Hide", L"((", false, false, {}},
    };
    MappingTestControl& control = AddControl(L"C1", L"actions");
    ControlConditionHandler& handler = control.GetConditionHandler();
    handler.SetControl(&control);
    for (const auto& c : cases) {
        // All cases share one control, so its calls, its staysHidden flag and the host's default
        // control are set anew each time; a leftover default would add a MakeDefault to the next
        // case.
        control.calls.clear();
        control.staysHidden = c.staysHidden;
        host_.defaultControl = c.isDefault ? &control : nullptr;
        handler.ApplyAction(c.condition, c.action);
        EXPECT_EQ(c.expected, control.calls) << c.action << L" " << c.condition;
    }
}

// The "OR 1" makes each condition true whatever the component or feature state is, so only the
// moment of evaluation is tested. TwDdxLoad names its dialog by the window handle cut to 32 bits,
// which works because Windows handles carry no more than 32 significant bits, even in 64-bit
// processes.
TEST_F(ControlConditionsTest, StateOnlyConditionsApplyAtSetupAndReloadButNotOnPropertyChanges) {
    Load({Condition(L"C1", L"Hide", L"$MainComp=3 OR 1"), Condition(L"C1", L"Disable", L"?MainComp=3 OR 1"),
          Condition(L"C1", L"Animate", L"&Main=3 OR 1"), Condition(L"C1", L"AnimateReverse", L"!Main=3 OR 1")});
    MappingTestControl& control = AddControl(L"C1", L"component and feature states");
    control.SubscribeEvents();
    Calls applied = control.calls;
    // Sorted because the order in which the rows apply is not part of this check; the expected
    // list below has to be in sorted order too.
    std::sort(applied.begin(), applied.end());
    const Calls all = {L"Animate backward", L"Animate forward", L"Disable", L"Hide"};
    EXPECT_EQ(all, applied);

    control.calls.clear();
    // Both names occur in the conditions, but only behind a prefix, so they are not property names
    // the handler reacts to.
    for (const wchar_t* name : {L"MainComp", L"Main"})
        dispatcher_.Publish(Event(EventIds::TwPropertyChanged, name));
    EXPECT_TRUE(control.calls.empty());

    // TwDdxLoad for the control's own dialog re-applies everything.
    dispatcher_.Publish(Event(EventIds::TwDdxLoad, static_cast<int32_t>(reinterpret_cast<INT_PTR>(host_.window))));
    applied = control.calls;
    std::sort(applied.begin(), applied.end());
    EXPECT_EQ(all, applied);
    control.UnsubscribeEvents();
}

TEST_F(ControlConditionsTest, ExpandAndCollapseReachTheHostsSectionsForCollapsibleControlsOnly) {
    Load({});
    // The window is created by hand because AddControl makes only plain test controls, not
    // collapsible ones.
    window_.CreateShown(L"Collapsible conditions");
    host_.window = window_.GetHwnd();
    CollapsibleTestControl control(&host_, L"D1", L"Group");
    control.Create();
    ControlConditionHandler& handler = control.GetConditionHandler();
    handler.SetControl(&control);

    // No groups on the host: nothing, and nothing breaks.
    handler.ApplyAction(L"1", L"Collapse");

    // Attached only now, after the call without groups, so the list starts empty.
    RecordingGroups groups;
    host_.groups = &groups;
    // Of the five calls from here on, only the first two arrive: the third has a false condition,
    // the fourth a lower-case action, and the last meets a control that is no longer collapsible.
    handler.ApplyAction(L"1", L"Collapse");
    handler.ApplyAction(L"1", L"Expand");
    handler.ApplyAction(L"0", L"Expand");
    handler.ApplyAction(L"1", L"expand");
    control.collapsible = false;
    handler.ApplyAction(L"1", L"Collapse");
    EXPECT_EQ((Calls{L"Group collapse", L"Group expand"}), groups.calls);
    // Expand and Collapse go to the host's groups under the control's name and leave the control
    // itself alone.
    EXPECT_TRUE(control.calls.empty());
    // The host outlives this local object, so its pointer is reset before groups goes out of
    // scope.
    host_.groups = nullptr;
}
