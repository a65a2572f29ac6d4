// The control factory: the type table and its variants, the process-wide
// VisualStyleSwitch, the GroupBox prefix test, the ignored-lines count and
// the TabHost flags handed to the creators.
#include "stubs/setup/nativeui/ControlFactory.h"

#include "stubs/setup/nativeui/MergedControlRecord.h"
#include "stubs/setup/nativeui/NativeControl.h"
#include "stubs/setup/nativeui/ThemeSupport.h"
#include "tests/support/nativeui/FakeControlHost.h"
#include "tests/support/nativeui/ForwardingDbSupport.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A failed comparison prints class names instead of enum numbers this way. Each wchar_t is cut
// down to one char, which keeps ASCII names intact and would garble others.
std::string Name(ControlClass controlClass) {
    const std::wstring name = ControlClassName(controlClass);
    return std::string(name.begin(), name.end());
}

// A control for the creators of the test table.
class CreatedControl : public NativeControl {
public:
    // The host and parent go to the base class, and the whole request is copied as well, so a test
    // can inspect it after the factory call has returned.
    explicit CreatedControl(const ControlCreation& creation)
        : NativeControl(creation.host, creation.parent), creation(creation) {}
    // Empty, so even a call to Create would make no window for these tests.
    void Create() override {}
    // Held by value, but the pointers inside still refer to the caller's objects: the copy does
    // not keep the record or the host alive.
    ControlCreation creation;
};

// The result is typed as the base class, as a creator must return it. Built casts it back to
// CreatedControl to reach the copied request.
std::unique_ptr<NativeControl> CreateRecorded(const ControlCreation& creation) {
    return std::make_unique<CreatedControl>(creation);
}

// Every class has a creator.
ControlCreator EveryClass(ControlClass) { return &CreateRecorded; }
// Stands for a class that the type table knows but that has no creator, which lets a test tell
// that case from an unknown type.
ControlCreator NoClass(ControlClass) { return nullptr; }

// Forgets the switch around a test, so its first call decides.
class FactoryTest : public testing::Test {
protected:
    // The switch lives as long as the process, so a value decided by an earlier test would
    // otherwise be used here.
    void SetUp() override { ControlFactory::ForgetVisualStyleSwitch(); }
    // Clears the value this test decided, so that it does not leak into other tests in the same
    // process.
    void TearDown() override { ControlFactory::ForgetVisualStyleSwitch(); }

    // The class CreateControl hands its creator for a record of the type.
    ControlClass Built(const std::wstring& type, const std::wstring& text = std::wstring(),
                       ControlCreation* creation = nullptr) {
        ControlRecordValues values;
        // The dialog and control names are arbitrary; the tests vary the type and the text.
        values.dialog = L"D1";
        values.name = L"C";
        values.type = type;
        values.text = text;
        MergedControlRecord record(values);
        // EveryClass answers any class with a creator, so a null result cannot be blamed on a
        // missing one.
        std::unique_ptr<NativeControl> control = ControlFactory::CreateControl(&record, &host_, nullptr, &EveryClass);
        // A null control is reported as None. A test that expects None therefore checks that no
        // control was made at all.
        if (!control)
            return ControlClass::None;
        // The unchecked cast is valid because EveryClass always hands out CreateRecorded, which
        // makes a CreatedControl. With another creator it would be undefined behaviour.
        auto* created = static_cast<CreatedControl*>(control.get());
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_EQ(&host_, created->GetHost());
        EXPECT_EQ(&record, created->creation.record);
        // The copy outlives the record, which is a local of this function. Callers may read the
        // counts and flags in it but must not follow its record pointer.
        if (creation)
            *creation = created->creation;
        return created->creation.controlClass;
    }

    // The fixture does not attach this to the host; a test that needs it sets host_.dbSupport
    // before calling Built. Declared ahead of host_, it is destroyed after the host that points to
    // it.
    ForwardingDbSupport db_;
    FakeControlHost host_;
};

}  // namespace

