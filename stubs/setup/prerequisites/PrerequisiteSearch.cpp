/*
 * Runs the criteria of a prerequisite one after another and folds their answers into one verdict.
 * Evaluate keeps the call's options and view flag in members and sets the version range anew
 * before it hands a criterion to EvaluateCriterion. That method dispatches on the search type:
 * version searches fill FoundValues and let CheckFoundVersions judge them, existence tests answer
 * directly, and a probe goes to RunProbe, which relies on options_ being set.
 */
#include "stubs/setup/prerequisites/PrerequisiteSearch.h"

#include "platform/core/ProcessLaunch.h"
#include "stubs/setup/bootstrapper/FormattedReferences.h"
#include "stubs/setup/bootstrapper/SetupOptions.h"
#include "stubs/setup/prerequisites/ContentComparison.h"
#include "stubs/setup/prerequisites/FileVersionSearch.h"
#include "stubs/setup/prerequisites/InstallerSearch.h"
#include "stubs/setup/prerequisites/RegistrySearch.h"

bool PrerequisiteSearch::Evaluate(const std::vector<SearchCriterion>& criteria,
                                  std::vector<PrerequisiteSearchResult>& results, int32_t op, bool use64BitView,
                                  SetupOptions& options, int) {
    results.clear();
    options_ = &options;
    use64BitView_ = use64BitView;
    // The start is the neutral value of the operator: true for 0, where one false settles the
    // answer, and false for 1, where one true does.
    bool combined = op == 0;
    for (const SearchCriterion& criterion : criteria) {
        PrerequisiteSearchResult result;
        range_ = VersionRange::FromTexts(criterion.VerMin, criterion.VerMax);
        const bool holds = EvaluateCriterion(criterion, result);
        result.Found = holds;
        results.push_back(result);
        if (op == 0)
            combined = combined && holds;
        else if (op == 1)
            combined = combined || holds;
        // With operator 1 and three criteria of which the second holds, the loop ends here with
        // two results, so results can be shorter than criteria.
        if (op == 0 ? !combined : combined) break;
    }
    return combined;
}

bool PrerequisiteSearch::EvaluateCriterion(const SearchCriterion& criterion, PrerequisiteSearchResult& result) {
    const RcString& path = criterion.SearchString;
    const RegistryView view{use64BitView_, false};
    std::vector<RcString>& values = result.FoundValues;
    switch (criterion.SearchType) {
    case kSearchFileVersion: {
        FileVersionSearch search(range_, use64BitView_);
        search.Run(path, values);
        return CheckFoundVersions(values, range_);
    }
    case kSearchRegistrySubkeys:
        AppendSubkeyNames(path, view, values);
        return CheckFoundVersions(values, range_);
    case kSearchRegistryValue: {
        RcString text;
        if (ReadValueRaw(path, view, text)) values.push_back(text);
        return CheckFoundVersions(values, range_);
    }
    case kSearchProductCode:
        AppendProductVersion(path, values);
        return CheckFoundVersions(values, range_);
    case kSearchUpgradeCode:
        AppendRelatedProductVersions(path, values);
        return CheckFoundVersions(values, range_);
    case kSearchRegistryKeyExists:
        return RegistryKeyExists(path, view);
    case kSearchRegistryKeyMissing:
        // OpenKey gives null for every failure, so a key that exists but cannot be opened also
        // counts as missing.
        return !RegistryKeyExists(path, view);
    case kSearchRegistryValueExists:
        return RegistryValueExists(path, view);
    case kSearchRegistryValueMissing:
        return !RegistryValueExists(path, view);
    case kSearchRegistryContent:
        // FoundText keeps the text that was read even when the comparison then fails.
        return ReadValueTyped(path, view, result.FoundText) && CompareContent(result.FoundText, criterion.RefContent);
    case kSearchProbeProgram:
        return RunProbe(criterion);
    case kSearchComponent:
        return IsComponentInstalled(path);
    case kSearchRegistryValueNames:
        // The second flag skips the WOW64 check in OpenKey; it has an effect only while
        // use64BitView_ is true.
        AppendValueNames(path, RegistryView{use64BitView_, true}, values);
        return CheckFoundVersions(values, range_);
    default:
        return true;
    }
}

bool PrerequisiteSearch::RunProbe(const SearchCriterion& criterion) {
    const RcString program = options_->GetPayloadFilePath(criterion.SearchString);
    if (program.IsEmpty()) return false;
    const RcString arguments = ResolveFormatted(criterion.SearchCmdLine, use64BitView_);
    const bool hidden = criterion.RefContent == L"WND_HIDE";
    // Starts as a failure, so a launch that succeeds without storing an exit code does not count
    // as found.
    DWORD exitCode = 1;
    if (!ShellExecuteAndWait(program, arguments, &exitCode, hidden, nullptr)) return false;
    return exitCode == 0;
}
