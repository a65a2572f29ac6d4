/*
 * Tests how a UI language is picked from a list and how the manager exchanges the process-wide
 * resource module for a language library taken from a payload. The pick itself is checked against
 * a table of settings. The manager tests share a fixture that opens a payload, supplies a built-in
 * language list and fixes the language settings. A choice runs from those settings through
 * extraction to loading, and its effect is read back from resource texts, the dialog title and the
 * extracted file.
 */
#include "stubs/setup/bootstrapper/UiLanguageManager.h"

#include "platform/core/Holders.h"
#include "platform/core/Printf.h"
#include "platform/core/ResourceModule.h"
#include "platform/core/SetupLog.h"
#include "platform/core/UserMessages.h"
#include "resources/resource.h"
#include "stubs/setup/bootstrapper/PayloadExtractor.h"
#include "stubs/setup/bootstrapper/PreparingDialog.h"
#include "tests/stubs/setup/bootstrapper/PayloadTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr LANGID kEnglishUs = 1033;
constexpr LANGID kEnglishUk = 2057;
constexpr LANGID kGerman = 1031;
constexpr LANGID kFrench = 1036;  // in the payload, but not a library
constexpr LANGID kRussian = 1049;  // neither built in nor in the payload

// FakeSettings takes no arguments, so what it returns sits in a global; a test may change it after
// the manager has been made.
UiLanguageSettings g_settings{};
UiLanguageSettings FakeSettings() { return g_settings; }

// Feeds the choice fixed language settings and puts the process-wide
// resource module back at the end.
class ScopedLanguageSettings {
public:
    // The initializers save the seams and the module before the body replaces the reader, so the
    // destructor restores what was in place before this object.
    explicit ScopedLanguageSettings(const UiLanguageSettings& settings)
        : savedSeams_(UiLanguageManager::GetSeams()), savedModule_(GetResourceModule()) {
        g_settings = settings;
        UiLanguageManager::GetSeams().readSettings = &FakeSettings;
    }
    ~ScopedLanguageSettings() {
        UiLanguageManager::GetSeams() = savedSeams_;
        ::SetResourceModule(savedModule_);
    }

private:
    UiLanguageManager::Seams savedSeams_;
    HMODULE savedModule_;
};

UiLanguageSettings AllValues(LANGID language) { return {language, language, language, language}; }