// ChooseControlClass takes the switch and the prefix result as arguments, so this test needs no
// fixture, host or database.
TEST(ControlFactoryChoice, TheFortyTypesInOrder) {
    using C = ControlClass;
    // A row holds the results for the switch off and on. The results with a prefix are derived
    // from these in the loop, so they have no column.
    const struct {
        const wchar_t* type;
        C plain;    // switch off, no prefix
        C styled;   // switch on
    } rows[] = {
        {L"Text", C::TextControl, C::TextControl},
        {L"Edit", C::EditControl, C::StyledEditControl},
        {L"PushButton", C::PushButtonControl, C::PushButtonControl},
        {L"CommandLinkButton", C::CommandLinkButtonControl, C::CommandLinkButtonControl},
        {L"CheckBox", C::CheckBoxControl, C::CheckBoxControl},
        {L"RadioButtonGroup", C::RadioButtonGroupControl, C::RadioButtonGroupControl},
        {L"GroupBox", C::GroupBoxControl, C::StyledGroupBoxControl},
        {L"PathEdit", C::PathEditControl, C::PathEditControlOnRichEdit},
        {L"MaskedEdit", C::MaskedEditControl, C::StyledMaskedEditControl},
        {L"ScrollableText", C::ScrollableTextControl, C::ScrollableTextControl},
        {L"Bitmap", C::BitmapControl, C::BitmapControl},
        {L"Icon", C::IconControl, C::IconControl},
        {L"Line", C::LineControl, C::LineControl},
        {L"VLine", C::VLineControl, C::VLineControl},
        {L"Billboard", C::None, C::None},
        {L"ComboBox", C::ComboBoxControl, C::ComboBoxControl},
        {L"ListBox", C::ListBoxControl, C::ListBoxControl},
        {L"ListView", C::ListViewControl, C::ListViewControl},
        {L"CheckList", C::CheckListControl, C::CheckListControl},
        {L"DirectoryList", C::None, C::None},
        {L"VolumeCostList", C::VolumeCostListControl, C::VolumeCostListControl},
        {L"DirectoryCombo", C::None, C::None},
        {L"VolumeSelectCombo", C::VolumeSelectComboControl, C::VolumeSelectComboControl},
        {L"SelectionTree", C::SelectionTreeControl, C::SelectionTreeControl},
        {L"QuickSelectionTree", C::QuickSelectionTreeControl, C::QuickSelectionTreeControl},
        {L"QuickSelectionList", C::QuickSelectionListControl, C::QuickSelectionListControl},
        {L"ProgressBar", C::ProgressBarControl, C::ProgressBarControl},
        {L"Hyperlink", C::HyperLinkControl, C::HyperLinkControl},
        {L"RadioButton", C::RadioButtonControl, C::RadioButtonControl},
        {L"HtmlHost", C::HtmlHostControl, C::HtmlHostControl},
        {L"PrerequisiteSelector", C::ColumnsTreeControl, C::ColumnsTreeControl},
        {L"InstancesList", C::InstancesListControl, C::InstancesListControl},
        {L"TabHost", C::TabControl, C::TabControl},
        {L"DirectUIHost", C::DirectUIHostControl, C::DirectUIHostControl},
        {L"ImageButton", C::ImageButtonControl, C::ImageButtonControl},
        {L"ImageCheckBox", C::ImageCheckBoxControl, C::ImageCheckBoxControl},
        {L"GlassIcon", C::GlassIconControl, C::GlassIconControl},
        {L"GlassText", C::GlassTextControl, C::GlassTextControl},
        {L"StyledProgressBar", C::StyledProgressBarControl, C::StyledProgressBarControl},
        {L"ImageAnimation", C::ImageAnimationControl, C::ImageAnimationControl},
    };
    // Catches a row dropped or added by accident, which the loop alone would accept without
    // notice.
    ASSERT_EQ(40u, sizeof(rows) / sizeof(rows[0]));
    for (const auto& row : rows) {
        const std::string label(row.type, row.type + wcslen(row.type));
        EXPECT_EQ(Name(row.plain), Name(ControlFactory::ChooseControlClass(row.type, false, false))) << label;
        EXPECT_EQ(Name(row.styled), Name(ControlFactory::ChooseControlClass(row.type, true, false))) << label;
        // The prefix test matters for a GroupBox without the switch only.
        const C prefixed = row.plain == C::GroupBoxControl ? C::StyledGroupBoxControl : row.plain;
        // For GroupBox, switch off with a prefix gives StyledGroupBoxControl, while Edit with the
        // same arguments stays EditControl.
        EXPECT_EQ(Name(prefixed), Name(ControlFactory::ChooseControlClass(row.type, false, true))) << label;
        // Once the switch is on, a prefix changes nothing, so the expected class is the same as
        // without one.
        EXPECT_EQ(Name(row.styled), Name(ControlFactory::ChooseControlClass(row.type, true, true))) << label;
    }
    // Exact and case-sensitive.
    for (const wchar_t* type : {L"text", L"TEXT", L"Text ", L" Text", L"", L"Edit2", L"groupbox", L"TwText"}) {
        // Nothing is trimmed or folded: "Text " with its trailing space fails just as "text" does,
        // and so does the empty string.
        EXPECT_EQ(ControlClass::None, ControlFactory::ChooseControlClass(type, false, false));
        // Turning both flags on must not rescue an unknown type.
        EXPECT_EQ(ControlClass::None, ControlFactory::ChooseControlClass(type, true, true));
    }
}

