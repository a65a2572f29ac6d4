/*
 * Checks the helpers that read setup data out of an installer package, its session and the
 * registry. The plain text helpers run on tables of inputs. The session tests share a fixture that
 * builds a small package on disk, closes it and opens it again through Windows Installer, so
 * queries, formatting and messages go through the real engine. The language tests redirect the two
 * registry roots to scratch keys and add values step by step, each step relying on those written
 * before. Many cases preset the output to see whether a failed call clears it or leaves it alone.
 */
#include "stubs/setup/bootstrapper/PackageQueries.h"
#include "tests/support/WineCheck.h"

#include "platform/core/Exception.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistryKey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each semicolon separates two items even when one is empty: "1033;" gives "1033" and an empty
// item, and ";;" gives three empty ones. The return value is the number of items.
TEST(PackageQueries, SplitSemicolonListKeepsEmptyItems) {
    const struct {
        const wchar_t* text;
        std::vector<std::wstring> items;
    } cases[] = {
        {L"1033;1031", {L"1033", L"1031"}},
        {L"1033;", {L"1033", L""}},
        {L";;", {L"", L"", L""}},
        {L"1033", {L"1033"}},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> items;
        EXPECT_EQ(c.items.size(), SplitSemicolonList(c.text, items)) << c.text;
        EXPECT_EQ(c.items, items) << c.text;
    }
    // Empty or null text counts as no list at all, not as one empty item, and the vector keeps
    // what it held.
    std::vector<std::wstring> untouched = {L"kept"};
    EXPECT_EQ(0u, SplitSemicolonList(L"", untouched));
    EXPECT_EQ(0u, SplitSemicolonList(nullptr, untouched));
    EXPECT_EQ(std::vector<std::wstring>{L"kept"}, untouched);
}

