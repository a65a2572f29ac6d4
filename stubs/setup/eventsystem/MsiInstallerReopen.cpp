// Closing and re-opening the session around a setup step: the language
// transform, the prerequisite installation (no session may be open while it
// runs), and the properties that survive the re-open.
#include "stubs/setup/eventsystem/MsiInstaller.h"

#include <msiquery.h>

#include <cwctype>

#include "platform/core/FileUtil.h"
#include "platform/core/ResourceTexts.h"
#include "platform/core/SetupLog.h"
#include "platform/core/UserMessages.h"
#include "platform/core/PathUtil.h"
#include "platform/core/Printf.h"
#include "platform/core/StringUtil.h"
#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/bootstrapper/IBootstrapper.h"
#include "stubs/setup/bootstrapper/MultipleInstances.h"
#include "stubs/setup/bootstrapper/PackageQueries.h"
#include "stubs/setup/bootstrapper/SetupOptions.h"
#include "stubs/setup/eventsystem/BoostrapperProgressImpl.h"
#include "stubs/setup/eventsystem/InstallerUiSeams.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/MsiTableReader.h"

namespace {

const wchar_t kTransforms[] = L"TRANSFORMS";
constexpr UINT kUpgradeQuestionText = 232;
constexpr UINT kQuestionCaption = 231;
// Must equal the number of characters in kTransforms, because IsTransformsArgument compares
// exactly that many.
constexpr size_t kTransformsLength = 10;

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
    // The length test comes first, so a text shorter than the prefix ends the loop before anything
    // past its end is read.
    for (size_t i = 0; prefix[i]; ++i)
        if (i >= text.size() || towlower(text[i]) != towlower(prefix[i]))
            return false;
    return true;
}

bool IsUrlPath(const std::wstring& path) {
    return StartsWithNoCase(path, L"http://") || StartsWithNoCase(path, L"https://") ||
           StartsWithNoCase(path, L"ftp://");
}

// Resolved while the session is still open; an empty text stays empty.
void FormatInSession(MSIHANDLE session, RcString& text) {
    // Starts as the unformatted text.
    std::wstring formatted = text.Std();
    if (FormatTextToBuffer(session, text.GetString(), formatted))
        text = formatted;
}

}  // namespace

bool IsTransformsArgument(const std::wstring& text) {
    return text.size() >= kTransformsLength && text.compare(0, kTransformsLength, kTransforms) == 0;
}

// Splits a TRANSFORMS value and leaves out the entries that stand for one of the given languages,
// written either as "1031" or ":1031". With the languages 1033 and 1031, "1033;:1031;custom.mst"
// leaves "custom.mst" in kept and returns true. False means nothing was removed.
bool FilterLanguageTransforms(const std::wstring& value, const std::vector<LANGID>& languages,
                              std::vector<std::wstring>& kept) {
    kept.clear();
    bool changed = false;
    for (const std::wstring& entry : StringUtil::SplitEx(value, L";")) {
        bool names = false;
        for (LANGID language : languages) {
            const std::wstring id = WFormat(L"%u", static_cast<unsigned>(language));
            if (entry == id || entry == L":" + id) {
                names = true;
                break;
            }
        }
        if (names)
            changed = true;
        else
            kept.push_back(entry);
    }
    return changed;
}

// Puts the language transform first and skips empty entries, so no stray semicolon appears:
// ":1031" with "" and "a.mst" gives ":1031;a.mst". Without a language transform the result starts
// with the first kept entry.
std::wstring JoinTransforms(const std::wstring& languageTransform, const std::vector<std::wstring>& kept) {
    std::wstring value = languageTransform;
    for (const std::wstring& entry : kept) {
        if (entry.empty())
            continue;
        if (!value.empty())
            value += L';';
        value += entry;
    }
    return value;
}

// Breaks the instance step's text into assignments and plain arguments, in their original order,
// and strips the quotes around names and values.
std::vector<InstanceArgument> SplitInstanceArguments(const std::wstring& text) {
    std::vector<InstanceArgument> pieces;
    for (const std::wstring& piece : StringUtil::SplitEx(text, L" ", true, true)) {
        InstanceArgument argument;
        StringUtil::SplitNameValue(piece, argument.name, argument.value);
        // Relies on SplitNameValue giving the same text for both parts when there is nothing to
        // split, and is decided before the quotes are trimmed.
        argument.assignment = argument.name != argument.value;
        argument.name = StringUtil::TrimLeft(StringUtil::TrimRight(argument.name, L"\""), L"\"");
        argument.value = StringUtil::TrimLeft(StringUtil::TrimRight(argument.value, L"\""), L"\"");
        pieces.push_back(argument);
    }
    return pieces;
}

