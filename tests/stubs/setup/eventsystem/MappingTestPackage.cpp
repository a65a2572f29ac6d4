/*
 * Builds an .msi file in the scratch folder and opens a Windows Installer session on it for tests
 * of control conditions and event mappings. Open writes the tables first and the rows after them
 * through a TestPackageBuilder, then hands the session and its active database to the support
 * object that Db() returns. The destructor takes this down in reverse order.
 */
#include "tests/stubs/setup/eventsystem/MappingTestPackage.h"

#include "tests/support/TestPackageBuilder.h"
#include <gtest/gtest.h>

namespace {

const wchar_t* const kTables[] = {
    L"CREATE TABLE `ControlCondition` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Action` "
    L"CHAR(50) NOT NULL, `Condition` CHAR(255) NOT NULL PRIMARY KEY `Dialog_`, `Control_`, `Action`, `Condition`)",
    L"CREATE TABLE `TW_ControlConditionEx` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Action` "
    L"CHAR(50) NOT NULL, `Condition` CHAR(255) NOT NULL PRIMARY KEY `Dialog_`, `Control_`, `Action`, `Condition`)",
    L"CREATE TABLE `EventMapping` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` CHAR(50) "
    L"NOT NULL, `Attribute` CHAR(50) NOT NULL PRIMARY KEY `Dialog_`, `Control_`, `Event`)",
    L"CREATE TABLE `TW_EventMappingEx` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` "
    L"CHAR(50) NOT NULL, `Attribute` CHAR(50) NOT NULL PRIMARY KEY `Dialog_`, `Control_`, `Event`)",
    L"CREATE TABLE `UIText` (`Key` CHAR(72) NOT NULL, `Text` CHAR(255) LOCALIZABLE PRIMARY KEY `Key`)",
};

bool InsertRow(TestPackageBuilder& builder, const MappingTableRow& row) {
    std::vector<TestValue> values(row.values.begin(), row.values.end());
    if (row.table == L"UIText")
        return builder.Insert(row.table, {L"Key", L"Text"}, values);
    if (row.table == L"ControlCondition" || row.table == L"TW_ControlConditionEx")
        return builder.Insert(row.table, {L"Dialog_", L"Control_", L"Action", L"Condition"}, values);
    // Any other table name ends up here, so a misspelt one is tried with the event mapping
    // columns.
    return builder.Insert(row.table, {L"Dialog_", L"Control_", L"Event", L"Attribute"}, values);
}

}  // namespace

MappingTestPackage::~MappingTestPackage() {
    // db_ works on session_, so it goes before the handle is closed; left to member destruction it
    // would go after.
    db_.reset();
    if (session_)
        MsiCloseHandle(session_);
}

bool MappingTestPackage::Open(const std::vector<MappingTableRow>& rows) {
    const std::wstring path = folder_.File(L"mapping.msi");
    {
        // The block ends the builder's life before msi.dll opens the same file.
        TestPackageBuilder builder(path);
        if (!builder.AddMinimalPackage())
            return false;
        for (const wchar_t* sql : kTables) {
            if (!builder.Execute(sql))
                return false;
        }
        for (const MappingTableRow& row : rows) {
            if (!InsertRow(builder, row))
                return false;
        }
        if (!builder.Finish())
            return false;
    }
    // The level is process-wide and a session takes the one in force when it is opened, so this
    // precedes MsiOpenPackageW.
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    const UINT opened = MsiOpenPackageW(path.c_str(), &session_);
    EXPECT_EQ(static_cast<UINT>(ERROR_SUCCESS), opened);
    if (opened != ERROR_SUCCESS)
        return false;
    db_ = std::make_unique<MsiDbSupportImpl>(session_, MsiGetActiveDatabase(session_));
    return true;
}
