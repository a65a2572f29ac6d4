#pragma once
// The one adapter through which the user interface, its controls, the event
// handlers and the external UI callback read and change the running installer
// session. Every operation works on the session handle at the moment of the
// call; nothing is cached. Installer errors are reported only through the
// results (false, 0 or empty text); nothing throws for them. Calls may come
// from several threads at once.
#include "stubs/setup/eventsystem/MsiTableReader.h"
#include "stubs/setup/eventsystem/VolumeInfo.h"
#include <windows.h>
#include <msi.h>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class BinaryStreamSink;
class SetupOptions;
class TableCellVisitor;
class TableRowVisitor;

class MsiDbSupport {
public:
    virtual ~MsiDbSupport() = default;

    // The property's value; empty when unset.
    virtual std::wstring GetProperty(const std::wstring& name) = 0;
    // SELECT columns FROM table [WHERE where] [ORDER BY order]; values the
    // WHERE text compares are bound to its "?" markers from parameters. Each
    // row's values, in the order of columns (a null-ended list, not null),
    // go to the visitor until it answers false. True when a row was read.
    virtual bool ReadTable(const std::wstring& table, const wchar_t* const* columns, const wchar_t* const* order,
                           const wchar_t* where, TableRowVisitor* visitor,
                           const QueryParameters& parameters = QueryParameters()) = 0;
    // As ReadTable, with one TableCell per column; a stream column's cell has
    // an empty text and points at that row's stream. Always true.
    virtual bool ReadTableCells(const std::wstring& table, const wchar_t* const* columns,
                                const wchar_t* const* order, const wchar_t* where, TableCellVisitor* visitor,
                                const QueryParameters& parameters = QueryParameters()) = 0;
    // False without a session or with an empty name.
    virtual bool SetProperty(const std::wstring& name, const std::wstring& value) = 0;
    // True for a true or an empty condition; false for false or a bad one.
    virtual bool EvaluateCondition(const std::wstring& condition) = 0;
    virtual bool GetFeatureValidStates(const std::wstring& feature, int& states) = 0;
    // installed and action are written only on success.
    virtual bool GetFeatureState(const std::wstring& feature, int& installed, int& action) = 0;
    virtual bool SetFeatureState(const std::wstring& feature, int state) = 0;
    virtual bool SetTargetPath(const std::wstring& folder, const std::wstring& path) = 0;
    virtual bool SetInstallLevel(int level) = 0;
    // Text of the last UIText row with that Key; empty when none.
    virtual std::wstring GetUiText(const std::wstring& key) = 0;
    // Message of the Error row with that number; empty when none.
    virtual std::wstring GetErrorText(int code) = 0;
    // The feature's cost in kilobytes for its action state (its installed
    // state when no action is set) and the cost tree (0 self, 1 children,
    // 2 parents); 0 when a query fails.
    virtual int32_t GetFeatureCost(const std::wstring& feature, int costTree) = 0;
    virtual MSIHANDLE GetSessionHandle() = 0;
    // True when the property Installed is not empty.
    virtual bool IsInstalled() = 0;
    // The text formatted in the session; empty for empty text or on failure.
    virtual std::wstring FormatText(const std::wstring& text) = 0;
    // Adds the Directory_ of every Component row whose name does not begin
    // with "__".
    virtual void GetComponentDirectories(std::set<std::wstring>& directories) = 0;
    // The Binary rows whose stream is at most sizeLimit bytes (-1: no limit)
    // delivered to the sink. True when a row was read.
    virtual bool QueryBinary(uint32_t sizeLimit, const wchar_t* where, BinaryStreamSink* sink,
                             const QueryParameters& parameters = QueryParameters()) = 0;
    // Appends the volumes whose drive type the VolumeAttributes bits select:
    // first those with component costs, then every other logical drive with
    // cost 0. Always true; the third argument plays no part.
    virtual bool GetVolumes(std::vector<VolumeInfo>& volumes, uint32_t attributes, int ignored) = 0;
    // The record formatted in the session; the record stays open.
    virtual std::wstring FormatRecord(MSIHANDLE record) = 0;
    // Summed component costs of every volume, in kilobytes.
    virtual int64_t GetTotalRequiredSpace() = 0;
    // The PackagePlatformCode of the package's Template.
    virtual uint16_t GetPackagePlatform() = 0;
    // Moves to another session: closes the active database taken from the
    // previous one and returns the new session's active database.
    virtual MSIHANDLE Attach(MSIHANDLE session) = 0;
    // The setup's options when the installation runs inside the setup
    // program; not owned; null until handed over.
    virtual void SetSetupOptions(SetupOptions* options) = 0;
    virtual SetupOptions* GetSetupOptions() = 0;
};
