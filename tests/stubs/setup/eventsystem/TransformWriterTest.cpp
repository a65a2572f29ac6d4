/*
 * Builds a reference and a target package in a scratch folder, changes the target through SQL and
 * has TransformWriter::Write turn the difference into a transform. The main check is a round trip:
 * Windows Installer applies the transform to a fresh copy of the reference, and the Property rows
 * must then equal the target's. Further tests read the transform's class id and summary, apply it
 * from inside a package, and look at failures and at stream name encoding. Database handles live
 * in narrow scopes, because the same files are reopened or copied by the next step.
 */
#include "stubs/setup/eventsystem/MsiStreamName.h"
#include "stubs/setup/eventsystem/MsiHandleSlot.h"
#include "stubs/setup/eventsystem/TransformWriter.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"
#include <gtest/gtest.h>
#include <objbase.h>
#include <wrl/client.h>
#include <map>
#include <set>

namespace {

using Microsoft::WRL::ComPtr;
using PropertyMap = std::map<std::wstring, std::wstring>;

const wchar_t kTargetProductCode[] = L"{0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9}";

// The return code is not looked at, so a field that cannot be read comes back as the empty text
// the buffer starts with. Values must fit 512 characters with their terminator.
std::wstring RecordText(MSIHANDLE record, UINT field) {
    wchar_t buffer[512] = L"";
    DWORD size = 512;
    MsiRecordGetStringW(record, field, buffer, &size);
    return buffer;
}

// Rows go into a map, so two databases compare equal whatever order their rows are stored in. The
// checks are EXPECT, not ASSERT, because gtest's fatal assertions need a function that returns
// void.
PropertyMap ReadProperties(MSIHANDLE database) {
    PropertyMap rows;
    ScopedMsiHandle view;
    EXPECT_EQ(ERROR_SUCCESS, MsiDatabaseOpenViewW(database, L"SELECT `Property`, `Value` FROM `Property`",
                                                  HandleSlot(view)));
    EXPECT_EQ(ERROR_SUCCESS, MsiViewExecute(view.Get(), 0));
    ScopedMsiHandle record;
    // Any code other than success ends the loop; after the last row that is ERROR_NO_MORE_ITEMS.
    while (MsiViewFetch(view.Get(), HandleSlot(record)) == ERROR_SUCCESS)
        rows[RecordText(record.Get(), 1)] = RecordText(record.Get(), 2);
    return rows;
}

// The handle is closed on return, so the caller can open or copy the file again afterwards.
PropertyMap ReadProperties(const std::wstring& path) {
    ScopedMsiHandle database;
    EXPECT_EQ(ERROR_SUCCESS, MsiOpenDatabaseW(path.c_str(), MSIDBOPEN_READONLY, HandleSlot(database)));
    return ReadProperties(database.Get());
}

// Runs SQL with text values bound; the database at path is committed.
void Change(const std::wstring& path, const std::vector<std::vector<std::wstring>>& statements) {
    // In each statement, element 0 is the SQL and the rest are the values for its question marks,
    // in order. A fatal assertion here leaves only this function, which is why callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    ScopedMsiHandle database;
    ASSERT_EQ(ERROR_SUCCESS, MsiOpenDatabaseW(path.c_str(), MSIDBOPEN_TRANSACT, HandleSlot(database)));
    for (const auto& statement : statements) {
        ScopedMsiHandle view;
        ASSERT_EQ(ERROR_SUCCESS, MsiDatabaseOpenViewW(database.Get(), statement[0].c_str(), HandleSlot(view)))
            << testing::PrintToString(statement[0]);
        // Record fields count from 1 and element 0 is the SQL, so statement[i] goes straight into
        // field i. An UPDATE with two values has three elements and gets a record of two fields.
        ScopedMsiHandle values(MsiCreateRecord(static_cast<UINT>(statement.size() - 1)));
        for (size_t i = 1; i < statement.size(); ++i)
            MsiRecordSetStringW(values.Get(), static_cast<UINT>(i), statement[i].c_str());
        ASSERT_EQ(ERROR_SUCCESS, MsiViewExecute(view.Get(), values.Get()));
    }
    // A database opened with MSIDBOPEN_TRANSACT drops its changes when closed without a commit.
    ASSERT_EQ(ERROR_SUCCESS, MsiDatabaseCommit(database.Get()));
}

// A reference package in code page 1250 (not the prefix's ANSI code page) with a row the changes may delete.
class TransformWriterTest : public ::testing::Test {
protected:
    // The builder sits in its own block so that it is gone before the file is copied. The target
    // starts as an exact copy, so what the transform has to carry is just what a test changes
    // afterwards.
    void SetUp() override {
        reference_ = scratch_.File(L"reference.msi");
        {
            TestPackageBuilder package(reference_);
            ASSERT_TRUE(package.AddMinimalPackage());
            ASSERT_TRUE(package.SetProperty(L"OBSOLETE", L"old"));
            ASSERT_TRUE(package.Commit());
            const std::wstring idt = scratch_.File(L"cp.idt");
            // An import file naming _ForceCodepage sets the database's code page instead of adding
            // a table: two empty lines, then the code page, a tab and that name.
            WriteTextFile(idt, "\r\n\r\n1250\t_ForceCodepage\r\n");
            ASSERT_EQ(ERROR_SUCCESS, MsiDatabaseImportW(package.Database(), scratch_.Path().c_str(), L"cp.idt"));
            ASSERT_TRUE(package.Finish());
        }
        target_ = scratch_.File(L"target.msi");
        ASSERT_TRUE(CopyFileW(reference_.c_str(), target_.c_str(), FALSE));
    }

