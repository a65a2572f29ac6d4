/*
 * Holds the run's settings and the list of prerequisites, and decides which prerequisites are to
 * be installed. LoadSettings fills both from the settings document; a command-line list may then
 * narrow the prerequisites, SearchAll evaluates each one and selects what is missing. The State of
 * an entry carries the result from step to step, and kPrereqNotForSystem takes an entry out of the
 * later searches. Folders and stage texts are worked out on first use and kept.
 */
#include "stubs/setup/bootstrapper/SetupOptions.h"

#include "platform/core/FileUtil.h"
#include "platform/core/NumberText.h"
#include "platform/core/SetupLog.h"
#include "platform/core/StringUtil.h"
#include "resources/resource.h"
#include "stubs/setup/bootstrapper/FormattedReferences.h"
#include "stubs/setup/bootstrapper/OsNames.h"
#include "stubs/setup/bootstrapper/PayloadExtractor.h"
#include "stubs/setup/bootstrapper/SettingsReader.h"
#include "stubs/setup/bootstrapper/SystemLanguage.h"
#include "stubs/setup/prerequisites/DownloadTargets.h"
#include "stubs/setup/prerequisites/PrerequisiteSearch.h"

namespace {

// Indexed by stage number, so the order must match the values passed to GetStageText.
const UINT kDefaultStageTexts[] = {
    IDS_STAGE_SEARCHING_PREREQS,
    IDS_STAGE_DOWNLOADING_PREREQ,
    IDS_STAGE_INSTALLING_PREREQ,
    IDS_STAGE_OPENING_PREREQ_SITE,
};

bool IsEntryGap(wchar_t ch) { return ch == L' ' || ch == L'\t' || ch == L'\r' || ch == L'\n'; }

bool IsDigit(wchar_t ch) { return ch >= L'0' && ch <= L'9'; }

RcString WithBackslash(RcString path) {
    if (path.IsEmpty() || path[path.GetLength() - 1] != L'\\')
        path += L'\\';
    return path;
}

// Turns a freshly read entry into its starting form: derived fields are worked out and everything
// a search or download fills in is reset.
void CompleteLoadedPrerequisite(Prerequisite& prerequisite) {
    // With a closing separator each listed language ends the same way: "1033;1031" becomes
    // "1033;1031;". An empty list stays empty.
    RcString& languages = prerequisite.LanguageList;
    if (!languages.IsEmpty() && languages[languages.GetLength() - 1] != L';')
        languages += L';';
    // Web locations may contain references and are resolved here; a location of another kind is
    // kept as written.
    if (prerequisite.LocationKind == kLocationUrl || prerequisite.LocationKind == kLocationSite)
        prerequisite.Location = ResolveFormatted(prerequisite.Location, false);
    prerequisite.AlwaysInstall = prerequisite.Options.Find(L'i') >= 0;
    prerequisite.State = kPrereqNotEvaluated;
    prerequisite.FirstState = kPrereqNotEvaluated;
    prerequisite.Results.clear();
    prerequisite.Downloaded = false;
    prerequisite.Selected = false;
    prerequisite.HasReturnValue = false;
}

}  // namespace

SetupOptions::SetupOptions(PayloadExtractor* owner) : Owner(owner) {}

SetupOptions::~SetupOptions() = default;

void SetupOptions::LoadSettings(const IniDocument& document) {
    ReadGeneralOptions(document, General);
    Prerequisites.clear();
    // Entries are numbered from 1 without gaps: the first number that cannot be read ends the
    // list, so entry 4 is not seen when 3 is missing. Entry n is stored at index n - 1.
    for (int n = 1;; ++n) {
        Prerequisite prerequisite;
        if (!ReadPrerequisite(document, n, prerequisite))
            break;
        CompleteLoadedPrerequisite(prerequisite);
        Prerequisites.push_back(std::move(prerequisite));
    }
}

