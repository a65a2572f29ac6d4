/*
 * Builds small installer databases for tests by running SQL against a newly created file. The Add
 * methods shape rows and pass them through Insert to Execute, which binds the values to a record,
 * runs the statement and reports failures to the running test. AddMinimalPackage lays down the
 * tables and rows that the registry and UI sequence helpers build on, so it comes first; the
 * dialog-related helpers create their own tables when needed. Changes reach the file only through
 * Commit or Finish, and Finish also closes the database, so it is the last call.
 */
#include "tests/support/TestPackageBuilder.h"
#include <gtest/gtest.h>

namespace {

// Owns one installer handle and closes it at the end of the scope; zero means it holds none.
class Handle {
public:
    Handle() = default;
    explicit Handle(MSIHANDLE h) : h_(h) {}
    ~Handle() { if (h_) MsiCloseHandle(h_); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // For filling an empty object only: a handle already held would be overwritten without being
    // closed.
    MSIHANDLE* Out() { return &h_; }
    MSIHANDLE Get() const { return h_; }
private:
    MSIHANDLE h_ = 0;
};

// Makes text printable in a test message: characters from 0x80 up become '?', so "Grün" prints as
// "Gr?n".
std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t ch : text)
        out += ch < 0x80 ? static_cast<char>(ch) : '?';
    return out;
}

}  // namespace

TestPackageBuilder::TestPackageBuilder(const std::wstring& path) : path_(path) {
    // Clears away a file left by an earlier run; there being none is fine, so the result is
    // ignored.
    DeleteFileW(path.c_str());
    UINT result = MsiOpenDatabaseW(path.c_str(), MSIDBOPEN_CREATE, &database_);
    if (result != ERROR_SUCCESS)
        ADD_FAILURE() << "MsiOpenDatabaseW(" << Narrow(path) << ") returned " << result;
}

// Closing without a commit drops the pending changes. The stream files go last, so none vanishes
// while the database is still open.
TestPackageBuilder::~TestPackageBuilder() {
    if (database_)
        MsiCloseHandle(database_);
    for (const std::wstring& file : streamFiles_)
        DeleteFileW(file.c_str());
}

// Stops at the first value that cannot be set and returns false; Execute adds the failure message,
// with the SQL.
bool TestPackageBuilder::BindValues(MSIHANDLE record, const std::vector<TestValue>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
        const TestValue& v = values[i];
        // Record fields count from 1, so values[0] goes to field 1.
        UINT field = static_cast<UINT>(i + 1);
        UINT result = ERROR_SUCCESS;
        switch (v.kind) {
        case TestValue::Text:
            result = MsiRecordSetStringW(record, field, v.text.c_str());
            break;
        case TestValue::Integer:
            result = MsiRecordSetInteger(record, field, v.number);
            break;
        // The fields of a new record start out null, so there is nothing to set.
        case TestValue::Null:
            break;
        case TestValue::Stream: {
            // The installer takes stream data from a file, so the bytes go through one next to the
            // package. The list grows across calls, which keeps names distinct: t.msi.stream0,
            // then t.msi.stream1.
            std::wstring file = path_ + L".stream" + std::to_wstring(streamFiles_.size());
            HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE)
                return false;
            DWORD written = 0;
            // Empty data skips the write and leaves a file of zero length.
            BOOL ok = v.bytes.empty() || WriteFile(h, v.bytes.data(), static_cast<DWORD>(v.bytes.size()), &written, nullptr);
            // Opened without sharing, the file must be closed before the installer can read it
            // below.
            CloseHandle(h);
            // Listed before the write is checked, so that the destructor also deletes a partly
            // written file.
            streamFiles_.push_back(file);
            if (!ok)
                return false;
            result = MsiRecordSetStreamW(record, field, file.c_str());
            break;
        }
        }
        if (result != ERROR_SUCCESS)
            return false;
    }
    return true;
}

