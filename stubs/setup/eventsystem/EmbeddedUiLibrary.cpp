#include "stubs/setup/eventsystem/EmbeddedUiLibrary.h"

#include <msiquery.h>

#include "platform/core/TempFolder.h"
#include "stubs/setup/eventsystem/InstallerQueries.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"

namespace {

const wchar_t kLibraryQuery[] = L"SELECT `Data` FROM `Binary` WHERE `Name` = 'Quillmeter.dll'";

template <typename Proc>
Proc FindEntryPoint(HMODULE module, const char* name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

EmbeddedUiLibrary::~EmbeddedUiLibrary() {
    if (shutdown_)
        shutdown_();
    if (module_)
        FreeLibrary(module_);
    if (!path_.empty())
        DeleteFileW(path_.c_str());
}

void EmbeddedUiLibrary::Load(MSIHANDLE session) {
    // One library per object: a second session of the same run keeps it.
    if (!path_.empty())
        return;
    ScopedMsiHandle database(MsiGetActiveDatabase(session));
    session_ = session;
    path_ = MakeTempFilePath(L"QLMR");
    if (!database || path_.find(L'\\') == std::wstring::npos ||
        !ExtractStreamToFile(database.Get(), kLibraryQuery, path_))
        return;
    module_ = LoadLibraryExW(path_.c_str(), nullptr, 0);
    if (!module_)
        return;
    initialize_ = FindEntryPoint<InitializeProc>(module_, "InitializeEmbeddedUI");
    shutdown_ = FindEntryPoint<ShutdownProc>(module_, "ShutdownEmbeddedUI");
    handler_ = FindEntryPoint<HandlerProc>(module_, "EmbeddedUIHandler");
    if (initialize_) {
        // The library may read and change the level: it gets a real one, the
        // installer's own UI being off.
        DWORD uiLevel = INSTALLUILEVEL_NONE;
        initialize_(session, nullptr, &uiLevel);
    }
}

void EmbeddedUiLibrary::Feed(UINT messageType, MSIHANDLE record) {
    if (handler_)
        handler_(messageType, record);
}