// Undoes the quoting of the forwarder so that RestoreSessionProperties sets the plain value. The
// order matters: the outer quotes must go first, or the backslashes would not be at the end of the
// value when they are counted.
void ParseSavedAssignment(const std::wstring& assignment, std::wstring& name, std::wstring& value) {
    StringUtil::SplitNameValue(assignment, name, value);
    // Exactly the forwarder's two quotes: a value that itself begins or ends
    // with one ("C:\a b\x.exe" /s) keeps it.
    if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"')
        value = value.substr(1, value.size() - 2);
    // The forwarder adds a backslash to a value ending in two or more (for
    // the command-line reading rules): three or more here means one extra.
    size_t backslashes = 0;
    // The size test keeps a value made up only of backslashes from being read past its start.
    while (backslashes < value.size() && value[value.size() - 1 - backslashes] == L'\\')
        ++backslashes;
    // Three trailing backslashes become two again, while one or two are left alone because nothing
    // was added to them.
    if (backslashes >= 3)
        value.pop_back();
    // Doubled quotes inside the value become single ones; this comes last so it cannot disturb the
    // test for the outer pair.
    StringUtil::ReplaceAll(value, L"\"\"", L"\"");
}

// Common path of the language, instance and prerequisite steps: save what must survive, close the
// session, do the step's work, open again and restore. Early exits and a failed re-open return
// exitCode_; otherwise the result is that of RestoreSessionProperties.
int32_t MsiInstaller::ReopenAfterBootstrapperStep(int32_t stepKind) {
    // Works as a range test, so the step constants must stay consecutive, with the language step
    // lowest and the prerequisite step highest.
    if (!bootstrapper_ || stepKind < kStepLanguage || stepKind > kStepPrerequisites)
        return exitCode_;
    // Set before anything closes, so that a terminate message arriving during the close is seen as
    // part of a step and not as the end of the run.
    bootstrapper_->SetCurrentStep(stepKind);
    bool relaunch = false;

    if (stepKind == kStepLanguage) {
        const std::wstring chosen = GetSessionProperty(L"TW_BOOTSTRAPPERLANG");
        // An empty or non-numeric property gives 0.
        bootstrapper_->SetUiLanguage(static_cast<LANGID>(wcstoul(chosen.c_str(), nullptr, 10)));
        // Usually not in the package's Property table and set by this step,
        // not by a dialog event: neither the re-open nor the installation
        // would carry them. They travel as the setup's own properties, with
        // the values they have now.
        for (const wchar_t* name : {L"TW_BOOTSTRAPPERLANG", L"TW_SKIPBOOTSTRAPPERLANG"}) {
            const std::wstring value = GetSessionProperty(name);
            if (!value.empty())
                setupProperties_[name] = value;
        }
        // The open session already has the chosen language, so a re-open would change nothing.
        if (chosen == GetSessionProperty(L"ProductLanguage")) {
            // Nothing closes, so no terminate message resets the step.
            bootstrapper_->SetCurrentStep(kStepNone);
            return exitCode_;
        }
        ReopenForLanguage();
    } else if (stepKind == kStepInstance) {
        // False means the user declined the upgrade or there is no install target. Both return
        // before CloseSession, so the session is still open.
        if (!ReopenForInstance(relaunch)) {
            bootstrapper_->SetCurrentStep(kStepNone);
            return exitCode_;
        }
    } else {
        // Closes the session, which has to happen before the installation starts. The code kept in
        // exitCode_ then outlives the re-open.
        PrepareForPrerequisites();
        BoostrapperProgressImpl progress(dispatcher_, bootstrapper_);
        exitCode_ = bootstrapper_->InstallPrerequisites(bootstrapper_->IsQuietUi() ? nullptr : &progress);
    }

    // Set before the package is opened again, so Windows Installer shows no interface of its own.
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    int32_t result = 0;
    if (Initialize(relaunch)) {
        // The step's code stays: only a failing re-open replaces it, or a
        // missing mandatory prerequisite would install with 0.
        result = RestoreSessionProperties();
    } else {
        // After a hand-over to msiexec.exe a failed Initialize is not an error, so exitCode_ must
        // not be overwritten with the open result.
        if (!handedToMsiexec_)
            exitCode_ = openResult_;
        result = exitCode_;
    }
    // Wine sends a terminate message at each close, which resets the step;
    // whatever happened, the final terminate must end the run.
    bootstrapper_->SetCurrentStep(kStepNone);
    return result;
}

