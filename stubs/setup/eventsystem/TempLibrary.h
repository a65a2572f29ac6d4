#pragma once
// A DLL that a package carries in its Binary table, written to a temporary
// file and loaded from there. On destruction the library is freed and the
// file deleted (failures ignored), unless Dismiss was called.
#include <windows.h>
#include <msi.h>
#include <string>

class TempLibrary {
public:
    TempLibrary() = default;
    ~TempLibrary();
    TempLibrary(const TempLibrary&) = delete;
    TempLibrary& operator=(const TempLibrary&) = delete;

    // Makes a new temporary file with the prefix, writes field 1 of the first
    // row of query (a fixed SQL text) into it and loads it. Nobody may write
    // the file between writing and loading: it is written with read sharing
    // only, checked against the stream while held the same way, and loaded
    // before that hold ends. False when any step fails; GetPath then still
    // names the temporary file (empty when none could be made). Once per
    // object.
    bool Load(MSIHANDLE database, const wchar_t* query, const wchar_t* prefix);
    // The entry point, null when not loaded or not exported.
    FARPROC Find(const char* name) const;
    // Leaves the library loaded and the file in place.
    void Dismiss() { dismissed_ = true; }

    HMODULE Get() const { return module_; }
    const std::wstring& GetPath() const { return path_; }

private:
    std::wstring path_;
    HMODULE module_ = nullptr;
    bool dismissed_ = false;
};
