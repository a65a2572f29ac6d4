#pragma once
// A small installable package with the user-interface tables, built with
// msi.dll's SQL in a scratch folder and opened as a real session for the
// record, reader and text-style tests. Failing steps fail the test.
#include "stubs/setup/eventsystem/MsiDbSupportImpl.h"
#include "tests/support/ScratchFolder.h"
#include <windows.h>
#include <msi.h>
#include <msiquery.h>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// One value of an inserted row: text, integer, null, or stream bytes.
struct UiValue {
    enum Kind { Text, Integer, Null, Stream };
    UiValue(const wchar_t* value) : kind(value ? Text : Null), text(value ? value : L"") {}
    UiValue(std::wstring value) : kind(Text), text(std::move(value)) {}
    UiValue(int value) : kind(Integer), number(value) {}
    static UiValue MakeNull() { return UiValue(static_cast<const wchar_t*>(nullptr)); }
    static UiValue MakeStream(std::vector<uint8_t> bytes);

    Kind kind;
    std::wstring text;
    int number = 0;
    std::vector<uint8_t> bytes;
};

class UiTestPackage {
public:
    // Creates the database in a scratch folder with the minimal installable
    // tables and empty Dialog, Control, TW_ControlEx, TextStyle, Binary,
    // ListBox, ComboBox, ListView, CheckBox and RadioButton tables.
    UiTestPackage();
    // Closes the session and the database.
    ~UiTestPackage();
    UiTestPackage(const UiTestPackage&) = delete;
    UiTestPackage& operator=(const UiTestPackage&) = delete;

    bool Execute(const std::wstring& sql, const std::vector<UiValue>& values = {});
    bool Insert(const std::wstring& table, std::initializer_list<const wchar_t*> columns,
                const std::vector<UiValue>& values);
    bool SetProperty(const std::wstring& name, const std::wstring& value);
    // The dialogs "Welcome", "Second" and "Loop" with their controls, the
    // text styles and the item tables' rows that the tests share.
    bool AddStandardRows();
    // Commits, closes the database and opens a session on the package (UI
    // level none); Db() then reads through MsiDbSupportImpl.
    bool Open();

    MsiDbSupportImpl* Db() const { return db_.get(); }
    MSIHANDLE Session() const { return session_; }

private:
    bool AddMinimalTables();
    bool AddUiTables();

    ScratchFolder folder_;
    std::wstring path_;
    MSIHANDLE database_ = 0;
    MSIHANDLE session_ = 0;
    std::unique_ptr<MsiDbSupportImpl> db_;
    int streamFiles_ = 0;
};
