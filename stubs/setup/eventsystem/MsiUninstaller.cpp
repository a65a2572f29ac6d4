/*
 * Turns the base installer's run into a removal. The constructor puts REMOVE=ALL into the shared
 * settings, Initialize replaces two progress texts once the base has succeeded, and ConfirmStart
 * lets the user refuse. A Yes changes uiLevel in the same settings object.
 */
#include "stubs/setup/eventsystem/MsiUninstaller.h"

#include <msiquery.h>

#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/eventsystem/InstallerQueries.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"

namespace {

// INSTALLMESSAGE_WARNING | MB_YESNO | MB_ICONQUESTION.
constexpr UINT kUninstallQuestion = 0x02000034;

}  // namespace

MsiUninstaller::MsiUninstaller(SessionSettings* settings, std::wstring* extractionFolder, UiPipeChannel* channel,
                               PreparingDialog* preparingDialog)
    : MsiInstaller(settings, extractionFolder, channel, preparingDialog, L"InstallUISequence") {
    settings_->SetProperty(L"REMOVE", L"ALL");
    // A copy, so ConfirmStart decides by the level at construction even if settings_->uiLevel
    // changes later.
    keptUiLevel_ = settings_->uiLevel;
}

bool MsiUninstaller::Initialize(bool terminating) {
    if (!MsiInstaller::Initialize(terminating))
        return false;
    MsiSetPropertyW(session_, L"Progress1", GetInstallerProperty(session_, L"CtrlEvtRemoving").c_str());
    MsiSetPropertyW(session_, L"Progress2", GetInstallerProperty(session_, L"CtrlEvtremoves").c_str());
    return true;
}

bool MsiUninstaller::ConfirmStart() {
    if (keptUiLevel_ == INSTALLUILEVEL_NONE)
        return true;
    std::wstring text;
    if (dbSupport_)
        text = dbSupport_->GetUiText(L"UninstallMsg");
    else if (session_)
        text = GetTableValue(session_, L"Key", L"UIText", L"Text", L"UninstallMsg");
    // Tested before the session: with neither dbSupport_ nor a session the text stays empty and
    // the removal starts unasked.
    if (text.empty())
        return true;
    if (!session_)
        return false;
    ScopedMsiHandle record(MsiCreateRecord(2));
    // Field 0 is the format; its [1] is replaced by field 1.
    MsiRecordSetStringW(record.Get(), 0, L"[1]");
    MsiRecordSetStringW(record.Get(), 1, text.c_str());
    const int answer = MsiProcessMessage(session_, static_cast<INSTALLMESSAGE>(kUninstallQuestion), record.Get());
    // Any answer but Yes, including 0 or an error value, refuses the removal.
    if (answer != IDYES)
        return false;
    settings_->uiLevel = INSTALLUILEVEL_REDUCED;
    return true;
}