// Null has several causes here, and the lookup passed in separates them: a known type without a
// creator, a type that is not in the table, and no record at all.
TEST_F(FactoryTest, ClassesNotBuiltYetAndUnknownTypesGiveNull) {
    host_.dbSupport = &db_;
    ControlRecordValues values;
    // A known type whose class has no creator.
    values.type = L"ImageAnimation";
    MergedControlRecord text(values);
    // The table gives ImageAnimation a class, so the null comes from the lookup.
    EXPECT_EQ(nullptr, ControlFactory::CreateControl(&text, &host_, nullptr, &NoClass));
    values.type = L"TEXT";
    MergedControlRecord upper(values);
    // Here the lookup would accept any class, so the null comes from the upper-case type.
    EXPECT_EQ(nullptr, ControlFactory::CreateControl(&upper, &host_, nullptr, &EveryClass));
    // A null record is allowed input and yields null.
    EXPECT_EQ(nullptr, ControlFactory::CreateControl(nullptr, &host_, nullptr, &EveryClass));
    // Billboard and the directory types never reach a creator.
    host_.dbSupport = &db_;
    EXPECT_EQ(ControlClass::None, Built(L"Billboard"));
    EXPECT_EQ(ControlClass::None, Built(L"DirectoryList"));
    EXPECT_EQ(ControlClass::None, Built(L"DirectoryCombo"));
    EXPECT_EQ(ControlClass::None, Built(L"text"));
}

TEST_F(FactoryTest, AGroupBoxWithAStylePrefixIsStyledWithoutTheSwitch) {
    host_.dbSupport = &db_;
    // No property is set in db_, so the first Built call decides the switch as off. The styled
    // class can then come from the text alone. The C++ literal stands for {\DlgTitle}Options.
    EXPECT_EQ(ControlClass::StyledGroupBoxControl, Built(L"GroupBox", L"{\\DlgTitle}Options"));
    EXPECT_EQ(ControlClass::StyledGroupBoxControl, Built(L"GroupBox", L"{&DlgTitle}Options"));
    EXPECT_EQ(ControlClass::GroupBoxControl, Built(L"GroupBox", L"Options"));
    // Braces alone are not enough: the group has to open with a backslash or an ampersand, and
    // "{5}" has neither.
    EXPECT_EQ(ControlClass::GroupBoxControl, Built(L"GroupBox", L"{5}Options"));
    EXPECT_EQ(ControlClass::GroupBoxControl, Built(L"GroupBox", L""));
    // The prefix is only a test for GroupBox.
    EXPECT_EQ(ControlClass::EditControl, Built(L"Edit", L"{\\DlgTitle}x"));
}

TEST_F(FactoryTest, TheFirstCallFixesTheVisualStyleSwitch) {
    host_.dbSupport = &db_;
    // Must be set before the first Built call, since that call reads the property and keeps the
    // answer.
    db_.properties[L"TW_CONTROL_VISUAL_STYLE"] = L"255;65280;16711680;0";
    EXPECT_EQ(ControlClass::StyledEditControl, Built(L"Edit"));
    // Cleared after the first dialog: later dialogs keep the styled classes.
    db_.properties.erase(L"TW_CONTROL_VISUAL_STYLE");
    // The property is gone by now, so a fresh read would choose EditControl; the styled class
    // shows that the kept answer is used.
    EXPECT_EQ(ControlClass::StyledEditControl, Built(L"Edit"));
    EXPECT_EQ(ControlClass::PathEditControlOnRichEdit, Built(L"PathEdit"));
    EXPECT_EQ(ControlClass::StyledMaskedEditControl, Built(L"MaskedEdit"));
    EXPECT_EQ(ControlClass::StyledGroupBoxControl, Built(L"GroupBox", L"plain"));
    // Another database later in the process changes nothing either.
    ForwardingDbSupport other;
    // No property was set on this database, yet the answer is still true: the switch is kept for
    // the process, not for one database.
    EXPECT_TRUE(ControlFactory::GetVisualStyleSwitch(&other));

    // And the other way round.
    ControlFactory::ForgetVisualStyleSwitch();
    // After the reset the property is absent, so this call decides off, and setting it on the next
    // line comes too late.
    EXPECT_EQ(ControlClass::EditControl, Built(L"Edit"));
    db_.properties[L"TW_CONTROL_VISUAL_STYLE"] = L"1;2;3;4";
    EXPECT_EQ(ControlClass::EditControl, Built(L"Edit"));
    EXPECT_EQ(ControlClass::GroupBoxControl, Built(L"GroupBox", L"plain"));
}