// Runs one statement, with values filling its ? markers in order. Rows that break a table's key or
// NOT NULL rule surface here as a failed execute.
bool TestPackageBuilder::Execute(const std::wstring& sql, const std::vector<TestValue>& values) {
    Handle view;
    UINT result = MsiDatabaseOpenViewW(database_, sql.c_str(), view.Out());
    if (result != ERROR_SUCCESS) {
        ADD_FAILURE() << "MsiDatabaseOpenViewW(" << Narrow(sql) << ") returned " << result;
        return false;
    }
    // Stays zero when there are no values, which tells MsiViewExecute that the statement has no
    // parameters.
    Handle record;
    if (!values.empty()) {
        *record.Out() = MsiCreateRecord(static_cast<UINT>(values.size()));
        if (!BindValues(record.Get(), values)) {
            ADD_FAILURE() << "binding the values of " << Narrow(sql) << " failed";
            return false;
        }
    }
    result = MsiViewExecute(view.Get(), record.Get());
    // The view is closed on success and failure alike; result still holds the outcome of the
    // execute.
    MsiViewClose(view.Get());
    if (result != ERROR_SUCCESS) {
        ADD_FAILURE() << "MsiViewExecute(" << Narrow(sql) << ") returned " << result;
        return false;
    }
    return true;
}

// Values match columns by position, so both lists need the same length and order. Columns Name and
// Data of Binary give: INSERT INTO `Binary` (`Name`, `Data`) VALUES (?, ?). A column left out
// stays null.
bool TestPackageBuilder::Insert(const std::wstring& table, std::initializer_list<const wchar_t*> columns,
                                const std::vector<TestValue>& values) {
    std::wstring names;
    std::wstring markers;
    for (const wchar_t* column : columns) {
        if (!names.empty()) {
            names += L", ";
            markers += L", ";
        }
        // The backquotes let names that are also SQL keywords pass as identifiers.
        names += L"`" + std::wstring(column) + L"`";
        markers += L"?";
    }
    return Execute(L"INSERT INTO `" + table + L"` (" + names + L") VALUES (" + markers + L")", values);
}

bool TestPackageBuilder::SetSummary(const std::wstring& platformTemplate, const std::wstring& packageCode,
                                    int pageCount, int wordCount) {
    Handle summary;
    // The count is the most properties that may be changed; zero would open the summary read-only.
    UINT result = MsiGetSummaryInformationW(database_, nullptr, 20, summary.Out());
    if (result != ERROR_SUCCESS) {
        ADD_FAILURE() << "MsiGetSummaryInformationW returned " << result;
        return false;
    }
    // Fills the date argument, which text and integer properties do not use.
    FILETIME none = {};
    // The chain stops at the first failure, so a partly set summary is never persisted. Persisting
    // writes into the open database, and a commit is still needed after it.
    bool ok = MsiSummaryInfoSetPropertyW(summary.Get(), 7, VT_LPSTR, 0, &none, platformTemplate.c_str()) == ERROR_SUCCESS &&
              MsiSummaryInfoSetPropertyW(summary.Get(), 9, VT_LPSTR, 0, &none, packageCode.c_str()) == ERROR_SUCCESS &&
              MsiSummaryInfoSetPropertyW(summary.Get(), 14, VT_I4, pageCount, &none, nullptr) == ERROR_SUCCESS &&
              MsiSummaryInfoSetPropertyW(summary.Get(), 15, VT_I4, wordCount, &none, nullptr) == ERROR_SUCCESS &&
              MsiSummaryInfoSetPropertyW(summary.Get(), 2, VT_LPSTR, 0, &none, L"Test package") == ERROR_SUCCESS &&
              MsiSummaryInfoPersist(summary.Get()) == ERROR_SUCCESS;
    if (!ok)
        ADD_FAILURE() << "writing the summary information failed";
    return ok;
}