// An identifier starts with an ASCII letter or an underscore and goes on with letters, digits,
// underscores or periods. A digit or period is therefore accepted in "_A.1" but not in first
// place, and the non-ASCII letter in the ninth case is refused.
TEST(PackageQueries, IdentifiersAndTextComparison) {
    const struct {
        const wchar_t* text;
        bool identifier;
    } cases[] = {
        {L"_A.1", true}, {L"Prop_2", true}, {L"a", true},     {L"1Prop", false},
        {L".Prop", false}, {L"", false},    {nullptr, false}, {L"Pr op", false},
        {L"Pr\x00f6p", false}, {L"Prop-1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.identifier, IsIdentifier(c.text)) << (c.text ? c.text : L"(null)");

    // The comparison is exact: case and trailing blanks count as differences. A null text is an
    // error and throws, so it can't pass for an empty one.
    EXPECT_FALSE(TextDiffers(L"Same", L"Same"));
    EXPECT_TRUE(TextDiffers(L"Same", L"same"));
    EXPECT_TRUE(TextDiffers(L"Same", L"Same "));
    EXPECT_THROW(TextDiffers(L"Same", nullptr), Exception);
}

// A package with the texts the setup reads, opened as a session.
class PackageSession : public testing::Test {
protected:
    // The inner scope destroys the builder before the package is opened, so the installer reads a
    // finished file that nothing else holds. The internal UI is turned off before the open to keep
    // installer windows from appearing during the tests.
    void SetUp() override {
        path_ = scratch_.File(L"queries.msi");
        {
            TestPackageBuilder builder(path_);
            ASSERT_TRUE(builder.AddMinimalPackage(L"{3A9F2C41-8E07-4D35-B1A2-6C7D8E9F0A11}"));
            ASSERT_TRUE(builder.SetProperty(L"TW_BOOTSTRAPPERLANGS", L"1033;1031"));
            ASSERT_TRUE(builder.Execute(L"CREATE TABLE `UIText` (`Key` CHAR(72) NOT NULL, `Text` LONGCHAR "
                                        L"LOCALIZABLE PRIMARY KEY `Key`)"));
            ASSERT_TRUE(builder.Insert(L"UIText", {L"Key", L"Text"}, {L"SearchPrereq", L"Searching for [1]..."}));
            // This key holds an apostrophe, the character that delimits text in installer SQL, so
            // a query built by plain pasting would break on it.
            ASSERT_TRUE(builder.Insert(L"UIText", {L"Key", L"Text"}, {L"it's", L"quoted key"}));
            // The 3000 characters have to come back whole, which a reader with a short fixed
            // buffer could not do.
            ASSERT_TRUE(builder.Insert(L"UIText", {L"Key", L"Text"}, {L"Long", std::wstring(3000, L'x')}));
            ASSERT_TRUE(builder.Finish());
        }
        saved_ = MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
        MSIHANDLE session = 0;
        ASSERT_EQ(ERROR_SUCCESS, MsiOpenPackageW(path_.c_str(), &session));
        session_.Reset(session);
    }
    // The session is closed before the UI level goes back. If SetUp stopped early, saved_ is still
    // INSTALLUILEVEL_NOCHANGE and the second call changes nothing.
    void TearDown() override {
        session_.Reset();
        MsiSetInternalUI(saved_, nullptr);
    }

    // Members are destroyed in reverse order, so the session handle goes before the folder that
    // holds its package.
    ScratchFolder scratch_;
    std::wstring path_;
    ScopedMsiHandle session_;
    INSTALLUILEVEL saved_ = INSTALLUILEVEL_NOCHANGE;
};

TEST_F(PackageSession, ReadsPropertiesAndUiTexts) {
    std::wstring text = L"old";
    EXPECT_TRUE(GetBootstrapperLangs(session_.Get(), text));
    EXPECT_EQ(L"1033;1031", text);

    // A missing key returns false and also empties the output, replacing "old". The last key would
    // match other rows if it became part of the query's condition; it must be looked up as a
    // literal value, which no row has.
    const struct {
        const wchar_t* key;
        bool found;
        std::wstring text;
    } cases[] = {
        {L"SearchPrereq", true, L"Searching for [1]..."},
        {L"it's", true, L"quoted key"},
        {L"Long", true, std::wstring(3000, L'x')},
        {L"Missing", false, L""},
        {L"x' OR `Key` <> 'y", false, L""},
    };
    for (const auto& c : cases) {
        text = L"old";
        EXPECT_EQ(c.found, GetUiText(session_.Get(), c.key, text)) << c.key;
        EXPECT_EQ(c.text, text) << c.key;
    }
}

// Arguments fill the numbered fields counting from 1, whatever their order in the template: "[2]
// of [1]" with "one" and "two" gives "two of one". With no arguments the result is false and the
// template comes back as it was. FormatTextToBuffer resolves property names from the session
// instead, and for empty text it succeeds without touching the output.
TEST_F(PackageSession, FormatsTemplatesAndTexts) {
    std::wstring text;
    EXPECT_TRUE(FormatTemplate(session_.Get(), L"Searching for [1]...", text, {L"%s"}));
    EXPECT_EQ(L"Searching for %s...", text);
    EXPECT_TRUE(FormatTemplate(session_.Get(), L"[2] of [1]", text, {L"one", L"two"}));
    EXPECT_EQ(L"two of one", text);
    EXPECT_FALSE(FormatTemplate(session_.Get(), L"plain [1]", text, {}));
    EXPECT_EQ(L"plain [1]", text);

    EXPECT_TRUE(FormatTextToBuffer(session_.Get(), L"Langs: [TW_BOOTSTRAPPERLANGS]", text));
    EXPECT_EQ(L"Langs: 1033;1031", text);
    text = L"unchanged";
    EXPECT_TRUE(FormatTextToBuffer(session_.Get(), L"", text));
    EXPECT_EQ(L"unchanged", text);
}

TEST_F(PackageSession, ViewFailuresAreResultsAndConsumeTheErrorRecord) {
    // The nonzero start value shows that a failed call sets the handle to 0, so a caller can't
    // close a stale number.
    MSIHANDLE view = 123;
    EXPECT_EQ(E_INVALIDARG, OpenAndExecuteView(L"", view, session_.Get()));
    EXPECT_EQ(0u, view);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BAD_QUERY_SYNTAX),
              OpenAndExecuteView(L"SELECT `Text` FROM `NoSuchTable`", view, session_.Get()));
    EXPECT_EQ(0u, view);
    // The installer keeps the record of its last error until it is fetched. Getting 0 here proves
    // that the failed query already took it, so later code won't report it as its own.
    EXPECT_EQ(0u, MsiGetLastErrorRecord());

    ASSERT_EQ(S_OK, OpenAndExecuteView(L"SELECT `Key` FROM `UIText`", view, session_.Get()));
    // On success the view belongs to the caller, which has to close it.
    ScopedMsiHandle owned(view);
    EXPECT_NE(0u, view);
}