TEST_F(FactoryTest, ConcurrentFirstCallsReadTheSwitchOnce) {
    // Counts the reads of the property and holds each one a moment, so
    // that the other threads arrive while it runs.
    struct CountingDb : ForwardingDbSupport {
        // Counts reads of this one property; the others pass straight through, so they cannot
        // disturb the count.
        std::wstring GetProperty(const std::wstring& name) override {
            if (name == L"TW_CONTROL_VISUAL_STYLE") {
                ++reads;
                // Without the pause the first read could finish before another thread asks, and
                // the test would pass even if nothing guarded the first call.
                Sleep(20);
            }
            return ForwardingDbSupport::GetProperty(name);
        }
        // Atomic because unguarded callers would increment it at the same time, which is the very
        // case the test has to count correctly.
        std::atomic<int> reads{0};
    } db;
    db.properties[L"TW_CONTROL_VISUAL_STYLE"] = L"1;2;3;4";
    std::vector<std::thread> threads;
    std::atomic<int> on{0};
    // A manual-reset event, initially unsignalled. One SetEvent then releases all eight threads
    // together, where an auto-reset event would let a single one through.
    HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            // The timeout bounds the wait. A thread that reaches it still goes on to ask for the
            // switch.
            WaitForSingleObject(start, 5000);
            if (ControlFactory::GetVisualStyleSwitch(&db))
                ++on;
        });
    }
    SetEvent(start);
    // The threads use locals of this test by reference, so they must finish before the handle is
    // closed and the counters are read.
    for (auto& thread : threads)
        thread.join();
    CloseHandle(start);
    EXPECT_EQ(1, db.reads.load());
    // The threads that did not do the read must also see true, so they have to wait for the result
    // rather than see a switch that is still undecided.
    EXPECT_EQ(8, on.load());
}

TEST_F(FactoryTest, ScrollableTextGetsTheIgnoredLinesCount) {
    host_.dbSupport = &db_;
    const struct {
        const wchar_t* value;  // null: not set
        int lines;
    } rows[] = {{nullptr, 5}, {L"0", 0}, {L"7", 7}, {L"12", 12}, {L"many", 0}, {L"3 lines", 3}};
    // Unset gives 5, but a set "0" stays 0. Text is read as a leading number, so "3 lines" gives 3
    // and "many" gives 0.
    for (const auto& row : rows) {
        // db_ is shared by the rows, so an unset row has to erase what an earlier row may have
        // left.
        if (row.value)
            db_.properties[L"TwEulaReadIgnoredLines"] = row.value;
        else
            db_.properties.erase(L"TwEulaReadIgnoredLines");
        // Fresh for each row, so a count left from the previous row cannot satisfy the check.
        ControlCreation creation;
        EXPECT_EQ(ControlClass::ScrollableTextControl, Built(L"ScrollableText", L"", &creation));
        EXPECT_EQ(row.lines, creation.ignoredLines) << (row.value ? std::string(row.value, row.value + wcslen(row.value)) : "unset");
    }
    // Without a database the count falls back to 5, the same as for an unset property.
    EXPECT_EQ(5, ControlFactory::ReadIgnoredLines(nullptr));
}

TEST_F(FactoryTest, TheTabHostGetsTheVersionAndThemeFlags) {
    host_.dbSupport = &db_;
    for (bool vista : {true, false}) {
        // Installed anew for each pass, before the control is built, because the factory asks for
        // the system's version during that call.
        ScopedFakeSystem fake;
        FakeSystem().vista = vista;
        ControlCreation creation;
        EXPECT_EQ(ControlClass::TabControl, Built(L"TabHost", L"", &creation));
        EXPECT_EQ(vista, creation.vistaOrLater);
        // Asked without the Vista condition.
        EXPECT_EQ(IsVisualThemeActive(false), creation.visualThemeActive);
    }
}
