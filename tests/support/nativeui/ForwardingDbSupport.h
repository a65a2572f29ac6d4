#pragma once
// An MsiDbSupport for the tests: forwards to an inner adapter (a real
// session's, or none: then every read finds nothing and FormatText gives the
// text back), counts the table and Binary queries, answers chosen properties
// itself, and can cut chosen Binary files short right after they were written.
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include <map>
#include <set>
#include <string>

class ForwardingDbSupport : public MsiDbSupport {
public:
    explicit ForwardingDbSupport(MsiDbSupport* inner = nullptr) : inner_(inner) {}

    // Answered by GetProperty instead of the inner adapter.
    std::map<std::wstring, std::wstring> properties;
    // Binary Names whose files are cut to half their size after the inner
    // QueryBinary wrote them (a write that stopped short).
    std::set<std::wstring> cutStreams;
    int readTableCalls = 0;
    int queryBinaryCalls = 0;

    std::wstring GetProperty(const std::wstring& name) override;
    bool ReadTable(const std::wstring& table, const wchar_t* const* columns, const wchar_t* const* order,
                   const wchar_t* where, TableRowVisitor* visitor, const QueryParameters& parameters) override;
    bool ReadTableCells(const std::wstring& table, const wchar_t* const* columns, const wchar_t* const* order,
                        const wchar_t* where, TableCellVisitor* visitor, const QueryParameters& parameters) override;
    bool SetProperty(const std::wstring& name, const std::wstring& value) override;
    bool EvaluateCondition(const std::wstring& condition) override;
    bool GetFeatureValidStates(const std::wstring& feature, int& states) override;
    bool GetFeatureState(const std::wstring& feature, int& installed, int& action) override;
    bool SetFeatureState(const std::wstring& feature, int state) override;
    bool SetTargetPath(const std::wstring& folder, const std::wstring& path) override;
    bool SetInstallLevel(int level) override;
    std::wstring GetUiText(const std::wstring& key) override;
    std::wstring GetErrorText(int code) override;
    int32_t GetFeatureCost(const std::wstring& feature, int costTree) override;
    MSIHANDLE GetSessionHandle() override;
    bool IsInstalled() override;
    std::wstring FormatText(const std::wstring& text) override;
    void GetComponentDirectories(std::set<std::wstring>& directories) override;
    bool QueryBinary(uint32_t sizeLimit, const wchar_t* where, BinaryStreamSink* sink,
                     const QueryParameters& parameters) override;
    bool GetVolumes(std::vector<VolumeInfo>& volumes, uint32_t attributes, int ignored) override;
    std::wstring FormatRecord(MSIHANDLE record) override;
    int64_t GetTotalRequiredSpace() override;
    uint16_t GetPackagePlatform() override;
    MSIHANDLE Attach(MSIHANDLE session) override;
    void SetSetupOptions(SetupOptions* options) override;
    SetupOptions* GetSetupOptions() override;

private:
    MsiDbSupport* inner_;
};