TEST_F(PackageSession, ReadsPackageProperties) {
    // MsiGetActiveDatabase returns a new handle, which has to be closed separately from the
    // session. The lookups follow the same rule as the UI texts: an unknown name gives false and
    // an empty string.
    ScopedMsiHandle database(MsiGetActiveDatabase(session_.Get()));
    std::wstring text = L"old";
    EXPECT_TRUE(GetPackageProperty(database.Get(), L"ProductCode", text));
    EXPECT_EQ(L"{3A9F2C41-8E07-4D35-B1A2-6C7D8E9F0A11}", text);
    EXPECT_TRUE(GetPackageProperty(database.Get(), L"TW_BOOTSTRAPPERLANGS", text));
    EXPECT_EQ(L"1033;1031", text);
    for (const wchar_t* name : {L"NoSuchProperty", L"x' OR `Property` <> 'y"}) {
        EXPECT_FALSE(GetPackageProperty(database.Get(), name, text)) << name;
        EXPECT_EQ(L"", text) << name;
    }
}

// Holds the fields of the latest info message only, since RecordFields clears it before each one.
std::vector<std::wstring> g_messageFields;

// The top byte of the type is the kind of message; the lower bits carry button and icon flags, so
// they are masked off before comparing. Returning 0 leaves a message to the installer, while 1 is
// the answer the test looks for. Fields are read from 1 because field 0 is the format template.
INT CALLBACK RecordFields(LPVOID, UINT type, MSIHANDLE record) {
    if ((type & 0xFF000000) != INSTALLMESSAGE_INFO || !record)
        return 0;
    g_messageFields.clear();
    for (UINT field = 1; field <= MsiRecordGetFieldCount(record); ++field) {
        wchar_t text[64] = {};
        DWORD size = 64;
        MsiRecordGetStringW(record, field, text, &size);
        g_messageFields.push_back(text);
    }
    return 1;
}

// The number goes in field 1 and the texts follow from field 2. The null text still takes its
// place as an empty field, so "third" stays in field 4 and doesn't slide into field 3.
TEST_F(PackageSession, PostsTheNumberThenTheTexts) {
    INSTALLUI_HANDLER_RECORD previous = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, MsiSetExternalUIRecord(RecordFields, INSTALLLOGMODE_INFO, nullptr, &previous));
    g_messageFields.clear();
    const int answer = ProcessMessageRecord(session_.Get(), 42, INSTALLMESSAGE_INFO, {L"first", nullptr, L"third"});
    // The previous handler is put back as soon as the message is answered, so later messages don't
    // reach RecordFields.
    MsiSetExternalUIRecord(previous, 0, nullptr, nullptr);
    // Windows passes the handler's answer on; Wine answers 0 for info
    // messages whatever the handler returned.
    const bool wine = RunningUnderWine();
    EXPECT_EQ(wine ? 0 : 1, answer);
    EXPECT_EQ((std::vector<std::wstring>{L"42", L"first", L"", L"third"}), g_messageFields);
}

