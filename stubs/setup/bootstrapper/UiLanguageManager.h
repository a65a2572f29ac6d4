#pragma once
// The setup's UI languages: the ones built into the executable (its version
// resource) and the language libraries of the payload (entries of kind 12
// named "<langid>.dll"). Chooses one from the user's and the system's
// language settings, extracts and loads its library as a resource-only
// module and makes it the current resource module. Main thread only; the
// only part of the setup that changes the current resource module.
#include "platform/core/RcString.h"
#include "stubs/setup/bootstrapper/LocaleDisplayName.h"
#include <windows.h>
#include <vector>

class PayloadExtractor;
class PreparingDialog;

// The four language settings the choice rule reads.
struct UiLanguageSettings {
    LANGID systemDefault;  // GetSystemDefaultLangID
    LANGID userDefault;    // GetUserDefaultLangID
    LANGID systemUi;       // GetSystemDefaultUILanguage, 0 when kernel32 lacks it
    LANGID userUi;         // GetUserDefaultUILanguage, 0 when kernel32 lacks it
};

// The system's values.
UiLanguageSettings ReadUiLanguageSettings();

// The choice rule. With userFirst the user side is searched before the
// system side, else the system side first; each side tries its UI language
// then its default language, first as exact matches on both sides, then on
// the low 8 bits (primary language) on both sides. Among several entries
// that match the same value the later one wins. No match: the first entry.
// An empty list gives 0.
LANGID PickUiLanguage(const std::vector<LANGID>& list, bool userFirst, const UiLanguageSettings& settings);
// The same with the values of UiLanguageManager::GetSeams().readSettings.
LANGID PickUiLanguage(const std::vector<LANGID>& list, bool userFirst);

class UiLanguageManager {
public:
    // Where the choice takes the system's language settings; swapped by tests.
    struct Seams {
        UiLanguageSettings (*readSettings)();
    };
    static Seams& GetSeams();
    static Seams RealSeams();

    // Neither pointer is owned; both outlive the manager (the dialog need not
    // be constructed yet, it is used only when the resource module changes).
    // The program's own resource module is the current resource module now.
    UiLanguageManager(PreparingDialog* preparingDialog, PayloadExtractor* extractor);
    // Puts the program's own resource module back when a language library is
    // current, then releases that library (never the program's own module).
    ~UiLanguageManager();
    UiLanguageManager(const UiLanguageManager&) = delete;
    UiLanguageManager& operator=(const UiLanguageManager&) = delete;

    // The module whose version resource 1 lists the built-in languages; null
    // (the default) is the executable. Set before the first enumeration.
    void SetVersionModule(HMODULE module) { versionModule_ = module; }

    // Builds both language lists once (the payload's file table must have
    // been read); later calls do nothing.
    void EnumLanguageResources();
    // Exact 16-bit comparisons against the lists (enumerated first).
    bool IsBuiltInLanguage(LANGID language);
    bool IsPayloadLanguage(LANGID language);
    const std::vector<LANGID>& GetBuiltInLanguages();
    const std::vector<LANGID>& GetPayloadLanguages();
    // Built-in languages followed by payload languages, duplicates kept. Logs
    // "Available languages for UI:" with their display names joined by ";".
    std::vector<LANGID> GetAllLanguages();

    // The automatic choice (PickUiLanguage over GetAllLanguages, user side
    // first when the payload flags have 0x100). True when a language library
    // was loaded. False without payload languages (nothing changes), when a
    // built-in language was chosen (own resources, current language 0), or
    // when the chosen library failed to load (the resource module stays,
    // the current language keeps the choice).
    bool ChooseLanguage();
    // Switches to language: built in (this wins over a library with the same
    // id) puts the program's own resources back and the current language to 0;
    // a payload language loads its library and becomes the current language
    // even when the load fails. True in both cases; false, with nothing
    // changed, for any other language.
    bool SetLanguage(LANGID language);
    // Extracts the payload's "<language>.dll" (kind 12) into the extraction
    // folder and loads it as a resource-only module (its code never runs),
    // which becomes the current resource module. False, with the resource
    // module unchanged, when there is no such entry or the extraction or the
    // load fails.
    bool LoadLanguageDll(LANGID language);
    // Makes module the current resource module: the library in use before is
    // released unless it is the program's own module; the Preparing window's
    // title is rebuilt from the new module's "%s Setup".
    void SetResourceModule(HMODULE module);

    // The language of the library in use; 0 while the program's own
    // resources are in use.
    LANGID GetCurrentLanguage() const { return currentLanguage_; }
    // The library in use, the program's own module after a switch back, or
    // null before any switch.
    HMODULE GetLoadedLibrary() const { return loadedLibrary_; }
    HMODULE GetOwnResourceModule() const { return ownResourceModule_; }

private:
    void ReleaseLoadedLibrary();
    void RebuildPreparingTitle();

    PreparingDialog* preparingDialog_;
    PayloadExtractor* extractor_;
    HMODULE versionModule_ = nullptr;
    std::vector<LANGID> builtInLanguages_;
    std::vector<LANGID> payloadLanguages_;
    LANGID currentLanguage_ = 0;
    HMODULE loadedLibrary_ = nullptr;
    HMODULE ownResourceModule_;
    bool enumerated_ = false;
};
