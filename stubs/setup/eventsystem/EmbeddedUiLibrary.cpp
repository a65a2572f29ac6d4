#include "stubs/setup/eventsystem/EmbeddedUiLibrary.h"

#include <msiquery.h>

#include "stubs/setup/eventsystem/ScopedMsiHandle.h"

namespace {

const wchar_t kLibraryQuery[] = L"SELECT `Data` FROM `Binary` WHERE `Name` = 'Quillmeter.dll'";

template <typename Proc>
Proc FindEntryPoint(const TempLibrary& library, const char* name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(library.Find(name)));
}

}  // namespace

// The library is freed and its file deleted by library_ afterwards.
EmbeddedUiLibrary::~EmbeddedUiLibrary() {
    if (shutdown_)
        shutdown_();
}

void EmbeddedUiLibrary::Load(MSIHANDLE session) {
    // One library per object: a second session of the same run keeps it.
    if (!library_.GetPath().empty())
        return;
    ScopedMsiHandle database(MsiGetActiveDatabase(session));
    session_ = session;
    if (!library_.Load(database.Get(), kLibraryQuery, L"QLMR"))
        return;
    initialize_ = FindEntryPoint<InitializeProc>(library_, "InitializeEmbeddedUI");
    shutdown_ = FindEntryPoint<ShutdownProc>(library_, "ShutdownEmbeddedUI");
    handler_ = FindEntryPoint<HandlerProc>(library_, "EmbeddedUIHandler");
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