// The letters q and b exclude each other. Switching one on removes the other, while switching one
// off leaves the other as it is.
void SetupOptions::SetQuietUi(bool on) {
    SetOptionLetter(L'q', on);
    if (on)
        SetOptionLetter(L'b', false);
}

void SetupOptions::SetBasicUi(bool on) {
    SetOptionLetter(L'b', on);
    if (on)
        SetOptionLetter(L'q', false);
}

// Adds the letter only when it is absent, so repeated calls do not pile it up. The search is
// case-sensitive, and upper and lower case are separate options.
void SetupOptions::SetOptionLetter(wchar_t letter, bool on) {
    const int at = General.Options.Find(letter);
    if (on && at < 0)
        General.Options += letter;
    else if (!on && at >= 0)
        General.Options.Delete(at, 1);
}

// The flag is kept per object, not per process: a second, short-lived
// options object (the one-shot extraction modes) resolves its own field.
const RcString& SetupOptions::GetDownloadFolder() {
    if (!downloadFolderResolved_) {
        // The setting itself is overwritten with the resolved path, so without the flag a second
        // call would resolve an already resolved text again.
        ResolveFolder(General.DownloadFolder);
        downloadFolderResolved_ = true;
    }
    return General.DownloadFolder;
}

const RcString& SetupOptions::GetExtractionFolder() {
    if (!extractionFolderResolved_) {
        ResolveFolder(General.ExtractionFolder);
        extractionFolderResolved_ = true;
    }
    return General.ExtractionFolder;
}

// An empty setting means the default folder. Otherwise references are resolved first, because the
// path components to trim can come out of them.
void SetupOptions::ResolveFolder(RcString& folder) const {
    if (folder.IsEmpty())
        folder = GetDefaultFolder();
    else
        folder = WithBackslash(FileUtil::TrimPathComponents(ResolveFormatted(folder, false)));
}

RcString SetupOptions::GetDefaultFolder() const {
    // The product code is appended directly, so the temporary folder must already end in a
    // backslash. The code gives each product its own folder.
    return WithBackslash(FileUtil::GetTempFolder() + General.DefaultProdCode);
}

// Looks through entries of the form "1033:{code}" separated by white space and returns the code of
// the first whose number matches, or an empty string. Numbers are compared as text, so "01033"
// does not match 1033.
RcString SetupOptions::GetProductCodeForLanguage(LANGID language) const {
    wchar_t number[kDecimalBufferLength];
    FormatDecimal(static_cast<int>(language), number);

    const RcString& codes = General.ProductCode;
    const int length = codes.GetLength();
    // The default code serves as a length template: at 38 characters, the code of an entry that
    // starts at position 0 with "1033:" runs from 5 up to 43.
    const int codeLength = General.DefaultProdCode.GetLength();
    int pos = 0;
    while (pos < length) {
        while (pos < length && IsEntryGap(codes[pos]))
            ++pos;
        const int numberStart = pos;
        while (pos < length && IsDigit(codes[pos]))
            ++pos;
        const RcString entryNumber = codes.Mid(numberStart, pos - numberStart);
        if (entryNumber.IsEmpty()) {
            // Not an entry: skip to the next gap and look on from there.
            while (pos < length && !IsEntryGap(codes[pos]))
                ++pos;
            continue;
        }
        ++pos;  // the separator
        int codeEnd = pos + codeLength;
        // Without a default code there is no length to go by, and the code reaches to the next
        // gap.
        if (codeLength == 0) {
            codeEnd = pos;
            while (codeEnd < length && !IsEntryGap(codes[codeEnd]))
                ++codeEnd;
        }
        if (entryNumber == number)
            return codes.Mid(pos, codeEnd - pos);
        // Goes on behind the code just passed, so that digits inside it are not taken for the next
        // entry's number.
        pos = codeEnd;
    }
    return RcString();
}

void SetupOptions::SetStageText(const RcString& text, int value) {
    if (value >= 0 && value < kStageTextCount)
        StageTexts[value] = text;
}

