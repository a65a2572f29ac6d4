#pragma once
// A real session over a small package with the tables of control
// conditions and event mappings (ControlCondition, TW_ControlConditionEx,
// EventMapping, TW_EventMappingEx, UIText), built in a scratch folder with
// msi.dll's SQL. Failing steps fail the test.
#include "stubs/setup/eventsystem/MsiDbSupportImpl.h"
#include "tests/support/ScratchFolder.h"
#include <windows.h>
#include <msi.h>
#include <memory>
#include <string>
#include <vector>

struct MappingTableRow {
    std::wstring table;
    // In the table's column order: Dialog_, Control_, Action or Event,
    // Condition or Attribute; for UIText Key, Text.
    std::vector<std::wstring> values;
};

class MappingTestPackage {
public:
    MappingTestPackage() = default;
    ~MappingTestPackage();
    MappingTestPackage(const MappingTestPackage&) = delete;
    MappingTestPackage& operator=(const MappingTestPackage&) = delete;

    // Builds the package (the minimal package, the five tables, the rows) and
    // opens a session on it at UI level none. False when a step failed.
    bool Open(const std::vector<MappingTableRow>& rows);

    MsiDbSupportImpl* Db() const { return db_.get(); }
    MSIHANDLE Session() const { return session_; }

private:
    ScratchFolder folder_;
    MSIHANDLE session_ = 0;
    std::unique_ptr<MsiDbSupportImpl> db_;
};
