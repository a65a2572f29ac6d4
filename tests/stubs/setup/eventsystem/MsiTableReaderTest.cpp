/*
 * Builds small installer databases in scratch folders, opens them through the Windows Installer
 * API and checks what MsiTableReader and the free query functions hand back. The fixture writes a
 * fresh tables.msi for each of its tests and opens it read-only, while the two tests outside the
 * fixture build a package of their own. In each case the builder must finish the file before it is
 * opened. Binary streams either stay in the reader or go to a RecordingSink, which takes them in
 * memory or as files. Expected contents come from the same byte generator that filled the tables,
 * so nothing is compared with a stored sample.
 */
#include "stubs/setup/eventsystem/InstallerQueries.h"
#include "stubs/setup/eventsystem/MsiTableReader.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <fstream>
#include <iterator>
#include <map>

namespace {

// Byte i is seed + 7 * i modulo 256, so Bytes(3, 250) gives 250, 1, 8. As 7 is odd, the pattern
// repeats only after 256 bytes, and a cut, swapped or slightly shifted stream does not compare
// equal.
std::vector<uint8_t> Bytes(size_t count, uint8_t seed) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// A file that is missing or cannot be opened gives an empty vector, the same as an empty file, so
// compare the result with non-empty contents.
std::vector<uint8_t> ReadFileBytes(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    // The share mode admits no writer: if the code under test still held the file open for
    // writing, this open would fail and the comparison with it.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    DWORD size = GetFileSize(h, nullptr);
    bytes.resize(size);
    DWORD read = 0;
    ReadFile(h, bytes.data(), size, &read, nullptr);
    CloseHandle(h);
    // Keeps only what was really read; after a failed read that is nothing.
    bytes.resize(read);
    return bytes;
}

// Decides per stream name where the data goes. A name with an entry in buffers is read into that
// vector; for other names the null answer sends the stream to a file in the folder, and
// FileWritten notes its path.
class RecordingSink : public BinaryStreamSink {
public:
    explicit RecordingSink(std::wstring folder) : folder_(std::move(folder)) {}
    std::wstring GetFolder() override { return folder_; }
    // The pointer leads into the map and holds until the entry is removed. The lookup uses find
    // because operator[] would add an entry, and then no stream would reach a file.
    std::vector<uint8_t>* GetBuffer(const std::wstring& name) override {
        auto found = buffers.find(name);
        return found == buffers.end() ? nullptr : &found->second;
    }
    // A second report for the same name replaces the path, so the size of files counts distinct
    // names, not calls.
    void FileWritten(const std::wstring& name, const std::wstring& path) override { files[name] = path; }

    std::map<std::wstring, std::vector<uint8_t>> buffers;  // names answered with a buffer
    std::map<std::wstring, std::wstring> files;

private:
    std::wstring folder_;
};

// A database with the tables the reader tests read.
class MsiTableReaderTest : public ::testing::Test {
protected:
    // A fatal assertion here ends the setup and googletest then skips the test body, so the tests
    // can rely on the rows being present.
    void SetUp() override {
        TestPackageBuilder package(scratch_.File(L"tables.msi"));
        ASSERT_TRUE(package.Execute(L"CREATE TABLE `Numbers` (`Key` CHAR(72) NOT NULL, `Count` SHORT, `Big` LONG "
                                    L"PRIMARY KEY `Key`)"));
        // 70000 does not fit in 16 bits, so it shows that a LONG column is read at full width.
        ASSERT_TRUE(package.Insert(L"Numbers", {L"Key", L"Count", L"Big"}, {L"a", 1, 70000}));
        ASSERT_TRUE(package.Insert(L"Numbers", {L"Key", L"Count", L"Big"}, {L"b", TestValue::MakeNull(), -42}));
        // The keys it's and it belong together: a lookup that cut its text at the quote would find
        // the count 4 instead of 3.
        ASSERT_TRUE(package.Insert(L"Numbers", {L"Key", L"Count", L"Big"}, {L"it's", 3, TestValue::MakeNull()}));
        ASSERT_TRUE(package.Insert(L"Numbers", {L"Key", L"Count", L"Big"}, {L"it", 4, 4}));
        ASSERT_TRUE(package.Execute(L"CREATE TABLE `Binary` (`Name` CHAR(72) NOT NULL, `Data` OBJECT NOT NULL "
                                    L"PRIMARY KEY `Name`)"));
        // The two sizes lie on either side of the limit of 1000 bytes used by the sink test: 5000
        // is above it and 300 below.
        ASSERT_TRUE(package.Insert(L"Binary", {L"Name", L"Data"}, {L"big.bin", TestValue::MakeStream(Bytes(5000, 1))}));
        ASSERT_TRUE(package.Insert(L"Binary", {L"Name", L"Data"}, {L"small.bin", TestValue::MakeStream(Bytes(300, 9))}));
        ASSERT_TRUE(package.Execute(L"CREATE TABLE `Error` (`Error` SHORT NOT NULL, `Message` CHAR(0) LOCALIZABLE "
                                    L"PRIMARY KEY `Error`)"));
        ASSERT_TRUE(package.Insert(L"Error", {L"Error", L"Message"}, {14, L"Action started [Time]: [1]."}));
        ASSERT_TRUE(package.Finish());
        // The builder is still in scope here, so it is Finish, not its destructor, that has to
        // complete the file before this open.
        ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS),
                  MsiOpenDatabaseW(scratch_.File(L"tables.msi").c_str(), MSIDBOPEN_READONLY, &raw_));
        database_.Reset(raw_);
    }

    ScratchFolder scratch_;
    MSIHANDLE raw_ = 0;
    // Declared after scratch_ and therefore destroyed before it, so the folder holding tables.msi
    // outlives the handle object.
    ScopedMsiHandle database_;
};

}  // namespace

