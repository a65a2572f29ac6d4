// Event mappings: the two process-wide maps and their loader, the
// subscription of a control's mapped events with the extended replacements,
// the attribute handlers on test controls over STATIC windows, and a real
// CostInitialize whose action text reaches a
// mapped text through the session's callback.
#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/eventsystem/EventHandlerPairs.h"
#include "stubs/setup/eventsystem/EventMappingMap.h"
#include "stubs/setup/eventsystem/EventMappings.h"
#include "stubs/setup/eventsystem/TaskbarProgressInstance.h"
#include "stubs/setup/eventsystem/TimeRemainingEventHandler.h"
#include "stubs/setup/eventsystem/WiCallBackHandler.h"
#include "stubs/setup/nativeui/TaskbarProgress.h"
#include "stubs/setup/nativeui/UiState.h"
#include "tests/stubs/setup/eventsystem/MappingTestControl.h"
#include "tests/stubs/setup/eventsystem/MappingTestPackage.h"
#include "tests/stubs/setup/eventsystem/RecordingDispatcher.h"
#include "tests/support/nativeui/FakeControlHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Calls = std::vector<std::wstring>;
using Ids = std::vector<EventId>;

// Splits a 64-bit value over two 32-bit parameters, high half first. 6000000000 is 1 * 4294967296
// + 1705032704, so Param1 is 1 and Param2 is 1705032704. A low half of 2147483648 or more arrives
// as a negative number and has to be read back as unsigned.
Event Progress64(EventId id, uint64_t value) {
    Event event(id);
    event.Param1 = static_cast<int32_t>(value >> 32);
    event.Param2 = static_cast<int32_t>(value & 0xFFFFFFFFu);
    return event;
}

// One id per pair, in the order of subscription, so a handler that serves three events appears
// three times.
Ids PairIds(const EventHandlerPairs& pairs) {
    Ids ids;
    for (const EventHandlerPairs::Pair& pair : pairs.GetPairs()) ids.push_back(pair.first);
    return ids;
}

// A test control with the pair list its mappings go to; the list goes
// first, as a control releases its handlers before it dies.
struct MappedControl {
    // Members are destroyed in reverse order, so this one must stay declared before pairs.
    std::unique_ptr<MappingTestControl> control;
    EventHandlerPairs pairs;
};

// Gives each test its own dispatcher, host, package and window, and resets the process-wide state
// around it: the mapping maps, the UI state and the taskbar progress.
class EventMappingTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_.dispatcher = &dispatcher_;
        // The first progress control claims the taskbar progress for the whole process, so one
        // left over from an earlier test would change the result.
        ReleaseTaskbarProgress();
    }
    void TearDown() override {
        // The controls go first, while the dispatcher, the window and the UI state that their
        // handler lists may need still exist. The global state is reset next, before package_ is
        // destroyed with the fixture.
        controls_.clear();
        ReleaseTaskbarProgress();
        LoadEventMappings(nullptr);
        ClearUiState();
    }

    // Opens a package with the given table rows and loads its mappings. The UI state has to be set
    // before the loader runs: the loader records hasEventMappings in it, and a later SetUiState
    // with a fresh UiState would overwrite that flag.
    void Load(const std::vector<MappingTableRow>& rows) {
        ASSERT_TRUE(package_.Open(rows));
        UiState state;
        state.dispatcher = &dispatcher_;
        state.dbSupport = package_.Db();
        SetUiState(state);
        LoadEventMappings(package_.Db());
        host_.dbSupport = package_.Db();
    }
    // The parent window is made with the first control, and host_ must know it before a control is
    // created. Nothing is subscribed here; the tests do that themselves.
    MappedControl& AddControl(const wchar_t* name, const wchar_t* property = L"") {
        if (!window_.GetHwnd()) {
            window_.CreateShown(L"Event mappings");
            host_.window = window_.GetHwnd();
        }
        // Each control lives on the heap, so the returned reference stays valid when a later call
        // makes the vector grow.
        auto mapped = std::make_unique<MappedControl>();
        mapped->control = std::make_unique<MappingTestControl>(&host_, L"D1", name, property);
        // Stacks the controls by their count so far: the first has its top at 10, the second at
        // 40, each 20 high with a gap of 10.
        const LONG top = 10 + 30 * static_cast<LONG>(controls_.size());
        mapped->control->record.rect = {10, top, 350, top + 20};
        mapped->control->record.text = name;
        mapped->control->Create();
        controls_.push_back(std::move(mapped));
        return *controls_.back();
    }

    RecordingDispatcher dispatcher_;
    FakeControlHost host_;
    MappingTestPackage package_;
    MappingTestHost window_;
    std::vector<std::unique_ptr<MappedControl>> controls_;
};