// Creates the tables, then the rows, then the summary, skipping the rest after a failure. It can
// run once per database, because creating an existing table fails. It does not commit, so a test
// can go on adding rows.
bool TestPackageBuilder::AddMinimalPackage(const std::wstring& productCode) {
    bool ok =
        Execute(L"CREATE TABLE `Property` (`Property` CHAR(72) NOT NULL, `Value` LONGCHAR NOT NULL LOCALIZABLE PRIMARY KEY `Property`)") &&
        Execute(L"CREATE TABLE `Directory` (`Directory` CHAR(72) NOT NULL, `Directory_Parent` CHAR(72), `DefaultDir` CHAR(255) NOT NULL LOCALIZABLE PRIMARY KEY `Directory`)") &&
        Execute(L"CREATE TABLE `Feature` (`Feature` CHAR(38) NOT NULL, `Feature_Parent` CHAR(38), `Title` CHAR(64) LOCALIZABLE, `Description` CHAR(255) LOCALIZABLE, `Display` SHORT, `Level` SHORT NOT NULL, `Directory_` CHAR(72), `Attributes` SHORT NOT NULL PRIMARY KEY `Feature`)") &&
        Execute(L"CREATE TABLE `Component` (`Component` CHAR(72) NOT NULL, `ComponentId` CHAR(38), `Directory_` CHAR(72) NOT NULL, `Attributes` SHORT NOT NULL, `Condition` CHAR(255), `KeyPath` CHAR(72) PRIMARY KEY `Component`)") &&
        Execute(L"CREATE TABLE `FeatureComponents` (`Feature_` CHAR(38) NOT NULL, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Feature_`, `Component_`)") &&
        Execute(L"CREATE TABLE `CreateFolder` (`Directory_` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Directory_`, `Component_`)") &&
        Execute(L"CREATE TABLE `InstallExecuteSequence` (`Action` CHAR(72) NOT NULL, `Condition` CHAR(255), `Sequence` SHORT PRIMARY KEY `Action`)") &&
        Execute(L"CREATE TABLE `InstallUISequence` (`Action` CHAR(72) NOT NULL, `Condition` CHAR(255), `Sequence` SHORT PRIMARY KEY `Action`)") &&
        Execute(L"CREATE TABLE `Error` (`Error` SHORT NOT NULL, `Message` CHAR(0) LOCALIZABLE PRIMARY KEY `Error`)");
    if (!ok)
        return false;

    // Only the product code comes from the caller, so packages built here share name, version and
    // upgrade code until SetProperty changes them.
    const std::pair<const wchar_t*, std::wstring> properties[] = {
        {L"ProductCode", productCode},
        {L"ProductName", L"Tw Test Product"},
        {L"ProductVersion", L"1.0.0"},
        {L"Manufacturer", L"Tw Tests"},
        {L"ProductLanguage", L"1033"},
        {L"UpgradeCode", L"{0E4A0B2C-1D3E-4F50-8A61-7B8C9D0E1F22}"},
    };
    for (const auto& p : properties)
        ok = ok && Insert(L"Property", {L"Property", L"Value"}, {p.first, p.second});

    // The directories form a chain: TARGETDIR is the root with a null parent, ProgramFilesFolder
    // lies below it and INSTALLDIR below that. The single component installs no file, so the
    // CreateFolder row is what gets its folder made.
    ok = ok && Insert(L"Directory", {L"Directory", L"Directory_Parent", L"DefaultDir"}, {L"TARGETDIR", TestValue::MakeNull(), L"SourceDir"}) &&
         Insert(L"Directory", {L"Directory", L"Directory_Parent", L"DefaultDir"}, {L"ProgramFilesFolder", L"TARGETDIR", L"."}) &&
         Insert(L"Directory", {L"Directory", L"Directory_Parent", L"DefaultDir"}, {L"INSTALLDIR", L"ProgramFilesFolder", L"TwTest"}) &&
         Insert(L"Feature", {L"Feature", L"Title", L"Display", L"Level", L"Directory_", L"Attributes"}, {L"Main", L"Main feature", 1, 1, L"INSTALLDIR", 0}) &&
         Insert(L"Component", {L"Component", L"ComponentId", L"Directory_", L"Attributes"}, {L"MainComp", L"{3F2E1D0C-9B8A-4765-A4B3-C2D1E0F9A8B7}", L"INSTALLDIR", 0}) &&
         Insert(L"FeatureComponents", {L"Feature_", L"Component_"}, {L"Main", L"MainComp"}) &&
         Insert(L"CreateFolder", {L"Directory_", L"Component_"}, {L"INSTALLDIR", L"MainComp"});

    // The installer runs actions by ascending number, not by row order. The gaps leave room for
    // more: AddRegistryValue puts its actions at 2600 and 5000, both between InstallInitialize
    // (1500) and InstallFinalize (6600).
    const std::pair<const wchar_t*, int> execute[] = {
        {L"CostInitialize", 800}, {L"FileCost", 900}, {L"CostFinalize", 1000}, {L"InstallValidate", 1400},
        {L"InstallInitialize", 1500}, {L"ProcessComponents", 1600}, {L"CreateFolders", 3700},
        {L"RegisterProduct", 6100}, {L"PublishFeatures", 6300}, {L"PublishProduct", 6400}, {L"InstallFinalize", 6600},
    };
    for (const auto& a : execute)
        ok = ok && Insert(L"InstallExecuteSequence", {L"Action", L"Sequence"}, {a.first, a.second});
    // ExecuteAction starts the execute sequence, so it comes after the costing actions.
    const std::pair<const wchar_t*, int> ui[] = {
        {L"CostInitialize", 800}, {L"FileCost", 900}, {L"CostFinalize", 1000}, {L"ExecuteAction", 1300},
    };
    for (const auto& a : ui)
        ok = ok && Insert(L"InstallUISequence", {L"Action", L"Sequence"}, {a.first, a.second});
    return ok && SetSummary(L"Intel;1033");
}