RcString SetupOptions::GetStageText(int value) {
    if (value < 0 || value >= kStageTextCount)
        return RcString();
    RcString& text = StageTexts[value];
    // An empty text falls back to the built-in resource, which is loaded once and then kept.
    // Stages beyond the default table stay empty.
    if (text.IsEmpty() && value < static_cast<int>(ARRAYSIZE(kDefaultStageTexts)))
        text.LoadString(kDefaultStageTexts[value]);
    return text;
}

RcString SetupOptions::GetPayloadFilePath(const RcString& fileName) {
    RcString path;
    // Without an owner there is no payload to look in, and the path stays empty.
    if (Owner)
        Owner->ResolveFilePath(fileName, path);
    return path;
}

// Limits the run to the entries whose zero-based positions are listed. With three entries, "0, 2"
// leaves 0 and 2 to be searched and rules out 1. It has to run after LoadSettings, which rebuilds
// the list, and before the search.
void SetupOptions::ApplyPrereqsOption(const RcString& list) {
    const std::vector<RcString> parts = SplitCString(list, L",");
    for (Prerequisite& prerequisite : Prerequisites)
        prerequisite.State = kPrereqNotForSystem;

    for (RcString part : parts) {
        part.Trim(L" \t");
        int read = 0;
        const int index = ParseIntW(part, &read, 10);
        // A part without a number would read as 0 and pick the first entry.
        const int digitsStart = part.GetLength() > 0 && part[0] == L'-' ? 1 : 0;
        if (read <= digitsStart)
            continue;
        // Numbers outside the list, negative ones included, are ignored.
        if (index >= 0 && index < static_cast<int>(Prerequisites.size()))
            Prerequisites[static_cast<size_t>(index)].State = kPrereqNotEvaluated;
    }
    PrereqsFromCommandLine = !parts.empty();
}

namespace {

void LogWithName(const wchar_t* text, const RcString& name) {
    if (IsLoggingOn())
        SetupLog::Instance().Write(RcString(text) + name);
}

// The three states that mean "not on this system, must be obtained"; they differ in where the
// setup comes from.
bool IsMissingState(int32_t state) {
    return state == kPrereqInstallFromPackage || state == kPrereqDownload || state == kPrereqOpenSite;
}

}  // namespace

// Evaluates one entry and stores the outcome in State. An entry ruled out earlier, by the command
// line or by a former search, is not looked at again.
void SetupOptions::SearchPrerequisite(int index, bool again) {
    if (!IsListIndex(index))
        return;
    Prerequisite& prerequisite = Prerequisites[static_cast<size_t>(index)];
    if (prerequisite.State == kPrereqNotForSystem)
        return;
    if (!PrerequisiteAppliesToOs(prerequisite.WinNTVersions, prerequisite.WinNT64Versions) ||
        !IsSystemLanguageListed(prerequisite.LanguageList)) {
        LogWithName(L"Wrong OS or Os language for:", prerequisite.Name);
        prerequisite.State = kPrereqNotForSystem;
        return;
    }
    const bool use64BitView = prerequisite.HasOption(L'x');
    LogWithName(L"Searching for:", prerequisite.Name);
    // An entry that is always installed has no search that could confirm it, so a repeated search
    // reports it as found; otherwise it would look missing for ever.
    if (again && prerequisite.AlwaysInstall) {
        prerequisite.State = kPrereqFound;
        return;
    }

    bool found = false;
    // Skipping the search leaves found false, so such an entry is treated as missing the first
    // time.
    if (!prerequisite.AlwaysInstall) {
        PrerequisiteSearch search;
        found = search.Evaluate(prerequisite.Criteria, prerequisite.Results, prerequisite.Operator, use64BitView,
                                *this, index);
    }
    int32_t state = kPrereqFound;
    if (!found) {
        if (prerequisite.LocationKind == kLocationUrl)
            state = kPrereqDownload;
        else if (prerequisite.LocationKind == kLocationSite)
            state = kPrereqOpenSite;
        else
            state = kPrereqInstallFromPackage;
    }
    prerequisite.State = state;
    // FirstState keeps the result of the first completed search, while State follows the later
    // ones.
    if (prerequisite.FirstState == kPrereqNotEvaluated)
        prerequisite.FirstState = state;
    LogWithName(L"Search result:", GetPrerequisiteStateText(state));
}

