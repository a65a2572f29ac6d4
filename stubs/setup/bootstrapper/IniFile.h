#pragma once
// An INI file on disk, read and written through the system's private-profile
// functions (the downloaded update file).
#include "stubs/setup/bootstrapper/IIniStore.h"

class IniFile : public IIniStore {
public:
    explicit IniFile(const RcString& path) : Path(path) {}

    // Opens the file for reading without sharing and reads up to 4 bytes; a
    // shorter file still gives 0. Returns the error of the failed open or read.
    DWORD ReadFirstBytes(BYTE (&buffer)[4]) override;
    // The value, whole whatever its length; a missing key or file gives an
    // empty value. Returns whether the value is not empty.
    bool GetValue(const wchar_t* section, const wchar_t* key, RcString& value) override;
    // The section names in file order; none for a missing file.
    void GetSectionNames(std::vector<RcString>& names) override;
    // WritePrivateProfileStringW's success.
    bool WriteValue(const wchar_t* section, const wchar_t* key, const wchar_t* value) override;
    // Deletes the file at Path; the system's success.
    bool DeleteFile() override;

    RcString Path;
};