// Deleting first avoids a clash with the primary key. A delete that matches no row still succeeds,
// so this serves new and existing properties alike.
bool TestPackageBuilder::SetProperty(const std::wstring& name, const std::wstring& value) {
    return Execute(L"DELETE FROM `Property` WHERE `Property` = ?", {name}) &&
           Insert(L"Property", {L"Property", L"Value"}, {name, value});
}

// Needs AddMinimalPackage first, for the MainComp component and the execute sequence table.
bool TestPackageBuilder::AddRegistryValue(const std::wstring& key, const std::wstring& name,
                                          const std::wstring& value) {
    // The first call sets up the table and the two actions that process it. The count stays 0 if
    // that fails, so the next call tries the setup again.
    if (registryRows_ == 0) {
        bool ok = Execute(L"CREATE TABLE `Registry` (`Registry` CHAR(72) NOT NULL, `Root` SHORT NOT NULL, `Key` CHAR(255) NOT NULL LOCALIZABLE, `Name` CHAR(255) LOCALIZABLE, `Value` CHAR(0) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Registry`)") &&
                  Insert(L"InstallExecuteSequence", {L"Action", L"Sequence"}, {L"RemoveRegistryValues", 2600}) &&
                  Insert(L"InstallExecuteSequence", {L"Action", L"Sequence"}, {L"WriteRegistryValues", 5000});
        if (!ok)
            return false;
    }
    // Counted before the insert, so keys run Reg1, Reg2 and so on, and a failed insert does not
    // cause the setup to be repeated.
    ++registryRows_;
    return Insert(L"Registry", {L"Registry", L"Root", L"Key", L"Name", L"Value", L"Component_"},
                  {L"Reg" + std::to_wstring(registryRows_), 1, key, name, value, L"MainComp"});
}

// Adds the sequences for an administrative installation. Unlike the helpers that use EnsureTable,
// it creates its tables unconditionally, so a second call fails.
bool TestPackageBuilder::AddAdminSequences() {
    bool ok = Execute(L"CREATE TABLE `AdminExecuteSequence` (`Action` CHAR(72) NOT NULL, `Condition` CHAR(255), `Sequence` SHORT PRIMARY KEY `Action`)") &&
              Execute(L"CREATE TABLE `AdminUISequence` (`Action` CHAR(72) NOT NULL, `Condition` CHAR(255), `Sequence` SHORT PRIMARY KEY `Action`)");
    // InstallAdminPackage (3900) comes just before InstallFiles (4000), both inside the initialize
    // and finalize pair.
    const std::pair<const wchar_t*, int> execute[] = {
        {L"CostInitialize", 800}, {L"FileCost", 900}, {L"CostFinalize", 1000}, {L"InstallValidate", 1400},
        {L"InstallInitialize", 1500}, {L"InstallAdminPackage", 3900}, {L"InstallFiles", 4000}, {L"InstallFinalize", 6600},
    };
    for (const auto& a : execute)
        ok = ok && Insert(L"AdminExecuteSequence", {L"Action", L"Sequence"}, {a.first, a.second});
    const std::pair<const wchar_t*, int> ui[] = {
        {L"CostInitialize", 800}, {L"FileCost", 900}, {L"CostFinalize", 1000}, {L"ExecuteAction", 1300},
    };
    for (const auto& a : ui)
        ok = ok && Insert(L"AdminUISequence", {L"Action", L"Sequence"}, {a.first, a.second});
    return ok;
}

bool TestPackageBuilder::Commit() {
    UINT result = MsiDatabaseCommit(database_);
    if (result != ERROR_SUCCESS)
        ADD_FAILURE() << "MsiDatabaseCommit returned " << result;
    return result == ERROR_SUCCESS;
}

