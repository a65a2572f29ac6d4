// The feature-table cache: its load rules on a real package and, where the
// order of rows matters, on rows handed in a fixed order; the ancestor walk
// over broken parent chains.
#include "stubs/setup/eventsystem/FeatureTableCache.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stubs/setup/eventsystem/MsiDbSupportImpl.h"
#include "tests/stubs/setup/eventsystem/FakeSessionDb.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"

namespace {

using Row = std::map<std::wstring, std::wstring>;

// Numbers are passed as text, the form in which ReadTable hands cells to a visitor, so a test can
// supply values such as " 5x". FakeSessionDb gives an empty text for a column that is left out
// here.
Row FeatureRow(const std::wstring& name, const std::wstring& parent, const std::wstring& display,
               const std::wstring& level) {
    return Row{{L"Feature", name}, {L"Feature_Parent", parent}, {L"Title", name + L" title"},
               {L"Display", display}, {L"Level", level}};
}

// The condition is only a key into FakeSessionDb::conditions, so short labels such as "two-4" do
// instead of real condition syntax.
Row ConditionRow(const std::wstring& feature, const std::wstring& level, const std::wstring& condition) {
    return Row{{L"Feature_", feature}, {L"Level", level}, {L"Condition", condition}};
}

// Keeps the order of the cache and any repeated record, so the result can be compared with a plain
// list of names.
std::vector<std::wstring> OrderedNames() {
    std::vector<std::wstring> names;
    for (const FeatureRecord* record : FeatureTableCache::OrderedFeatures())
        names.push_back(record->Feature);
    return names;
}

// Turns the entries into pairs that compare with ==. Their order is kept because it decides which
// level wins when the conditions are evaluated again.
std::vector<std::pair<int32_t, std::wstring>> Entries(const FeatureRecord* record) {
    std::vector<std::pair<int32_t, std::wstring>> entries;
    for (const LevelCondition& entry : record->LevelConditions)
        entries.emplace_back(entry.level, entry.condition);
    return entries;
}

// Gives each test an empty static cache and, through OpenPackage, a real session. The cache does
// not depend on the session staying open: a test may close one package and load another on top of
// the same records.
class FeatureTableCacheTest : public ::testing::Test {
protected:
    void SetUp() override { FeatureTableCache::Clear(); }
    void TearDown() override {
        FeatureTableCache::Clear();
        // Released before the session handle it was built on.
        db_.reset();
        if (session_)
            MsiCloseHandle(session_);
    }

