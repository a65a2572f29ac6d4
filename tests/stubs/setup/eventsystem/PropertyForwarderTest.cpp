/*
 * Checks which session properties and folders are turned into NAME="value" arguments for a child
 * process, and that these arguments can be read back unchanged. The fixture writes a package,
 * opens it in a session and gives the forwarder database access to it. Defaults have to be
 * collected first, because an offered value is normally passed only if it differs from its
 * default. The sources are then asked in turn, and the first offer of a name settles it. Tests
 * without a session hand in the values themselves.
 */
#include "stubs/setup/eventsystem/PropertyForwarder.h"

#include <winnetwk.h>
#include <deque>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "platform/core/CommandLine.h"
#include "stubs/setup/eventsystem/MsiDbSupportImpl.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/ScratchFolder.h"

namespace {

class PropertyForwarderTest : public ::testing::Test {
protected:
    // The minimal package, extended by author, opened in a session.
    void Open(const std::function<void(TestPackageBuilder&)>& author) {
        // Every test has its own scratch folder, so the fixed file name can't collide.
        const std::wstring path = folder_.File(L"forward.msi");
        {
            // The builder's scope ends before MsiOpenPackageW opens the file.
            TestPackageBuilder builder(path);
            ASSERT_TRUE(builder.AddMinimalPackage());
            author(builder);
            ASSERT_TRUE(builder.Finish());
        }
        // Keeps the installer from showing windows while the package is opened.
        MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
        ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiOpenPackageW(path.c_str(), &session_));
        db_ = std::make_unique<MsiDbSupportImpl>(session_, MsiGetActiveDatabase(session_));
        // The forwarder gets a plain pointer, so db_ has to live as long as the forwarder is used.
        forwarder_.SetDbSupport(db_.get());
    }
    void TearDown() override {
        // The database support was built on the session handle, so it goes before the handle is
        // closed.
        db_.reset();
        if (session_) MsiCloseHandle(session_);
    }
    void Set(const wchar_t* name, const wchar_t* value) {
        ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiSetPropertyW(session_, name, value)) << name;
    }
    // The forwarded assignments of that name.
    std::vector<std::wstring> AssignmentsOf(const std::wstring& name) const {
        std::vector<std::wstring> found;
        for (const std::wstring& assignment : forwarder_.GetForwarded()) {
            // The "=" is part of the comparison, so asking for CASET would not also find a longer
            // name such as CASETS.
            if (assignment.compare(0, name.size() + 1, name + L"=") == 0)
                found.push_back(assignment);
        }
        return found;
    }

    ScratchFolder folder_;
    MSIHANDLE session_ = 0;
    std::unique_ptr<MsiDbSupportImpl> db_;
    PropertyForwarder forwarder_;
};