TEST_F(MsiTableReaderTest, MissingTableAndZeroHandleGiveNoRows) {
    MsiTableReader reader(database_.Get());
    // Asking for a table that does not exist makes the reader unusable, but only until its next
    // query.
    EXPECT_FALSE(reader.Query(L"NoSuchTable", nullptr, nullptr, nullptr));
    EXPECT_TRUE(reader.GetRows().empty());
    EXPECT_FALSE(reader.IsUsable());
    // The next query starts afresh.
    EXPECT_TRUE(reader.Query(L"Numbers", nullptr, nullptr, nullptr));

    MsiTableReader none(0);
    EXPECT_FALSE(none.Query(L"Numbers", nullptr, nullptr, nullptr));
    EXPECT_TRUE(none.GetRows().empty());
    EXPECT_EQ(L"", none.GetErrorText(14));
}

TEST_F(MsiTableReaderTest, IntegersNullsColumnsAndOrder) {
    MsiTableReader reader(database_.Get());
    // The lists carry no count and end at the null pointer, which must stay last. The order
    // differs from that of the table (Key, Count, Big) to show that the requested order decides.
    const wchar_t* columns[] = {L"Big", L"Key", L"Count", nullptr};
    const wchar_t* order[] = {L"Key", nullptr};
    ASSERT_TRUE(reader.Query(L"Numbers", columns, order, nullptr));
    EXPECT_EQ((std::vector<std::wstring>{L"Big", L"Key", L"Count"}), reader.GetColumns());
    // The letters follow the requested columns: SHORT and LONG both give i, CHAR gives s.
    EXPECT_EQ((std::vector<wchar_t>{L'i', L's', L'i'}), reader.GetColumnTypes());
    const auto& rows = reader.GetRows();
    ASSERT_EQ(4u, rows.size());
    EXPECT_EQ(L"a", rows[0].GetValue(L"Key"));
    EXPECT_EQ(L"1", rows[0].GetValue(L"Count"));
    EXPECT_EQ(L"70000", rows[0].GetValue(L"Big"));
    // A null integer reads as empty text, just like a column that was not queried. HasColumn is
    // what tells the two apart.
    EXPECT_EQ(L"", rows[1].GetValue(L"Count"));
    EXPECT_TRUE(rows[1].HasColumn(L"Count"));
    EXPECT_EQ(L"-42", rows[1].GetValue(L"Big"));
    EXPECT_EQ(L"", rows[0].GetValue(L"NoSuchColumn"));
}

TEST_F(MsiTableReaderTest, BoundParametersMatchTextsWithQuotesAndIntegers) {
    MsiTableReader reader(database_.Get());
    // The value is bound to the question mark instead of being written into the SQL, so its quote
    // needs no escaping.
    ASSERT_TRUE(reader.Query(L"Numbers", nullptr, nullptr, L"`Key` = ?", {L"it's"}));
    ASSERT_EQ(1u, reader.GetRows().size());
    EXPECT_EQ(L"3", reader.GetRows()[0].GetValue(L"Count"));
    // Pasted between quotes, this text would turn the condition into one that matches every row.
    // Bound, it is just a key that no row has, and a query without rows returns false.
    EXPECT_FALSE(reader.Query(L"Numbers", nullptr, nullptr, L"`Key` = ?", {L"' OR `Key` <> '"}));

    // The arguments are key column, table, value column and key value; a key without a row gives
    // empty text.
    EXPECT_EQ(L"3", GetTableValue(database_.Get(), L"Key", L"Numbers", L"Count", L"it's"));
    EXPECT_EQ(L"4", GetTableValue(database_.Get(), L"Key", L"Numbers", L"Count", L"it"));
    EXPECT_EQ(L"", GetTableValue(database_.Get(), L"Key", L"Numbers", L"Count", L"nope"));

    // The message comes back as stored, with [Time] and [1] still unresolved.
    EXPECT_EQ(L"Action started [Time]: [1].", reader.GetErrorText(14));
    EXPECT_EQ(L"", reader.GetErrorText(15));
}