    // The minimal package ("Main", Display 1) plus a feature tree, Condition
    // rows, UIText and TW_PreRequisite unless bare; opened as a session.
    void OpenPackage(bool bare) {
        // The two variants have separate file names because one test builds both in the same
        // folder.
        const std::wstring path = folder_.File(bare ? L"bare.msi" : L"features.msi");
        {
            // The block ends the builder's life before the package is opened below.
            TestPackageBuilder b(path);
            ASSERT_TRUE(b.AddMinimalPackage());
            auto feature = [&](const wchar_t* name, const wchar_t* parent, const wchar_t* description,
                               TestValue display, int level, const wchar_t* directory) {
                EXPECT_TRUE(b.Insert(L"Feature",
                                     {L"Feature", L"Feature_Parent", L"Title", L"Description", L"Display", L"Level",
                                      L"Directory_", L"Attributes"},
                                     {name, parent, std::wstring(name) + L" title", description, display, level,
                                      directory, 0}));
            };
            // Zeta is inserted before its child Beta but has the higher Display, 4 against 2, so
            // sorting by Display differs from table order and puts the child before its parent.
            feature(L"Zeta", nullptr, L"Zeta text", 4, 3, L"INSTALLDIR");
            feature(L"Beta", L"Zeta", nullptr, 2, 2, nullptr);
            feature(L"Hidden", nullptr, nullptr, TestValue::MakeNull(), 1, nullptr);
            // Gated and Never both start at Level 3, so any other level seen later must come from
            // a condition row.
            feature(L"Gated", nullptr, nullptr, 6, 3, nullptr);
            feature(L"Never", nullptr, nullptr, 7, 3, nullptr);
            if (!bare) {
                // With TWGATE open, Gated's condition is true and Never's is false until a test
                // changes the property.
                ASSERT_TRUE(b.SetProperty(L"TWGATE", L"open"));
                ASSERT_TRUE(b.Execute(L"CREATE TABLE `Condition` (`Feature_` CHAR(38) NOT NULL, `Level` SHORT NOT "
                                      L"NULL, `Condition` CHAR(255) PRIMARY KEY `Feature_`, `Level`)"));
                auto condition = [&](const wchar_t* feature, int level, const wchar_t* text) {
                    EXPECT_TRUE(b.Insert(L"Condition", {L"Feature_", L"Level", L"Condition"}, {feature, level, text}));
                };
                condition(L"Gated", 5, L"TWGATE=\"open\"");
                condition(L"Never", 9, L"TWGATE=\"shut\"");
                // This condition is true, so the row can only be ignored because its feature does
                // not exist.
                condition(L"Missing", 2, L"1");
                ASSERT_TRUE(b.AddUIText(L"MenuLocal", L"Install on the local disk"));
                ASSERT_TRUE(b.AddUIText(L"MenuAbsent", L"Leave it out"));
                ASSERT_TRUE(b.Execute(L"CREATE TABLE `TW_PreRequisite` (`PrereqKey` CHAR(72) NOT NULL, `Options` "
                                      L"CHAR(255), `Feature_` CHAR(38), `MissingCondition` CHAR(255), `DisplayName` "
                                      L"CHAR(255), `Sequence` SHORT PRIMARY KEY `PrereqKey`)"));
                // Sequence is a number in the table, but the cache hands it out as the text "1",
                // like the other columns.
                EXPECT_TRUE(b.Insert(L"TW_PreRequisite",
                                     {L"PrereqKey", L"Options", L"Feature_", L"MissingCondition", L"DisplayName",
                                      L"Sequence"},
                                     {L"runtime", L"3", L"Zeta", L"NOT RUNTIME", L"The runtime", 1}));
            }
            ASSERT_TRUE(b.Finish());
        }
        MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
        ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiOpenPackageW(path.c_str(), &session_));
        db_ = std::make_unique<MsiDbSupportImpl>(session_, MsiGetActiveDatabase(session_));
    }

    ScratchFolder folder_;
    MSIHANDLE session_ = 0;
    std::unique_ptr<MsiDbSupportImpl> db_;
};

}  // namespace

// Leading white space and one sign are accepted, then digits up to the first other character;
// without digits the result is 0. In "- 5" the space ends the number before any digit. Values
// outside the 32-bit range stop at its limits, so 99999999999 gives 2147483647.
TEST(FeatureTableCacheNumbers, DisplayAndLevelTextsConvertAsTheCRuntimeDoes) {
    const struct {
        const wchar_t* text;
        int32_t number;
    } rows[] = {
        {L"", 0},       {L"7", 7},           {L"  12abc", 12},         {L"+3", 3},
        {L"-4", -4},    {L"abc", 0},         {L"- 5", 0},              {L"2147483647", 2147483647},
        {L"99999999999", 2147483647},        {L"-99999999999", INT32_MIN}, {L"\t9", 9},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.number, FeatureTableCache::ParseNumber(row.text)) << row.text;
}