    // Applies the transform to a fresh copy of the reference; its rows.
    PropertyMap ApplyToCopy(const std::wstring& transform) {
        // The copy is made anew in each call, overwriting an earlier one, so no rows of a previous
        // transform are left in it.
        const std::wstring copy = scratch_.File(L"applied.msi");
        EXPECT_TRUE(CopyFileW(reference_.c_str(), copy.c_str(), FALSE));
        ScopedMsiHandle database;
        EXPECT_EQ(ERROR_SUCCESS, MsiOpenDatabaseW(copy.c_str(), MSIDBOPEN_TRANSACT, HandleSlot(database)));
        // With 0 for the error conditions nothing is suppressed: a transform that adds an existing
        // row or deletes an absent one fails here. The result is read through the same handle and
        // never committed.
        EXPECT_EQ(ERROR_SUCCESS, MsiDatabaseApplyTransformW(database.Get(), transform.c_str(), 0));
        return ReadProperties(database.Get());
    }

    ScratchFolder scratch_;
    std::wstring reference_;
    std::wstring target_;
};

// The name becomes part of the gtest test name, so it may hold only letters, digits and
// underscores.
struct ChangeCase {
    const char* name;
    std::vector<std::vector<std::wstring>> statements;
};

// gtest finds this by argument-dependent lookup and prints the case's name instead of the bytes of
// the struct.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

// The two statements take their values in opposite order: kUpdate wants the new value first and
// then the property, kInsert the property first and then the value.
const wchar_t kUpdate[] = L"UPDATE `Property` SET `Value`=? WHERE `Property`=?";
const wchar_t kInsert[] = L"INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)";

class TransformWriterChangeTest : public TransformWriterTest, public testing::WithParamInterface<ChangeCase> {};

// Comparing all rows also catches changes the transform should not make, such as a property lost
// beside the one updated.
TEST_P(TransformWriterChangeTest, AppliedToTheReferenceItGivesTheTargetRows) {
    ASSERT_NO_FATAL_FAILURE(Change(target_, GetParam().statements));
    const std::wstring transform = scratch_.File(L"t.mst");
    ASSERT_EQ(ERROR_SUCCESS, TransformWriter::Write(reference_, target_, transform, 0x3F, 0));
    EXPECT_EQ(ReadProperties(target_), ApplyToCopy(transform));
}

// "Identical" has no statements, so a transform without differences must still be written and
// apply. "CodePageCharacter" uses letters that code page 1250 holds, so they survive only if text
// is converted with the database's own code page. "Together" mixes update, insert and delete in
// one table.
INSTANTIATE_TEST_SUITE_P(
    Rows, TransformWriterChangeTest,
    testing::Values(
        ChangeCase{"Identical", {}},
        ChangeCase{"BlankValue", {{kUpdate, L" ", L"ProductName"}}},
        ChangeCase{"CodePageCharacter", {{kUpdate, L"\u0141\u00f3d\u017a Caf\u00e9", L"ProductName"}}},
        ChangeCase{"NewRow", {{kInsert, L"TW_PRODUCTNAME_ARP", L"Second Copy"}}},
        ChangeCase{"NewProductCode", {{kUpdate, kTargetProductCode, L"ProductCode"}}},
        ChangeCase{"DeletedRow", {{L"DELETE FROM `Property` WHERE `Property`=?", L"OBSOLETE"}}},
        ChangeCase{"Together",
                   {{kUpdate, L"Caf\u00e9", L"ProductName"},
                    {kUpdate, kTargetProductCode, L"ProductCode"},
                    {kInsert, L"TW_PRODUCTNAME_ARP", L"Caf\u00e9"},
                    {kInsert, L"InstanceId", L" #1"},
                    {L"DELETE FROM `Property` WHERE `Property`=?", L"OBSOLETE"}}}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// The colon tells Windows Installer to look for the transform among the storages of the open
// database instead of on disk. The package is finished in its own block before it is opened again.
TEST_F(TransformWriterTest, EmbeddedInStoragesItAppliesByColonName) {
    ASSERT_NO_FATAL_FAILURE(Change(target_, {{kInsert, L"TW_PRODUCTNAME_ARP", L"Second Copy"}}));
    const std::wstring transform = scratch_.File(L"t.mst");
    ASSERT_EQ(ERROR_SUCCESS, TransformWriter::Write(reference_, target_, transform, 0x3F, 0));
    const std::wstring package = scratch_.File(L"embedding.msi");
    {
        TestPackageBuilder builder(package);
        ASSERT_TRUE(builder.AddMinimalPackage());
        ASSERT_TRUE(builder.AddEmbeddedTransform(L"INST1.mst", transform));
        ASSERT_TRUE(builder.Finish());
    }
    ScopedMsiHandle database;
    ASSERT_EQ(ERROR_SUCCESS, MsiOpenDatabaseW(package.c_str(), MSIDBOPEN_READONLY, HandleSlot(database)));
    ASSERT_EQ(ERROR_SUCCESS, MsiDatabaseApplyTransformW(database.Get(), L":INST1.mst", 0));
    EXPECT_EQ(L"Second Copy", ReadProperties(database.Get())[L"TW_PRODUCTNAME_ARP"]);
}

// Meant for text properties: a number or an absent property leaves the buffer empty and gives an
// empty text.
std::wstring SummaryText(MSIHANDLE summary, UINT pid) {
    UINT type = 0;
    INT number = 0;
    FILETIME time = {};
    wchar_t buffer[256] = L"";
    DWORD size = 256;
    MsiSummaryInfoGetPropertyW(summary, pid, &type, &number, &time, buffer, &size);
    return buffer;
}

// The target gets its own product code and the language 1036, so a summary field filled from the
// wrong package shows up as a wrong value.
TEST_F(TransformWriterTest, SummaryNamesBothPackagesAndSuppressesErrors) {
    ASSERT_NO_FATAL_FAILURE(Change(target_, {{kUpdate, kTargetProductCode, L"ProductCode"}}));
    {
        ScopedMsiHandle database;
        ASSERT_EQ(ERROR_SUCCESS, MsiOpenDatabaseW(target_.c_str(), MSIDBOPEN_TRANSACT, HandleSlot(database)));
        ScopedMsiHandle summary;
        // The 2 is the number of properties that may be changed; with 0 the summary would be
        // read-only.
        ASSERT_EQ(ERROR_SUCCESS, MsiGetSummaryInformationW(database.Get(), nullptr, 2, HandleSlot(summary)));
        ASSERT_EQ(ERROR_SUCCESS, MsiSummaryInfoSetPropertyW(summary.Get(), PIDSI_TEMPLATE, VT_LPSTR, 0, nullptr,
                                                            L"Intel;1036"));
        // Persist only hands the summary to the database; the commit after it writes the file.
        ASSERT_EQ(ERROR_SUCCESS, MsiSummaryInfoPersist(summary.Get()));
        ASSERT_EQ(ERROR_SUCCESS, MsiDatabaseCommit(database.Get()));
    }
    const std::wstring transform = scratch_.File(L"t.mst");
    ASSERT_EQ(ERROR_SUCCESS, TransformWriter::Write(reference_, target_, transform, 0x3F, 0));

    ComPtr<IStorage> storage;
    ASSERT_EQ(S_OK, StgOpenStorage(transform.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                                   storage.GetAddressOf()));
    STATSTG stat = {};
    ASSERT_EQ(S_OK, storage->Stat(&stat, STATFLAG_NONAME));
    EXPECT_TRUE(IsEqualCLSID(kMsiTransformClassId, stat.clsid));
    // Lets go of the file before Windows Installer opens it by path below.
    storage.Reset();

    ScopedMsiHandle summary;
    ASSERT_EQ(ERROR_SUCCESS, MsiGetSummaryInformationW(0, transform.c_str(), 0, HandleSlot(summary)));
    UINT type = 0;
    INT charCount = 0;
    FILETIME time = {};
    ASSERT_EQ(ERROR_SUCCESS, MsiSummaryInfoGetPropertyW(summary.Get(), PIDSI_CHARCOUNT, &type, &charCount, &time,
                                                        nullptr, nullptr));
    // The low word holds the error conditions and the high word the validation flags: 0x3F with
    // validation 0 stays 0x3F.
    EXPECT_EQ(0x3F, charCount) << "error conditions low, no validation high";
    // Template comes from the reference (1033) and last author from the target (1036). The
    // revision number joins the reference's product code and version, the target's, and the
    // upgrade code, with semicolons between.
    EXPECT_EQ(L"Intel;1033", SummaryText(summary.Get(), PIDSI_TEMPLATE));
    EXPECT_EQ(L"Intel;1036", SummaryText(summary.Get(), PIDSI_LASTAUTHOR));
    EXPECT_EQ(L"{5B1C2E10-7A3D-4F21-9C55-0E1D2A3B4C51}1.0.0;" + std::wstring(kTargetProductCode) + L"1.0.0;" +
                  ReadProperties(target_)[L"UpgradeCode"],
              SummaryText(summary.Get(), PIDSI_REVNUMBER));
}

TEST_F(TransformWriterTest, FailuresLeaveNoFile) {
    // The first case fails on reading the reference, the second on creating the output in a folder
    // that does not exist. Where expected is 0, any code but success passes.
    const struct {
        std::wstring reference;
        std::wstring transform;
        UINT expected;  // 0: the installer's own code
    } cases[] = {
        {scratch_.File(L"missing.msi"), scratch_.File(L"a.mst"), 0},
        {reference_, scratch_.File(L"no-such-folder\\b.mst"), ERROR_WRITE_FAULT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.transform));
        const UINT result = TransformWriter::Write(c.reference, target_, c.transform, 0x3F, 0);
        EXPECT_NE(static_cast<UINT>(ERROR_SUCCESS), result);
        if (c.expected) {
            EXPECT_EQ(c.expected, result);
        }
        EXPECT_FALSE(PathExists(c.transform));
    }
}

// The encoding must find the streams msi.dll itself wrote.
TEST_F(TransformWriterTest, StreamNamesMatchTheInstallersOwn) {
    const std::wstring path = scratch_.File(L"streams.msi");
    {
        TestPackageBuilder package(path);
        ASSERT_TRUE(package.AddMinimalPackage());
        // A stream in a table row is named after table and key, so this row gives "Binary.icon",
        // looked up below with the table flag off.
        ASSERT_TRUE(package.AddBinary(L"icon", {1, 2, 3}));
        ASSERT_TRUE(package.Finish());
    }
    ComPtr<IStorage> storage;
    ASSERT_EQ(S_OK, StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                                   storage.GetAddressOf()));
    ComPtr<IEnumSTATSTG> elements;
    ASSERT_EQ(S_OK, storage->EnumElements(0, nullptr, 0, elements.GetAddressOf()));
    std::set<std::wstring> names;
    STATSTG stat = {};
    while (elements->Next(1, &stat, nullptr) == S_OK) {
        names.insert(stat.pwcsName);
        // EnumElements hands out names allocated by COM, which the caller has to free.
        CoTaskMemFree(stat.pwcsName);
    }
    const struct {
        const wchar_t* name;
        bool table;
    } cases[] = {
        {L"_StringPool", true}, {L"_StringData", true}, {L"Property", true},
        {L"InstallExecuteSequence", true}, {L"Binary.icon", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(1u, names.count(EncodeMsiStreamName(c.name, c.table))) << testing::PrintToString(c.name);
}

}  // namespace