// Counts its own destruction, which shows who deletes a handler and how often. The counter is held
// by reference and must outlive the handler.
class CountingHandler : public EventSubscriber {
public:
    explicit CountingHandler(int& deleted) : deleted_(deleted) {}
    ~CountingHandler() override { ++deleted_; }
    bool OnEvent(const Event&) override { return true; }
    std::wstring GetName() const override { return L"CountingHandler"; }

private:
    int& deleted_;
};

}  // namespace

// Bar has a row in both tables for the same attribute, Bar2 only the standard one, and Status has
// two rows that do not compete. This shows that a replacement works per control and per event.
TEST_F(EventMappingTest, ExtendedRowsReplaceOnlyTheirOwnStandardEvent) {
    Load({{L"EventMapping", {L"D1", L"Bar", L"SetProgress", L"Progress"}},
          {L"TW_EventMappingEx", {L"D1", L"Bar", L"TwGlobalProgress", L"Progress"}},
          {L"EventMapping", {L"D1", L"Bar2", L"SetProgress", L"Progress"}},
          {L"EventMapping", {L"D1", L"Status", L"ActionText", L"Text"}},
          {L"TW_EventMappingEx", {L"D1", L"Status", L"TwInstallDataLog", L"Text"}}});
    ASSERT_TRUE(GetUiState().hasEventMappings);
    // Subscribed before any control is, because StartEventFeed is published during
    // SubscribeControl.
    EventIdRecorder feeds(dispatcher_, {EventIds::StartEventFeed});
    FakeProgressSink sink;

    MappedControl& bar = AddControl(L"Bar");
    bar.control->sink = &sink;
    EXPECT_TRUE(SubscribeControl(bar.control.get(), bar.pairs));
    // TwGlobalProgress is subscribed through three derived ids and not under its own, and nothing
    // of Bar's SetProgress row remains. One handler serves all three pairs.
    EXPECT_EQ((Ids{5041, 5042, 5043}), PairIds(bar.pairs));
    ASSERT_EQ(1u, bar.pairs.GetHandlerCount());
    EventSubscriber* handler = bar.pairs.GetPairs()[0].second;
    for (const EventHandlerPairs::Pair& pair : bar.pairs.GetPairs()) EXPECT_EQ(handler, pair.second);
    EXPECT_EQ(L"ProgressControlEventHandler", handler->GetName());
    ASSERT_EQ(1u, feeds.events.size());
    EXPECT_EQ(L"TwGlobalProgress", feeds.events[0].Arg1);
    EXPECT_EQ(Calls{L"Note TwGlobalProgress"}, bar.control->calls);
    // The first progress control's top-level window carries the taskbar
    // progress.
    EXPECT_EQ(window_.GetHwnd(), GetTaskbarProgress().GetWindow());
    EXPECT_FALSE(GetTaskbarProgress().IsDisabled());

    MappedControl& bar2 = AddControl(L"Bar2");
    bar2.control->sink = &sink;
    EXPECT_TRUE(SubscribeControl(bar2.control.get(), bar2.pairs));
    // Without an extended row SetProgress stays in force, again as derived ids. It asks for no
    // feed, so the number of feed events remains 1.
    EXPECT_EQ((Ids{EventIds::TwResetProgress, EventIds::TwProgressReport}), PairIds(bar2.pairs));
    EXPECT_EQ(1u, bar2.pairs.GetHandlerCount());
    EXPECT_EQ(1u, feeds.events.size());
    // A second progress control turns the taskbar progress off, although the first one had just
    // claimed it.
    EXPECT_TRUE(GetTaskbarProgress().IsDisabled());

    // TwInstallDataLog replaces ActionData, not ActionText.
    MappedControl& status = AddControl(L"Status");
    EXPECT_TRUE(SubscribeControl(status.control.get(), status.pairs));
    EXPECT_EQ((Ids{EventIds::ActionText, EventIds::TwInstallDataLog}), PairIds(status.pairs));
    EXPECT_EQ(2u, status.pairs.GetHandlerCount());
    ASSERT_EQ(2u, feeds.events.size());
    EXPECT_EQ(L"TwInstallDataLog", feeds.events[1].Arg1);
    EXPECT_EQ((Calls{L"Note ActionText", L"Note TwInstallDataLog"}), status.control->calls);

    // A control without rows still gives true as long as the package has mappings; it just gets no
    // pairs. The loader test below shows the false case.
    MappedControl& plain = AddControl(L"Plain");
    EXPECT_TRUE(SubscribeControl(plain.control.get(), plain.pairs));
    EXPECT_TRUE(plain.pairs.GetPairs().empty());

    // The published ids reach the subscribed handler.
    dispatcher_.Publish(Progress64(5041, 6000000000ull));
    // The control's range is a signed 32-bit number with a limit of 2147483647. Half of 6000000000
    // is 3000000000 and still too large, while a quarter, 1500000000, fits.
    EXPECT_EQ(1500000000, sink.maximum);
}