bool TestPackageBuilder::Finish() {
    bool ok = Commit();
    if (database_) {
        MsiCloseHandle(database_);
        // Zero keeps the destructor from closing the handle again. The close happens even when the
        // commit failed, so that the file can be opened elsewhere.
        database_ = 0;
    }
    return ok;
}

namespace {

// Empty texts go in as null, as the installer's own tools store them.
TestValue TextOrNull(const std::wstring& text) { return text.empty() ? TestValue::MakeNull() : TestValue(text); }

}  // namespace

// Lets the row helpers be called in any order and number: the first to need a table creates it. An
// error state also leads to the create statement, whose failure is then reported by Execute.
bool TestPackageBuilder::EnsureTable(const wchar_t* table, const wchar_t* createSql) {
    // NONE: no such table; TRUE or FALSE (temporary): it exists.
    const MSICONDITION state = MsiDatabaseIsTablePersistentW(database_, table);
    return state == MSICONDITION_TRUE || state == MSICONDITION_FALSE || Execute(createSql);
}

// Title, default control and cancel control may be empty and are then stored as null. The first
// control is a NOT NULL column and so is passed on unchanged.
bool TestPackageBuilder::AddDialog(const TestDialogRow& row) {
    return EnsureTable(L"Dialog", L"CREATE TABLE `Dialog` (`Dialog` CHAR(72) NOT NULL, `HCentering` SHORT NOT NULL, `VCentering` SHORT NOT NULL, `Width` SHORT NOT NULL, `Height` SHORT NOT NULL, `Attributes` LONG, `Title` CHAR(128) LOCALIZABLE, `Control_First` CHAR(50) NOT NULL, `Control_Default` CHAR(50), `Control_Cancel` CHAR(50) PRIMARY KEY `Dialog`)") &&
           Insert(L"Dialog", {L"Dialog", L"HCentering", L"VCentering", L"Width", L"Height", L"Attributes", L"Title",
                              L"Control_First", L"Control_Default", L"Control_Cancel"},
                  {row.dialog, row.hCentering, row.vCentering, row.width, row.height, row.attributes,
                   TextOrNull(row.title), row.controlFirst, TextOrNull(row.controlDefault),
                   TextOrNull(row.controlCancel)});
}

// The key is dialog plus control, so two dialogs can each have a control of the same name.
bool TestPackageBuilder::AddControl(const TestControlRow& row) {
    return EnsureTable(L"Control", L"CREATE TABLE `Control` (`Dialog_` CHAR(72) NOT NULL, `Control` CHAR(50) NOT NULL, `Type` CHAR(20) NOT NULL, `X` SHORT NOT NULL, `Y` SHORT NOT NULL, `Width` SHORT NOT NULL, `Height` SHORT NOT NULL, `Attributes` LONG, `Property` CHAR(72), `Text` LONGCHAR LOCALIZABLE, `Control_Next` CHAR(50), `Help` CHAR(50) LOCALIZABLE PRIMARY KEY `Dialog_`, `Control`)") &&
           Insert(L"Control", {L"Dialog_", L"Control", L"Type", L"X", L"Y", L"Width", L"Height", L"Attributes",
                               L"Property", L"Text", L"Control_Next", L"Help"},
                  {row.dialog, row.control, row.type, row.x, row.y, row.width, row.height, row.attributes,
                   TextOrNull(row.property), TextOrNull(row.text), TextOrNull(row.next), TextOrNull(row.help)});
}

// Ordering is not part of the key: two events that differ only in it collide. The argument skips
// TextOrNull because its column is NOT NULL, while the condition may be null although it belongs
// to the key.
bool TestPackageBuilder::AddControlEvent(const std::wstring& dialog, const std::wstring& control,
                                         const std::wstring& event, const std::wstring& argument,
                                         const std::wstring& condition, int ordering) {
    return EnsureTable(L"ControlEvent", L"CREATE TABLE `ControlEvent` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` CHAR(50) NOT NULL, `Argument` CHAR(255) NOT NULL, `Condition` CHAR(255), `Ordering` SHORT PRIMARY KEY `Dialog_`, `Control_`, `Event`, `Argument`, `Condition`)") &&
           Insert(L"ControlEvent", {L"Dialog_", L"Control_", L"Event", L"Argument", L"Condition", L"Ordering"},
                  {dialog, control, event, argument, TextOrNull(condition), ordering});
}

