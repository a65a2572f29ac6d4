#pragma once
// An MsiDbSupport without a session for the tests: properties, condition
// answers, feature states and table rows are set by the test. ReadTable hands
// every row of the table (the where text and order are not applied) and
// records each call. FormatText resolves "[NAME]" from the properties.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "stubs/setup/eventsystem/MsiDbSupport.h"

class FakeSessionDb : public MsiDbSupport {
public:
    struct TableCall {
        std::wstring table;
        std::vector<std::wstring> columns;
        std::wstring where;
        QueryParameters parameters;
    };

    std::map<std::wstring, std::wstring> properties;
    // Condition text -> answer; an empty condition is true, an unknown one false.
    std::map<std::wstring, bool> conditions;
    // Feature -> (installed, action).
    std::map<std::wstring, std::pair<int, int>> featureStates;
    // Table -> rows, each a map of column -> value.
    std::map<std::wstring, std::vector<std::map<std::wstring, std::wstring>>> tables;
    std::vector<TableCall> tableCalls;
    std::vector<std::pair<std::wstring, std::wstring>> setPropertyCalls;
    bool refuseSetProperty = false;

    // Adds a Feature row with its states.
    void AddFeature(const std::wstring& name, int installed, int action);

    std::wstring GetProperty(const std::wstring& name) override;
    bool ReadTable(const std::wstring& table, const wchar_t* const* columns, const wchar_t* const* order,
                   const wchar_t* where, TableRowVisitor* visitor, const QueryParameters& parameters) override;
    bool ReadTableCells(const std::wstring&, const wchar_t* const*, const wchar_t* const*, const wchar_t*,
                        TableCellVisitor*, const QueryParameters&) override { return true; }
    bool SetProperty(const std::wstring& name, const std::wstring& value) override;
    bool EvaluateCondition(const std::wstring& condition) override;
    bool GetFeatureValidStates(const std::wstring&, int&) override { return false; }
    bool GetFeatureState(const std::wstring& feature, int& installed, int& action) override;
    bool SetFeatureState(const std::wstring&, int) override { return false; }
    bool SetTargetPath(const std::wstring&, const std::wstring&) override { return false; }
    bool SetInstallLevel(int) override { return false; }
    std::wstring GetUiText(const std::wstring&) override { return std::wstring(); }
    std::wstring GetErrorText(int) override { return std::wstring(); }
    int32_t GetFeatureCost(const std::wstring&, int) override { return 0; }
    MSIHANDLE GetSessionHandle() override { return 0; }
    bool IsInstalled() override { return !GetProperty(L"Installed").empty(); }
    std::wstring FormatText(const std::wstring& text) override;
    void GetComponentDirectories(std::set<std::wstring>&) override {}
    bool QueryBinary(uint32_t, const wchar_t*, BinaryStreamSink*, const QueryParameters&) override { return false; }
    bool GetVolumes(std::vector<VolumeInfo>&, uint32_t, int) override { return true; }
    std::wstring FormatRecord(MSIHANDLE) override { return std::wstring(); }
    int64_t GetTotalRequiredSpace() override { return 0; }
    uint16_t GetPackagePlatform() override { return 0; }
    MSIHANDLE Attach(MSIHANDLE) override { return 0; }
    void SetSetupOptions(SetupOptions*) override {}
    SetupOptions* GetSetupOptions() override { return nullptr; }
};