// The first package has only the extended table, which is enough to set the flag while the
// standard map stays empty.
TEST_F(EventMappingTest, LoaderSetsTheFlagForEitherTableAndStartsEachRunEmpty) {
    Load({{L"TW_EventMappingEx", {L"D1", L"Bar", L"TwGlobalProgress", L"Progress"}}});
    EXPECT_TRUE(GetUiState().hasEventMappings);
    EXPECT_EQ(0u, EventMappingMap::Standard().GetSize());
    // The maps are keyed by dialog and control name joined with "#".
    const std::vector<EventMappingPair>* pairs = EventMappingMap::Extended().Find(L"D1#Bar");
    ASSERT_NE(nullptr, pairs);
    ASSERT_EQ(1u, pairs->size());
    EXPECT_EQ(L"Progress", (*pairs)[0].attribute);

    // The second package is loaded without the Load helper, so the UI state still has its flag set
    // from the first. The loader must clear both the flag and the old entries itself.
    MappingTestPackage next;
    ASSERT_TRUE(next.Open({}));
    LoadEventMappings(next.Db());
    EXPECT_FALSE(GetUiState().hasEventMappings);
    EXPECT_EQ(0u, EventMappingMap::Extended().GetSize());
    MappedControl& bar = AddControl(L"Bar");
    EXPECT_FALSE(SubscribeControl(bar.control.get(), bar.pairs));
    EXPECT_TRUE(bar.pairs.GetPairs().empty());
}

