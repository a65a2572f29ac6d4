/*
 * Builds an installer database for tests and opens it as a session. The constructor creates the
 * file and its tables, AddStandardRows and further inserts fill them, and Open commits, closes the
 * database and opens the package. The SQL goes through Execute, which binds values to the question
 * marks and reports failures to the test. Rows can be added only before Open, which gives up the
 * database handle.
 */
#include "tests/support/nativeui/UiTestPackage.h"
#include <gtest/gtest.h>

namespace {

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t ch : text) out += ch < 0x80 ? static_cast<char>(ch) : '?';
    return out;
}

// Owns one MSIHANDLE, of a view, a record or the summary information, and closes it on every
// return path. 0 means no handle. Copying is off because two owners would close the same handle
// twice.
class RecordHandle {
public:
    explicit RecordHandle(MSIHANDLE h = 0) : h_(h) {}
    ~RecordHandle() {
        if (h_) MsiCloseHandle(h_);
    }
    RecordHandle(const RecordHandle&) = delete;
    RecordHandle& operator=(const RecordHandle&) = delete;
    // Overwrites h_ without closing it, so it is for an empty holder only.
    MSIHANDLE* Out() { return &h_; }
    MSIHANDLE Get() const { return h_; }

private:
    MSIHANDLE h_;
};

}  // namespace

UiValue UiValue::MakeStream(std::vector<uint8_t> bytes) {
    UiValue v(0);
    v.kind = Stream;
    v.bytes = std::move(bytes);
    return v;
}

// path_ is derived from folder_, so folder_ has to be initialized first. A constructor cannot
// return a result, so failures are reported to the test, and no tables are added when the database
// cannot be created.
UiTestPackage::UiTestPackage() : path_(folder_.File(L"ui.msi")) {
    UINT result = MsiOpenDatabaseW(path_.c_str(), MSIDBOPEN_CREATE, &database_);
    if (result != ERROR_SUCCESS) {
        ADD_FAILURE() << "MsiOpenDatabaseW returned " << result;
        return;
    }
    EXPECT_TRUE(AddMinimalTables());
    EXPECT_TRUE(AddUiTables());
}

UiTestPackage::~UiTestPackage() {
    // db_ was built on the session, so it goes before the session handle is closed. Once Open has
    // committed, database_ is 0 and is skipped; without Open it is closed here.
    db_.reset();
    if (session_) MsiCloseHandle(session_);
    if (database_) MsiCloseHandle(database_);
}

// Runs one statement; values[0] goes to the first question mark, values[1] to the second. On
// failure it adds a test failure with the SQL and returns false, so callers can chain calls with
// && and stop at the first one that fails.
bool UiTestPackage::Execute(const std::wstring& sql, const std::vector<UiValue>& values) {
    RecordHandle view;
    UINT result = MsiDatabaseOpenViewW(database_, sql.c_str(), view.Out());
    if (result != ERROR_SUCCESS) {
        ADD_FAILURE() << "MsiDatabaseOpenViewW(" << Narrow(sql) << ") returned " << result;
        return false;
    }
    // A statement without values gets the handle 0, which MsiViewExecute takes as no parameters.
    RecordHandle record(values.empty() ? 0 : MsiCreateRecord(static_cast<UINT>(values.size())));
    for (size_t i = 0; i < values.size(); ++i) {
        const UiValue& v = values[i];
        const UINT field = static_cast<UINT>(i + 1);
        // Stays ERROR_SUCCESS for a kind that no branch handles; the fields of a new record are
        // null, so that value goes in as null.
        UINT set = ERROR_SUCCESS;
        if (v.kind == UiValue::Text) {
            set = MsiRecordSetStringW(record.Get(), field, v.text.c_str());
        } else if (v.kind == UiValue::Integer) {
            set = MsiRecordSetInteger(record.Get(), field, v.number);
        } else if (v.kind == UiValue::Stream) {
            // Streams enter a record only from a file.
            const std::wstring file = folder_.File(L"stream" + std::to_wstring(streamFiles_++));
            HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            DWORD written = 0;
            const bool ok = h != INVALID_HANDLE_VALUE &&
                            (v.bytes.empty() || WriteFile(h, v.bytes.data(), static_cast<DWORD>(v.bytes.size()), &written, nullptr));
            // Closed before MsiRecordSetStreamW, which opens the file by its path; this handle was
            // opened with no sharing.
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
            set = ok ? MsiRecordSetStreamW(record.Get(), field, file.c_str()) : ERROR_WRITE_FAULT;
        }
        if (set != ERROR_SUCCESS) {
            ADD_FAILURE() << "binding value " << field << " of " << Narrow(sql) << " failed: " << set;
            return false;
        }
    }
    result = MsiViewExecute(view.Get(), record.Get());
    MsiViewClose(view.Get());
    if (result != ERROR_SUCCESS) {
        ADD_FAILURE() << "MsiViewExecute(" << Narrow(sql) << ") returned " << result;
        return false;
    }
    return true;
}

