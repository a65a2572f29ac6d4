#pragma once
// The usage-analytics library a package may carry in its Binary table
// ("Quillmeter.dll", switched on by TW_QM_APPLICATION_ID). It follows the
// embedded-UI DLL convention; the program only feeds it messages. A library
// that is missing, does not load or lacks an entry point leaves that entry
// point none: nothing is called for it and the installation goes on.
#include <windows.h>
#include <msi.h>
#include <string>

#include "stubs/setup/eventsystem/TempLibrary.h"

class EmbeddedUiLibrary {
public:
    using InitializeProc = UINT(WINAPI*)(MSIHANDLE session, LPCWSTR resourcePath, LPDWORD uiLevel);
    using ShutdownProc = DWORD(WINAPI*)();
    using HandlerProc = INT(WINAPI*)(UINT messageType, MSIHANDLE record);

    EmbeddedUiLibrary() = default;
    // Calls "ShutdownEmbeddedUI" when it was found, unloads the library and
    // deletes its extracted file.
    ~EmbeddedUiLibrary();
    EmbeddedUiLibrary(const EmbeddedUiLibrary&) = delete;
    EmbeddedUiLibrary& operator=(const EmbeddedUiLibrary&) = delete;

    // Extracts the package's library to a new "QLMR" temporary file, loads
    // it (TempLibrary: no writer between extraction and load), resolves the three entry points and calls "InitializeEmbeddedUI"
    // (session, no resource path, a UI level). Once per object.
    void Load(MSIHANDLE session);
    // Hands one installer message to "EmbeddedUIHandler" when it was found;
    // its answer is ignored.
    void Feed(UINT messageType, MSIHANDLE record);
    bool HasHandler() const { return handler_ != nullptr; }
    bool IsLoaded() const { return library_.Get() != nullptr; }
    // The extracted file; empty until Load ran.
    const std::wstring& GetPath() const { return library_.GetPath(); }

private:
    InitializeProc initialize_ = nullptr;
    ShutdownProc shutdown_ = nullptr;
    HandlerProc handler_ = nullptr;
    MSIHANDLE session_ = 0;
    TempLibrary library_;
};