// Works out the TRANSFORMS value for the chosen language, stores it where the next open will find
// it, and closes the session. Everything read from the session has to be read before that close.
void MsiInstaller::ReopenForLanguage() {
    const std::wstring original = GetSessionProperty(L"TW_BOOTSTRAPPERORIGINALLANG");
    const std::wstring chosen = GetSessionProperty(L"TW_BOOTSTRAPPERLANG");

    const std::wstring& given = settings_->originalPackagePath;
    // The original path is preferred because a transform file is looked for beside the package the
    // run was started from, not beside a copy.
    const std::wstring package = given.empty() ? settings_->packagePath : given;
    std::wstring folder;
    PathUtil::ExtractParent(PathUtil::Normalize(package), folder);
    const std::wstring transformFile = folder + L"\\" + chosen;
    // For D:\\setup\\app.msi and 1031, an existing D:\\setup\\1031 gives "1031", a transform file.
    // Otherwise ":1031" is used; the colon tells Windows Installer to take the transform from
    // inside the package.
    const std::wstring languageTransform =
        FileUtil::PathExists(PathUtil::ToLongPathForm(transformFile)) ? chosen : L":" + chosen;
    // The package's original language needs no transform, so only the other kept entries remain in
    // that case.
    const bool addLanguage = chosen != original;

    std::deque<std::wstring>* arguments = settings_->arguments;
    // Has a usable value only when haveArgument is true.
    std::deque<std::wstring>::iterator found;
    bool haveArgument = false;
    if (arguments) {
        for (found = arguments->begin(); found != arguments->end(); ++found)
            if (IsTransformsArgument(*found))
                break;
        haveArgument = found != arguments->end();
    }

    std::vector<std::wstring> kept;
    bool changed = false;
    if (haveArgument) {
        std::wstring name;
        std::wstring value;
        StringUtil::SplitNameValue(*found, name, value);
        std::vector<LANGID> languages;
        GetBootstrapperLangIds(languages);
        // Without a list of languages the entries cannot be told apart, so all are kept.
        if (languages.empty())
            kept = StringUtil::SplitEx(value, L";");
        else
            changed = FilterLanguageTransforms(value, languages, kept);
    }
    if ((haveArgument || IsUrlPath(given)) && !given.empty()) {
        // Prepared again from its origin, with the new transforms.
        settings_->packagePath = given;
        settings_->packageCopied = false;
    }

    const std::wstring transforms = JoinTransforms(addLanguage ? languageTransform : std::wstring(), kept);
    if (externalUiPackage_) {
        // Stored in the settings, which outlive the session, and in the session too, so that
        // SaveSessionProperties below sees the new value.
        settings_->SetProperty(kTransforms, transforms);
        SetSessionProperty(kTransforms, transforms);
    } else if (arguments) {
        // The erase must come before push_back, which would make the iterator into the deque
        // invalid.
        if (changed)
            arguments->erase(found);
        if (!transforms.empty())
            arguments->push_back(std::wstring(kTransforms) + L"=" + transforms);
    }

    // Saving needs the open session, and dbSupport_ must let go of the handle before CloseSession
    // ends it.
    SaveSessionProperties();
    if (dbSupport_)
        dbSupport_->Attach(0);
    CloseSession();
}