// With a buffer size of 0, LoadStringW stores a pointer to the text inside the module instead of
// copying it. That text need not end in a null character, so the returned length sets its end.
std::wstring StringOf(HMODULE module, UINT id) {
    const wchar_t* text = nullptr;
    const int length = LoadStringW(module, id, reinterpret_cast<wchar_t*>(&text), 0);
    return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

std::wstring CurrentPreparingText() { return StringOf(GetResourceModule(), IDS_PREPARING); }

std::wstring ReadLogText() {
    const std::vector<uint8_t> bytes = ReadWholeFile(SetupLog::Instance().GetPath().Std());
    // The log is read as 16-bit characters, two bytes each; an odd last byte would be dropped.
    std::wstring text(bytes.size() / 2, L'\0');
    if (!text.empty()) memcpy(&text[0], bytes.data(), text.size() * 2);
    return text;
}

TEST(PickUiLanguage, FollowsTheSearchOrderOfTheSlots) {
    struct Case {
        const char* what;
        std::vector<LANGID> list;
        bool userFirst;
        UiLanguageSettings settings;  // system default, user default, system UI, user UI
        LANGID expected;
    };
    // The side that goes first tries its UI language, then its default. In the fourth row the
    // system UI is 0 and matches nothing, so the system default 1031 wins over the user's UI
    // language 1036. Near matches compare the low 10 bits: 0x0C0A and 0x040A both give 0x00A. They
    // count after exact matches on both sides have failed, which is why 1033 wins the fifth row
    // although 0x040A is near the system's language. For 0x0C09 both 1033 and 2057 are near, and
    // the later entry is taken.
    const Case cases[] = {
        {"system side first", {1033, 1031, 1036}, false, {1033, 1031, 1033, 1031}, 1033},
        {"user side first", {1033, 1031, 1036}, true, {1033, 1031, 1033, 1031}, 1031},
        {"UI language before default language", {1031, 1036}, false, {1031, 1031, 1036, 1036}, 1036},
        {"own default before other side's UI", {1036, 1031}, false, {1031, 1036, 0, 1036}, 1031},
        {"exact on either side before near", {0x040A, 1033}, false, {0x0C0A, 1033, 0x0C0A, 1033}, 1033},
        {"near match on the primary language", {1033, 0x040A}, false, AllValues(0x0C0A), 0x040A},
        {"later near match wins", {1033, 2057}, false, AllValues(0x0C09), 2057},
        {"no match: the first entry", {1036, 1033}, true, AllValues(1041), 1036},
        {"missing UI functions count as 0", {1036, 1031}, false, {1031, 1031, 0, 0}, 1031},
        {"empty list", {}, false, AllValues(1033), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, PickUiLanguage(c.list, c.userFirst, c.settings)) << c.what;

    // Without settings given, the choice reads them through the seam.
    ScopedLanguageSettings scoped(AllValues(1031));
    EXPECT_EQ(1031, PickUiLanguage({1033, 1031}, false));
}

TEST(ReadUiLanguageSettings, FindsTheUiLanguageFunctionsOfKernel32) {
    const UiLanguageSettings settings = ReadUiLanguageSettings();
    EXPECT_EQ(GetSystemDefaultLangID(), settings.systemDefault);
    EXPECT_EQ(GetUserDefaultLangID(), settings.userDefault);
    EXPECT_EQ(GetSystemDefaultUILanguage(), settings.systemUi);
    EXPECT_EQ(GetUserDefaultUILanguage(), settings.userUi);
}

// A payload with 1036.dll (not a library) and 1031.dll (German texts), and
// builtin.dll's version resources (neutral, 1033, 2057) as the built-in list.
class UiLanguageManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Mapped as data: the version resources can be read, but no code of the file runs.
        builtIn_.Reset(LoadLibraryExW(BuildFile(L"fixtures\\languages\\builtin.dll").c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE));
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
        // module being there.
        ASSERT_NE(nullptr, builtIn_.Get());
        own_ = GetResourceModule();
    }

    // Opens fixture and makes the manager over it.
    void Open(const wchar_t* fixture) {
        // The manager goes first because it holds a pointer to the extractor and may still have an
        // extracted library loaded. This matters when a test calls Open a second time.
        manager_.reset();
        extractor_.reset(new PayloadExtractor);
        ASSERT_EQ(0, extractor_->GetPackagePath(PayloadFixture(fixture)));
        extractor_->SetExtractionFolder((scratch_.Path() + L"\\").c_str());
        ASSERT_EQ(0, extractor_->Open());
        // The manager gets plain pointers; the dialog and the extractor stay owned by the fixture
        // and must outlive it.
        manager_.reset(new UiLanguageManager(&dialog_, extractor_.get()));
        manager_->SetVersionModule(builtIn_.Get());
    }

    // "%s Setup" of module with the fixture's path (it has no product name).
    std::wstring TitleFrom(HMODULE module) const {
        return WFormat(StringOf(module, IDS_SETUP_TITLE).c_str(), extractor_->GetPackageFilePath().GetString());
    }

    // System languages 1033, user languages 1031. Declared first and therefore destroyed last, so
    // the saved module and seams come back after the manager is gone.
    ScopedLanguageSettings settings_{{1033, 1031, 1033, 1031}};
    // Declared before the extractor, so the folder still exists when the extractor cleans up its
    // files.
    ScratchFolder scratch_;
    LibraryHandle builtIn_;
    HMODULE own_ = nullptr;
    PreparingDialog dialog_;
    std::unique_ptr<PayloadExtractor> extractor_;
    // Released before the extractor removes the extracted library.
    std::unique_ptr<UiLanguageManager> manager_;
};

