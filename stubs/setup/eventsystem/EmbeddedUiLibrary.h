#pragma once
// The usage-analytics library a package may carry in its Binary table
// ("Quillmeter.dll", switched on by TW_QM_APPLICATION_ID). It follows the
// embedded-UI DLL convention; the program only feeds it messages. Nothing is
// loaded yet: every entry point stays none, so Feed and the destructor do
// nothing and the installation goes on unchanged.
#include <windows.h>
#include <msi.h>
#include <string>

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

    // Extracts and initialises the package's library in the open session.
    // Does nothing yet; a package without the library is never touched.
    void Load(MSIHANDLE session);
    // Hands one installer message to "EmbeddedUIHandler" when it was found;
    // its answer is ignored.
    void Feed(UINT messageType, MSIHANDLE record);
    bool HasHandler() const { return handler_ != nullptr; }

private:
    InitializeProc initialize_ = nullptr;
    ShutdownProc shutdown_ = nullptr;
    HandlerProc handler_ = nullptr;
    MSIHANDLE session_ = 0;
    std::wstring path_;
    HMODULE module_ = nullptr;
};