TEST_F(PropertyForwarderTest, PassesPublicPropertiesThatDifferFromTheirDefaults) {
    Open([](TestPackageBuilder& builder) {
        ASSERT_TRUE(builder.SetProperty(L"SAMEPROP", L"keep"));
        ASSERT_TRUE(builder.SetProperty(L"EMPTIED", L"default"));
        ASSERT_TRUE(builder.SetProperty(L"QUOTED", L"plain"));
        ASSERT_TRUE(builder.SetProperty(L"DefaultUIFont", L"DlgFont8"));
        ASSERT_TRUE(builder.SetProperty(L"lowerCase", L"x"));
        // The name is listed twice with an empty entry in between; it must still be passed only
        // once.
        ASSERT_TRUE(builder.SetProperty(L"SecureCustomProperties", L"SECURETWICE;;SECURETWICE"));
        ASSERT_TRUE(builder.Execute(L"CREATE TABLE `AppSearch` (`Property` CHAR(72) NOT NULL, `Signature_` CHAR(72) "
                                    L"NOT NULL PRIMARY KEY `Property`, `Signature_`)"));
        // Both names come from AppSearch, but only FOUNDDIR gets a value below. NOTFOUND stays
        // empty, the same as its missing default.
        ASSERT_TRUE(builder.Insert(L"AppSearch", {L"Property", L"Signature_"}, {L"FOUNDDIR", L"Sig1"}));
        ASSERT_TRUE(builder.Insert(L"AppSearch", {L"Property", L"Signature_"}, {L"NOTFOUND", L"Sig2"}));
        ASSERT_TRUE(builder.Execute(L"CREATE TABLE `CustomAction` (`Action` CHAR(72) NOT NULL, `Type` SHORT NOT NULL, "
                                    L"`Source` CHAR(72), `Target` CHAR(255) PRIMARY KEY `Action`)"));
        // Type 51 sets a property, so its source CASET is a property name worth passing. Type 35
        // sets a folder, so OTHERSRC is not picked up from the next row although the session has a
        // value for it.
        ASSERT_TRUE(builder.Insert(L"CustomAction", {L"Action", L"Type", L"Source", L"Target"},
                                   {L"SetIt", 51, L"CASET", L"v"}));
        ASSERT_TRUE(builder.Insert(L"CustomAction", {L"Action", L"Type", L"Source", L"Target"},
                                   {L"SetDir", 35, L"OTHERSRC", L"[TARGETDIR]"}));
    });
    // Set only after the package is open, so these values differ from the defaults stored in it.
    // An emptied property is a difference too and must be passed as "".
    Set(L"EMPTIED", L"");
    Set(L"QUOTED", L"say \"hi\"");
    Set(L"DefaultUIFont", L"Other");
    Set(L"lowerCase", L"changed");
    Set(L"FOUNDDIR", L"C:\\found\\");
    Set(L"CASET", L"v");
    Set(L"OTHERSRC", L"o");
    Set(L"SECURETWICE", L"s");
    Set(L"REBOOT", L"ReallySuppress");

    // Must come before the offers: without the defaults, an unchanged SAMEPROP would look like a
    // new value.
    forwarder_.BuildDefaults();
    forwarder_.AddWellKnownProperties();
    forwarder_.AddSecureCustomProperties();
    forwarder_.AddPropertiesWithDefaults();

    const struct {
        const wchar_t* name;
        const wchar_t* expected;  // null: not passed
    } cases[] = {
        {L"SAMEPROP", nullptr},
        {L"EMPTIED", L"EMPTIED=\"\""},
        {L"QUOTED", L"QUOTED=\"say \"\"hi\"\"\""},
        {L"DefaultUIFont", nullptr},
        {L"lowerCase", nullptr},
        {L"FOUNDDIR", L"FOUNDDIR=\"C:\\found\\\""},
        {L"NOTFOUND", nullptr},
        {L"CASET", L"CASET=\"v\""},
        {L"OTHERSRC", nullptr},
        {L"SECURETWICE", L"SECURETWICE=\"s\""},
        {L"REBOOT", L"REBOOT=\"ReallySuppress\""},
    };
    for (const auto& c : cases) {
        const std::vector<std::wstring> found = AssignmentsOf(c.name);
        if (c.expected)
            EXPECT_EQ(std::vector<std::wstring>{c.expected}, found) << c.name;
        else
            EXPECT_TRUE(found.empty()) << c.name << ": " << found.front();
    }
}

TEST(PropertyForwarderOfferTest, FirstOfferDecidesAndBadNamesAreRefused) {
    PropertyForwarder forwarder;  // no session: session values read empty
    forwarder.AddDefault(L"KEPT", L"keep");
    forwarder.AddDefault(L"KEPT", L"second default is ignored");
    forwarder.AddDefault(L"Mixed", L"ignored");
    // The first default stays, and a name with lower-case letters gets none.
    EXPECT_EQ(L"keep", forwarder.DefaultOf(L"KEPT"));
    EXPECT_FALSE(forwarder.HasDefault(L"Mixed"));

    const std::wstring given = L"from the map";
    const std::wstring keep = L"keep";
    const std::wstring other = L"other";
    // The value comes in by pointer; without one, as for NOVALUE below, the session is read.
    EXPECT_TRUE(forwarder.AddProperty(L"GIVEN", &given));
    EXPECT_FALSE(forwarder.AddProperty(L"GIVEN", &other));  // the first source wins
    EXPECT_FALSE(forwarder.AddProperty(L"KEPT", &keep));     // equal to its default, but now handled
    EXPECT_FALSE(forwarder.AddProperty(L"KEPT", &other));
    EXPECT_FALSE(forwarder.AddProperty(L"Mixed", &other));   // refused, not remembered ...
    EXPECT_TRUE(forwarder.AddProperty(L"Mixed", &other, true));  // ... so an offer without the test passes
    EXPECT_FALSE(forwarder.AddProperty(L"NOVALUE"));             // empty as its (absent) default
    // The third argument lifts the test for public names, but not the one for characters that
    // would break a NAME="value" argument.
    for (const wchar_t* bad : {L"", L"TWO WORDS", L"QUO\"TE", L"A=B", L"TAB\tNAME"})
        EXPECT_FALSE(forwarder.AddProperty(bad, &other, true)) << bad;

    // The arguments keep the order in which they were accepted.
    EXPECT_EQ((std::vector<std::wstring>{L"GIVEN=\"from the map\"", L"Mixed=\"other\""}), forwarder.GetForwarded());

    forwarder.Reset();
    EXPECT_TRUE(forwarder.GetForwarded().empty());
    EXPECT_TRUE(forwarder.AddProperty(L"GIVEN", &other));  // handled names were emptied too
    EXPECT_TRUE(forwarder.AddProperty(L"KEPT", &keep));    // and the defaults
}