TEST_F(UiLanguageManagerTest, ListsBuiltInAndPayloadLanguages) {
    Open(L"languages-system");
    // The neutral version resource of builtin.dll is not listed as a language.
    EXPECT_EQ((std::vector<LANGID>{kEnglishUs, kEnglishUk}), manager_->GetBuiltInLanguages());
    // The list shows entries by their name alone: 1036 appears although its file is no library,
    // which comes to light at loading.
    EXPECT_EQ((std::vector<LANGID>{kFrench, kGerman}), manager_->GetPayloadLanguages());
    EXPECT_TRUE(manager_->IsBuiltInLanguage(kEnglishUk));
    EXPECT_FALSE(manager_->IsBuiltInLanguage(kGerman));
    EXPECT_TRUE(manager_->IsPayloadLanguage(kGerman));
    EXPECT_FALSE(manager_->IsPayloadLanguage(kEnglishUs));
    // Nothing is extracted or switched by listing.
    EXPECT_FALSE(PathExists(scratch_.File(L"1031.dll")));
    EXPECT_EQ(nullptr, manager_->GetLoadedLibrary());

    SetupLog& log = SetupLog::Instance();
    // An earlier test may have opened the log already, and its path is then kept. ReadLogText asks
    // the log for its path for the same reason.
    if (!log.IsOpen()) log.SetPath(scratch_.File(L"setup.log").c_str());
    // Logging is on just around the call whose line is checked.
    SetLoggingOn(true);
    const std::vector<LANGID> all = manager_->GetAllLanguages();
    SetLoggingOn(false);
    // Built-in languages come first, then those of the payload, each group in its own order.
    EXPECT_EQ((std::vector<LANGID>{kEnglishUs, kEnglishUk, kFrench, kGerman}), all);
    const std::wstring line = L"Available languages for UI:" + GetLocaleDisplayName(kEnglishUs).Std() + L";" +
                              GetLocaleDisplayName(kEnglishUk).Std() + L";" + GetLocaleDisplayName(kFrench).Std() +
                              L";" + GetLocaleDisplayName(kGerman).Std() + L"\r\n";
    // Searches instead of comparing the whole text, since the log can hold other lines as well.
    EXPECT_NE(std::wstring::npos, ReadLogText().find(line));
}

