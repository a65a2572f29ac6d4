// The setup steps that the package's BootstrapperUISequence drives: language,
// prerequisite search and installation, and the rows that are actions or
// dialogs.
#include "stubs/setup/eventsystem/MsiInstaller.h"

#include <msiquery.h>

#include "platform/core/Printf.h"
#include "platform/core/StringUtil.h"
#include "stubs/setup/bootstrapper/IBootstrapper.h"
#include "stubs/setup/bootstrapper/MultipleInstances.h"
#include "stubs/setup/bootstrapper/PackageQueries.h"
#include "stubs/setup/bootstrapper/SetupOptions.h"
#include "stubs/setup/bootstrapper/UiLanguageManager.h"
#include "stubs/setup/eventsystem/BoostrapperProgressImpl.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/FeatureTableCache.h"
#include "stubs/setup/eventsystem/InstallerQueries.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/MsiTableReader.h"

namespace {

// The value of the Modal bit in the Attributes column of the Windows Installer Dialog table.
constexpr int kModalDialogAttribute = 2;

// Must list the same names that OnControlEvent compares against. A step absent from this list
// would get past the null check there and use bootstrapper_ without a setup behind it.
const wchar_t* const kStepNames[] = {
    L"PrepareSelectLang", L"SelectLang",       L"SearchPrereq",     L"FinishPrereqSearch",
    L"ProcessPrereq",     L"FinishPrereqInstall", L"ProcessInstances", L"FinishProcessInstances",
};

bool IsStepName(const std::wstring& name) {
    for (const wchar_t* step : kStepNames)
        if (name == step)
            return true;
    return false;
}

struct StageTextRow {
    const wchar_t* key;
    bool formatted;  // "[1]" becomes the "%s" the setup fills in
};

// The position of a row is the slot number LoadPrereqStageTexts hands to SetStageText, so the
// order matters. If kStageTextCount grows without a new row here, the extra key is null.
const StageTextRow kStageTextRows[kStageTextCount] = {
    {L"SearchPrereq", false}, {L"DownloadingPrereq", true}, {L"InstallingPrereq", true},
    {L"OpenSitePrereq", true}, {L"ExtractPrereq", true},     {L"OpenSiteWaitPrereq", false},
};

std::wstring Decimal(unsigned value) { return WFormat(L"%u", value); }

}  // namespace

// Turns the code of a setup step into the number of the message shown for it, where 0 means no
// error. The cast is needed because these codes do not fit a positive int32_t: 0xE0000022 arrives
// as -536870878 and, once unsigned, matches its case and gives 4155. Unlisted codes fall to 4187.
int GetPrereqStepMessage(int32_t stepError) {
    switch (static_cast<uint32_t>(stepError)) {
    case 0:
        return 0;
    case 0xE0000022u:
    case 0xE0000023u:
        return 4155;
    case 0xE0000024u:
        return 4153;
    case 0xE0000025u:
        return 4190;
    default:
        return 4187;
    }
}

// Values are taken by position: action, condition, sequence. A shorter list leaves the remaining
// members empty. The result is OnControlEvent's, and false makes ReadControlEventRows stop.
bool MsiInstaller::ControlEventRows::OnRow(const std::vector<std::wstring>& values) {
    SequenceRow row;
    if (values.size() > 0) row.action = values[0];
    if (values.size() > 1) row.condition = values[1];
    if (values.size() > 2) row.sequence = values[2];
    return owner_->OnControlEvent(row);
}

