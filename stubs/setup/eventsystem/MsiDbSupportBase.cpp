/*
 * Carries out reads and changes on one installer session by calling the Windows Installer API with
 * the session handle and turning its error codes into false, 0 or empty text. Table queries go
 * through a reader that is created for each call, so no query state survives between calls. Row
 * data flows from that reader to a visitor, either as plain strings or as cells that can also
 * point at binary streams. Output arguments are written only after the API call has succeeded.
 */
#include "stubs/setup/eventsystem/MsiDbSupportBase.h"

#include <msiquery.h>
#include <memory>

#include "stubs/setup/eventsystem/InstallerQueries.h"
#include "stubs/setup/eventsystem/TableCell.h"
#include "stubs/setup/eventsystem/TableCellVisitor.h"
#include "stubs/setup/eventsystem/TableRowVisitor.h"

std::wstring MsiDbSupportBase::GetProperty(const std::wstring& name) { return GetInstallerProperty(session_, name); }

// Answers false for a missing argument and for a failed query. A visitor that stops early does not
// change the result, because rows were found.
bool MsiDbSupportBase::ReadTable(const std::wstring& table, const wchar_t* const* columns,
                                 const wchar_t* const* order, const wchar_t* where, TableRowVisitor* visitor,
                                 const QueryParameters& parameters) {
    if (!columns || !visitor) return false;
    MsiTableReader reader(session_);
    if (!reader.Query(table, columns, order, where, parameters)) return false;
    std::vector<std::wstring> values;
    for (const MsiTableRow& row : reader.GetRows()) {
        values.clear();
        // The values follow the caller's column order, which visitors rely on when they index
        // them. The vector is reused for each row, so a visitor must copy what it wants to keep.
        for (const wchar_t* const* column = columns; *column; ++column) values.push_back(row.GetValue(*column));
        if (!visitor->OnRow(values)) break;
    }
    return true;
}

// Works out once which requested columns are streams, then walks the rows and hands the reader's
// flat list of streams out in step with them.
bool MsiDbSupportBase::ReadTableCells(const std::wstring& table, const wchar_t* const* columns,
                                      const wchar_t* const* order, const wchar_t* where, TableCellVisitor* visitor,
                                      const QueryParameters& parameters) {
    if (!columns || !visitor) return true;
    MsiTableReader reader(session_);
    if (!reader.Query(table, columns, order, where, parameters)) return true;

    // The reader appends one stream per stream column of every row, in view
    // order; a cell is a stream cell by its column's type, whatever its text.
    const std::vector<std::wstring>& viewColumns = reader.GetColumns();
    const std::vector<wchar_t>& types = reader.GetColumnTypes();
    std::vector<bool> isStream;
    for (const wchar_t* const* column = columns; *column; ++column) {
        bool stream = false;
        // Finds the type by column name, because the view's columns are not assumed to be in the
        // requested order. For a text column Name and a binary column Data the result is false,
        // true. A column the view does not report is treated as text.
        for (size_t i = 0; i < viewColumns.size() && i < types.size(); ++i) {
            if (viewColumns[i] == *column) {
                stream = types[i] == L'v';
                break;
            }
        }
        isStream.push_back(stream);
    }

    const std::vector<std::vector<uint8_t>>& streams = reader.GetStreams();
    // Runs on across rows and is not reset: with two stream columns the first row takes streams 0
    // and 1, the second 2 and 3.
    size_t streamIndex = 0;
    // Owns the cells of the current row, while the second vector only lends them to the visitor.
    // Both are cleared for the next row, so a visitor must not keep the pointers after OnRow.
    std::vector<std::unique_ptr<TableCell>> owned;
    std::vector<TableCell*> cells;
    for (const MsiTableRow& row : reader.GetRows()) {
        owned.clear();
        cells.clear();
        size_t i = 0;
        for (const wchar_t* const* column = columns; *column; ++column, ++i) {
            if (isStream[i]) {
                // The index advances even when no stream is left, in which case the cell carries a
                // null pointer.
                const std::vector<uint8_t>* binary = streamIndex < streams.size() ? &streams[streamIndex] : nullptr;
                ++streamIndex;
                owned.push_back(std::make_unique<TableCell>(std::wstring(), binary));
            } else {
                owned.push_back(std::make_unique<TableCell>(row.GetValue(*column), nullptr));
            }
            cells.push_back(owned.back().get());
        }
        if (!visitor->OnRow(cells)) break;
    }
    return true;
}

