// The glass host's rewriting of a dialog's record list: glass kinds on the
// band, grouping into "HOST_n" hosts, host rectangles, "HOST_GLASS", and the
// same step run by the control reader over a real package.
#include "stubs/setup/nativeui/ControlTableReader.h"
#include "stubs/setup/nativeui/DialogRecord.h"
#include "stubs/setup/nativeui/GlassHost.h"
#include "stubs/setup/nativeui/GlassTypeRegistry.h"
#include "stubs/setup/nativeui/MergedControlRecord.h"
#include "tests/support/nativeui/ForwardingDbSupport.h"
#include "tests/support/nativeui/UiTestPackage.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs lists of dialog records through GlassHost::Transform and compares the outcome as text.
// MakeRecord turns each RowSpec into a record, Transform inserts hosts into a chain of raw
// pointers and hands their ownership over in a second list, and Describe prints one line per
// record. Expected host rectangles follow one rule: the members' bounding box, one unit wider on
// each side, cut at the reference rectangle, and for the topmost group joined with the glass band.
// Later tests check the band, the own-host rule and the type match separately, then the whole step
// through ControlTableReader.
struct RowSpec {
    const wchar_t* name;
    const wchar_t* type;
    int x, y, width, height;
    const wchar_t* text;
};

// The expected list is the whole chain in order, so the place of a host counts too: directly
// before its first member.
struct TransformCase {
    const char* label;
    const wchar_t* extendGlass;  // TW_EXTEND_GLASS; null: unset
    bool glass;                  // not a modal dialog
    std::vector<RowSpec> rows;
    bool changed;
    // Each record as "name type ^parent", hosts with their rectangle.
    std::vector<std::wstring> expected;
};

std::wstring Describe(const ControlRecord& record) {
    std::wstring text = record.GetName() + L" " + record.GetType();
    if (!record.GetParent().empty())
        text += L" ^" + record.GetParent();
    // The rectangle is printed as edges, not as width and height: the icon at 200,10 of 40 x 30
    // gets a host that reads [199,9,241,41]. The number after "a" is the host's attributes.
    if (record.GetType() == L"DirectUIHost") {
        RECT rect = {};
        record.GetRect(rect);
        text += L" [" + std::to_wstring(rect.left) + L"," + std::to_wstring(rect.top) + L"," +
                std::to_wstring(rect.right) + L"," + std::to_wstring(rect.bottom) + L"] a" +
                std::to_wstring(record.GetAttributes());
    }
    return text;
}

std::vector<std::wstring> DescribeAll(const std::vector<ControlRecord*>& chain) {
    std::vector<std::wstring> lines;
    for (const ControlRecord* record : chain) lines.push_back(Describe(*record));
    return lines;
}

std::unique_ptr<ControlRecord> MakeRecord(const RowSpec& row) {
    ControlRecordValues values;
    // The same name for every record; EdgeCases expects the inserted hosts to carry it as well.
    values.dialog = L"Glassy";
    values.name = row.name;
    values.type = row.type;
    values.x = row.x;
    values.y = row.y;
    values.width = row.width;
    values.height = row.height;
    // A null text in the table becomes an empty string, so no string is built from a null pointer.
    values.text = row.text ? row.text : L"";
    return std::make_unique<MergedControlRecord>(std::move(values));
}

// The reference rectangle that hosts may not pass. B2 ends at 250 + 50 = 300 and 183 + 17 = 200,
// so its host grows only to the left and upwards: [249,182,300,200].
const RECT kDialog = {0, 0, 300, 200};