TEST_F(FeatureTableCacheTest, LoadsTheFourTablesOfARealPackage) {
    OpenPackage(false);
    FeatureTableCache::Load(db_.get());

    // Ascending Display; the empty Display of "Hidden" is 0 and comes first.
    const std::vector<std::wstring> names = OrderedNames();
    // Main of the minimal package and the five features added by OpenPackage.
    ASSERT_EQ(6u, names.size());
    EXPECT_EQ(L"Hidden", names.front());
    EXPECT_EQ((std::vector<std::wstring>{L"Gated", L"Never"}),
              std::vector<std::wstring>(names.end() - 2, names.end()));
    // Starting at the lowest value lets the first record pass whatever its Display is; equal
    // neighbours are allowed.
    int32_t last = INT32_MIN;
    for (const FeatureRecord* record : FeatureTableCache::OrderedFeatures()) {
        EXPECT_LE(last, record->Display) << record->Feature;
        last = record->Display;
    }

    const FeatureRecord* zeta = FeatureTableCache::FindFeature(L"Zeta");
    ASSERT_NE(nullptr, zeta);
    // A null parent in the table reads as an empty text, which is how a root feature looks.
    EXPECT_EQ(L"", zeta->Feature_Parent);
    EXPECT_EQ(L"Zeta title", zeta->Title);
    EXPECT_EQ(L"Zeta text", zeta->Description);
    EXPECT_EQ(4, zeta->Display);
    EXPECT_EQ(3, zeta->Level);
    EXPECT_EQ(L"INSTALLDIR", zeta->Directory_);
    EXPECT_FALSE(zeta->Placed);
    EXPECT_EQ(L"Zeta", FeatureTableCache::FindFeature(L"Beta")->Feature_Parent);
    EXPECT_EQ(nullptr, FeatureTableCache::FindFeature(L"zeta"));  // exact case

    // A true condition sets the level; a false one keeps Feature.Level; a
    // row of a feature not in the package is skipped.
    EXPECT_EQ(5, FeatureTableCache::FindFeature(L"Gated")->Level);
    EXPECT_EQ(3, FeatureTableCache::FindFeature(L"Never")->Level);
    // The entry is stored although its condition is false, so that a later evaluation can still
    // apply level 9.
    EXPECT_EQ((std::vector<std::pair<int32_t, std::wstring>>{{9, L"TWGATE=\"shut\""}}),
              Entries(FeatureTableCache::FindFeature(L"Never")));
    EXPECT_EQ(nullptr, FeatureTableCache::FindFeature(L"Missing"));

    EXPECT_EQ(L"Leave it out", FeatureTableCache::LookupUiText(L"MenuAbsent"));
    // A key without a UIText row gives an empty text, not an error.
    EXPECT_EQ(L"", FeatureTableCache::LookupUiText(L"MenuNetwork"));
    ASSERT_EQ(1u, FeatureTableCache::PrerequisiteRows().size());
    const PrerequisiteRow& prerequisite = FeatureTableCache::PrerequisiteRows()[0];
    EXPECT_EQ(L"3", prerequisite.Options);
    EXPECT_EQ(L"Zeta", prerequisite.Feature_);
    EXPECT_EQ(L"NOT RUNTIME", prerequisite.MissingCondition);
    EXPECT_EQ(L"The runtime", prerequisite.DisplayName);
    EXPECT_EQ(L"runtime", prerequisite.PrereqKey);
    EXPECT_EQ(L"1", prerequisite.Sequence);

    // The conditions are evaluated again against the current properties.
    ASSERT_TRUE(db_->SetProperty(L"TWGATE", L"shut"));
    // Never now goes from 3 to 9. Gated's only condition has become false, yet its level is not
    // set back to the 3 of the Feature table, because an evaluation without a true entry leaves
    // the current level alone.
    FeatureTableCache::ApplyLevelConditions(db_.get());
    EXPECT_EQ(9, FeatureTableCache::FindFeature(L"Never")->Level);
    EXPECT_EQ(5, FeatureTableCache::FindFeature(L"Gated")->Level);  // none true: kept

    FeatureTableCache::Clear();
    EXPECT_TRUE(FeatureTableCache::OrderedFeatures().empty());
    EXPECT_TRUE(FeatureTableCache::PrerequisiteRows().empty());
    EXPECT_EQ(nullptr, FeatureTableCache::FindFeature(L"Zeta"));
    EXPECT_EQ(L"", FeatureTableCache::LookupUiText(L"MenuAbsent"));
}

// Trees keep pointers to the records while the installer loads again.
TEST_F(FeatureTableCacheTest, ASecondLoadKeepsEveryRecordAndListsItAgain) {
    OpenPackage(false);
    FeatureTableCache::Load(db_.get());
    // Remembers each record's address by name, to prove after the second load that the objects are
    // still the same ones.
    std::map<std::wstring, FeatureRecord*> first;
    for (FeatureRecord* record : FeatureTableCache::OrderedFeatures())
        first[record->Feature] = record;
    FeatureRecord* zeta = first[L"Zeta"];
    // If the second load replaced the record or filled it again, the title would read "Zeta title"
    // once more.
    zeta->Title = L"changed in memory";
    zeta->Placed = true;

    FeatureTableCache::Load(db_.get());
    const std::vector<FeatureRecord*>& ordered = FeatureTableCache::OrderedFeatures();
    // The ordered list is appended to, not rebuilt: six features listed by two loads make 12
    // pointers to only six records.
    ASSERT_EQ(12u, ordered.size());
    for (const auto& entry : first) {
        EXPECT_EQ(entry.second, FeatureTableCache::FindFeature(entry.first));
        EXPECT_EQ(2, std::count(ordered.begin(), ordered.end(), entry.second)) << entry.first;
    }
    EXPECT_EQ(L"changed in memory", zeta->Title);
    // The first row of a level stays the only entry of that level.
    EXPECT_EQ(1u, FeatureTableCache::FindFeature(L"Gated")->LevelConditions.size());
    EXPECT_EQ(1u, FeatureTableCache::PrerequisiteRows().size());  // refilled, not appended

    // The flag was set through a held pointer; resetting it through the cache works because both
    // reach the same record.
    FeatureTableCache::ClearPlacedFlags();
    EXPECT_FALSE(zeta->Placed);
}

