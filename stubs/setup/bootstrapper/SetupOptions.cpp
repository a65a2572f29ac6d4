#include "stubs/setup/bootstrapper/SetupOptions.h"

#include "platform/core/FileUtil.h"
#include "platform/core/NumberText.h"
#include "platform/core/StringUtil.h"
#include "resources/resource.h"
#include "stubs/setup/bootstrapper/FormattedReferences.h"
#include "stubs/setup/bootstrapper/PayloadExtractor.h"
#include "stubs/setup/bootstrapper/SettingsReader.h"

namespace {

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

void CompleteLoadedPrerequisite(Prerequisite& prerequisite) {
    RcString& languages = prerequisite.LanguageList;
    if (!languages.IsEmpty() && languages[languages.GetLength() - 1] != L';')
        languages += L';';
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
    for (int n = 1;; ++n) {
        Prerequisite prerequisite;
        if (!ReadPrerequisite(document, n, prerequisite))
            break;
        CompleteLoadedPrerequisite(prerequisite);
        Prerequisites.push_back(std::move(prerequisite));
    }
}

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

void SetupOptions::ResolveFolder(RcString& folder) const {
    if (folder.IsEmpty())
        folder = GetDefaultFolder();
    else
        folder = WithBackslash(FileUtil::TrimPathComponents(ResolveFormatted(folder, false)));
}

RcString SetupOptions::GetDefaultFolder() const {
    return WithBackslash(FileUtil::GetTempFolder() + General.DefaultProdCode);
}

RcString SetupOptions::GetProductCodeForLanguage(LANGID language) const {
    wchar_t number[kDecimalBufferLength];
    FormatDecimal(static_cast<int>(language), number);

    const RcString& codes = General.ProductCode;
    const int length = codes.GetLength();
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
        if (codeLength == 0) {
            codeEnd = pos;
            while (codeEnd < length && !IsEntryGap(codes[codeEnd]))
                ++codeEnd;
        }
        if (entryNumber == number)
            return codes.Mid(pos, codeEnd - pos);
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
    if (text.IsEmpty() && value < static_cast<int>(ARRAYSIZE(kDefaultStageTexts)))
        text.LoadString(kDefaultStageTexts[value]);
    return text;
}

RcString SetupOptions::GetPayloadFilePath(const RcString& fileName) {
    RcString path;
    if (Owner)
        Owner->ResolveFilePath(fileName, path);
    return path;
}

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
        if (index >= 0 && index < static_cast<int>(Prerequisites.size()))
            Prerequisites[static_cast<size_t>(index)].State = kPrereqNotEvaluated;
    }
    PrereqsFromCommandLine = !parts.empty();
}