int SetupOptions::SearchAll() {
    const int count = static_cast<int>(Prerequisites.size());
    // All states are needed before any selection is made, because selecting one entry reads the
    // states of its parent and children.
    for (int i = 0; i < count; ++i)
        SearchPrerequisite(i, false);

    int selected = 0;
    for (int i = 0; i < count; ++i) {
        Prerequisite& prerequisite = Prerequisites[static_cast<size_t>(i)];
        if (prerequisite.State == kPrereqDownload || prerequisite.State == kPrereqDownloaded)
            prerequisite.Downloaded = IsDownloadTargetPresent(GetDownloadFolder(), prerequisite);
        const bool wanted = IsMissingState(prerequisite.State) || prerequisite.State == kPrereqDownloaded;
        SelectPrerequisite(i, wanted);
    }
    // Counted in a pass of its own, since selecting one entry can change the selection of others
    // before or after it.
    for (const Prerequisite& prerequisite : Prerequisites) {
        if (prerequisite.Selected)
            ++selected;
    }
    return selected;
}

// Carries a change through the family. Children follow, but are switched on only if missing;
// switching an entry on also switches on a parent that still has to be installed, while switching
// it off leaves the parent alone.
void SetupOptions::SelectPrerequisite(int index, bool on) {
    if (!IsListIndex(index))
        return;
    Prerequisite& self = Prerequisites[static_cast<size_t>(index)];
    if (self.Selected == on)
        return;
    // Set before the recursion: parent and child call each other, and the equality test above ends
    // the exchange once the value is in place.
    self.Selected = on;
    LogWithName(L"Prerequisite selected for install:", self.Name);

    // The entries are reached again through references that stay valid: the
    // list is not resized while the selection changes.
    const RcString name = self.Name;
    const int count = static_cast<int>(Prerequisites.size());
    for (int i = 0; i < count; ++i) {
        const Prerequisite& child = Prerequisites[static_cast<size_t>(i)];
        if (i == index || child.State == kPrereqNotForSystem || child.ParentPrereq.Compare(name) != 0)
            continue;
        SelectPrerequisite(i, on && IsMissingState(child.State));
    }
    if (on && !self.ParentPrereq.IsEmpty()) {
        const int parent = FindParentPrerequisite(index);
        if (parent >= 0 && parent != index) {
            const int32_t parentState = Prerequisites[static_cast<size_t>(parent)].State;
            // A parent already found, or not meant for this system, needs no installation, and the
            // child is selected without it.
            if (parentState != kPrereqNotForSystem && parentState != kPrereqFound)
                SelectPrerequisite(parent, true);
        }
    }
    // If parents form a circle, the recursion may come back and switch this entry off; the
    // requested value is restored here.
    self.Selected = on;
}

// Parents are named, not numbered: the first entry with exactly that name counts. Gives -1 for a
// bad index, an entry without a parent or a name not in the list.
int SetupOptions::FindParentPrerequisite(int index) const {
    if (!IsListIndex(index) || Prerequisites[static_cast<size_t>(index)].ParentPrereq.IsEmpty())
        return -1;
    const RcString& parentName = Prerequisites[static_cast<size_t>(index)].ParentPrereq;
    for (size_t i = 0; i < Prerequisites.size(); ++i) {
        if (Prerequisites[i].Name.Compare(parentName) == 0)
            return static_cast<int>(i);
    }
    return -1;
}