// Builds the statement from the column names and binds the values by position, so both lists need
// the same length and order. Two columns, for example, give the markers (?, ?) and need two
// values.
bool UiTestPackage::Insert(const std::wstring& table, std::initializer_list<const wchar_t*> columns,
                           const std::vector<UiValue>& values) {
    std::wstring names;
    std::wstring markers;
    for (const wchar_t* column : columns) {
        if (!names.empty()) {
            names += L", ";
            markers += L", ";
        }
        names += L"`" + std::wstring(column) + L"`";
        markers += L"?";
    }
    // Values do not enter the SQL text, so one with a quote in it, such as it's in the ComboBox
    // rows, needs no escaping.
    return Execute(L"INSERT INTO `" + table + L"` (" + names + L") VALUES (" + markers + L")", values);
}

bool UiTestPackage::SetProperty(const std::wstring& name, const std::wstring& value) {
    // Property is the primary key, so inserting a name already there would fail; the old row is
    // deleted first. For a new name the delete matches no row and the insert follows.
    return Execute(L"DELETE FROM `Property` WHERE `Property` = ?", {name}) &&
           Insert(L"Property", {L"Property", L"Value"}, {name, value});
}

bool UiTestPackage::AddMinimalTables() {
    // The Property table comes first because rows go into it right away. The && chain stops at the
    // first failure and fixes the order in which the key strings are first used.
    bool ok =
        Execute(L"CREATE TABLE `Property` (`Property` CHAR(72) NOT NULL, `Value` LONGCHAR NOT NULL LOCALIZABLE PRIMARY KEY `Property`)") &&
        // Wine's msi keeps rows in the order their key strings were first
        // used (column names included: "Title" is one of Feature and
        // Dialog). These come first so that Welcome's TW_ControlEx rows are
        // read as Cancel, Ghost, Title, which is also their order by name.
        Insert(L"Property", {L"Property", L"Value"}, {L"TwKeyOrderA", L"Cancel"}) &&
        Insert(L"Property", {L"Property", L"Value"}, {L"TwKeyOrderB", L"Ghost"}) &&
        Execute(L"CREATE TABLE `Directory` (`Directory` CHAR(72) NOT NULL, `Directory_Parent` CHAR(72), `DefaultDir` CHAR(255) NOT NULL LOCALIZABLE PRIMARY KEY `Directory`)") &&
        Execute(L"CREATE TABLE `Feature` (`Feature` CHAR(38) NOT NULL, `Feature_Parent` CHAR(38), `Title` CHAR(64) LOCALIZABLE, `Description` CHAR(255) LOCALIZABLE, `Display` SHORT, `Level` SHORT NOT NULL, `Directory_` CHAR(72), `Attributes` SHORT NOT NULL PRIMARY KEY `Feature`)") &&
        Execute(L"CREATE TABLE `Component` (`Component` CHAR(72) NOT NULL, `ComponentId` CHAR(38), `Directory_` CHAR(72) NOT NULL, `Attributes` SHORT NOT NULL, `Condition` CHAR(255), `KeyPath` CHAR(72) PRIMARY KEY `Component`)") &&
        Execute(L"CREATE TABLE `FeatureComponents` (`Feature_` CHAR(38) NOT NULL, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Feature_`, `Component_`)") &&
        Execute(L"CREATE TABLE `InstallExecuteSequence` (`Action` CHAR(72) NOT NULL, `Condition` CHAR(255), `Sequence` SHORT PRIMARY KEY `Action`)") &&
        Execute(L"CREATE TABLE `InstallUISequence` (`Action` CHAR(72) NOT NULL, `Condition` CHAR(255), `Sequence` SHORT PRIMARY KEY `Action`)");
    // Windows Installer requires these five properties in a package. The language 1033 appears
    // again in the summary text below.
    const std::pair<const wchar_t*, const wchar_t*> properties[] = {
        {L"ProductCode", L"{8D3E52A1-6C0B-4F7E-9A21-3B4C5D6E7F80}"},
        {L"ProductName", L"Tw Records Product"},
        {L"ProductVersion", L"1.0.0"},
        {L"Manufacturer", L"Tw Tests"},
        {L"ProductLanguage", L"1033"},
    };
    for (const auto& p : properties) ok = ok && Insert(L"Property", {L"Property", L"Value"}, {p.first, p.second});
    // One directory, one feature and one component, joined by the FeatureComponents row. TARGETDIR
    // has a null parent, which makes it the root directory. Rows go in before those that refer to
    // them.
    ok = ok && Insert(L"Directory", {L"Directory", L"Directory_Parent", L"DefaultDir"}, {L"TARGETDIR", UiValue::MakeNull(), L"SourceDir"}) &&
         Insert(L"Feature", {L"Feature", L"Title", L"Display", L"Level", L"Directory_", L"Attributes"}, {L"Main", L"Main", 1, 1, L"TARGETDIR", 0}) &&
         Insert(L"Component", {L"Component", L"ComponentId", L"Directory_", L"Attributes"}, {L"MainComp", L"{1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D}", L"TARGETDIR", 0}) &&
         Insert(L"FeatureComponents", {L"Feature_", L"Component_"}, {L"Main", L"MainComp"});
    if (!ok) return false;

    RecordHandle summary;
    // The third argument is the number of properties that may be changed; with 0 the summary would
    // be read-only. Four are set below, within the 20.
    if (MsiGetSummaryInformationW(database_, nullptr, 20, summary.Out()) != ERROR_SUCCESS) return false;
    FILETIME none = {};
    // The type decides which argument counts: the text for VT_LPSTR, the number for VT_I4. The
    // FILETIME is filler for both. MsiSummaryInfoPersist comes last, since it writes out what the
    // calls before it set.
    return MsiSummaryInfoSetPropertyW(summary.Get(), 7, VT_LPSTR, 0, &none, L"Intel;1033") == ERROR_SUCCESS &&
           MsiSummaryInfoSetPropertyW(summary.Get(), 9, VT_LPSTR, 0, &none, L"{2C3D4E5F-6A7B-4C8D-9E0F-1A2B3C4D5E6F}") == ERROR_SUCCESS &&
           MsiSummaryInfoSetPropertyW(summary.Get(), 14, VT_I4, 200, &none, nullptr) == ERROR_SUCCESS &&
           MsiSummaryInfoSetPropertyW(summary.Get(), 15, VT_I4, 2, &none, nullptr) == ERROR_SUCCESS &&
           MsiSummaryInfoPersist(summary.Get()) == ERROR_SUCCESS;
}