TEST_F(MsiTableReaderTest, StreamsWithoutSinkAreKeptInReadingOrder) {
    MsiTableReader reader(database_.Get());
    const wchar_t* order[] = {L"Name", nullptr};
    // Ordering by name puts big.bin first, which fixes which stream has index 0. The rows
    // themselves hold only a placeholder text for the data.
    ASSERT_TRUE(reader.Query(L"Binary", nullptr, order, nullptr));
    ASSERT_EQ(2u, reader.GetRows().size());
    EXPECT_EQ(L"{Binary Data}", reader.GetRows()[0].GetValue(L"Data"));
    EXPECT_EQ(L'v', reader.GetColumnTypes()[1]);
    ASSERT_EQ(2u, reader.GetStreams().size());
    EXPECT_EQ(Bytes(5000, 1), reader.GetStreams()[0]);
    EXPECT_EQ(Bytes(300, 9), reader.GetStreams()[1]);
}

TEST_F(MsiTableReaderTest, StreamsGoToTheSinkWithinTheSizeLimit) {
    RecordingSink sink(scratch_.Path());
    // Indexing creates the empty entry that makes the sink offer a buffer for small.bin. big.bin
    // gets none.
    sink.buffers[L"small.bin"];
    MsiTableReader reader(database_.Get());
    // A stream over the limit is skipped without an error: its row is still returned with the
    // placeholder, and the error count stays 0.
    ASSERT_TRUE(reader.QueryBinary(&sink, 1000, nullptr));
    ASSERT_EQ(2u, reader.GetRows().size());
    for (const MsiTableRow& row : reader.GetRows())
        EXPECT_EQ(L"{Binary Data}", row.GetValue(L"Data"));
    EXPECT_TRUE(reader.GetStreams().empty());
    EXPECT_EQ(Bytes(300, 9), sink.buffers[L"small.bin"]);
    EXPECT_TRUE(sink.files.empty());  // big.bin is over the limit and left unread
    EXPECT_EQ(0u, reader.GetStreamErrorCount());

    sink.buffers.clear();
    // The cast gives 4294967295, the largest limit, so the 5000 bytes now pass. With the buffers
    // cleared they have to go to a file.
    ASSERT_TRUE(reader.QueryBinary(&sink, static_cast<uint32_t>(-1), L"`Name` = ?", {L"big.bin"}));
    ASSERT_EQ(1u, sink.files.count(L"big.bin"));
    EXPECT_EQ(scratch_.File(L"big.bin"), sink.files[L"big.bin"]);
    EXPECT_EQ(Bytes(5000, 1), ReadFileBytes(scratch_.File(L"big.bin")));
}

TEST(MsiTableReaderStreamNames, OnlyPlainFileNamesReachTheSinkFolder) {
    ScratchFolder scratch;
    // The sink folder lies one level below the scratch folder, so a followed ..\escape.bin would
    // land where the test can look for it.
    CreateDirectoryW(scratch.File(L"out").c_str(), nullptr);
    {
        TestPackageBuilder package(scratch.File(L"names.msi"));
        ASSERT_TRUE(package.Execute(L"CREATE TABLE `Icon` (`Name` CHAR(72) NOT NULL, `Data` OBJECT NOT NULL "
                                    L"PRIMARY KEY `Name`)"));
        for (const wchar_t* name : {L"..\\escape.bin", L"sub/x.bin", L"C:x.bin", L"..", L"ok.ico"})
            ASSERT_TRUE(package.Insert(L"Icon", {L"Name", L"Data"}, {name, TestValue::MakeStream(Bytes(64, 3))}));
        ASSERT_TRUE(package.Finish());
    }
    MSIHANDLE raw = 0;
    ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS),
              MsiOpenDatabaseW(scratch.File(L"names.msi").c_str(), MSIDBOPEN_READONLY, &raw));
    ScopedMsiHandle database(raw);
    RecordingSink sink(scratch.File(L"out"));
    MsiTableReader reader(database.Get());
    ASSERT_TRUE(reader.FindByName(L"", L"Icon", &sink));
    // A refused name costs only its file: all five rows are returned, ok.ico is written, and the
    // other four streams are counted as errors while the query still succeeds.
    EXPECT_EQ(5u, reader.GetRows().size());
    EXPECT_EQ(1u, sink.files.size());
    EXPECT_EQ(1u, sink.files.count(L"ok.ico"));
    EXPECT_EQ(4u, reader.GetStreamErrorCount());
    EXPECT_FALSE(PathExists(scratch.File(L"escape.bin")));

    // One row by name.
    sink.files.clear();
    ASSERT_TRUE(reader.FindByName(L"ok.ico", L"Icon", &sink));
    EXPECT_EQ(1u, reader.GetRows().size());
    EXPECT_EQ(Bytes(64, 3), ReadFileBytes(scratch.File(L"out\\ok.ico")));

    // A folder that does not exist: the file cannot be created, which counts.
    RecordingSink missing(scratch.File(L"missing"));
    ASSERT_TRUE(reader.FindByName(L"ok.ico", L"Icon", &missing));
    // The count is 1 and not 5, so it covers the latest query alone. The query itself succeeds
    // although its file could not be written.
    EXPECT_EQ(1u, reader.GetStreamErrorCount());
}

