/*
 * Builds a small package in a scratch folder, opens it as an installer session and wraps the
 * session and its database for the tests. SetUp has to finish the file before opening it, and
 * TearDown lets go in the reverse order. A failed ASSERT leaves SetUp early, yet TearDown still
 * runs, so it copes with a session that was never opened.
 */
#include "tests/stubs/setup/eventsystem/InstallerSessionFixture.h"

#include "tests/support/TestPackageBuilder.h"

void InstallerSessionFixture::SetUp() {
    const std::wstring path = folder_.File(L"session.msi");
    {
        // Lives in its own block, so the builder is gone before the package is opened.
        TestPackageBuilder builder(path);
        ASSERT_TRUE(builder.AddMinimalPackage());
        ASSERT_TRUE(builder.Insert(L"Error", {L"Error", L"Message"}, {8, L"Action [Time]: [1]. [2]"}));
        ASSERT_TRUE(builder.Insert(L"Error", {L"Error", L"Message"}, {14, L"Action start [Time]: [1]."}));
        ASSERT_TRUE(builder.Insert(L"Error", {L"Error", L"Message"},
                                   {15, L"Action ended [Time]: [1]. Return value [2]."}));
        ASSERT_TRUE(builder.Execute(L"CREATE TABLE `UIText` (`Key` CHAR(72) NOT NULL, `Text` CHAR(255) LOCALIZABLE "
                                    L"PRIMARY KEY `Key`)"));
        ASSERT_TRUE(builder.Insert(L"UIText", {L"Key", L"Text"}, {L"ErrorMsgTitle", L"Setup error"}));
        // The apostrophe delimits text in installer SQL, so this key tests lookups that build a
        // query from it.
        ASSERT_TRUE(builder.Insert(L"UIText", {L"Key", L"Text"}, {L"it's", L"quoted key"}));
        ASSERT_TRUE(builder.Execute(
            L"CREATE TABLE `Binary` (`Name` CHAR(72) NOT NULL, `Data` OBJECT NOT NULL PRIMARY KEY `Name`)"));
        ASSERT_TRUE(builder.Insert(L"Binary", {L"Name", L"Data"}, {L"One", TestValue::MakeStream({1, 2, 3})}));
        ASSERT_TRUE(builder.Insert(L"Binary", {L"Name", L"Data"}, {L"Two", TestValue::MakeStream({9, 8})}));
        ASSERT_TRUE(builder.Insert(L"Component", {L"Component", L"ComponentId", L"Directory_", L"Attributes"},
                                   {L"__Hidden", L"{7A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}", L"TARGETDIR", 0}));
        ASSERT_TRUE(builder.Finish());
    }
    // Set before the open, so that the session starts without any installer dialogs.
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiOpenPackageW(path.c_str(), &session_));
    db_ = std::make_unique<MsiDbSupportImpl>(session_, MsiGetActiveDatabase(session_));
}

void InstallerSessionFixture::TearDown() {
    // Goes first because it works on the session closed next.
    db_.reset();
    if (session_) MsiCloseHandle(session_);
}
