#include "stubs/setup/nativeui/IconCache.h"
#include "platform/core/GdiHolders.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"
#include "tests/platform/core/TestIconFile.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <msiquery.h>

namespace {

const COLORREF kRed = RGB(220, 20, 20);
const COLORREF kBlue = RGB(20, 40, 220);
const COLORREF kGreen = RGB(20, 200, 40);

// A database with the Icon table (Name s72 key, Data stream), open for
// changes through the same handle the cache reads.
class IconPackage : public testing::Test {
protected:
    void SetUp() override {
        MSIHANDLE database = 0;
        ASSERT_EQ(MsiOpenDatabaseW(folder_.File(L"icons.msi").c_str(), MSIDBOPEN_CREATE, &database), 0u);
        database_.Reset(database);
        ASSERT_TRUE(Run(L"CREATE TABLE `Icon` (`Name` CHAR(72) NOT NULL, `Data` OBJECT NOT NULL PRIMARY KEY `Name`)"));
        ASSERT_TRUE(InsertIcon(L"Feature.ico", {{16, kRed}, {32, kBlue}}));
        ASSERT_TRUE(InsertIcon(L"Other.ico", {{32, kGreen}}));
    }

    bool Run(const wchar_t* sql, MSIHANDLE parameters = 0) {
        MSIHANDLE raw = 0;
        if (MsiDatabaseOpenViewW(database_.Get(), sql, &raw) != ERROR_SUCCESS)
            return false;
        ScopedMsiHandle view(raw);
        const bool ok = MsiViewExecute(view.Get(), parameters) == ERROR_SUCCESS;
        MsiViewClose(view.Get());
        return ok;
    }

    // The row's stream comes from a file, as the installer's SQL takes it.
    bool InsertIcon(const std::wstring& name, const std::vector<TestIconImage>& images) {
        const std::vector<uint8_t> bytes = MakeIconFile(images);
        const std::wstring file = folder_.File(name + std::to_wstring(files_++));
        HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        DWORD written = 0;
        const BOOL wrote = WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(handle);
        if (!wrote || written != bytes.size())
            return false;
        ScopedMsiHandle record(MsiCreateRecord(2));
        return MsiRecordSetStringW(record.Get(), 1, name.c_str()) == ERROR_SUCCESS &&
               MsiRecordSetStreamW(record.Get(), 2, file.c_str()) == ERROR_SUCCESS &&
               Run(L"INSERT INTO `Icon` (`Name`, `Data`) VALUES (?, ?)", record.Get());
    }

    bool DeleteIcon(const std::wstring& name) {
        ScopedMsiHandle record(MsiCreateRecord(1));
        MsiRecordSetStringW(record.Get(), 1, name.c_str());
        return Run(L"DELETE FROM `Icon` WHERE `Name` = ?", record.Get());
    }

    MSIHANDLE Database() const { return database_.Get(); }

    ScratchFolder folder_;
    ScopedMsiHandle database_;
    int files_ = 0;
};

TEST_F(IconPackage, ReadsANameOnceAndGivesANewIconEachTime) {
    IconCache cache(Database());
    ScopedIcon first(cache.GetIcon(L"Feature.ico", 32));
    ASSERT_TRUE(first);
    EXPECT_EQ(IconCentreColour(first.Get(), 32), kBlue);

    // The row now holds another icon file: a second read would see green.
    ASSERT_TRUE(DeleteIcon(L"Feature.ico"));
    ASSERT_TRUE(InsertIcon(L"Feature.ico", {{32, kGreen}}));
    ScopedIcon second(cache.GetIcon(L"Feature.ico", 32));
    ASSERT_TRUE(second);
    EXPECT_NE(second.Get(), first.Get());
    EXPECT_EQ(IconCentreColour(second.Get(), 32), kBlue);
    // The kept bytes give every size the file has.
    ScopedIcon smallIcon(cache.GetIcon(L"Feature.ico", 16));
    EXPECT_EQ(IconSize(smallIcon.Get()).cx, 16);
    EXPECT_EQ(IconCentreColour(smallIcon.Get(), 16), kRed);
    // Each handle is the caller's own: destroying one leaves the other.
    EXPECT_TRUE(DestroyIcon(first.Detach()));
    EXPECT_EQ(IconCentreColour(second.Get(), 32), kBlue);

    // A cache given the database again forgets what it kept and reads the
    // changed row.
    cache.SetDatabase(Database());
    ScopedIcon reread(cache.GetIcon(L"Feature.ico", 32));
    EXPECT_EQ(IconCentreColour(reread.Get(), 32), kGreen);
}

TEST_F(IconPackage, AsksForAMissingNameAgain) {
    IconCache cache(Database());
    EXPECT_EQ(cache.GetIcon(L"Later.ico", 32), nullptr);
    EXPECT_EQ(cache.GetIcon(L"", 32), nullptr);
    ASSERT_TRUE(InsertIcon(L"Later.ico", {{32, kGreen}}));
    ScopedIcon later(cache.GetIcon(L"Later.ico", 32));
    ASSERT_TRUE(later);
    EXPECT_EQ(IconCentreColour(later.Get(), 32), kGreen);
    // Names are compared exactly.
    EXPECT_EQ(cache.GetIcon(L"later.ico", 32), nullptr);
    ScopedIcon other(cache.GetIcon(L"Other.ico", 32));
    EXPECT_EQ(IconCentreColour(other.Get(), 32), kGreen);
}

TEST_F(IconPackage, DamagedIconFileOrNoDatabaseGivesNothing) {
    // A row whose stream is no icon file.
    const std::wstring file = folder_.File(L"junk");
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(handle, "not an icon", 11, &written, nullptr);
    CloseHandle(handle);
    ScopedMsiHandle record(MsiCreateRecord(2));
    MsiRecordSetStringW(record.Get(), 1, L"Junk.ico");
    MsiRecordSetStreamW(record.Get(), 2, file.c_str());
    ASSERT_TRUE(Run(L"INSERT INTO `Icon` (`Name`, `Data`) VALUES (?, ?)", record.Get()));

    IconCache cache(Database());
    EXPECT_EQ(cache.GetIcon(L"Junk.ico", 32), nullptr);
    EXPECT_EQ(IconCache(0).GetIcon(L"Feature.ico", 32), nullptr);
}

TEST_F(IconPackage, TheProcessWideCacheReadsTheDatabaseItIsGiven) {
    IconCache& cache = IconCache::Instance();
    EXPECT_EQ(&cache, &IconCache::Instance());
    cache.SetDatabase(Database());
    ScopedIcon icon(cache.GetIcon(L"Other.ico", 32));
    EXPECT_EQ(IconCentreColour(icon.Get(), 32), kGreen);
    cache.SetDatabase(0);
    EXPECT_EQ(cache.GetIcon(L"Other.ico", 32), nullptr);
}

}  // namespace
