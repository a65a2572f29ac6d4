// WiCallBackHandler: the restart question at the end of a run.
#include "stubs/setup/eventsystem/WiCallBackHandler.h"

#include <cwctype>

#include "platform/core/ResourceTexts.h"
#include "platform/core/StringUtil.h"
#include "resources/resource.h"
#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/bootstrapper/IBootstrapper.h"
#include "stubs/setup/eventsystem/InstallerUiSeams.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"

namespace {

constexpr UINT kRebootBoxFlags = MB_YESNO | MB_ICONINFORMATION | MB_SETFOREGROUND;

// Only the first letter counts, in either case, so "Force", "force" and "F" are the same; an empty
// text matches nothing.
bool StartsWithLetter(const std::wstring& text, wchar_t upper) {
    return !text.empty() && static_cast<wchar_t>(towupper(text[0])) == upper;
}

}  // namespace

// A mode starting with F raises the request itself, and the request stays set. S or R wins over a
// request: "ReallySuppress" gives false even if one was made. With an empty mode the request alone
// decides.
bool WiCallBackHandler::IsRebootRequired() {
    if (StartsWithLetter(rebootMode_, L'F'))
        rebootRequested_ = true;
    if (!rebootRequested_)
        return false;
    return !StartsWithLetter(rebootMode_, L'S') && !StartsWithLetter(rebootMode_, L'R');
}

bool WiCallBackHandler::AskReboot() {
    // The execute process leaves the question to its UI process.
    if (settings_ && settings_->HasClientProcessId())
        return false;
    // Nobody is there to answer: a quiet run never restarts on its own.
    if (IsQuietRun())
        return false;
    if (rebootAnswered_ || !IsRebootRequired())
        return IsRebootRequired();

    // A prompt setting that starts with S skips the box, and the answer stays yes.
    int answer = IDYES;
    if (!StartsWithLetter(rebootPrompt_, L'S')) {
        // Filled before the text is built, because GetStandardRebootText puts the name in place of
        // [2]; it is also the title of the box.
        if (productName_.empty() && dbSupport_)
            productName_ = dbSupport_->GetProperty(L"ProductName");
        const std::wstring text = rebootText_.empty() ? GetStandardRebootText() : rebootText_;
        answer = GetInstallerUiSeams().messageBox(nullptr, text.c_str(), productName_.c_str(), kRebootBoxFlags);
    }
    rebootAnswered_ = true;
    return answer == IDYES;
}

void WiCallBackHandler::SuppressReboot() {
    rebootRequested_ = false;
    rebootAnswered_ = true;
}

bool WiCallBackHandler::IsQuietRun() const {
    if (settings_ && (settings_->uiLevel & INSTALLUILEVEL_NONE) != 0)
        return true;
    return uiQuery_ && uiQuery_->IsQuietUi();
}

std::wstring WiCallBackHandler::GetStandardRebootText() const {
    // The placeholder is replaced directly, so this text needs no installer record or session.
    return StringUtil::ReplaceAllCopy(LoadResString(IDS_RESTART_FOR_CHANGES), L"[2]", productName_);
}
