#pragma once
// msi.dll wrappers of the installer side; none throws for installer errors.
#include <windows.h>
#include <msi.h>
#include <cstdint>
#include <string>
#include <vector>

// The version of the system's msi.dll as major, minor and first build digit
// times ten ("4.5.6001.22308" -> 450); 0 when it cannot be read.
int GetMsiDllVersion();
// The version text of GetMsiDllVersion turned into its number.
int MsiVersionTextToNumber(const std::wstring& version);
// Fields 0 to n of the record as texts (field 0 first) into fields (cleared
// first); returns n, the record's field count.
uint32_t GetRecordFields(MSIHANDLE record, std::vector<std::wstring>& fields);
// The record formatted by the installer in the session; empty on failure.
std::wstring FormatRecordText(MSIHANDLE record, MSIHANDLE session);