// The rows of the edge cases; the dialog is 300 x 200 units.
std::vector<TransformCase> Cases() {
    // A control is on the band only if it lies wholly inside. With band 40, In ends at 5 + 15 = 20
    // and becomes GlassText, Pic ends at exactly 40 and still counts, and Out ends at 25 + 16 = 41
    // and stays Text. A record that is not image-drawn ends the current group, so Out and Next
    // each separate two hosts. An image button off the band also ends the group, and its own host
    // takes no further member.
    return {
        {"band 40: a text inside becomes glass, one reaching 41 stays", L"40", true,
         {{L"In", L"Text", 10, 5, 90, 15, nullptr}, {L"Out", L"Text", 10, 25, 90, 16, nullptr},
          {L"Pic", L"Icon", 200, 10, 40, 30, nullptr}},
         true,
         {L"HOST_0 DirectUIHost [0,0,300,40] a3", L"In GlassText ^HOST_0", L"Out Text",
          L"HOST_1 DirectUIHost [199,9,241,41] a3", L"Pic GlassIcon ^HOST_1"}},
        {"three glass texts, a push button, a glass text: two hosts", nullptr, true,
         {{L"A", L"GlassText", 10, 10, 50, 10, nullptr}, {L"B", L"GlassText", 10, 30, 50, 10, nullptr},
          {L"C", L"GlassText", 70, 10, 50, 40, nullptr}, {L"Next", L"PushButton", 200, 170, 56, 17, nullptr},
          {L"D", L"GlassText", 10, 100, 50, 10, nullptr}},
         true,
         {L"HOST_0 DirectUIHost [9,9,121,51] a3", L"A GlassText ^HOST_0", L"B GlassText ^HOST_0",
          L"C GlassText ^HOST_0", L"Next PushButton", L"HOST_1 DirectUIHost [9,99,61,111] a3",
          L"D GlassText ^HOST_1"}},
        {"an image button outside the band sits alone between two glass texts", L"20", true,
         {{L"A", L"GlassText", 10, 30, 50, 10, nullptr}, {L"Btn", L"ImageButton", 10, 50, 50, 17, nullptr},
          {L"B", L"GlassText", 10, 80, 50, 10, nullptr}},
         true,
         {L"HOST_0 DirectUIHost [0,0,300,41] a3", L"A GlassText ^HOST_0", L"HOST_1 DirectUIHost [9,49,61,68] a3",
          L"Btn ImageButton ^HOST_1", L"HOST_2 DirectUIHost [9,79,61,91] a3", L"B GlassText ^HOST_2"}},
        {"an image button wholly on the band shares its neighbours' host", L"40", true,
         {{L"A", L"GlassText", 10, 5, 50, 10, nullptr}, {L"Btn", L"ImageCheckBox", 70, 5, 50, 17, nullptr},
          {L"B", L"StyledProgressBar", 130, 50, 50, 10, nullptr}},
         true,
         {L"HOST_0 DirectUIHost [0,0,300,61] a3", L"A GlassText ^HOST_0", L"Btn ImageCheckBox ^HOST_0",
          L"B StyledProgressBar ^HOST_0"}},
        {"two image buttons in a row get a host each; no band", nullptr, true,
         {{L"B1", L"ImageButton", 0, 150, 50, 17, nullptr}, {L"B2", L"ImageButton", 250, 183, 50, 17, nullptr},
          {L"Anim", L"ImageAnimation", 100, 100, 20, 20, nullptr}},
         true,
         {L"HOST_0 DirectUIHost [0,149,51,168] a3", L"B1 ImageButton ^HOST_0",
          L"HOST_1 DirectUIHost [249,182,300,200] a3", L"B2 ImageButton ^HOST_1",
          L"HOST_2 DirectUIHost [99,99,121,121] a3", L"Anim ImageAnimation ^HOST_2"}},
        {"a whole-dialog glass without image-drawn controls gets HOST_GLASS first", L"-1", true,
         {{L"Next", L"PushButton", 200, 170, 56, 17, nullptr}, {L"Rule", L"Line", 0, 160, 300, 0, nullptr}},
         true,
         {L"HOST_GLASS DirectUIHost [0,0,300,200] a3", L"Next PushButton", L"Rule Line"}},
        {"a spawned dialog: no glass kinds, no HOST_GLASS, image controls still hosted", L"-1", false,
         {{L"Say", L"Text", 10, 10, 50, 10, nullptr}, {L"Btn", L"ImageButton", 10, 50, 50, 17, nullptr}},
         true,
         {L"Say Text", L"HOST_0 DirectUIHost [9,49,61,68] a3", L"Btn ImageButton ^HOST_0"}},
        {"a spawned dialog without image controls is left alone", L"-1", false,
         {{L"Say", L"Text", 10, 10, 50, 10, nullptr}}, false, {L"Say Text"}},
        {"glass values that are no band: 0, below -1, not a number", L"-2", true,
         {{L"Say", L"Text", 10, 10, 50, 10, nullptr}}, false, {L"Say Text"}},
        {"the topmost group stretches to the band; a tie keeps the first", L"30", true,
         {{L"Low", L"GlassText", 100, 120, 50, 10, nullptr}, {L"Gap", L"PushButton", 0, 0, 10, 10, nullptr},
          {L"HighA", L"GlassText", 100, 1, 50, 10, nullptr}, {L"Gap2", L"PushButton", 0, 0, 10, 10, nullptr},
          {L"HighB", L"GlassText", 200, 0, 50, 10, nullptr}},
         true,
         {L"HOST_0 DirectUIHost [99,119,151,131] a3", L"Low GlassText ^HOST_0", L"Gap PushButton",
          L"HOST_1 DirectUIHost [0,0,300,30] a3", L"HighA GlassText ^HOST_1", L"Gap2 PushButton",
          L"HOST_2 DirectUIHost [199,0,251,11] a3", L"HighB GlassText ^HOST_2"}},
        {"group boxes: a style prefix makes one image-drawn, plain text does not", nullptr, true,
         {{L"Styled", L"GroupBox", 10, 10, 100, 50, L"{\\Title}Options"},
          {L"Plain", L"GroupBox", 10, 70, 100, 50, L"Options"},
          {L"Braced", L"GroupBox", 10, 130, 100, 50, L"{Options}"}},
         true,
         {L"HOST_0 DirectUIHost [9,9,111,61] a3", L"Styled GroupBox ^HOST_0", L"Plain GroupBox",
          L"Braced GroupBox"}},
    };
}