// What the first process joins for the child must split back there into the
// same NAME=value arguments.
TEST(PropertyForwarderOfferTest, AssignmentsSplitBackToTheSameArguments) {
    // Chosen for the places where quoting is hard: quotes at either end, backslashes before the
    // closing quote, an empty value, and "=" or spaces inside the value.
    const wchar_t* const values[] = {
        L"plain", L"", L"two words", L"say \"hi\"", L"\"", L"\"\"", L"ends in quote\"", L"C:\\dir\\",
        L"C:\\a b\\", L"\\\\server\\share\\\\", L"\\\\", L"a\\\"b", L"x=y", L"  lead and trail  ",
    };
    PropertyForwarder forwarder;
    std::vector<std::wstring> expected;
    for (size_t i = 0; i < sizeof(values) / sizeof(values[0]); ++i) {
        const std::wstring name = L"P" + std::to_wstring(i);
        const std::wstring value = values[i];
        // A default unlike any of the values, so that even the empty one counts as changed and is
        // passed.
        forwarder.AddDefault(name, L"not this");
        ASSERT_TRUE(forwarder.AddProperty(name, &value)) << values[i];
        expected.push_back(name + L"=" + value);

        std::wstring parsedName, parsedValue;
        // The assignment just added is parsed alone first, which separates a fault in the quoting
        // from one in the splitting of the whole line.
        ASSERT_TRUE(PropertyForwarder::ParseAssignment(forwarder.GetForwarded().back(), parsedName, parsedValue));
        EXPECT_EQ(name, parsedName);
        EXPECT_EQ(value, parsedValue);
    }

    std::deque<std::wstring> split;
    ASSERT_TRUE(SplitCommandLine(JoinArguments(forwarder.GetForwarded()), split));
    EXPECT_EQ(std::deque<std::wstring>(expected.begin(), expected.end()), split);

    // The plain tokenizer differs only where the value ends in two
    // backslashes: there the extra one meant for SplitCommandLine stays.
    std::deque<std::wstring> tokens;
    ASSERT_TRUE(TokenizeCommandLine(JoinArguments(forwarder.GetForwarded()), tokens));
    ASSERT_EQ(expected.size(), tokens.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::wstring& e = expected[i];
        // True for the share path and for the value made of two backslashes, so those two tokens
        // are expected with one more backslash.
        const bool twoTrailing = e.size() >= 2 && e.compare(e.size() - 2, 2, L"\\\\") == 0;
        EXPECT_EQ(twoTrailing ? e + L"\\" : e, tokens[i]);
    }

    std::wstring name, value;
    // An open quote, a missing name, a name without a value, and two assignments in one string.
    for (const wchar_t* bad : {L"NOQUOTE=\"open", L"=\"v\"", L"NAME", L"A=\"1\" B=\"2\""})
        EXPECT_FALSE(PropertyForwarder::ParseAssignment(bad, name, value)) << bad;
}

// The lookup is a plain function pointer and can't carry state, so the one path it knows is kept
// here. The test sets it before the lookup is used.
std::wstring g_mappedPath;

