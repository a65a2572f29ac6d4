// The handler between a selection tree and the folder browser, over a real
// session for the property it reads back.
#include "stubs/setup/eventsystem/SelectionBrowseEventHandler.h"
#include "tests/stubs/setup/eventsystem/MappingTestPackage.h"
#include "tests/stubs/setup/eventsystem/RecordingDispatcher.h"

#include <gtest/gtest.h>

TEST(SelectionBrowseEventHandlerTest, BrowsesOnlyAfterASelectionPath) {
    MappingTestPackage package;
    ASSERT_TRUE(package.Open({}));
    RecordingDispatcher dispatcher;
    ASSERT_TRUE(package.Db()->SetProperty(L"FEATUREDIR", L"C:\\Picked\\"));
    EventIdRecorder paths(dispatcher, {EventIds::SelectionPath});
    EventIdRecorder browses(dispatcher, {EventIds::TwBrowseDialog});
    {
        SelectionBrowseEventHandler handler(&dispatcher, package.Db());
        handler.Subscribe(&dispatcher);
        EXPECT_FALSE(dispatcher.Publish(Event(EventIds::SelectionBrowse)));
        EXPECT_TRUE(dispatcher.Publish(Event(EventIds::SelectionPath, L"", L"")));
        EXPECT_FALSE(dispatcher.Publish(Event(EventIds::SelectionBrowse)));
        EXPECT_TRUE(browses.events.empty());

        dispatcher.Publish(Event(EventIds::SelectionPath, L"", L"FEATUREDIR"));
        EXPECT_EQ(L"FEATUREDIR", handler.GetPropertyName());
        // The folder browser sets the target path of the property while the
        // browse runs: the tree learns the new path.
        browses.onEvent = [&](const Event& event) {
            EXPECT_TRUE(handler.IsBrowsing());
            dispatcher.Publish(Event(EventIds::SetTargetPath, L"OTHERDIR"));
            dispatcher.Publish(Event(EventIds::SetTargetPath, event.Arg1));
            return true;
        };
        paths.events.clear();
        EXPECT_TRUE(dispatcher.Publish(Event(EventIds::SelectionBrowse)));
        ASSERT_EQ(1u, browses.events.size());
        EXPECT_EQ(L"FEATUREDIR", browses.events[0].Arg1);
        ASSERT_EQ(1u, paths.events.size());
        EXPECT_EQ(L"C:\\Picked\\", paths.events[0].Arg1);
        EXPECT_FALSE(handler.IsBrowsing());

        browses.onEvent = [](const Event&) { return false; };
        EXPECT_FALSE(dispatcher.Publish(Event(EventIds::SelectionBrowse)));
        // Outside a browse a target path changes nothing.
        paths.events.clear();
        dispatcher.Publish(Event(EventIds::SetTargetPath, L"FEATUREDIR"));
        EXPECT_TRUE(paths.events.empty());
        EXPECT_FALSE(handler.OnEvent(Event(EventIds::EndDialog)));
    }
    EXPECT_FALSE(dispatcher.HasSubscribers(EventIds::SelectionBrowse));
    EXPECT_FALSE(dispatcher.HasSubscribers(EventIds::SetTargetPath));
}