TEST_F(UiLanguageManagerTest, ChooseLanguageLoadsTheLibraryOnlyWhenItWins) {
    struct Case {
        const wchar_t* fixture;
        bool loaded;
        LANGID current;
        const wchar_t* preparing;
    };
    // System UI 1033 (built in), user UI 1031 (payload); 0x100 puts the user first.
    const Case cases[] = {
        {L"languages-system", false, 0, L"Preparing..."},
        {L"languages-user", true, kGerman, L"Vorbereitung..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        Open(c.fixture);
        EXPECT_EQ(c.loaded, manager_->ChooseLanguage());
        EXPECT_EQ(c.current, manager_->GetCurrentLanguage());
        EXPECT_EQ(c.preparing, CurrentPreparingText());
        // The file appears in the scratch folder just when the payload language wins; a built-in
        // winner extracts nothing.
        EXPECT_EQ(c.loaded, PathExists(scratch_.File(L"1031.dll")));
        // The title is set in both rounds, from the module then in use, so it is also filled in
        // when the built-in language wins.
        EXPECT_EQ(TitleFrom(GetResourceModule()), dialog_.GetTitle().Std());
        // Destroyed by hand, so the check that follows sees the module the destructor left behind.
        manager_.reset();
        EXPECT_EQ(own_, GetResourceModule()) << "the destructor puts the own module back";
    }
}

TEST_F(UiLanguageManagerTest, ChooseLanguageWithoutPayloadLanguagesChangesNothing) {
    Open(L"application-settings");
    EXPECT_FALSE(manager_->ChooseLanguage());
    // 0 stands for no payload language in use; a built-in language reports the same.
    EXPECT_EQ(0, manager_->GetCurrentLanguage());
    EXPECT_EQ(nullptr, manager_->GetLoadedLibrary());
    EXPECT_EQ(own_, GetResourceModule());
    // With no payload languages the choice ends before the title is touched, unlike a choice won
    // by a built-in language.
    EXPECT_TRUE(dialog_.GetTitle().IsEmpty());
}

TEST_F(UiLanguageManagerTest, SetLanguageSwitchesToTheLibraryAndBack) {
    Open(L"languages-system");
    ASSERT_TRUE(manager_->SetLanguage(kGerman));
    EXPECT_EQ(kGerman, manager_->GetCurrentLanguage());
    const HMODULE library = GetResourceModule();
    EXPECT_NE(own_, library);
    EXPECT_EQ(library, manager_->GetLoadedLibrary());
    EXPECT_EQ(L"Vorbereitung...", CurrentPreparingText());
    EXPECT_EQ(L"Installation von " + extractor_->GetPackageFilePath().Std(), dialog_.GetTitle().Std());

    // Unknown languages change nothing.
    EXPECT_FALSE(manager_->SetLanguage(kRussian));
    EXPECT_EQ(kGerman, manager_->GetCurrentLanguage());
    EXPECT_EQ(library, GetResourceModule());

    // The same library again, then back to a built-in language.
    ASSERT_TRUE(manager_->SetLanguage(kGerman));
    EXPECT_EQ(L"Vorbereitung...", CurrentPreparingText());
    ASSERT_TRUE(manager_->SetLanguage(kEnglishUk));
    // The built-in language asked for is not reported by its id; the value goes back to 0.
    EXPECT_EQ(0, manager_->GetCurrentLanguage());
    EXPECT_EQ(own_, GetResourceModule());
    // After switching back this is the program's own module, not null as it was before the first
    // load.
    EXPECT_EQ(own_, manager_->GetLoadedLibrary());
    EXPECT_EQ(L"Preparing...", CurrentPreparingText());
    EXPECT_EQ(TitleFrom(own_), dialog_.GetTitle().Std());
    // Both loads were released: nothing maps the file any more.
    EXPECT_TRUE(DeleteFileW(scratch_.File(L"1031.dll").c_str())) << GetLastError();

    // Going back again leaves the own module alone.
    ASSERT_TRUE(manager_->SetLanguage(kEnglishUs));
    EXPECT_EQ(L"Preparing...", StringOf(own_, IDS_PREPARING));
}

TEST_F(UiLanguageManagerTest, TheLibrarysCodeNeverRuns) {
    // Its entry point fails, so only a resource-only load can use it.
    Open(L"languages-refusing");
    ASSERT_TRUE(manager_->SetLanguage(kGerman));
    EXPECT_EQ(L"Vorbereitung...", CurrentPreparingText());
    const std::wstring path = scratch_.File(L"1031.dll");
    // The counter-check: an ordinary load runs the entry point, which refuses, and gives null. The
    // success above therefore shows that the manager's load did not run it.
    EXPECT_EQ(nullptr, LibraryHandle(LoadLibraryW(path.c_str())).Get()) << "the fixture must refuse to load";
}

TEST_F(UiLanguageManagerTest, ABadOrMissingLibraryKeepsTheModuleInUse) {
    Open(L"languages-system");
    // Not a library: the load fails, the built-in texts stay.
    EXPECT_FALSE(manager_->LoadLanguageDll(kFrench));
    EXPECT_EQ(own_, GetResourceModule());
    EXPECT_EQ(nullptr, manager_->GetLoadedLibrary());
    // No such entry.
    EXPECT_FALSE(manager_->LoadLanguageDll(kRussian));
    EXPECT_EQ(own_, GetResourceModule());
    // SetLanguage still counts a payload language as chosen.
    EXPECT_TRUE(manager_->SetLanguage(kFrench));
    // The language counts as current although its library did not load, so the current id and the
    // texts on show can differ.
    EXPECT_EQ(kFrench, manager_->GetCurrentLanguage());
    EXPECT_EQ(L"Preparing...", CurrentPreparingText());

    // With a library in use, a failing one leaves it in use.
    ASSERT_TRUE(manager_->SetLanguage(kGerman));
    // The German library must stay in use here; its texts and title are checked next. A new
    // library has to load before the old one is given up.
    EXPECT_FALSE(manager_->LoadLanguageDll(kFrench));
    EXPECT_EQ(L"Vorbereitung...", CurrentPreparingText());
    EXPECT_EQ(L"Installation von " + extractor_->GetPackageFilePath().Std(), dialog_.GetTitle().Std());
}

TEST_F(UiLanguageManagerTest, AFailedChoiceKeepsTheChosenLanguageButNotItsLibrary) {
    Open(L"languages-system");
    // The settings are read when the choice is made, so changing them after Open works. With 1036
    // in all four slots, the entry that is not a library is sure to win.
    g_settings = AllValues(kFrench);
    EXPECT_FALSE(manager_->ChooseLanguage());
    EXPECT_EQ(kFrench, manager_->GetCurrentLanguage());
    EXPECT_EQ(own_, GetResourceModule());
    EXPECT_EQ(L"Preparing...", CurrentPreparingText());
}

TEST_F(UiLanguageManagerTest, AnExtractionFailureLoadsNothing) {
    Open(L"languages-system");
    // A folder below a file cannot be created.
    extractor_->SetExtractionFolder((extractor_->GetPackageFilePath().Std() + L"\\sub\\").c_str());
    EXPECT_FALSE(manager_->LoadLanguageDll(kGerman));
    EXPECT_EQ(nullptr, manager_->GetLoadedLibrary());
    EXPECT_EQ(own_, GetResourceModule());
    EXPECT_EQ(L"Preparing...", CurrentPreparingText());
}

}  // namespace