TEST_F(FeatureTableCacheTest, MissingTablesAddNothingAndEmptyThePrerequisites) {
    OpenPackage(false);
    FeatureTableCache::Load(db_.get());
    ASSERT_EQ(1u, FeatureTableCache::PrerequisiteRows().size());
    // The first session is closed by hand because OpenPackage overwrites both members, and the old
    // handle would be lost. The cache keeps what it loaded from it.
    db_.reset();
    MsiCloseHandle(session_);
    // Zeroed so that TearDown does not close the same handle twice if the second package fails to
    // open.
    session_ = 0;

    OpenPackage(true);  // no Condition, UIText or TW_PreRequisite table
    // Missing tables are not all treated alike. Without TW_PreRequisite the old rows go, without
    // UIText the old texts stay, and Gated keeps level 5 although its Feature row in this package
    // says 3.
    FeatureTableCache::Load(db_.get());
    EXPECT_TRUE(FeatureTableCache::PrerequisiteRows().empty());
    EXPECT_EQ(L"Leave it out", FeatureTableCache::LookupUiText(L"MenuAbsent"));
    EXPECT_EQ(5, FeatureTableCache::FindFeature(L"Gated")->Level);  // the record of the first load
    // A null database is accepted and changes nothing: the list still holds the 12 entries of the
    // two real loads, six from each.
    FeatureTableCache::Load(nullptr);
    FeatureTableCache::ApplyLevelConditions(nullptr);
    EXPECT_EQ(12u, FeatureTableCache::OrderedFeatures().size());
}

// Rows handed in a fixed order: which row of a level is kept and which
// level wins, at load and when re-evaluated.
TEST(FeatureTableCacheConditions, FirstRowOfALevelIsKeptAndTheLastTrueOneWins) {
    // This test has no fixture, so it clears the static cache itself here and at its end.
    FeatureTableCache::Clear();
    FakeSessionDb db;
    // FakeSessionDb hands out rows as listed, which fixes the reading order that a real table
    // would not promise. Same, Two and Back start at level 3; for Text, " 5x" reads as 5 and "2nd"
    // as 2.
    db.tables[L"Feature"] = {FeatureRow(L"Same", L"", L"1", L"3"), FeatureRow(L"Two", L"", L"2", L"3"),
                             FeatureRow(L"Back", L"", L"3", L"3"), FeatureRow(L"Text", L"", L" 5x", L"2nd")};
    db.tables[L"Condition"] = {
        ConditionRow(L"Same", L"5", L"same-a"), ConditionRow(L"Same", L"5", L"same-b"),
        ConditionRow(L"Two", L"4", L"two-4"),   ConditionRow(L"Two", L"8", L"two-8"),
        ConditionRow(L"Back", L"8", L"back-8"), ConditionRow(L"Back", L"4", L"back-4"),
        ConditionRow(L"Back", L"8", L"back-8b"),
    };
    // Only same-a is false, so Same can reach level 5 through its second row alone.
    db.conditions = {{L"same-a", false}, {L"same-b", true}, {L"two-4", true},   {L"two-8", true},
                     {L"back-8", true},  {L"back-4", true}, {L"back-8b", true}};
    FeatureTableCache::Load(&db);

    const FeatureRecord* same = FeatureTableCache::FindFeature(L"Same");
    const FeatureRecord* two = FeatureTableCache::FindFeature(L"Two");
    const FeatureRecord* back = FeatureTableCache::FindFeature(L"Back");
    EXPECT_EQ(5, same->Level);  // the second, true row of the level counts
    // Setting the level and storing the entry are separate steps: same-b raised the level to 5
    // during the load, but it is not stored because same-a already stands for that level.
    EXPECT_EQ((std::vector<std::pair<int32_t, std::wstring>>{{5, L"same-a"}}), Entries(same));
    EXPECT_EQ(8, two->Level);   // the later true row wins
    EXPECT_EQ(8, back->Level);  // the last row read is of level 8
    // back-8b made 8 the final level during the load without adding an entry, so the stored list
    // ends with level 4.
    EXPECT_EQ((std::vector<std::pair<int32_t, std::wstring>>{{8, L"back-8"}, {4, L"back-4"}}), Entries(back));
    EXPECT_EQ(5, FeatureTableCache::FindFeature(L"Text")->Display);
    EXPECT_EQ(2, FeatureTableCache::FindFeature(L"Text")->Level);

    // Re-evaluation walks the entries: the level first seen later wins.
    FeatureTableCache::ApplyLevelConditions(&db);
    EXPECT_EQ(4, back->Level);
    EXPECT_EQ(8, two->Level);
    EXPECT_EQ(5, same->Level);  // its only entry (same-a) is false: kept
    // With two-8 false, the last true entry of Two is two-4, so its level falls from 8 to 4.
    db.conditions[L"two-8"] = false;
    FeatureTableCache::ApplyLevelConditions(&db);
    EXPECT_EQ(4, two->Level);
    FeatureTableCache::Clear();
}