TEST_F(MsiTableReaderTest, ExtractStreamToFileAndRecordStrings) {
    std::wstring target = scratch_.File(L"small.out");
    EXPECT_TRUE(ExtractStreamToFile(database_.Get(), L"SELECT `Data` FROM `Binary` WHERE `Name` = 'small.bin'", target));
    EXPECT_EQ(Bytes(300, 9), ReadFileBytes(target));
    // A query without a row and a query on a missing table both come back as false.
    EXPECT_FALSE(ExtractStreamToFile(database_.Get(), L"SELECT `Data` FROM `Binary` WHERE `Name` = 'none'", target));
    EXPECT_FALSE(ExtractStreamToFile(database_.Get(), L"SELECT `Data` FROM `Nothing`", target));

    std::wstring text = L"unchanged";
    EXPECT_EQ(E_INVALIDARG, GetRecordString(0, text));
    ScopedMsiHandle record(MsiCreateRecord(1));
    // The field of a new record is null. That counts as success but leaves the text as it was, so
    // a caller must set its own default beforehand.
    EXPECT_EQ(S_OK, GetRecordString(record.Get(), text));
    EXPECT_EQ(L"unchanged", text);
    MsiRecordSetStringW(record.Get(), 1, L"field one");
    EXPECT_EQ(S_OK, GetRecordString(record.Get(), text));
    EXPECT_EQ(L"field one", text);
}

TEST(InstallerSessionQueries, PropertiesFormattingAndTablesThroughASession) {
    ScratchFolder scratch;
    {
        TestPackageBuilder package(scratch.File(L"session.msi"));
        ASSERT_TRUE(package.AddMinimalPackage());
        // The value holds both a quote and a property reference, to show below that table reads
        // return it raw.
        ASSERT_TRUE(package.Insert(L"Property", {L"Property", L"Value"}, {L"QUOTED", L"it's [ProductName]"}));
        ASSERT_TRUE(package.Finish());
    }
    // Applies to the whole process and keeps the installer from showing windows during the open.
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    MSIHANDLE raw = 0;
    // Windows Installer allows a process one open session at a time, so this one has to be closed
    // before another test opens a package.
    ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiOpenPackageW(scratch.File(L"session.msi").c_str(), &raw));
    ScopedMsiHandle session(raw);

    EXPECT_EQ(L"Tw Test Product", GetInstallerProperty(session.Get(), L"ProductName"));
    EXPECT_EQ(L"", GetInstallerProperty(session.Get(), L"NO_SUCH_PROPERTY"));
    // An unknown property and a zero session look the same to the caller: both give empty text.
    EXPECT_EQ(L"", GetInstallerProperty(0, L"ProductName"));
    // Formatting fills in the properties of the session, unlike the table read below.
    EXPECT_EQ(L"Product: Tw Test Product 1.0.0", FormatInstallerText(L"Product: [ProductName] [ProductVersion]", session.Get()));
    EXPECT_EQ(L"", FormatInstallerText(L"", session.Get()));

    // A reader over a session reads its active database.
    EXPECT_EQ(L"it's [ProductName]", GetTableValue(session.Get(), L"Property", L"Property", L"Value", L"QUOTED"));
    MsiTableReader reader(session.Get());
    const wchar_t* columns[] = {L"Feature", L"Level", nullptr};
    ASSERT_TRUE(reader.Query(L"Feature", columns, nullptr, nullptr));
    EXPECT_EQ(L"Main", reader.GetRows()[0].GetValue(L"Feature"));
    EXPECT_EQ(L"1", reader.GetRows()[0].GetValue(L"Level"));
}
