/*
 * Gathers the languages the setup can show, picks one from the user's and the system's settings,
 * and switches the process-wide resource module to match. ChooseLanguage runs the automatic path:
 * enumerate, apply the choice rule, then either return to the program's own resources or extract
 * and map a payload library. SetLanguage takes a requested language along the same route. A
 * successful switch ends in SetResourceModule, which releases the previous library and refreshes
 * the Preparing title. The lists are built once, so the version module and the payload's file
 * table must be in place before the first query.
 */
#include "stubs/setup/bootstrapper/UiLanguageManager.h"

#include "platform/core/Printf.h"
#include "platform/core/ResourceModule.h"
#include "platform/core/SetupLog.h"
#include "platform/core/StringUtil.h"
#include "stubs/setup/bootstrapper/PayloadExtractor.h"
#include "stubs/setup/bootstrapper/PayloadFormat.h"
#include "stubs/setup/bootstrapper/PreparingDialog.h"

#include <algorithm>
#include <string>

namespace {

// The UI-language functions exist from Windows 2000 on; looked up by name so
// that a system without them still starts.
LANGID CallLanguageFunction(HMODULE kernel32, const char* name) {
    using LanguageFunction = LANGID(WINAPI*)();
    if (!kernel32) return 0;
    const auto function = reinterpret_cast<LanguageFunction>(
        reinterpret_cast<void*>(GetProcAddress(kernel32, name)));
    return function ? function() : 0;
}

BOOL CALLBACK AddBuiltInLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) {
    // Enum callbacks run inside kernel32 frames: nothing may escape.
    try {
        // Zero is left out because a missing UI-language function also reports 0, which would then
        // count as an exact match with a neutral entry.
        if (language != 0) reinterpret_cast<std::vector<LANGID>*>(param)->push_back(language);
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}

bool Contains(const std::vector<LANGID>& list, LANGID language) {
    return std::find(list.begin(), list.end(), language) != list.end();
}

// The running module's file: where the version resource with the product
// name lies when no payload file is known yet.
RcString RunningModulePath() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A truncated path comes back with length equal to the buffer size, so it is treated like a
    // failure instead of being passed on cut short.
    return (length == 0 || length >= MAX_PATH) ? RcString() : RcString(path);
}

// The loader takes plain drive paths more reliably than the long-path form
// the extraction folder may carry; keep the prefix only where it is needed.
RcString LoaderPath(const RcString& path) {
    // L"\\\\?\\C:\\Temp\\1031.dll" becomes L"C:\\Temp\\1031.dll". The UNC form stays whole, since
    // cutting four characters would leave a relative path starting with "UNC". The strict
    // comparison leaves room for the terminating null within MAX_PATH.
    if (path.Left(4) == L"\\\\?\\" && path.Left(8).CompareNoCase(L"\\\\?\\UNC\\") != 0 &&
        path.GetLength() - 4 < MAX_PATH)
        return path.Mid(4);
    return path;
}

}  // namespace

UiLanguageSettings ReadUiLanguageSettings() {
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    UiLanguageSettings settings{};
    settings.systemDefault = GetSystemDefaultLangID();
    settings.userDefault = GetUserDefaultLangID();
    settings.systemUi = CallLanguageFunction(kernel32, "GetSystemDefaultUILanguage");
    settings.userUi = CallLanguageFunction(kernel32, "GetUserDefaultUILanguage");
    return settings;
}

