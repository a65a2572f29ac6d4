// The IBootstrapper face of SetupApplication: accessors for the installer
// side and the prerequisite search.
#include "stubs/setup/bootstrapper/SetupApplication.h"

#include "platform/core/Printf.h"
#include "stubs/setup/bootstrapper/PayloadFormat.h"
#include "stubs/setup/prerequisites/IBootstrapperProgress.h"

// Lets the installer side read and change the run's state, mostly by passing the call on to the
// settings, the options or a field. Storing a prerequisite selection also publishes the resume
// command again, and SearchPrerequisites later applies that stored selection before it searches.
// AppendPrereqProperties turns the prerequisite list into "name=value" properties.
int SetupApplication::SetPrereqsOption(const RcString& indexes) {
    options_.SetOption(kOptPrereqs, indexes);
    PublishResumeCommand();
    return 0;
}

bool SetupApplication::IsQuietUi() {
    return settings_.IsQuietUi();
}

bool SetupApplication::IsBasicUi() {
    return settings_.IsBasicUi();
}

void SetupApplication::SetCurrentStep(int32_t step) {
    currentStep_ = step;
}

int32_t SetupApplication::GetCurrentStep() {
    return currentStep_;
}

bool SetupApplication::GetExtUiStub() {
    return settings_.General.ExtUIStub;
}

RcString SetupApplication::GetSaveExtUiStub() {
    return settings_.General.SaveExtUIStub;
}

RcString SetupApplication::GetMsiCertData() {
    return settings_.General.MsiCertData;
}

RcString SetupApplication::GetExtractionFolder() {
    return settings_.GetExtractionFolder();
}

RcString SetupApplication::GetProductCode() {
    return settings_.General.ProductCode;
}

LANGID SetupApplication::GetUiLanguage() {
    return uiLanguage_;
}

// Writes the decimal ID, such as 1033, to the options; uiLanguage_, which GetUiLanguage returns,
// is not touched.
void SetupApplication::SetUiLanguage(LANGID language) {
    options_.SetOption(kOptLanguage, WFormat(L"%u", static_cast<unsigned>(language)).c_str());
}

int SetupApplication::SearchPrerequisites(IBootstrapperProgress* progress) {
    if (!(extractor_.GetFlags() & PayloadFormat::kFlagHasSettings) || settings_.Prerequisites.empty() ||
        options_.HasOption(kOptNoPrereqs))
        return 0;
    // Must come before SearchAll, so that the selection from the switch is in the settings when
    // the search starts.
    if (options_.HasOption(kOptPrereqs))
        settings_.ApplyPrereqsOption(options_.GetOptionValue(kOptPrereqs));
    if (progress)
        progress->SetActionText(settings_.GetStageText(kStageSearchPrereq), 9, 0);
    return settings_.SearchAll();
}

void SetupApplication::AppendPrereqProperties(std::vector<RcString>& properties) {
    RcString found;
    RcString missing;
    for (const Prerequisite& prerequisite : settings_.Prerequisites) {
        // A return value is passed on only when a property name is set and a value was really
        // obtained, so a missing value never shows up as 0.
        if (!prerequisite.RetValPropName.IsEmpty() && prerequisite.HasReturnValue) {
            properties.push_back(
                WFormat(L"%s=%i", prerequisite.RetValPropName.GetString(), prerequisite.ReturnValue).c_str());
        }
        RcString* list = nullptr;
        switch (prerequisite.FirstState) {
        case kPrereqFound:
        // A deselected prerequisite counts as found. States without a case, such as
        // kPrereqNotForSystem, go into neither list.
        case kPrereqNotSelected:
            list = &found;
            break;
        case kPrereqInstallFromPackage:
        case kPrereqDownload:
        case kPrereqOpenSite:
        case kPrereqStillMissing:
            list = &missing;
            break;
        default:
            break;
        }
        if (!list)
            continue;
        // The bar goes in before a further name, so A and C give "A|C" with no bar at either end.
        if (!list->IsEmpty())
            *list += L'|';
        *list += prerequisite.Name;
    }
    if (!found.IsEmpty())
        properties.push_back(WFormat(L"%s=%s", L"TW_FOUND_PREREQS", found.GetString()).c_str());
    if (!missing.IsEmpty())
        properties.push_back(WFormat(L"%s=%s", L"TW_MISSING_PREREQS", missing.GetString()).c_str());
}

void SetupApplication::SetStepError(int32_t code, const wchar_t* text) {
    stepErrorCode_ = code;
    // A null text changes the code alone; the text of an earlier call stays.
    if (text)
        stepErrorText_ = text;
}

int32_t SetupApplication::GetStepError(RcString& text) {
    text = stepErrorText_;
    return stepErrorCode_;
}

void SetupApplication::SetProgressSink(ExtractionCallbacks* sink) {
    progressSink_ = sink;
}

ExtractionCallbacks* SetupApplication::GetProgressSink() {
    return progressSink_;
}