bool MsiDbSupportBase::SetProperty(const std::wstring& name, const std::wstring& value) {
    if (!session_ || name.empty()) return false;
    // Windows Installer does not tell an empty property from an unset one, so an empty value
    // removes the property.
    return MsiSetPropertyW(session_, name.c_str(), value.c_str()) == ERROR_SUCCESS;
}

bool MsiDbSupportBase::EvaluateCondition(const std::wstring& condition) {
    const MSICONDITION result = MsiEvaluateConditionW(session_, condition.c_str());
    return result == MSICONDITION_TRUE || result == MSICONDITION_NONE;
}

bool MsiDbSupportBase::GetFeatureValidStates(const std::wstring& feature, int& states) {
    DWORD bits = 0;
    if (MsiGetFeatureValidStatesW(session_, feature.c_str(), &bits) != ERROR_SUCCESS) return false;
    // A bit mask in which bit n stands for INSTALLSTATE n: local is 3 and so appears as 8, absent
    // is 2 and appears as 4.
    states = static_cast<int>(bits);
    return true;
}

bool MsiDbSupportBase::GetFeatureState(const std::wstring& feature, int& installed, int& action) {
    INSTALLSTATE installedState = INSTALLSTATE_UNKNOWN;
    INSTALLSTATE actionState = INSTALLSTATE_UNKNOWN;
    if (MsiGetFeatureStateW(session_, feature.c_str(), &installedState, &actionState) != ERROR_SUCCESS) return false;
    installed = installedState;
    action = actionState;
    return true;
}

bool MsiDbSupportBase::SetFeatureState(const std::wstring& feature, int state) {
    return MsiSetFeatureStateW(session_, feature.c_str(), static_cast<INSTALLSTATE>(state)) == ERROR_SUCCESS;
}

bool MsiDbSupportBase::SetTargetPath(const std::wstring& folder, const std::wstring& path) {
    return MsiSetTargetPathW(session_, folder.c_str(), path.c_str()) == ERROR_SUCCESS;
}

bool MsiDbSupportBase::SetInstallLevel(int level) { return MsiSetInstallLevel(session_, level) == ERROR_SUCCESS; }

std::wstring MsiDbSupportBase::GetUiText(const std::wstring& key) {
    static const wchar_t* const kColumns[] = {L"Key", L"Text", nullptr};
    MsiTableReader reader(session_);
    // The key is bound to the marker and not pasted into the query, so a quotation mark in it
    // cannot break the SQL text.
    if (!reader.Query(L"UIText", kColumns, nullptr, L"`Key` = ?", QueryParameters{QueryParameter(key)})) return {};
    // Taking the last row relies on Query answering true only when at least one row was read;
    // back() on an empty list would be undefined.
    return reader.GetRows().back().GetValue(L"Text");
}

std::wstring MsiDbSupportBase::GetErrorText(int code) {
    MsiTableReader reader(session_);
    return reader.GetErrorText(code);
}

int32_t MsiDbSupportBase::GetFeatureCost(const std::wstring& feature, int costTree) {
    INSTALLSTATE installed = INSTALLSTATE_UNKNOWN;
    INSTALLSTATE action = INSTALLSTATE_UNKNOWN;
    if (MsiGetFeatureStateW(session_, feature.c_str(), &installed, &action) != ERROR_SUCCESS) return 0;
    // An unknown action means that no change is requested, so the cost is asked for the state the
    // feature already has.
    const INSTALLSTATE state = action == INSTALLSTATE_UNKNOWN ? installed : action;
    // Nothing to install and nothing installed costs nothing; Wine reports
    // the full size for an absent request.
    const bool isInstalled = installed == INSTALLSTATE_LOCAL || installed == INSTALLSTATE_SOURCE ||
                             installed == INSTALLSTATE_ADVERTISED || installed == INSTALLSTATE_DEFAULT;
    // A feature that is neither installed nor requested ends here with 0. An installed feature
    // with an absent request goes on, because removing it does change the disk space.
    if (!isInstalled && (state == INSTALLSTATE_ABSENT || state == INSTALLSTATE_UNKNOWN ||
                         state == INSTALLSTATE_REMOVED))
        return 0;
    INT cost = 0;
    if (MsiGetFeatureCostW(session_, feature.c_str(), static_cast<MSICOSTTREE>(costTree), state, &cost) !=
        ERROR_SUCCESS)
        return 0;
    // For example 5 units give 2, and a removal that frees space with -5 units gives -2.
    return cost / 2;  // 512-byte units to kilobytes, rounding toward zero
}

bool MsiDbSupportBase::IsInstalled() { return !GetProperty(L"Installed").empty(); }

std::wstring MsiDbSupportBase::FormatText(const std::wstring& text) { return FormatInstallerText(text, session_); }
