#pragma once
// The MsiDbSupport that an installation run builds over its open session.
#include "stubs/setup/eventsystem/MsiDbSupportBase.h"

class MsiDbSupportImpl : public MsiDbSupportBase {
public:
    // database: the session's active database, opened by the caller, owned
    // from now on.
    MsiDbSupportImpl(MSIHANDLE session, MSIHANDLE database) : MsiDbSupportBase(session, database) {}

    // Reads once more after 1000 ms when the first read throws; a second
    // failure propagates.
    std::wstring GetProperty(const std::wstring& name) override;
    // The installer's answer; when it is "local only" (all Wine ever gives,
    // even for unknown names) the bits are derived from the package's
    // Feature and Component rows instead (FeatureValidStates::Read), and a
    // feature without a Feature row fails. A feature that truly may only be
    // local derives to the same bits.
    bool GetFeatureValidStates(const std::wstring& feature, int& states) override;
    void GetComponentDirectories(std::set<std::wstring>& directories) override;
    bool QueryBinary(uint32_t sizeLimit, const wchar_t* where, BinaryStreamSink* sink,
                     const QueryParameters& parameters = QueryParameters()) override;
    bool GetVolumes(std::vector<VolumeInfo>& volumes, uint32_t attributes, int ignored) override;
    std::wstring FormatRecord(MSIHANDLE record) override;
    int64_t GetTotalRequiredSpace() override;
    uint16_t GetPackagePlatform() override;
    MSIHANDLE Attach(MSIHANDLE session) override;
    void SetSetupOptions(SetupOptions* options) override { setupOptions_ = options; }
    SetupOptions* GetSetupOptions() override { return setupOptions_; }

private:
    SetupOptions* setupOptions_ = nullptr;
};
