#pragma once
// Single installer calls as free functions. Every installer handle they open
// is closed before they return; none throws for installer errors.
#include <windows.h>
#include <msi.h>
#include <string>

// The property's value in the session; empty when unset or on failure.
std::wstring GetInstallerProperty(MSIHANDLE session, const std::wstring& name);
// The text formatted by the installer in the session (MsiFormatRecord on a
// one-field record); empty for an empty text or on failure.
std::wstring FormatInstallerText(const std::wstring& text, MSIHANDLE session);
// column of the last row of table whose keyColumn equals key (bound as a
// parameter); empty when none. handle: a database or a session.
std::wstring GetTableValue(MSIHANDLE handle, const std::wstring& keyColumn, const std::wstring& table,
                           const std::wstring& column, const std::wstring& key);
// Field 1 of the record into text. E_INVALIDARG for a null record; 0 on
// success (an empty field leaves text unchanged); else 0x80070000 | error.
HRESULT GetRecordString(MSIHANDLE record, std::wstring& text);
// Runs query (a fixed SQL text without parameters) and writes field 1 of its
// first row to path. False when any step fails.
bool ExtractStreamToFile(MSIHANDLE database, const std::wstring& query, const std::wstring& path);
// Writes the stream of the record's field to path (created or replaced).
// False when the file cannot be created or the stream not read completely;
// a partly written file stays.
bool WriteStreamToFile(const std::wstring& path, MSIHANDLE record, UINT field);