TEST_F(EventMappingTest, AttributesChooseTheirHandlers) {
    Load({});
    MappedControl& mapped = AddControl(L"Any");
    FakeProgressSink sink;
    mapped.control->sink = &sink;
    // The progress events get the progress handler whatever the attribute says, even "Text" or
    // "Visible", and the attribute "Progress" gets it for any id tried here, such as EndDialog.
    // Otherwise the attribute decides. It is compared with case, so "text" falls to the default
    // handler, as does an empty attribute.
    const struct {
        EventId id;
        const wchar_t* attribute;
        const wchar_t* handler;
    } cases[] = {
        {EventIds::ActionText, L"Text", L"TextControlEventHandler"},
        {EventIds::SetProgress, L"Text", L"ProgressControlEventHandler"},
        {EventIds::TwGlobalProgress, L"Visible", L"ProgressControlEventHandler"},
        {EventIds::EndDialog, L"Progress", L"ProgressControlEventHandler"},
        {EventIds::ActionText, L"Visible", L"VisibleEventHandler"},
        {EventIds::ActionText, L"Enabled", L"EnableEventHandler"},
        {EventIds::TimeRemaining, L"TimeRemaining", L"TimeRemainingEventHandler"},
        {EventIds::ActionText, L"PropertyValue", L"PropertyValueEventHandler"},
        {EventIds::ActionText, L"text", L"DefaultEventHandler"},
        {0, L"", L"DefaultEventHandler"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<EventSubscriber> handler = CreateAttributeHandler(c.id, c.attribute, mapped.control.get());
        ASSERT_NE(nullptr, handler);
        EXPECT_EQ(c.handler, handler->GetName()) << c.id << L" " << c.attribute;
        // The handlers are called directly, without a dispatcher. The case with id 0 is sent an
        // ActionData event, and every handler has to answer true.
        EXPECT_TRUE(handler->OnEvent(Event(c.id == 0 ? EventIds::ActionData : c.id))) << c.attribute;
    }
}

TEST_F(EventMappingTest, VisibleAndEnabledTakeOnlyAnExactTrue) {
    Load({});
    MappedControl& mapped = AddControl(L"Target");
    MappingTestControl& control = *mapped.control;
    std::unique_ptr<EventSubscriber> visible = CreateAttributeHandler(EventIds::ActionText, L"Visible", &control);
    std::unique_ptr<EventSubscriber> enabled = CreateAttributeHandler(EventIds::ActionText, L"Enabled", &control);
    // "True" comes first and last, so the final case also proves that a control switched off by
    // the others comes back on.
    const struct {
        const wchar_t* argument;
        bool on;
    } cases[] = {{L"True", true}, {L"true", false}, {L"TRUE", false}, {L"", false}, {L"1", false}, {L"True", true}};
    for (const auto& c : cases) {
        visible->OnEvent(Event(EventIds::ActionText, c.argument));
        enabled->OnEvent(Event(EventIds::ActionText, c.argument));
        // Reads the control's own style, because IsWindowVisible would depend on the parent
        // windows too.
        EXPECT_EQ(c.on, control.HasVisibleStyle()) << c.argument;
        EXPECT_EQ(c.on, IsWindowEnabled(control.GetHwnd()) != FALSE) << c.argument;
    }
    // The control is visible after the last case. With staysHidden set, the event must neither
    // call the control nor change its style.
    control.staysHidden = true;
    control.calls.clear();
    visible->OnEvent(Event(EventIds::ActionText, L"False"));
    EXPECT_TRUE(control.calls.empty());
    EXPECT_TRUE(control.HasVisibleStyle());
}

// Braces in the format drop their whole group when the field inside is empty. 125 seconds are 2 *
// 60 + 5 and fill both fields, 45 leaves the minutes empty, and 600 is 10 * 60 + 0 and leaves the
// seconds empty. The space after "min" belongs to the first group, so it stays at the end of "10
// min ".
TEST_F(EventMappingTest, TimeRemainingFillsTheUiTextsFields) {
    Load({{L"UIText", {L"TimeRemaining", L"Remaining: {[1] min }{[2] sec}"}},
          {L"EventMapping", {L"D1", L"Left", L"TimeRemaining", L"TimeRemaining"}}});
    MappedControl& mapped = AddControl(L"Left");
    ASSERT_TRUE(SubscribeControl(mapped.control.get(), mapped.pairs));
    EXPECT_EQ(Ids{EventIds::TimeRemaining}, PairIds(mapped.pairs));
    const struct {
        const wchar_t* seconds;
        const wchar_t* shown;
    } cases[] = {
        {L"45", L"Remaining: 45 sec"},        // field 2 only
        {L"125", L"Remaining: 2 min 5 sec"},  // fields 1 and 2
        {L"600", L"Remaining: 10 min "},      // field 1 only
    };
    for (const auto& c : cases) {
        // Emptied for each case, so the comparison also shows that one event makes exactly one
        // call on the control.
        mapped.control->calls.clear();
        EXPECT_TRUE(dispatcher_.Publish(Event(EventIds::TimeRemaining, c.seconds)));
        EXPECT_EQ(Calls{L"Mapped 2023 " + std::wstring(c.shown)}, mapped.control->calls) << c.seconds;
        EXPECT_EQ(c.shown, mapped.control->ReadWindowText());
    }

    // Without a format text the installer would list the fields: nothing is
    // shown instead.
    class NoUiText : public MsiDbSupportImpl {
    public:
        // Uses the real session and its database, and only the lookup of the format text is
        // overridden.
        explicit NoUiText(MSIHANDLE session) : MsiDbSupportImpl(session, MsiGetActiveDatabase(session)) {}
        std::wstring GetUiText(const std::wstring&) override { return std::wstring(); }
    } noUiText(package_.Session());
    // 125 would fill both fields, so an empty result can only come from the missing format.
    TimeRemainingEventHandler empty(&noUiText, mapped.control.get());
    EXPECT_EQ(L"", empty.FormatSeconds(125));
}

// The handler publishes a SetProperty event with the property's name in Arg1 and the new value in
// Arg2, and it is this event that the test records.
TEST_F(EventMappingTest, PropertyValueSetsTheControlsProperty) {
    Load({});
    MappedControl& mapped = AddControl(L"Field", L"FIELDPROP");
    EventIdRecorder sets(dispatcher_, {EventIds::SetProperty});
    std::unique_ptr<EventSubscriber> handler =
        CreateAttributeHandler(EventIds::SelectionPath, L"PropertyValue", mapped.control.get());
    EXPECT_TRUE(handler->OnEvent(Event(EventIds::SelectionPath, L"C:\\Target")));
    ASSERT_EQ(1u, sets.events.size());
    EXPECT_EQ(L"FIELDPROP", sets.events[0].Arg1);
    EXPECT_EQ(L"C:\\Target", sets.events[0].Arg2);
}

TEST_F(EventMappingTest, PairListsReleaseEachHandlerOnce) {
    Load({{L"TW_EventMappingEx", {L"D1", L"Bar", L"TwGlobalProgress", L"Progress"}}});
    MappedControl& bar = AddControl(L"Bar");
    ASSERT_TRUE(SubscribeControl(bar.control.get(), bar.pairs));
    UnsubscribeControl(bar.pairs);
    EXPECT_TRUE(bar.pairs.GetPairs().empty());
    for (EventId id : {5041, 5042, 5043}) EXPECT_FALSE(dispatcher_.HasSubscribers(id)) << id;
    // The dispatcher records each removal, so an unchanged count shows that the second release did
    // not reach it again.
    const size_t removals = dispatcher_.unsubscribed.size();
    UnsubscribeControl(bar.pairs);
    EXPECT_EQ(removals, dispatcher_.unsubscribed.size());

    // One handler behind three pairs is deleted once, and a second release
    // deletes nothing.
    int deleted = 0;
    {
        EventHandlerPairs pairs;
        // Adopt takes ownership and returns a plain pointer for the subscriptions. The list must
        // therefore remove all pairs from the dispatcher before it deletes the handler.
        EventSubscriber* handler = pairs.Adopt(std::make_unique<CountingHandler>(deleted));
        for (EventId id : {7001, 7002, 7003}) pairs.Subscribe(&dispatcher_, id, handler);
        UnsubscribeControl(pairs);
        EXPECT_EQ(1, deleted);
        EXPECT_FALSE(dispatcher_.HasSubscribers(7002));
        UnsubscribeControl(pairs);
        EXPECT_EQ(1, deleted);

        // A list dropped without a release still leaves the dispatcher first.
        EventSubscriber* second = pairs.Adopt(std::make_unique<CountingHandler>(deleted));
        pairs.Subscribe(&dispatcher_, 7004, second);
    }
    // One from the explicit release and one from the list's destructor at the end of the scope.
    EXPECT_EQ(2, deleted);
    EXPECT_FALSE(dispatcher_.HasSubscribers(7004));
}

// Follows an action text all the way: the installer calls the registered callback, which publishes
// ActionText on the dispatcher, and the mapped handler writes it into the control's window.
TEST_F(EventMappingTest, ActionTextShowsTheTextOfARealCostInitialize) {
    Load({{L"EventMapping", {L"D1", L"Action", L"ActionText", L"Text"}},
          {L"UIText", {L"TimeRemaining", L"Remaining: {[1] min }{[2] sec}"}},
          {L"EventMapping", {L"D1", L"Left", L"TimeRemaining", L"TimeRemaining"}}});
    MappedControl& action = AddControl(L"Action");
    MappedControl& left = AddControl(L"Left");
    ASSERT_TRUE(SubscribeControl(action.control.get(), action.pairs));
    ASSERT_TRUE(SubscribeControl(left.control.get(), left.pairs));

    SessionSettings settings;
    settings.uiLevel = INSTALLUILEVEL_NONE;
    WiCallBackHandler callback(&dispatcher_, nullptr);
    // Settings, database and subscription are in place before Register, because the installer may
    // call the handler as soon as it is registered.
    callback.SetSessionSettings(&settings);
    callback.SetDbSupport(package_.Db());
    callback.Subscribe(&dispatcher_);
    ASSERT_TRUE(callback.Register(450));
    // The action runs synchronously and its messages arrive during the call, so the text can be
    // checked right afterwards.
    EXPECT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiDoActionW(package_.Session(), L"CostInitialize"));
    callback.Unsubscribe(&dispatcher_);

    EXPECT_EQ(L"Computing space requirements", action.control->ReadWindowText());
    // Gives the second control its text, "Remaining: 2 min 5 sec", so that the saved picture shows
    // both mappings filled.
    dispatcher_.Publish(Event(EventIds::TimeRemaining, L"125"));
    EXPECT_FALSE(SaveWindowShot(window_.GetHwnd(), L"event-mapping-action-text").empty());
}
