// The item readers of list, combo, list-view, check-box and radio-button
// controls over a real package, and the files-in-use list.
#include "stubs/setup/nativeui/CheckBoxTableReader.h"
#include "stubs/setup/nativeui/ComboItemReader.h"
#include "stubs/setup/nativeui/InstallerUnits.h"
#include "stubs/setup/nativeui/ListItemReader.h"
#include "stubs/setup/nativeui/ListViewItemReader.h"
#include "stubs/setup/nativeui/MergedControlRecord.h"
#include "stubs/setup/nativeui/RadioButtonTableReader.h"
#include "tests/support/nativeui/ForwardingDbSupport.h"
#include "tests/support/nativeui/UiTestPackage.h"
#include <gtest/gtest.h>

namespace {

MergedControlRecord MakeControl(const wchar_t* dialog, const wchar_t* property) {
    ControlRecordValues values;
    values.dialog = dialog;
    values.name = L"Items";
    values.type = L"ListBox";
    values.property = property;
    return MergedControlRecord(values);
}

std::vector<std::wstring> Values(const std::vector<ListItem>& items) {
    std::vector<std::wstring> values;
    for (const ListItem& item : items) values.push_back(item.Value);
    return values;
}

}  // namespace

TEST(ItemReaders, ReadTheirRowsInOrderWithTheBoundProperty) {
    UiTestPackage package;
    ASSERT_TRUE(package.AddStandardRows());
    ASSERT_TRUE(package.Open());
    MsiDbSupport* db = package.Db();

    ListItemReader list(db);
    list.Load(MakeControl(L"Second", L"LIST"));
    ASSERT_EQ(2u, list.GetItems().size());
    EXPECT_EQ(L"LIST", list.GetItems()[0].Property);
    EXPECT_EQ((std::vector<std::wstring>{L"one", L"two"}), Values(list.GetItems()));
    EXPECT_EQ(L"First", list.GetItems()[0].Text);
    list.Load(MakeControl(L"Second", L"NONE"));
    EXPECT_TRUE(list.GetItems().empty());

    // A quote in the value reaches the query as a value, not as SQL.
    ComboItemReader combo(db);
    combo.Load(L"it's");
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b"}), Values(combo.GetItems()));
    EXPECT_EQ(L"Bee", combo.GetItems()[1].Text);

    ListViewItemReader view(db);
    view.Load(L"VIEW");
    ASSERT_EQ(2u, view.GetItems().size());
    EXPECT_EQ(L"v1", view.GetItems()[0].Value);
    EXPECT_EQ(L"", view.GetItems()[0].Binary);
    EXPECT_EQ(L"Icon2", view.GetItems()[1].Binary);
    EXPECT_EQ(L"Two", view.GetItems()[1].Text);
    EXPECT_EQ(-1, view.GetItems()[1].ImageIndex);

    CheckBoxTableReader box(db);
    EXPECT_TRUE(box.Read(L"AGREE"));
    EXPECT_EQ(L"AGREE", box.GetProperty());
    EXPECT_EQ(L"yes", box.GetValue());
    CheckBoxTableReader missing(db);
    EXPECT_FALSE(missing.Read(L"NOPE"));
    EXPECT_EQ(L"", missing.GetValue());

    ControlRecordValues groupValues;
    groupValues.dialog = L"Second";
    groupValues.name = L"ModeGroup";
    groupValues.type = L"RadioButtonGroup";
    groupValues.property = L"MODE";
    MergedControlRecord group(groupValues);
    RadioButtonTableReader radios(db);
    radios.Load(group);
    ASSERT_EQ(2u, radios.GetRecords().size());
    const RadioButtonRecord& typical = *radios.GetRecords()[0];
    const RadioButtonRecord& custom = *radios.GetRecords()[1];
    EXPECT_EQ(L"Typical", typical.GetValue());
    EXPECT_EQ(L"Custom", custom.GetValue());
    EXPECT_EQ(L"Second", custom.GetDialog());
    EXPECT_EQ(L"ModeGroup", custom.GetName());
    EXPECT_EQ(L"ModeGroup", custom.GetParent());
    EXPECT_EQ(L"MODE", custom.GetProperty());
    EXPECT_EQ(L"RadioButton", custom.GetType());
    EXPECT_EQ(L"&Custom", custom.GetText());
    EXPECT_EQ(L"Custom", custom.GetTooltip());
    EXPECT_EQ(L"Typical", typical.GetTooltip());
    EXPECT_EQ(L"", custom.GetData());
    EXPECT_EQ(0, custom.GetAttributes());
    const int previousScale = GetInstallerUnitScale();
    SetInstallerUnitScale(16);
    RECT rect = {};
    custom.GetScaledRect(rect);
    SetInstallerUnitScale(previousScale);
    EXPECT_EQ(0, rect.left);
    EXPECT_EQ(26, rect.top);
    EXPECT_EQ(160, rect.right);
    EXPECT_EQ(46, rect.bottom);
    radios.Clear();
    EXPECT_TRUE(radios.GetRecords().empty());
}

TEST(ItemReaders, FilesInUseListFromTheProperty) {
    const wchar_t* const kFive = L"msg{&^&}p1{&^&}p2{&^&}p3{&^&}p4";
    struct Case {
        const wchar_t* dialog;
        const wchar_t* value;
        std::vector<std::wstring> items;
    } cases[] = {
        {L"FilesInUse", kFive, {L"p1", L"p2", L"p3", L"p4"}},
        {L"MsiRMFilesInUse", kFive, {L"p2", L"p4"}},
        // An even count of parts ends on the last one.
        {L"MsiRMFilesInUse", L"msg{&^&}1234{&^&}app.exe{&^&}tail", {L"app.exe", L"tail"}},
        {L"MsiRMFilesInUse", L"msg{&^&}only", {L"only"}},
        // An empty part stops the list.
        {L"FilesInUse", L"msg{&^&}p1{&^&}{&^&}p3", {L"p1"}},
        {L"MsiRMFilesInUse", L"msg{&^&}1{&^&}{&^&}3{&^&}p4", {}},
        {L"FilesInUse", L"msg", {}},
        {L"FilesInUse", L"", {}},
        {L"msirmfilesinuse", kFive, {L"p1", L"p2", L"p3", L"p4"}},  // the dialog name is exact
    };
    for (const Case& c : cases) {
        ForwardingDbSupport db;
        db.properties[L"FileInUseProcess"] = c.value;
        ListItemReader reader(&db);
        reader.Load(MakeControl(c.dialog, L"FileInUseProcess"));
        EXPECT_EQ(c.items, Values(reader.GetItems())) << "dialog " << testing::PrintToString(c.dialog) << ", value "
                                                      << testing::PrintToString(c.value);
        for (const ListItem& item : reader.GetItems()) {
            EXPECT_EQ(L"", item.Property);
            EXPECT_EQ(L"", item.Text);
        }
        EXPECT_EQ(0, db.readTableCalls);
    }
}