// A parent chain that names a missing feature or loops hides the feature
// instead of walking on for ever; a hidden ancestor hides it too.
TEST(FeatureTableCacheAncestors, BrokenAndHiddenChainsHideTheFeature) {
    FeatureTableCache::Clear();
    FakeSessionDb db;
    std::vector<Row>& features = db.tables[L"Feature"];
    // Off is hidden by Display 0 and LevelOff by Level 0. Orphan names a parent without a row,
    // Self is its own parent, and Ping and Pong name each other; UnderLoop is outside that loop
    // but its chain leads into it.
    features = {
        FeatureRow(L"Top", L"", L"1", L"1"),        FeatureRow(L"Child", L"Top", L"1", L"1"),
        FeatureRow(L"Off", L"", L"0", L"1"),        FeatureRow(L"UnderOff", L"Off", L"1", L"1"),
        FeatureRow(L"LevelOff", L"Top", L"1", L"0"), FeatureRow(L"UnderLevelOff", L"LevelOff", L"1", L"1"),
        FeatureRow(L"Orphan", L"Gone", L"1", L"1"), FeatureRow(L"Self", L"Self", L"1", L"1"),
        FeatureRow(L"Ping", L"Pong", L"1", L"1"),   FeatureRow(L"Pong", L"Ping", L"1", L"1"),
        FeatureRow(L"UnderLoop", L"Ping", L"1", L"1"),
    };
    // A deep but sound chain: every step is needed.
    for (int i = 1; i <= 60; ++i)
        features.push_back(FeatureRow(L"Deep" + std::to_wstring(i), i == 1 ? L"Top" : L"Deep" + std::to_wstring(i - 1),
                                      L"1", L"1"));
    FeatureTableCache::Load(&db);

    const struct {
        const wchar_t* feature;
        bool shown;
    } rows[] = {
        {L"Top", true},           {L"Child", true},    {L"UnderOff", false}, {L"UnderLevelOff", false},
        {L"LevelOff", true},  // its own Level is not the walk's business
        {L"Orphan", false},       {L"Self", false},    {L"Ping", false},     {L"UnderLoop", false},
        {L"Deep60", true},
    };
    for (const auto& row : rows) {
        const FeatureRecord* record = FeatureTableCache::FindFeature(row.feature);
        ASSERT_NE(nullptr, record) << row.feature;
        // The answer concerns the ancestors, not the record itself. LevelOff passes because its
        // parent Top is shown, while its child UnderLevelOff fails on LevelOff's Level 0; Top has
        // no ancestors and passes at once.
        EXPECT_EQ(row.shown, FeatureTableCache::AncestorsShown(*record)) << row.feature;
    }
    FeatureTableCache::Clear();
}