void MsiInstaller::ReadControlEventRows(const std::wstring& table, const wchar_t* where) {
    // All rows are read, and the reader's database handle let go, before the
    // first runs: a step closes the session the view was read from, and a
    // database handle still open would keep the installed product's cached
    // package open while msiexec.exe maintains it (1627).
    std::vector<MsiTableRow> rows;
    {
        MsiTableReader reader(session_);
        const wchar_t* const columns[] = {L"Action", L"Condition", L"Sequence", nullptr};
        const wchar_t* const order[] = {L"Sequence", nullptr};
        // When the query fails no row runs, and exitCode_ and success_ stay as they were.
        if (!reader.Query(table, columns, order, where))
            return;
        rows = reader.GetRows();
    }
    for (const MsiTableRow& row : rows) {
        // Once the session is gone (handed to msiexec.exe, or a re-open
        // failed) a row would only overwrite the run's result.
        if (!session_ || handedToMsiexec_)
            break;
        // The order here has to match the positions that OnRow reads.
        const std::vector<std::wstring> values = {row.GetValue(L"Action"), row.GetValue(L"Condition"),
                                                  row.GetValue(L"Sequence")};
        if (!controlEventForwarder_.OnRow(values))
            break;
    }
}

// Runs one row of the sequence. True lets the next row run, false ends the loop in
// ReadControlEventRows. A row whose condition fails is skipped and still returns true.
bool MsiInstaller::OnControlEvent(const SequenceRow& row) {
    if (!EvaluateCondition(row.condition))
        return true;
    const std::wstring& action = row.action;
    // Every step branch below uses bootstrapper_ unchecked and relies on this test. Other rows go
    // on to RunBootstrapperDialogRow, which checks the pointer itself.
    if (IsStepName(action) && !bootstrapper_)
        return true;  // no setup behind this run: it has no steps to take

    if (action == L"PrepareSelectLang") {
        const LANGID language = bootstrapper_->GetUiLanguage();
        // A language already known to the setup is applied at once, with the re-open done here.
        // Otherwise a language is only preselected in TW_BOOTSTRAPPERLANG, and the re-open is left
        // to the SelectLang row.
        if (language != 0) {
            SetSessionProperty(L"TW_BOOTSTRAPPERLANG", Decimal(language));
            SetSessionProperty(L"TW_SKIPBOOTSTRAPPERLANG", Decimal(language));
            ReopenAfterBootstrapperStep(kStepLanguage);
        } else {
            std::vector<LANGID> languages;
            GetBootstrapperLangIds(languages);
            const LANGID chosen = PickUiLanguage(languages, GetSessionProperty(L"TW_USECURRENTUSERLANG") == L"1");
            SetSessionProperty(L"TW_BOOTSTRAPPERLANG", Decimal(chosen));
        }
        return AfterAction();
    }
    if (action == L"SelectLang") {
        // The language is read back from TW_BOOTSTRAPPERLANG, so that property has to hold the
        // final choice before this row runs.
        ReopenAfterBootstrapperStep(kStepLanguage);
        return AfterAction();
    }
    if (action == L"SearchPrereq") {
        // Has to come before the search, because the texts are read through the session and stored
        // in the setup's options.
        LoadPrereqStageTexts();
        BoostrapperProgressImpl progress(dispatcher_, bootstrapper_);
        // A quiet run passes no progress object, so the search has nothing to report to.
        bootstrapper_->SearchPrerequisites(bootstrapper_->IsQuietUi() ? nullptr : &progress);
        SetupOptions* options = bootstrapper_->GetSetupOptions();
        if (options && options->PrereqsFromCommandLine)
            SetSessionProperty(L"TW_BOOTSTRAPPER_RESUME", L"1");
        return AfterAction();
    }
    if (action == L"FinishPrereqSearch") {
        // The properties found by the search are set first, so the feature table is loaded after
        // they are in place.
        ApplySetupProperties();
        FeatureTableCache::Load(dbSupport_);
        return AfterAction();
    }
    if (action == L"ProcessPrereq") {
        // A failure shows at FinishPrereqInstall.
        ReopenAfterBootstrapperStep(kStepPrerequisites);
        return true;
    }
    if (action == L"FinishPrereqInstall") {
        if (!bootstrapper_->IsQuietUi()) {
            RcString text;
            // The code comes from the setup and not from exitCode_. A quiet run skips the message
            // altogether.
            const int32_t code = bootstrapper_->GetStepError(text);
            if (code != 0)
                ProcessMessageRecord(session_, GetPrereqStepMessage(code), INSTALLMESSAGE_FATALEXIT,
                                     {text.GetString()});
        }
        // Needed a second time: the prerequisite step closed the session used at
        // FinishPrereqSearch, and the setup's properties may differ after the installation.
        ApplySetupProperties();
        return AfterAction();
    }
    if (action == L"ProcessInstances") {
        // True: an instance option of the command line decided already.
        if (MultipleInstances::Instance().LoadInstances(dbSupport_, bootstrapper_))
            ReopenAfterBootstrapperStep(kStepInstance);
        return AfterAction();
    }
    if (action == L"FinishProcessInstances") {
        // Only the exact value "NewInst" selects a new instance, passed on as 0. Any other value,
        // an empty one included, is passed as 1.
        const bool newInstance = GetSessionProperty(L"INST_RADIOBUTTONGROUP_PROP") == L"NewInst";
        MultipleInstances::Instance().SelectInstance(newInstance ? 0 : 1, GetSessionProperty(L"INSTNAME_EDIT_PROP"));
        ReopenAfterBootstrapperStep(kStepInstance);
        return AfterAction();
    }
    return RunBootstrapperDialogRow(row);
}

