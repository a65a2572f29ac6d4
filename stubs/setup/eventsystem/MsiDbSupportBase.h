/*
 * Declares the part of the session adapter that can be answered from the session handle alone.
 * Reads and changes use whatever handle is stored at that moment, so replacing it redirects the
 * following calls. The remaining operations of the interface, among them volumes, binary streams
 * and moving to another session, are left to a derived class.
 */
#pragma once
// The session operations of MsiDbSupport that need no setup state. The
// session handle is not owned; the active database handed in is owned.
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"

// Still abstract, since several pure virtual methods of the interface have no body here.
class MsiDbSupportBase : public MsiDbSupport {
public:
    // The caller must not close the database handle after passing it in, as database_ does that.
    MsiDbSupportBase(MSIHANDLE session, MSIHANDLE database) : session_(session), database_(database) {}

    // Reads once, without retry.
    std::wstring GetProperty(const std::wstring& name) override;
    bool ReadTable(const std::wstring& table, const wchar_t* const* columns, const wchar_t* const* order,
                   const wchar_t* where, TableRowVisitor* visitor,
                   const QueryParameters& parameters = QueryParameters()) override;
    bool ReadTableCells(const std::wstring& table, const wchar_t* const* columns, const wchar_t* const* order,
                        const wchar_t* where, TableCellVisitor* visitor,
                        const QueryParameters& parameters = QueryParameters()) override;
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
    MSIHANDLE GetSessionHandle() override { return session_; }
    bool IsInstalled() override;
    std::wstring FormatText(const std::wstring& text) override;
    // Does nothing here.
    void GetComponentDirectories(std::set<std::wstring>& directories) override {}

protected:
    // Together with database_ this describes one session. A derived class that replaces one has to
    // replace the other, or queries and package data would come from different sessions.
    MSIHANDLE session_;
    ScopedMsiHandle database_;
};