bool UiTestPackage::AddUiTables() {
    // Creates the tables empty. Control is keyed by dialog and control name together, so Welcome
    // and Second can each have a Cancel; the list tables are keyed by Property and Order, so one
    // property can own several rows. Binary takes its Data as a stream, which Execute can bind
    // from a file.
    return Execute(L"CREATE TABLE `Dialog` (`Dialog` CHAR(72) NOT NULL, `HCentering` SHORT NOT NULL, `VCentering` SHORT NOT NULL, `Width` SHORT NOT NULL, `Height` SHORT NOT NULL, `Attributes` LONG, `Title` CHAR(128) LOCALIZABLE, `Control_First` CHAR(50) NOT NULL, `Control_Default` CHAR(50), `Control_Cancel` CHAR(50) PRIMARY KEY `Dialog`)") &&
           Execute(L"CREATE TABLE `Control` (`Dialog_` CHAR(72) NOT NULL, `Control` CHAR(50) NOT NULL, `Type` CHAR(20) NOT NULL, `X` SHORT NOT NULL, `Y` SHORT NOT NULL, `Width` SHORT NOT NULL, `Height` SHORT NOT NULL, `Attributes` LONG, `Property` CHAR(72), `Text` LONGCHAR LOCALIZABLE, `Control_Next` CHAR(50), `Help` CHAR(50) LOCALIZABLE PRIMARY KEY `Dialog_`, `Control`)") &&
           Execute(L"CREATE TABLE `TW_ControlEx` (`Dialog_` CHAR(72) NOT NULL, `Control` CHAR(50) NOT NULL, `Type` CHAR(72) NOT NULL, `Parent` CHAR(50), `Attributes` LONG, `Data` LONGCHAR PRIMARY KEY `Dialog_`, `Control`)") &&
           Execute(L"CREATE TABLE `TextStyle` (`TextStyle` CHAR(72) NOT NULL, `FaceName` CHAR(32) NOT NULL, `Size` SHORT NOT NULL, `Color` LONG, `StyleBits` SHORT PRIMARY KEY `TextStyle`)") &&
           Execute(L"CREATE TABLE `Binary` (`Name` CHAR(72) NOT NULL, `Data` OBJECT NOT NULL PRIMARY KEY `Name`)") &&
           Execute(L"CREATE TABLE `ListBox` (`Property` CHAR(72) NOT NULL, `Order` SHORT NOT NULL, `Value` CHAR(64) NOT NULL, `Text` CHAR(64) LOCALIZABLE PRIMARY KEY `Property`, `Order`)") &&
           Execute(L"CREATE TABLE `ComboBox` (`Property` CHAR(72) NOT NULL, `Order` SHORT NOT NULL, `Value` CHAR(64) NOT NULL, `Text` CHAR(64) LOCALIZABLE PRIMARY KEY `Property`, `Order`)") &&
           Execute(L"CREATE TABLE `ListView` (`Property` CHAR(72) NOT NULL, `Order` SHORT NOT NULL, `Value` CHAR(64) NOT NULL, `Text` CHAR(64) LOCALIZABLE, `Binary_` CHAR(72) PRIMARY KEY `Property`, `Order`)") &&
           Execute(L"CREATE TABLE `CheckBox` (`Property` CHAR(72) NOT NULL, `Value` CHAR(64) PRIMARY KEY `Property`)") &&
           Execute(L"CREATE TABLE `RadioButton` (`Property` CHAR(72) NOT NULL, `Order` SHORT NOT NULL, `Value` CHAR(64) NOT NULL, `X` SHORT NOT NULL, `Y` SHORT NOT NULL, `Width` SHORT NOT NULL, `Height` SHORT NOT NULL, `Text` CHAR(64) LOCALIZABLE, `Help` CHAR(50) LOCALIZABLE PRIMARY KEY `Property`, `Order`)");
}