// Without a session a message is answered with 0. Formatting returns false but still hands back
// the raw template, even though an argument was given.
TEST(PackageQueries, MessagesAndLevelsWithoutASession) {
    EXPECT_EQ(0, ProcessMessageRecord(0, 1, INSTALLMESSAGE_INFO, {L"text"}));
    std::wstring text;
    EXPECT_FALSE(FormatTemplate(0, L"[1] stays", text, {L"x"}));
    EXPECT_EQ(L"[1] stays", text);

    const INSTALLUILEVEL outer = MsiSetInternalUI(INSTALLUILEVEL_BASIC, nullptr);
    {
        ScopedInternalUiLevel quiet(INSTALLUILEVEL_NONE);
        // MsiSetInternalUI returns the level it replaces, so setting the same level again is a way
        // to read it. The call after the scope does two jobs: it proves the guard restored BASIC
        // and puts the outer level back.
        EXPECT_EQ(INSTALLUILEVEL_NONE, MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr));
    }
    EXPECT_EQ(INSTALLUILEVEL_BASIC, MsiSetInternalUI(outer, nullptr));
}

// When no product is found the output keeps its old text, unlike the property and UI text lookups,
// which clear it.
TEST(PackageQueries, RelatedProductOfAnUnknownUpgradeCodeIsNone) {
    std::wstring product = L"untouched";
    EXPECT_FALSE(FindRelatedProductByPackageCode(L"{00000000-0000-0000-0000-000000000001}",
                                                 L"{6E5B0C11-2F3A-4D8E-9B7C-1A2B3C4D5E6F}", &product));
    EXPECT_FALSE(FindRelatedProductByPackageCode(L"", L"", &product));
    EXPECT_EQ(L"untouched", product);
}

// HKLM and HKCU are scratch keys for the test.
class InstallLanguage : public testing::Test {
protected:
    static constexpr const wchar_t* kProduct = L"{9C1D2E3F-4A5B-4C6D-8E7F-0A1B2C3D4E5F}";
    std::wstring UninstallKey() const {
        return std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kProduct;
    }
    std::wstring OwnKey() const { return std::wstring(L"Software\\Halvorn\\Tarnwick\\") + kProduct; }

    // The overrides are declared after the keys they redirect to, so they are destroyed first and
    // no root points at a scratch key that is already gone.
    ScratchRegistryKey machine_;
    ScratchRegistryKey user_;
    PredefinedKeyOverride machineOverride_{HKEY_LOCAL_MACHINE, machine_.Get()};
    PredefinedKeyOverride userOverride_{HKEY_CURRENT_USER, user_.Get()};
};

// The steps build on each other. With no value the language is 0. The lowercase name under HKCU is
// then passed over, although registry names normally match in any case, and the exact name under
// HKLM gives 1031.
TEST_F(InstallLanguage, FirstExactValueWinsInOrder) {
    EXPECT_EQ(0, GetInstalledProductLanguage(kProduct, false));

    // Values before it with long names and data make the reader grow its buffers.
    user_.SetString(UninstallKey(), L"tw_installlanguage", L"1036");
    EXPECT_EQ(0, GetInstalledProductLanguage(kProduct, false)) << "the name is compared with its case";

    machine_.SetString(UninstallKey(), std::wstring(60, L'N').c_str(), std::wstring(500, L'd'));

    machine_.SetString(UninstallKey(), L"TW_InstallLanguage", L"1031");
    EXPECT_EQ(1031, GetInstalledProductLanguage(kProduct, false));
    EXPECT_EQ(1031, ReadInstallLanguageValue(HKEY_LOCAL_MACHINE, UninstallKey().c_str(), false));

    // Only the leading number counts, so "1049 (Russian)" reads as 1049. It wins over the 1031
    // still present under the uninstall key. FindInstallLanguageValue looks under the given prefix
    // plus the product code, so another prefix finds nothing and returns 0.
    user_.SetString(OwnKey(), L"TW_InstallLanguage", L"1049 (Russian)");
    EXPECT_EQ(1049, GetInstalledProductLanguage(kProduct, false)) << "the own key is asked first";
    EXPECT_EQ(1049, FindInstallLanguageValue(kProduct, L"Software\\Halvorn\\Tarnwick\\"));
    EXPECT_EQ(0, FindInstallLanguageValue(kProduct, L"Software\\Elsewhere\\"));
}

}  // namespace