// Stands in for the system's lookup of network names, with the same signature.
DWORD APIENTRY FakeUniversalName(LPCWSTR path, DWORD level, LPVOID buffer, LPDWORD size) {
    // For any other path the lookup fails, and the forwarder then passes the folder as it is;
    // MOVED relies on this.
    if (level != UNIVERSAL_NAME_INFO_LEVEL || g_mappedPath != path)
        return ERROR_NOT_CONNECTED;
    static const wchar_t kNetworkPath[] = L"\\\\server\\share\\Mapped";
    // Sizes are in bytes, and that of the array includes the terminating null.
    if (*size < sizeof(UNIVERSAL_NAME_INFOW) + sizeof(kNetworkPath))
        return ERROR_MORE_DATA;
    auto* info = static_cast<UNIVERSAL_NAME_INFOW*>(buffer);
    // The string follows the structure in the caller's buffer, so the pointer stays valid as long
    // as that buffer does.
    info->lpUniversalName = reinterpret_cast<LPWSTR>(info + 1);
    memcpy(info->lpUniversalName, kNetworkPath, sizeof(kNetworkPath));
    return NO_ERROR;
}

TEST_F(PropertyForwarderTest, PassesFoldersMovedFromTheirDefaultPlace) {
    Open([](TestPackageBuilder& builder) {
        const std::initializer_list<const wchar_t*> columns = {L"Directory", L"Directory_Parent", L"DefaultDir"};
        ASSERT_TRUE(builder.Insert(L"Directory", columns, {L"MOVED", L"INSTALLDIR", L"Moved"}));
        // Short name, long name and source name in one entry. The folder is never moved, so it
        // must not show up as changed, however its default is written.
        ASSERT_TRUE(builder.Insert(L"Directory", columns, {L"STAYS", L"INSTALLDIR", L"STAYS~1|Stays Here:Src"}));
        // A single dot means the parent's own folder.
        ASSERT_TRUE(builder.Insert(L"Directory", columns, {L"DOTDIR", L"INSTALLDIR", L"."}));
        ASSERT_TRUE(builder.Insert(L"Directory", columns, {L"lowerDir", L"INSTALLDIR", L"Lower"}));
        ASSERT_TRUE(builder.Insert(L"Directory", columns, {L"MAPPED", L"INSTALLDIR", L"Mapped"}));
    });
    // Costing resolves the folders, in this order, before their target paths can be changed.
    for (const wchar_t* action : {L"CostInitialize", L"FileCost", L"CostFinalize"})
        ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiDoActionW(session_, action)) << action;
    const std::wstring moved = folder_.File(L"elsewhere\\Moved");
    g_mappedPath = folder_.File(L"drive\\Mapped");
    for (const auto& target : {std::make_pair(L"MOVED", moved), std::make_pair(L"lowerDir", moved + L"2"),
                               std::make_pair(L"MAPPED", g_mappedPath)})
        ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiSetTargetPathW(session_, target.first, target.second.c_str()))
            << target.first;

    forwarder_.SetUniversalNameFunction(&FakeUniversalName);
    forwarder_.AddChangedDirectories();
    // lowerDir was moved as well but is missing here, since its name is not public. The paths are
    // passed without a closing backslash.
    EXPECT_EQ((std::vector<std::wstring>{L"MOVED=\"" + moved + L"\"", L"MAPPED=\"\\\\server\\share\\Mapped\""}),
              forwarder_.GetForwarded());
    EXPECT_EQ(moved, forwarder_.GetPathProperty(L"MOVED"));  // the session value ends in "\"

    // The system's lookup leaves a folder on a local drive as it is.
    PropertyForwarder local(db_.get());
    local.AddChangedDirectories();
    EXPECT_EQ((std::vector<std::wstring>{L"MOVED=\"" + moved + L"\"", L"MAPPED=\"" + g_mappedPath + L"\""}),
              local.GetForwarded());
}

TEST(PropertyNameHashTest, IsFnv1aOverTheUtf16Bytes) {
    PropertyNameHash hash;
    EXPECT_EQ(0x811C9DC5u, hash(L""));
    // "A" is the bytes 41 00.
    EXPECT_EQ(((0x811C9DC5u ^ 0x41u) * 16777619u) * 16777619u, hash(L"A"));
}

}  // namespace