// Handles the rows that are not setup steps. Actions, and dialogs in a run with full UI or without
// a setup, go through RunSequenceRow and return its success. Dialogs in a basic or quiet run are
// not shown themselves, and the sequence goes on.
bool MsiInstaller::RunBootstrapperDialogRow(const SequenceRow& row) {
    // The lookup by name in the Dialog table is what tells a dialog from an action: no Attributes
    // value means the row is treated as an action.
    const std::wstring attributes = GetTableValue(session_, L"Dialog", L"Dialog", L"Attributes", row.action);
    if (attributes.empty() || !bootstrapper_ || (!bootstrapper_->IsBasicUi() && !bootstrapper_->IsQuietUi())) {
        RunSequenceRow(row);
        return success_;
    }
    // With Attributes "1" the modal bit is clear (1 & 2 = 0) and BasicUIDlg is shown, while "3"
    // gives 2 and shows nothing. A quiet run skips this block.
    if (bootstrapper_->IsBasicUi()) {
        // The package's own small dialog stands in for a modeless one; a
        // modal one would wait for an answer nobody is asked for.
        if ((wcstol(attributes.c_str(), nullptr, 10) & kModalDialogAttribute) == 0)
            PublishEvent(Event(EventIds::ShowDialog, L"BasicUIDlg"));
    }
    return true;
}

void MsiInstaller::LoadPrereqStageTexts() {
    SetupOptions* options = bootstrapper_ ? bootstrapper_->GetSetupOptions() : nullptr;
    if (!options)
        return;
    for (int slot = 0; slot < kStageTextCount; ++slot) {
        std::wstring text;
        GetUiText(session_, kStageTextRows[slot].key, text);
        // The template is filled with a literal "%s" as its first argument, so "Installing [1]"
        // becomes "Installing %s" and the name can be put in later, when no session is open.
        if (kStageTextRows[slot].formatted) {
            std::wstring formatted;
            FormatTemplate(session_, text.c_str(), formatted, {L"%s"});
            text = formatted;
        }
        options->SetStageText(text, slot);
    }
}

// Copies the setup's "name=value" properties into the running installation. It can be called
// repeatedly, and a later value for the same name replaces the earlier one.
void MsiInstaller::ApplySetupProperties() {
    if (!bootstrapper_)
        return;
    std::vector<RcString> assignments;
    bootstrapper_->AppendPrereqProperties(assignments);
    for (const RcString& assignment : assignments) {
        std::wstring name;
        std::wstring value;
        StringUtil::SplitNameValue(assignment.Std(), name, value);
        if (dbSupport_)
            dbSupport_->SetProperty(name, value);
        else
            SetSessionProperty(name, value);
        // Remembered outside the session as well, because CollectForwardedProperties sends these
        // values on after the session that held them is closed.
        setupProperties_[name] = value;
    }
}
