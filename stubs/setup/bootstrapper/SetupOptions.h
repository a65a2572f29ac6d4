#pragma once
// The setup's configuration after the settings file was read: the general
// settings, the prerequisite list, the UI-mode letters, the resolved download
// and extraction folders and the progress texts of the prerequisite steps.
#include "stubs/setup/bootstrapper/GeneralOptions.h"
#include "stubs/setup/bootstrapper/IniDocument.h"
#include "stubs/setup/bootstrapper/Prerequisite.h"
#include <windows.h>
#include <vector>

class PayloadExtractor;

// The progress texts of the prerequisite steps, set from the package.
enum StageText : int {
    kStageSearchPrereq = 0,
    kStageDownloadingPrereq = 1,
    kStageInstallingPrereq = 2,
    kStageOpenSitePrereq = 3,
    kStageExtractPrereq = 4,
    kStageOpenSiteWaitPrereq = 5,
    kStageTextCount = 6,
};

class SetupOptions {
public:
    // owner finds payload file paths; may be null.
    explicit SetupOptions(PayloadExtractor* owner = nullptr);
    virtual ~SetupOptions();
    SetupOptions(const SetupOptions&) = delete;
    SetupOptions& operator=(const SetupOptions&) = delete;

    // Replaces General by the document's [GeneralOptions] (missing keys keep
    // their defaults) and the list by its prerequisites App1, App2 ... up to
    // the first that is missing or incomplete. Each one is completed: a ';'
    // ends a non-empty LanguageList, references in a download or site
    // Location are resolved, AlwaysInstall follows the letter "i", states are
    // "not evaluated". Never fails.
    void LoadSettings(const IniDocument& document);

    bool IsQuietUi() const { return HasOptionLetter(L'q'); }
    bool IsBasicUi() const { return HasOptionLetter(L'b'); }
    bool HasUpgradeOption() const { return HasOptionLetter(L'u'); }
    // On adds the letter and removes the other UI letter ("q" / "b"); off
    // removes the first occurrence of the letter.
    void SetQuietUi(bool on);
    void SetBasicUi(bool on);
    // On appends letter when Options lacks it; off deletes its first occurrence.
    void SetOptionLetter(wchar_t letter, bool on);

    // The folder with its references resolved, trailing blanks and dots cut
    // from its components and a trailing backslash; an empty setting gives
    // GetDefaultFolder. Resolved on the first call, which stores the result in
    // the field; later calls return the field.
    const RcString& GetDownloadFolder();
    const RcString& GetExtractionFolder();
    // The system temporary folder, DefaultProdCode and a backslash.
    RcString GetDefaultFolder() const;

    // The product code that ProductCode gives for language. ProductCode is
    // read entry by entry (blanks may stand between entries): a language
    // number, one separator character and a code as long as DefaultProdCode
    // (up to the next blank when DefaultProdCode is empty). The numbers are
    // compared exactly. Empty when no entry has that number.
    RcString GetProductCodeForLanguage(LANGID language) const;

    // Stores text for values 0 to 5; other values are ignored.
    void SetStageText(const RcString& text, int value);
    // The stored text; for values 0 to 3 an empty one is first replaced by
    // the default string resource. Values outside 0 to 5 give an empty text.
    RcString GetStageText(int value);

    // The local path of a payload file, from the owner; empty without owner
    // or when the owner does not know the file.
    virtual RcString GetPayloadFilePath(const RcString& fileName);

    // "/prereqs": every prerequisite leaves the search (state 4) except those
    // whose 0-based index is listed (comma-separated decimal numbers), which
    // go back to "not evaluated". Parts without a number and numbers outside
    // the list are ignored. PrereqsFromCommandLine becomes true when the list
    // has at least one part.
    void ApplyPrereqsOption(const RcString& list);

    // Searches prerequisite index (0-based; outside the list nothing) and sets its
    // State (FirstState too on the first search): 4 when it is not for this
    // system or language (kept for good), 0 found, else by LocationKind 1, 2
    // or 3. again marks the searches after the install step: a prerequisite
    // with AlwaysInstall then counts as found. Logs while logging is on.
    void SearchPrerequisite(int index, bool again);
    // Searches every prerequisite, decides Downloaded for those in state 2 or
    // 5 and selects exactly those in states 1, 2, 3 and 5. Returns the number
    // selected.
    int SearchAll();
    // Sets Selected of index to on and carries the change on: children (the
    // entries whose ParentPrereq is this Name) follow, when selecting only
    // those in states 1 to 3; selecting also selects the parent unless its
    // state is 0 or 4. A ParentPrereq naming no entry is skipped.
    void SelectPrerequisite(int index, bool on);
    // The first entry whose Name equals ParentPrereq of index exactly; -1
    // when there is none, ParentPrereq is empty or index is outside the list.
    int FindParentPrerequisite(int index) const;

    std::vector<Prerequisite> Prerequisites;
    GeneralOptions General;
    PayloadExtractor* Owner;
    bool PrereqsFromCommandLine = false;
    RcString StageTexts[kStageTextCount];

private:
    bool HasOptionLetter(wchar_t letter) const { return General.Options.Find(letter) >= 0; }
    bool IsListIndex(int index) const { return index >= 0 && static_cast<size_t>(index) < Prerequisites.size(); }
    void ResolveFolder(RcString& folder) const;

    bool downloadFolderResolved_ = false;
    bool extractionFolderResolved_ = false;
};