LANGID PickUiLanguage(const std::vector<LANGID>& list, bool userFirst, const UiLanguageSettings& settings) {
    if (list.empty()) return 0;
    // Search order of the values: first side's UI and default language, then
    // the second side's; exact slots are 0-3, primary-language slots 4-7.
    const LANGID first[2] = {userFirst ? settings.userUi : settings.systemUi,
                             userFirst ? settings.userDefault : settings.systemDefault};
    const LANGID second[2] = {userFirst ? settings.systemUi : settings.userUi,
                              userFirst ? settings.systemDefault : settings.userDefault};
    const LANGID values[4] = {first[0], first[1], second[0], second[1]};
    int slots[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // Slots keep list indexes, -1 meaning no match, and a later entry overwrites an earlier one.
    // Take user values 3079, system values 1033 and userFirst: the list 1033, 1031, 2055 gives
    // 1033, because the system's exact match in slot 2 comes before the user's primary-language
    // match in slot 4. Without 1033 in the list, slot 4 is set by 1031, then by 2055, and 2055
    // wins.
    for (size_t i = 0; i < list.size(); ++i) {
        for (int v = 0; v < 4; ++v) {
            if (list[i] == values[v]) slots[v] = static_cast<int>(i);
            if ((list[i] & 0xFF) == (values[v] & 0xFF)) slots[4 + v] = static_cast<int>(i);
        }
    }
    for (int slot : slots)
        if (slot >= 0) return list[static_cast<size_t>(slot)];
    return list.front();
}

LANGID PickUiLanguage(const std::vector<LANGID>& list, bool userFirst) {
    return PickUiLanguage(list, userFirst, UiLanguageManager::GetSeams().readSettings());
}

UiLanguageManager::Seams UiLanguageManager::RealSeams() { return Seams{&ReadUiLanguageSettings}; }

UiLanguageManager::Seams& UiLanguageManager::GetSeams() {
    static Seams seams = RealSeams();
    return seams;
}

UiLanguageManager::UiLanguageManager(PreparingDialog* preparingDialog, PayloadExtractor* extractor)
    : preparingDialog_(preparingDialog), extractor_(extractor), ownResourceModule_(GetResourceModule()) {}

// Restores the module just when the global still names this library; one set elsewhere is left
// alone. The global setter is called directly, so the dialog is not touched during teardown.
UiLanguageManager::~UiLanguageManager() {
    // The process-wide module must not outlive the library it names.
    if (loadedLibrary_ && loadedLibrary_ != ownResourceModule_ && GetResourceModule() == loadedLibrary_)
        ::SetResourceModule(ownResourceModule_);
    ReleaseLoadedLibrary();
}

// The flag is set last: if an allocation throws on the way, the next call starts over, which is
// why the built-in list is cleared first.
void UiLanguageManager::EnumLanguageResources() {
    if (enumerated_) return;
    builtInLanguages_.clear();
    // The languages in which version resource 1 exists stand for the languages of the built-in
    // resources. The result is not checked, so a failed enumeration leaves the list empty or
    // partly filled.
    EnumResourceLanguagesW(versionModule_, RT_VERSION, MAKEINTRESOURCEW(1), AddBuiltInLanguage,
                           reinterpret_cast<LONG_PTR>(&builtInLanguages_));
    std::vector<LANGID> payload;
    if (extractor_) {
        for (int i = 0; i < extractor_->GetEntryCount(); ++i) {
            const PayloadEntry& entry = extractor_->GetEntry(i);
            if (entry.kind == PayloadFormat::kKindLanguage)
                payload.push_back(static_cast<LANGID>(ParseDecimal(entry.name.GetString())));
        }
    }
    payloadLanguages_ = std::move(payload);
    enumerated_ = true;
}

bool UiLanguageManager::IsBuiltInLanguage(LANGID language) {
    EnumLanguageResources();
    return Contains(builtInLanguages_, language);
}

bool UiLanguageManager::IsPayloadLanguage(LANGID language) {
    EnumLanguageResources();
    return Contains(payloadLanguages_, language);
}

const std::vector<LANGID>& UiLanguageManager::GetBuiltInLanguages() {
    EnumLanguageResources();
    return builtInLanguages_;
}

const std::vector<LANGID>& UiLanguageManager::GetPayloadLanguages() {
    EnumLanguageResources();
    return payloadLanguages_;
}

std::vector<LANGID> UiLanguageManager::GetAllLanguages() {
    EnumLanguageResources();
    std::vector<LANGID> all(builtInLanguages_);
    all.insert(all.end(), payloadLanguages_.begin(), payloadLanguages_.end());
    if (IsLoggingOn()) {
        RcString line(L"Available languages for UI:");
        for (size_t i = 0; i < all.size(); ++i) {
            if (i) line += L";";
            line += GetLocaleDisplayName(all[i]);
        }
        SetupLog::Instance().Write(line.GetString());
    }
    return all;
}

bool UiLanguageManager::ChooseLanguage() {
    // Re-read the program's own module unless one of our libraries is in use:
    // taking a language library for the program's own would keep it forever.
    if (!loadedLibrary_ || loadedLibrary_ == ownResourceModule_) ownResourceModule_ = GetResourceModule();
    EnumLanguageResources();
    // Without payload libraries there is nothing to switch to, so this leaves before the resource
    // module or the current language is touched.
    if (payloadLanguages_.empty()) return false;

    const std::vector<LANGID> all = GetAllLanguages();
    const bool userFirst = extractor_ && (extractor_->GetFlags() & PayloadFormat::kFlagUserLanguageFirst) != 0;
    const LANGID chosen = PickUiLanguage(all, userFirst);
    if (IsLoggingOn())
        SetupLog::Instance().Write((RcString(L"Suggested language for UI") + GetLocaleDisplayName(chosen)).GetString());

    // Stored before the load, so the choice survives a failed extraction or mapping; the built-in
    // branch below resets it to 0.
    currentLanguage_ = chosen;
    // A language present both built in and in the payload appears twice in the combined list, but
    // this test comes first, so no library is extracted for it.
    if (IsBuiltInLanguage(chosen)) {
        SetResourceModule(ownResourceModule_);
        currentLanguage_ = 0;
        return false;
    }
    return LoadLanguageDll(chosen);
}

bool UiLanguageManager::SetLanguage(LANGID language) {
    EnumLanguageResources();
    if (IsBuiltInLanguage(language)) {
        SetResourceModule(ownResourceModule_);
        currentLanguage_ = 0;
        return true;
    }
    if (!IsPayloadLanguage(language)) return false;
    // The result is dropped on purpose of the contract: true means the language is offered, not
    // that its library is mapped. Callers that need the latter compare GetLoadedLibrary.
    LoadLanguageDll(language);
    currentLanguage_ = language;
    return true;
}

// Each step that can fail returns before SetResourceModule, so the module in use stays current
// until its replacement is mapped. Language 1031 looks for the entry "1031.dll".
bool UiLanguageManager::LoadLanguageDll(LANGID language) {
    if (!extractor_) return false;
    const RcString name(WFormat(L"%d.dll", static_cast<int>(language)).c_str());
    const int index = extractor_->FindEntryByName(name, PayloadFormat::kKindLanguage);
    if (index < 0) return false;
    RcString folder = extractor_->GetTargetFolder(PayloadFormat::kKindLanguage);
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != L'\\') folder += L"\\";
    const RcString path = folder + name;
    // Extraction must come before the load, which opens the file at the path built above; a
    // nonzero result counts as failure.
    if (extractor_->ExtractEntry(index, nullptr) != 0) return false;
    // Mapped as resources only: the library's entry point and imports never
    // run, whatever the payload carries.
    const HMODULE module = LoadLibraryExW(LoaderPath(path).GetString(), nullptr,
                                          LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) return false;
    SetResourceModule(module);
    return true;
}

void UiLanguageManager::SetResourceModule(HMODULE module) {
    // The global is cleared before the library is freed, so it does not name an unmapped module in
    // between.
    if (loadedLibrary_) {
        ::SetResourceModule(nullptr);
        ReleaseLoadedLibrary();
    }
    // From here the manager owns the handle and frees it on the next switch or in the destructor,
    // unless it is the program's own module.
    loadedLibrary_ = module;
    ::SetResourceModule(module);
    RebuildPreparingTitle();
}

void UiLanguageManager::ReleaseLoadedLibrary() {
    if (loadedLibrary_ && loadedLibrary_ != ownResourceModule_) FreeLibrary(loadedLibrary_);
    loadedLibrary_ = nullptr;
}

void UiLanguageManager::RebuildPreparingTitle() {
    if (!preparingDialog_) return;
    RcString path = extractor_ ? extractor_->GetPackageFilePath() : RcString();
    // The package path comes first; the running module's file stands in when there is no extractor
    // or its path is still empty.
    if (path.IsEmpty()) path = RunningModulePath();
    preparingDialog_->SetProductName(path);
}
