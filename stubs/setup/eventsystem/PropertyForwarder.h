#pragma once
// Chooses the public properties that the execute phase in a second process
// must receive and writes each as one command-line assignment. A name is
// considered once: the first source that offers it decides. A property is
// passed only when its current value differs from the package's default.
#include "stubs/setup/eventsystem/TableRowVisitor.h"
#include <windows.h>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class MsiDbSupport;

// FNV-1a over the bytes of the UTF-16 name.
struct PropertyNameHash {
    size_t operator()(const std::wstring& name) const;
};

class PropertyForwarder : public TableRowVisitor {
public:
    // Same shape as WNetGetUniversalNameW.
    using UniversalNameFunction = DWORD(APIENTRY*)(LPCWSTR localPath, DWORD infoLevel, LPVOID buffer,
                                                   LPDWORD bufferSize);

    // db: the session's support, not owned; null reads every property empty.
    explicit PropertyForwarder(MsiDbSupport* db = nullptr);

    void SetDbSupport(MsiDbSupport* db) { db_ = db; }
    // The call that turns a path on a mapped drive into a network path; a
    // null function restores WNetGetUniversalNameW.
    void SetUniversalNameFunction(UniversalNameFunction function);

    // NAME="value" with every double quote of the value doubled; a value that
    // ends in two backslashes gets one more, which SplitCommandLine takes off.
    static std::wstring FormatAssignment(const std::wstring& name, const std::wstring& value);
    // The inverse of FormatAssignment (read as SplitCommandLine reads it).
    // False for a text that is not one assignment.
    static bool ParseAssignment(const std::wstring& assignment, std::wstring& name, std::wstring& value);

    // Offers a name. Stops when the name was offered before; unless
    // skipUpperCaseTest, when it has a letter that is not upper case (the name
    // is then not remembered). The value is *value, or the session's when
    // value is null; it is appended when it differs from DefaultOf(name).
    // Returns true when appended; false also for a name that cannot be one
    // argument (empty, or with a blank, a double quote, "=" or a control
    // character).
    bool AddProperty(const std::wstring& name, const std::wstring* value = nullptr,
                     bool skipUpperCaseTest = false);
    // Records a default unless the name has a lower-case letter or already
    // has one.
    void AddDefault(const std::wstring& name, const std::wstring& value);
    // The recorded default; empty when none.
    std::wstring DefaultOf(const std::wstring& name) const;
    bool HasDefault(const std::wstring& name) const { return defaults_.count(name) != 0; }
    // A Property table row (Property, Value): AddDefault; always true.
    bool OnRow(const std::vector<std::wstring>& values) override;

    // Empties the defaults, records the Property table's values and an empty
    // default for every name the package's searches, edit controls,
    // temporary files, prerequisites, XML locators and property-setting
    // custom actions can fill.
    void BuildDefaults();
    // An empty default for each non-empty value of the column that has none;
    // a missing table gives nothing. condition: a WHERE text or empty.
    void AddCandidatesFromTable(const std::wstring& table, const std::wstring& column,
                                const std::wstring& condition);
    // Offers every public folder of the Directory table that is not where the
    // package puts it by default, as a network path when it lies on a mapped
    // drive.
    void AddChangedDirectories();
    // Offers each ";"-separated name of SecureCustomProperties.
    void AddSecureCustomProperties();
    // Offers the installer's and the setup's well-known public names in order.
    void AddWellKnownProperties();
    // Offers every name that has a default, in the order the defaults were
    // recorded.
    void AddPropertiesWithDefaults();

    // The session value without one trailing "\" or "/".
    std::wstring GetPathProperty(const std::wstring& name);

    // The assignments in the order added.
    const std::vector<std::wstring>& GetForwarded() const { return forwarded_; }
    void ClearForwarded() { forwarded_.clear(); }
    void ClearHandledNames() { handled_.clear(); }
    void ClearDefaults();
    // All three.
    void Reset();

private:
    std::wstring GetProperty(const std::wstring& name);

    MsiDbSupport* db_;
    std::vector<std::wstring> forwarded_;
    std::unordered_set<std::wstring, PropertyNameHash> handled_;
    std::unordered_map<std::wstring, std::wstring, PropertyNameHash> defaults_;
    std::vector<std::wstring> defaultOrder_;
    UniversalNameFunction universalName_;
};