// Applies the chosen instance to the settings or to the argument list, then closes the session. On
// return relaunch tells Initialize which of the two ways was taken. False means the step stops
// with the session open and, where set, an exit code.
bool MsiInstaller::ReopenForInstance(bool& relaunch) {
    std::wstring text;
    bool upgrade = false;
    MultipleInstances::Instance().GetCommandLineProperties(text, upgrade);
    if (upgrade) {
        if (bootstrapper_->IsQuietUi() || (settings_->uiLevel & INSTALLUILEVEL_NONE) != 0) {
            // Nobody could answer: the upgrade goes ahead.
            LogIfOn(L"An upgrade of the selected instance will be performed (no question in a quiet run).");
        } else if (GetInstallerUiSeams().messageBox(GetForegroundWindow(), LoadSetupString(kUpgradeQuestionText),
                                                    LoadSetupString(kQuestionCaption),
                                                    MB_YESNO | MB_ICONINFORMATION) == IDNO) {
            exitCode_ = ERROR_INSTALL_USEREXIT;
            return false;
        }
    }

    // A relaunch passes its values through the command line; otherwise the same process goes on,
    // and they go into the settings and the session.
    relaunch = (settings_->uiLevel & INSTALLUILEVEL_NONE) != 0 || !externalUiPackage_;
    std::deque<std::wstring>* arguments = settings_->arguments;
    for (const InstanceArgument& piece : SplitInstanceArguments(text)) {
        if (piece.assignment) {
            if (relaunch) {
                if (arguments)
                    arguments->push_back(piece.name + L"=" + piece.value);
            } else {
                settings_->SetProperty(piece.name, piece.value);
                SetSessionProperty(piece.name, piece.value);
            }
            continue;
        }
        // A plain GUID names an installed product, which always calls for a relaunch. Any other
        // plain piece is taken as a package path.
        const bool productCode = IsGuid(piece.name);
        if (productCode) {
            settings_->productCode = piece.name;
            relaunch = true;
        } else {
            settings_->packagePath = piece.name;
        }
        if (productCode || relaunch) {
            // The install target is the argument after the action option.
            if (!arguments || arguments->size() < 2) {
                LogIfOn(L"The instance step has no install target to replace.");
                exitCode_ = ERROR_INSTALL_FAILURE;
                return false;
            }
            (*arguments)[1] = piece.name;
        }
    }

    // On a relaunch the argument list carries the values, so nothing is collected from this
    // session.
    if (!relaunch)
        SaveSessionProperties();
    if (dbSupport_)
        dbSupport_->Attach(0);
    CloseSession();
    return true;
}

// Saves the properties and resolves the prerequisites' command lines while the session is still
// there, then closes it. The command lines are used during the installation, when no property can
// be looked up any more.
void MsiInstaller::PrepareForPrerequisites() {
    SaveSessionProperties();
    SetupOptions* options = bootstrapper_->GetSetupOptions();
    if (options) {
        for (Prerequisite& prerequisite : options->Prerequisites) {
            FormatInSession(session_, prerequisite.CommandLine);
            FormatInSession(session_, prerequisite.BasicUiCommandLine);
            FormatInSession(session_, prerequisite.NoUiCommandLine);
        }
    }
    if (dbSupport_)
        dbSupport_->Attach(0);
    CloseSession();
}

// Collects into the forwarder what RestoreSessionProperties will set again. It needs an open
// session, so each caller runs it before CloseSession. The clearing at the start keeps names and
// values of an earlier re-open out of this one.
void MsiInstaller::SaveSessionProperties() {
    forwarder_.ClearDefaults();
    forwarder_.ClearHandledNames();
    forwarder_.ClearForwarded();
    CollectForwardedProperties();

    MsiTableReader reader(session_);
    const wchar_t* const columns[] = {L"Property", nullptr};
    // The table is optional: if the query fails, its properties are simply left out. The rows name
    // properties, and empty names are skipped.
    if (reader.Query(L"TW_TempFile", columns, nullptr, nullptr)) {
        for (const MsiTableRow& row : reader.GetRows()) {
            const std::wstring name = row.GetValue(L"Property");
            if (!name.empty())
                forwarder_.AddProperty(name, nullptr, true);
        }
    }
    // These are set at run time by SetBrowserVersionProperties and SetExternalUiProperties, so
    // they are added by name.
    forwarder_.AddProperty(L"TW_IE_Ver", nullptr, true);
    forwarder_.AddProperty(L"TWEXTERNALUI", nullptr, true);
}

int32_t MsiInstaller::RestoreSessionProperties() {
    // Must come first, as the closing code attached 0 and dbSupport_ has had no session since.
    if (dbSupport_)
        dbSupport_->Attach(session_);
    for (const std::wstring& assignment : forwarder_.GetForwarded()) {
        std::wstring name;
        std::wstring value;
        ParseSavedAssignment(assignment, name, value);
        SetSessionProperty(name, value);
    }
    // Emptied once applied, so the later collection of properties starts without the names handled
    // here.
    forwarder_.ClearForwarded();
    forwarder_.ClearHandledNames();
    // The result of this action is what ReopenAfterBootstrapperStep returns after a successful
    // re-open; it does not change exitCode_.
    return static_cast<int32_t>(MsiBaseInstaller::DoAction(session_, L"TW_DpiContentScale"));
}
