#pragma once
// Builds installer databases inside the tests with msi.dll's own SQL: tables,
// rows with bound values (streams from bytes), summary information, and a
// minimal installable package. Every failing step is reported through
// GoogleTest (ADD_FAILURE with the SQL and the installer's result).
#include <windows.h>
#include <msi.h>
#include <msiquery.h>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// One value of an inserted row: text, integer, null, or stream bytes.
struct TestValue {
    enum Kind { Text, Integer, Null, Stream };
    TestValue(const wchar_t* value) : kind(value ? Text : Null), text(value ? value : L"") {}
    TestValue(std::wstring value) : kind(Text), text(std::move(value)) {}
    TestValue(int value) : kind(Integer), number(value) {}
    static TestValue MakeNull() { return TestValue(static_cast<const wchar_t*>(nullptr)); }
    static TestValue MakeStream(std::vector<uint8_t> bytes) {
        TestValue v(0);
        v.kind = Stream;
        v.bytes = std::move(bytes);
        return v;
    }

    Kind kind;
    std::wstring text;
    int number = 0;
    std::vector<uint8_t> bytes;
};

// A Dialog row; empty texts are stored as null.
struct TestDialogRow {
    std::wstring dialog;
    int hCentering = 50;
    int vCentering = 50;
    int width = 0;
    int height = 0;
    int attributes = 3;  // Visible | Modal
    std::wstring title;
    std::wstring controlFirst;
    std::wstring controlDefault;
    std::wstring controlCancel;
};

// A Control row; empty texts are stored as null.
struct TestControlRow {
    std::wstring dialog;
    std::wstring control;
    std::wstring type;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int attributes = 3;  // Visible | Enabled
    std::wstring property;
    std::wstring text;
    std::wstring next;
    std::wstring help;
};

class TestPackageBuilder {
public:
    // Creates (replaces) the database file at path.
    explicit TestPackageBuilder(const std::wstring& path);
    // Commits nothing; closes the database.
    ~TestPackageBuilder();
    TestPackageBuilder(const TestPackageBuilder&) = delete;
    TestPackageBuilder& operator=(const TestPackageBuilder&) = delete;

    // Runs one SQL statement with the values bound to its "?" markers.
    bool Execute(const std::wstring& sql, const std::vector<TestValue>& values = {});
    // INSERT INTO `table` (`c1`, ...) VALUES (?, ...) with the values bound.
    bool Insert(const std::wstring& table, std::initializer_list<const wchar_t*> columns,
                const std::vector<TestValue>& values);
    // Sets the summary information: template ("Intel;1033"), revision
    // (package code), page count (schema, 200), word count (source flags).
    bool SetSummary(const std::wstring& platformTemplate, const std::wstring& packageCode = L"{6C0D9A11-2D5B-4E1C-9F0A-1B2C3D4E5F60}",
                    int pageCount = 200, int wordCount = 2);
    // An installable package without files: Property (ProductCode,
    // ProductName, ProductVersion, Manufacturer, ProductLanguage,
    // UpgradeCode), the directories TARGETDIR and INSTALLDIR
    // ([ProgramFilesFolder]TwTest), feature "Main" with component "MainComp"
    // that creates INSTALLDIR, both sequences, an empty Error table, and the
    // summary information ("Intel;1033").
    bool AddMinimalPackage(const std::wstring& productCode = L"{5B1C2E10-7A3D-4F21-9C55-0E1D2A3B4C51}");
    // Adds (or replaces) a Property row.
    bool SetProperty(const std::wstring& name, const std::wstring& value);
    // A registry value written by "MainComp" under HKEY_CURRENT_USER (value
    // formatted at install time, e.g. "[MYPROP]") and removed with it; adds
    // the Registry table and the two registry actions on first use.
    bool AddRegistryValue(const std::wstring& key, const std::wstring& name, const std::wstring& value);
    // User-interface rows. Each creates its table (with the installer's own
    // column layout) on first use, unless the package already has it.
    bool AddDialog(const TestDialogRow& row);
    bool AddControl(const TestControlRow& row);
    bool AddControlEvent(const std::wstring& dialog, const std::wstring& control, const std::wstring& event,
                         const std::wstring& argument, const std::wstring& condition = L"1", int ordering = 1);
    // action: Hide, Show, Disable, Enable or Default.
    bool AddControlCondition(const std::wstring& dialog, const std::wstring& control, const std::wstring& action,
                             const std::wstring& condition);
    bool AddEventMapping(const std::wstring& dialog, const std::wstring& control, const std::wstring& event,
                         const std::wstring& attribute);
    // color as 0x00BBGGRR; a negative color is stored as null.
    bool AddTextStyle(const std::wstring& name, const std::wstring& face, int size, int color = -1, int styleBits = 0);
    bool AddUIText(const std::wstring& key, const std::wstring& text);
    // A Binary row whose Data stream holds bytes.
    bool AddBinary(const std::wstring& name, std::vector<uint8_t> bytes);
    // The transform file at transformPath embedded as the sub-storage name
    // (a `_Storages` row), applied as ":name".
    bool AddEmbeddedTransform(const std::wstring& name, const std::wstring& transformPath);
    // An InstallUISequence row (the table exists after AddMinimalPackage).
    bool AddUiSequenceAction(const std::wstring& action, int sequence, const std::wstring& condition = std::wstring());
    // AdminUISequence and AdminExecuteSequence for an administrative install.
    bool AddAdminSequences();
    bool Commit();
    // Commits and closes; the file can then be opened by a session.
    bool Finish();

    MSIHANDLE Database() const { return database_; }
    const std::wstring& Path() const { return path_; }

private:
    bool BindValues(MSIHANDLE record, const std::vector<TestValue>& values);
    // Creates the table with createSql unless the database has it already.
    bool EnsureTable(const wchar_t* table, const wchar_t* createSql);

    std::wstring path_;
    MSIHANDLE database_ = 0;
    std::vector<std::wstring> streamFiles_;
    int registryRows_ = 0;
};