TEST(GlassHostTransform, EdgeCases) {
    for (const TransformCase& test : Cases()) {
        SCOPED_TRACE(test.label);
        ForwardingDbSupport db;
        // A null entry leaves the property unset, which gives no band.
        if (test.extendGlass)
            db.properties[L"TW_EXTEND_GLASS"] = test.extendGlass;
        // rows owns the records and chain only points to them. The pointers stay valid while rows
        // grows, since the records themselves do not move.
        std::vector<std::unique_ptr<ControlRecord>> rows;
        std::vector<ControlRecord*> chain;
        for (const RowSpec& row : test.rows) {
            rows.push_back(MakeRecord(row));
            chain.push_back(rows.back().get());
        }
        GlassHost host(&db, kDialog, test.glass);
        // Has to live until the chain has been described, because the chain then points to the
        // hosts held here.
        std::vector<std::unique_ptr<ControlRecord>> added;
        // Inserting HOST_GLASS counts as a change even when no row is image-drawn. The spawned
        // dialog with only a Text reports false and keeps its list.
        EXPECT_EQ(test.changed, host.Transform(chain, added));
        // Example for the stretch: with band 20, the first group's box [9,29,61,41] joined with
        // [0,0,300,20] gives [0,0,300,41]. Topmost is decided after widening and cutting: HighA at
        // y 1 and HighB at y 0 both reach top 0, so HighA, the earlier one, gets the band.
        EXPECT_EQ(test.expected, DescribeAll(chain));
        // Every inserted record is handed over, and only those.
        EXPECT_EQ(chain.size(), rows.size() + added.size());
        for (const auto& record : added) EXPECT_EQ(L"Glassy", record->GetDialog());
    }
}

TEST(GlassHostTransform, EmptyListChangesNothing) {
    ForwardingDbSupport db;
    // With rows in the list this value can add HOST_GLASS; an empty list must not get even that.
    db.properties[L"TW_EXTEND_GLASS"] = L"-1";
    GlassHost host(&db, kDialog, true);
    std::vector<ControlRecord*> chain;
    std::vector<std::unique_ptr<ControlRecord>> added;
    EXPECT_FALSE(host.Transform(chain, added));
    EXPECT_TRUE(chain.empty());
    EXPECT_TRUE(added.empty());
}