bool UiTestPackage::AddStandardRows() {
    // The first two numbers are the centering values, then come width and height. Each dialog gets
    // the same Attributes, default control and cancel control.
    const auto dialog = [this](const wchar_t* name, int h, int v, int width, int height, const wchar_t* title,
                               const wchar_t* first) {
        return Insert(L"Dialog", {L"Dialog", L"HCentering", L"VCentering", L"Width", L"Height", L"Attributes", L"Title",
                                  L"Control_First", L"Control_Default", L"Control_Cancel"},
                      {name, h, v, width, height, 3, title, first, L"Next", L"Cancel"});
    };
    // Control_Next is the link that forms the chain of a dialog's controls. Attributes is 3 for
    // each, so the mask 0x1 in TestDialogUi finds its bit set and shows the control.
    const auto control = [this](const wchar_t* dialogName, const wchar_t* name, const wchar_t* type, int x, int y,
                                int width, int height, const wchar_t* property, const wchar_t* text,
                                const wchar_t* next, const wchar_t* help) {
        return Insert(L"Control", {L"Dialog_", L"Control", L"Type", L"X", L"Y", L"Width", L"Height", L"Attributes",
                                   L"Property", L"Text", L"Control_Next", L"Help"},
                      {dialogName, name, type, x, y, width, height, 3, property, text, next, help});
    };
    const auto controlEx = [this](const wchar_t* dialogName, const wchar_t* name, const wchar_t* type,
                                  const wchar_t* parent, int attributes, const wchar_t* data) {
        return Insert(L"TW_ControlEx", {L"Dialog_", L"Control", L"Type", L"Parent", L"Attributes", L"Data"},
                      {dialogName, name, type, parent, attributes, data});
    };
    const auto style = [this](const wchar_t* name, const wchar_t* face, int size, int color, int bits) {
        return Insert(L"TextStyle", {L"TextStyle", L"FaceName", L"Size", L"Color", L"StyleBits"},
                      {name, face, size, color, bits});
    };
    const wchar_t* const none = nullptr;
    // Second closes its chain over seven controls: Banner, NameLabel, NameEdit, Agree, Back, Next,
    // Cancel and back to Banner. In Loop a walk from A meets B again after C, so a reader that
    // only waits for the first control to return would never stop. The ListView row names Icon2 in
    // Binary_, but no Binary row is added here.
    return dialog(L"Welcome", 50, 50, 372, 282, L"[ProductName] Setup", L"Title") &&
           dialog(L"Second", 0, 100, 402, 312, L"Your details", L"Banner") &&
           dialog(L"Loop", 50, 50, 200, 100, L"Loop", L"A") &&
           SetProperty(L"TW_FRAME_NO_CAPTION_Second", L"1") && SetProperty(L"DefaultUIFont", L"DlgFont") &&
           // Welcome: Title -> Next -> Cancel -> Title; Orphan is off the chain.
           control(L"Welcome", L"Title", L"Text", 20, 10, 300, 20, none, L"{\\TitleFont}Welcome to [ProductName]", L"Next", none) &&
           control(L"Welcome", L"Next", L"PushButton", 200, 240, 56, 17, none, L"&Next", L"Cancel", L"Go on|Shows the next page") &&
           control(L"Welcome", L"Cancel", L"PushButton", 260, 240, 56, 17, none, L"Cancel", L"Title", none) &&
           control(L"Welcome", L"Orphan", L"Text", 20, 60, 100, 20, none, L"Not on the chain", L"Title", none) &&
           // Cancel merges; Ghost has no Control row and ends the merging, so
           // Title (read after it) keeps its own values.
           controlEx(L"Welcome", L"Cancel", L"CommandLink", L"Next", 7, L"cancel data") &&
           controlEx(L"Welcome", L"Ghost", L"Text", none, 0, none) &&
           controlEx(L"Welcome", L"Title", L"Hyperlink", L"Next", 9, L"title data") &&
           // Loop: A -> B -> C -> B, never back to A.
           control(L"Loop", L"A", L"Text", 0, 0, 10, 10, none, L"A", L"B", none) &&
           control(L"Loop", L"B", L"Text", 0, 10, 10, 10, none, L"B", L"C", none) &&
           control(L"Loop", L"C", L"Text", 0, 20, 10, 10, none, L"C", L"B", none) &&
           // Second: the dialog the window test shows.
           control(L"Second", L"Banner", L"Text", 15, 10, 372, 25, none, L"{\\TitleFont}Welcome to [ProductName]", L"NameLabel", none) &&
           control(L"Second", L"NameLabel", L"Text", 15, 62, 100, 15, none, L"{\\DlgFont}&Name:", L"NameEdit", none) &&
           control(L"Second", L"NameEdit", L"Edit", 120, 60, 260, 18, L"USERNAME", L"{80}", L"Agree", L"Your name") &&
           control(L"Second", L"Agree", L"CheckBox", 15, 100, 360, 17, L"AGREE", L"{\\BoldUnder}I accept the terms", L"Back", none) &&
           control(L"Second", L"Back", L"PushButton", 180, 280, 60, 18, none, L"< &Back", L"Next", none) &&
           control(L"Second", L"Next", L"PushButton", 244, 280, 60, 18, none, L"&Next >", L"Cancel", none) &&
           control(L"Second", L"Cancel", L"PushButton", 320, 280, 60, 18, none, L"Cancel", L"Banner", none) &&
           style(L"TitleFont", L"Tahoma", 12, 0x800000, 1) && style(L"DlgFont", L"Tahoma", 8, 0, 0) &&
           style(L"Body9", L"Tahoma", 9, 0x123456, 0) && style(L"BoldUnder", L"Tahoma", 9, 255, 5) &&
           // Rows inserted out of Order: the readers sort by Order.
           Insert(L"ListBox", {L"Property", L"Order", L"Value", L"Text"}, {L"LIST", 2, L"two", L"Second"}) &&
           Insert(L"ListBox", {L"Property", L"Order", L"Value", L"Text"}, {L"LIST", 1, L"one", L"First"}) &&
           Insert(L"ListBox", {L"Property", L"Order", L"Value", L"Text"}, {L"OTHER", 1, L"x", L"Other"}) &&
           Insert(L"ComboBox", {L"Property", L"Order", L"Value", L"Text"}, {L"it's", 5, L"b", L"Bee"}) &&
           Insert(L"ComboBox", {L"Property", L"Order", L"Value", L"Text"}, {L"it's", 3, L"a", L"Ay"}) &&
           Insert(L"ListView", {L"Property", L"Order", L"Value", L"Text", L"Binary_"}, {L"VIEW", 2, L"v2", L"Two", L"Icon2"}) &&
           Insert(L"ListView", {L"Property", L"Order", L"Value", L"Text", L"Binary_"}, {L"VIEW", 1, L"v1", L"One", none}) &&
           Insert(L"CheckBox", {L"Property", L"Value"}, {L"AGREE", L"yes"}) &&
           Insert(L"RadioButton", {L"Property", L"Order", L"Value", L"X", L"Y", L"Width", L"Height", L"Text", L"Help"},
                  {L"MODE", 2, L"Custom", 0, 20, 120, 15, L"&Custom", L"Custom|Pick features"}) &&
           Insert(L"RadioButton", {L"Property", L"Order", L"Value", L"X", L"Y", L"Width", L"Height", L"Text", L"Help"},
                  {L"MODE", 1, L"Typical", 0, 0, 120, 15, L"&Typical", L"Typical"});
}

// Turns the finished database into an open session. It works once: a second call would fail at the
// commit, as database_ is 0 by then.
bool UiTestPackage::Open() {
    // The package is opened from the file, so the rows have to be committed; anything uncommitted
    // is lost when the handle is closed.
    if (MsiDatabaseCommit(database_) != ERROR_SUCCESS) {
        ADD_FAILURE() << "MsiDatabaseCommit failed";
        return false;
    }
    MsiCloseHandle(database_);
    // Keeps the destructor from closing the handle a second time. From here Execute and Insert
    // have no database to work on.
    database_ = 0;
    // Applies to the whole process, not just this package, and keeps the installer from showing
    // its own dialogs.
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    const UINT result = MsiOpenPackageW(path_.c_str(), &session_);
    if (result != ERROR_SUCCESS) {
        ADD_FAILURE() << "MsiOpenPackageW returned " << result;
        return false;
    }
    // Made only when the session is open; after a failure above, db_ stays null.
    db_ = std::make_unique<MsiDbSupportImpl>(session_, MsiGetActiveDatabase(session_));
    return true;
}
