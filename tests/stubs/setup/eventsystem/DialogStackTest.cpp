/*
 * Checks which dialog name the stack reports while the folder picker is on top, and how long it
 * remembers a dialog to be shown again.
 */
#include "stubs/setup/eventsystem/DialogStack.h"

#include <gtest/gtest.h>

TEST(DialogStackTest, CurrentNameSkipsTheFolderPicker) {
    DialogStack stack;
    stack.SetLastDialog(L"Last");
    EXPECT_EQ(L"Last", stack.GetCurrentName());
    stack.OnCreated(L"TwPredefOpen", 1);
    EXPECT_EQ(L"Last", stack.GetCurrentName());  // nothing below the picker
    stack.Pop();
    stack.OnCreated(L"Browse", 2);
    stack.OnCreated(L"TwPredefOpen", 3);
    EXPECT_EQ(L"Browse", stack.GetCurrentName());
    // The picker is skipped for the name but not for the window.
    EXPECT_EQ(3, stack.GetTopWindow());
}

TEST(DialogStackTest, TheDialogToShowAgainIsKeptOnlyForItself) {
    DialogStack stack;
    stack.SetLastDialog(L"Welcome");
    EXPECT_EQ(L"Welcome", stack.ReshowCurrent());
    stack.OnCreated(L"Features", 7);
    EXPECT_EQ(L"Features", stack.ReshowCurrent());
    EXPECT_TRUE(stack.KeepReshowFor(L"Features"));
    EXPECT_EQ(L"Features", stack.GetReshowDialog());
    EXPECT_FALSE(stack.KeepReshowFor(L"Progress"));  // another dialog came first
    EXPECT_EQ(L"", stack.GetReshowDialog());
    // The mismatch cleared the remembered name, so even the right dialog is now refused.
    EXPECT_FALSE(stack.KeepReshowFor(L"Features"));
}