TEST(GlassHostTransform, GlassBandFromTheProperty) {
    struct Row {
        const wchar_t* value;
        bool glass;
        RECT band;
    };
    // The number is read from the front of the text: a leading space, a plus sign and trailing
    // letters are accepted, so " +12px" gives a band of 12. The value -1 covers the full height of
    // 200, while 0, -2 and a word give an empty rectangle. With glass off, even 40 gives none.
    const Row rows[] = {
        {L"40", true, {0, 0, 300, 40}},   {L" +12px", true, {0, 0, 300, 12}}, {L"-1", true, {0, 0, 300, 200}},
        {L"0", true, {0, 0, 0, 0}},       {L"-2", true, {0, 0, 0, 0}},        {L"glass", true, {0, 0, 0, 0}},
        {L"", true, {0, 0, 0, 0}},        {L"40", false, {0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        // Copies the wide value character by character into a narrow string for the message; this
        // is enough because the values are plain ASCII.
        SCOPED_TRACE(testing::Message() << "value '" << std::string(row.value, row.value + wcslen(row.value))
                                        << "' glass " << row.glass);
        ForwardingDbSupport db;
        db.properties[L"TW_EXTEND_GLASS"] = row.value;
        // Kept as a copy, since the temporary host is gone at the end of this line.
        const RECT band = GlassHost(&db, kDialog, row.glass).GetGlassRect();
        EXPECT_EQ(row.band.left, band.left);
        EXPECT_EQ(row.band.top, band.top);
        EXPECT_EQ(row.band.right, band.right);
        EXPECT_EQ(row.band.bottom, band.bottom);
    }
}

TEST(GlassHostTransform, GroupBoxFollowsTheVisualStyleProperty) {
    ForwardingDbSupport db;
    db.properties[L"TW_CONTROL_VISUAL_STYLE"] = L"1;2;3;4";
    // The text has no style prefix, so only the property can make this box match.
    const auto record = MakeRecord({L"Plain", L"GroupBox", 0, 0, 10, 10, L"Options"});
    EXPECT_NE(nullptr, GlassTypeRegistry::Get().Match(*record, &db));
    // Read on every call, unlike the factory's switch.
    db.properties.erase(L"TW_CONTROL_VISUAL_STYLE");
    EXPECT_EQ(nullptr, GlassTypeRegistry::Get().Match(*record, &db));
    // A fixed count: whoever adds or removes a registry entry has to change it here too.
    EXPECT_EQ(7u, GlassTypeRegistry::Get().GetEntries().size());
}

TEST(GlassHostTransform, OwnHostOnlyForImageButtonsOffTheBand) {
    ForwardingDbSupport db;
    db.properties[L"TW_EXTEND_GLASS"] = L"40";
    const GlassHost onGlass(&db, kDialog, true);
    const GlassHost spawned(&db, kDialog, false);
    // Ends at 10 + 30 = 40, exactly on the band's lower edge, so it may share a host.
    const auto inside = MakeRecord({L"In", L"ImageButton", 10, 10, 50, 30, nullptr});
    // Ends at 30 + 11 = 41, one unit past the band.
    const auto below = MakeRecord({L"Out", L"ImageCheckBox", 10, 30, 50, 11, nullptr});
    // Lies far below the band, yet a glass text may still join its neighbours: the own-host rule
    // looks at the type first.
    const auto text = MakeRecord({L"T", L"GlassText", 10, 100, 50, 10, nullptr});
    EXPECT_FALSE(onGlass.NeedsOwnHost(*inside));
    EXPECT_TRUE(onGlass.NeedsOwnHost(*below));
    EXPECT_FALSE(onGlass.NeedsOwnHost(*text));
    // Without glass the band is empty, so the same button that shared a host above now counts as
    // off the band.
    EXPECT_TRUE(spawned.NeedsOwnHost(*inside));
}

// A tab page's reference is the tab host's own rectangle: no widening past
// its edges.
TEST(GlassHostTransform, TabPageReferenceEdgesAreNotPassed) {
    ForwardingDbSupport db;
    const RECT tabHost = {20, 30, 220, 130};
    // Fills the tab host exactly. Widened by one unit it would be [19,29,221,131], so all four
    // edges have to be cut back.
    auto text = MakeRecord({L"A", L"GlassText", 20, 30, 200, 100, nullptr});
    std::vector<ControlRecord*> chain{text.get()};
    std::vector<std::unique_ptr<ControlRecord>> added;
    ASSERT_TRUE(GlassHost(&db, tabHost, false).Transform(chain, added));
    EXPECT_EQ(L"HOST_0 DirectUIHost [20,30,220,130] a3", Describe(*chain.front()));
}

// The reader runs the step over its chain and keeps the hosts: they are found
// by name and own their members as children.
TEST(GlassHostTransform, ReaderKeepsHostsOverARealPackage) {
    UiTestPackage package;
    const std::initializer_list<const wchar_t*> dialogColumns = {
        L"Dialog", L"HCentering", L"VCentering", L"Width", L"Height", L"Attributes", L"Title", L"Control_First",
        L"Control_Default", L"Control_Cancel"};
    // Title is the first control; the Control_Next values then lead from Title to Next to Shiny,
    // where a null ends the chain.
    ASSERT_TRUE(package.Insert(L"Dialog", dialogColumns,
                               {L"Glassy", 50, 50, 300, 200, 3, L"Glass", L"Title", L"Next", L"Next"}));
    const std::initializer_list<const wchar_t*> columns = {L"Dialog_", L"Control", L"Type", L"X", L"Y", L"Width",
                                                           L"Height", L"Attributes", L"Property", L"Text",
                                                           L"Control_Next", L"Help"};
    // Ends at 5 + 20 = 25, inside the band of 30, so this Text is expected to come back as
    // GlassText.
    ASSERT_TRUE(package.Insert(L"Control", columns,
                               {L"Glassy", L"Title", L"Text", 10, 5, 200, 20, 3, UiValue::MakeNull(), L"Welcome",
                                L"Next", UiValue::MakeNull()}));
    ASSERT_TRUE(package.Insert(L"Control", columns,
                               {L"Glassy", L"Next", L"PushButton", 230, 170, 56, 17, 3, UiValue::MakeNull(),
                                L"Next", L"Shiny", UiValue::MakeNull()}));
    // A plain PushButton in this table; the TW_ControlEx row below makes it an ImageButton, and
    // that type is what the glass step has to see.
    ASSERT_TRUE(package.Insert(L"Control", columns,
                               {L"Glassy", L"Shiny", L"PushButton", 10, 170, 56, 17, 3, UiValue::MakeNull(),
                                L"Go", UiValue::MakeNull(), UiValue::MakeNull()}));
    ASSERT_TRUE(package.Insert(L"TW_ControlEx", {L"Dialog_", L"Control", L"Type", L"Parent", L"Attributes", L"Data"},
                               {L"Glassy", L"Shiny", L"ImageButton", UiValue::MakeNull(), 5, L"data"}));
    ASSERT_TRUE(package.SetProperty(L"TW_EXTEND_GLASS", L"30"));
    ASSERT_TRUE(package.Open());

    DialogRecord dialog(package.Db());
    ASSERT_TRUE(dialog.Load(L"Glassy"));
    ControlTableReader reader(package.Db());
    // The reference rectangle repeats the 300 x 200 size from the Dialog row.
    GlassHost host(package.Db(), RECT{0, 0, 300, 200}, true);
    ASSERT_TRUE(reader.Load(dialog, &host));
    // Next is not image-drawn and separates the two groups. Shiny spans 10 to 66 and 170 to 187,
    // which widens to [9,169,67,188]; Title's group is the topmost and takes the band.
    EXPECT_EQ((std::vector<std::wstring>{L"HOST_0 DirectUIHost [0,0,300,30] a3", L"Title GlassText ^HOST_0",
                                         L"Next PushButton", L"HOST_1 DirectUIHost [9,169,67,188] a3",
                                         L"Shiny ImageButton ^HOST_1"}),
              DescribeAll(reader.GetChain()));
    // Found by its own name after the rewrite: gaining a parent does not remove a record from the
    // lookup.
    ControlRecord* shiny = reader.Find(L"Shiny");
    ASSERT_NE(nullptr, shiny);
    // The rewrite keeps what the TW_ControlEx row gave.
    EXPECT_EQ(5, shiny->GetExAttributes());
    EXPECT_EQ(L"data", shiny->GetData());
    std::vector<ControlRecord*> children;
    reader.FindChildren(children, reader.Find(L"HOST_1"));
    // Compares pointers, so the child has to be the very record that Find returned, not an equal
    // one.
    EXPECT_EQ(std::vector<ControlRecord*>{shiny}, children);
    children.clear();
    // A null parent asks for the top level. Title and Shiny are missing from the answer because
    // they now belong to their hosts.
    reader.FindChildren(children, nullptr);
    EXPECT_EQ((std::vector<std::wstring>{L"HOST_0 DirectUIHost [0,0,300,30] a3", L"Next PushButton",
                                         L"HOST_1 DirectUIHost [9,169,67,188] a3"}),
              DescribeAll(children));
}

}  // namespace