// All four columns form the key, so one action can be given several conditions, but the same row
// cannot be added twice.
bool TestPackageBuilder::AddControlCondition(const std::wstring& dialog, const std::wstring& control,
                                             const std::wstring& action, const std::wstring& condition) {
    return EnsureTable(L"ControlCondition", L"CREATE TABLE `ControlCondition` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Action` CHAR(50) NOT NULL, `Condition` CHAR(255) NOT NULL PRIMARY KEY `Dialog_`, `Control_`, `Action`, `Condition`)") &&
           Insert(L"ControlCondition", {L"Dialog_", L"Control_", L"Action", L"Condition"},
                  {dialog, control, action, condition});
}

// The attribute is outside the key, so a control can map a given event to one attribute only.
bool TestPackageBuilder::AddEventMapping(const std::wstring& dialog, const std::wstring& control,
                                         const std::wstring& event, const std::wstring& attribute) {
    return EnsureTable(L"EventMapping", L"CREATE TABLE `EventMapping` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` CHAR(50) NOT NULL, `Attribute` CHAR(50) NOT NULL PRIMARY KEY `Dialog_`, `Control_`, `Event`)") &&
           Insert(L"EventMapping", {L"Dialog_", L"Control_", L"Event", L"Attribute"},
                  {dialog, control, event, attribute});
}

bool TestPackageBuilder::AddTextStyle(const std::wstring& name, const std::wstring& face, int size, int color,
                                      int styleBits) {
    return EnsureTable(L"TextStyle", L"CREATE TABLE `TextStyle` (`TextStyle` CHAR(72) NOT NULL, `FaceName` CHAR(32) NOT NULL, `Size` SHORT NOT NULL, `Color` LONG, `StyleBits` SHORT PRIMARY KEY `TextStyle`)") &&
           Insert(L"TextStyle", {L"TextStyle", L"FaceName", L"Size", L"Color", L"StyleBits"},
                  {name, face, size, color < 0 ? TestValue::MakeNull() : TestValue(color), styleBits});
}

bool TestPackageBuilder::AddUIText(const std::wstring& key, const std::wstring& text) {
    return EnsureTable(L"UIText", L"CREATE TABLE `UIText` (`Key` CHAR(72) NOT NULL, `Text` CHAR(255) LOCALIZABLE PRIMARY KEY `Key`)") &&
           Insert(L"UIText", {L"Key", L"Text"}, {key, TextOrNull(text)});
}

// Takes the bytes by value and moves them on, so a caller's temporary is not copied; BindValues
// later writes them to a stream file.
bool TestPackageBuilder::AddBinary(const std::wstring& name, std::vector<uint8_t> bytes) {
    return EnsureTable(L"Binary", L"CREATE TABLE `Binary` (`Name` CHAR(72) NOT NULL, `Data` OBJECT NOT NULL PRIMARY KEY `Name`)") &&
           Insert(L"Binary", {L"Name", L"Data"}, {name, TestValue::MakeStream(std::move(bytes))});
}

bool TestPackageBuilder::AddEmbeddedTransform(const std::wstring& name, const std::wstring& transformPath) {
    HANDLE file = CreateFileW(transformPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot read the transform to embed";
        return false;
    }
    std::vector<uint8_t> bytes(GetFileSize(file, nullptr));
    DWORD read = 0;
    const BOOL ok = bytes.empty() || ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    // A short read also counts as a failure, so a truncated transform is not embedded. An empty
    // file passes, with 0 bytes read and 0 expected.
    if (!ok || read != bytes.size()) {
        ADD_FAILURE() << "cannot read the transform to embed";
        return false;
    }
    // _Storages is a table the installer provides itself, so no create statement is needed.
    return Insert(L"_Storages", {L"Name", L"Data"}, {name, TestValue::MakeStream(std::move(bytes))});
}

// Needs the UI sequence table from AddMinimalPackage. The action is the key, so names already
// there, such as FileCost, are refused. A sequence of 1100, for example, runs after CostFinalize
// (1000) and before ExecuteAction (1300).
bool TestPackageBuilder::AddUiSequenceAction(const std::wstring& action, int sequence, const std::wstring& condition) {
    return Insert(L"InstallUISequence", {L"Action", L"Condition", L"Sequence"}, {action, TextOrNull(condition), sequence});
}
