// The image-drawn controls built from real packages through the factory and
// the layout step that gathers them into DirectUI hosts: one host window per
// group and no window per element, the hosts' visibility, the glass text
// following its property, the styled bar's fill, the image check box's
// events and the image animation's once-only plays.
#include "stubs/setup/controls/DirectUIHostControl.h"
#include "stubs/setup/controls/GlassIconControl.h"
#include "stubs/setup/controls/GlassTextControl.h"
#include "stubs/setup/controls/ImageButtonControl.h"
#include "stubs/setup/controls/ImageAnimationControl.h"
#include "stubs/setup/controls/ImageCheckBoxControl.h"
#include "stubs/setup/controls/StyledProgressBarControl.h"
#include "stubs/setup/eventsystem/EventMappings.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/eventsystem/MsiEventHandler.h"
#include "stubs/setup/nativeui/AnimationElement.h"
#include "stubs/setup/nativeui/ButtonElement.h"
#include "stubs/setup/nativeui/ControlFactory.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/GlassHost.h"
#include "stubs/setup/nativeui/ProgressElement.h"
#include "stubs/setup/nativeui/TextElement.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include "tests/support/UiDriver.h"
#include <gtest/gtest.h>
#include <array>
#include <mutex>

using namespace controls_test;

namespace {

// Copies each wide character into one char, which keeps ASCII text only. That is enough here
// because the result goes into trace and failure messages, not into a comparison.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Notes the events of the given ids with their values.
class EventRecorder : public EventSubscriber {
public:
    struct Seen {
        EventId id;
        std::wstring arg1;
        std::wstring arg2;
        int32_t value;
    };
    // EventPublisher has threads of its own, so an event may arrive while the test thread is
    // reading. The lock keeps seen_ consistent between this method and Of.
    bool OnEvent(const Event& event) override {
        std::lock_guard<std::mutex> guard(lock_);
        seen_.push_back({event.Id, event.Arg1, event.Arg2, event.Value});
        return false;
    }
    std::wstring GetName() const override { return L"EventRecorder"; }
    // Returns copies in order of arrival, so a test can use size() and back() on the result
    // without holding the lock, even if more events come in meanwhile.
    std::vector<Seen> Of(EventId id) {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<Seen> found;
        for (const Seen& seen : seen_) {
            if (seen.id == id)
                found.push_back(seen);
        }
        return found;
    }

protected:
    const EventId* GetEventIds() const override {
        // The list ends with a 0 id, and it is static because the caller gets a bare pointer that
        // must outlive this call.
        static const EventId ids[] = {EventIds::SetProperty, EventIds::CheckAllItems, 0};
        return ids;
    }

private:
    std::mutex lock_;
    std::vector<Seen> seen_;
};

// Shared by the strip painted in AddGlassDialog and the pixel checks that look for it. It must
// stay different from the gray and the green of the other two rows, or the checks could not tell
// the states apart.
constexpr COLORREF kIndeterminateRow = RGB(0, 0, 140);

// A test first inserts its rows, then calls OpenPackage and then BuildGrouped. Rows have to be in
// the package before the build, since the controls are made from the records loaded there. Find,
// Hosts and ClickElement work on what BuildGrouped left in controls_.
class ImageControlsTest : public PackageControlsTest {
protected:
    // Publisher threads get up to 5000 ms to finish before the base class tears down, so none is
    // still delivering events while the fixture goes away. A thread that outlasts the wait fails
    // the test.
    void TearDown() override {
        EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
        PackageControlsTest::TearDown();
        LoadEventMappings(nullptr);
    }

    // "Glass": Box (ImageCheckBox on P, strip "BoxStrip"), Label (GlassText
    // "[P]" on P), Fixed (GlassText without its property), Bar
    // (StyledProgressBar), Anim (ImageAnimation, strip "AnimStrip"); a
    // CheckBox row P = "on".
    void AddGlassDialog(int barExAttributes = 0) {
        // The dialog names Box as its first control, and the last name in each row below is the
        // control that follows it: Box, Label, Fixed, Bar, Anim and back to Box. A control added
        // here has to be linked into this ring.
        ASSERT_TRUE(InsertDialog(*package_, L"Glass", 320, 200, L"Box"));
        // In the attributes, 0x1 is visible and 0x2 is enabled, so 0x3 gives a control that is
        // shown and usable. BuildGrouped reads the 0x1 bit in its visibility pass.
        ASSERT_TRUE(Insert(L"Box", L"ImageCheckBox", {10, 10, 150, 16}, 0x3, L"P", L"Install the &extras",
                           L"Label", L"BoxStrip"));
        ASSERT_TRUE(Insert(L"Label", L"GlassText", {10, 40, 200, 14}, 0x3, L"P", L"P is [P].", L"Fixed"));
        // Fixed is tied to P like Label, but its text has no [P] in it. This lets a test show that
        // the text and not the Property column decides whether a change of P matters.
        ASSERT_TRUE(Insert(L"Fixed", L"GlassText", {10, 60, 200, 14}, 0x3, L"P", L"A fixed text", L"Bar"));
        ASSERT_TRUE(Insert(L"Bar", L"StyledProgressBar", {10, 90, 200, 12}, 0x3, nullptr, nullptr, L"Anim"));
        ASSERT_TRUE(Insert(L"Anim", L"ImageAnimation", {230, 120, 32, 32}, 0x3, nullptr, nullptr, L"Box",
                           L"AnimStrip"));
        if (barExAttributes) {
            ASSERT_TRUE(AddControlEx(L"Bar", L"StyledProgressBar", barExAttributes));
        }
        // The Value column is what the property receives when the box is checked. A click on Box
        // therefore sets P to "on", and the next click sets it to the empty string.
        ASSERT_TRUE(package_->Insert(L"CheckBox", {L"Property", L"Value"}, {L"P", L"on"}));
        // Box: 12 frames, the unchecked row light gray, the checked row
        // green, the indeterminate row dark blue.
        ASSERT_TRUE(InsertBinary(*package_, L"BoxStrip", MakeBmp(12 * 16, 16, [](int x, int) {
                                     const int frame = x / 16;
                                     return frame >= 8 ? kIndeterminateRow
                                            : frame >= 4 ? RGB(0, 160, 0) : RGB(220, 220, 220);
                                 })));
        // Two frames of 32 by 32 pixels, the first red and the second blue, so the frame on
        // display can be told from its colour.
        ASSERT_TRUE(InsertBinary(*package_, L"AnimStrip", MakeBmp(64, 32, [](int x, int) {
                                     return x < 32 ? RGB(200, 0, 0) : RGB(0, 0, 200);
                                 })));
    }
    // A Control row of "Glass" at (x, y, width, height); a Data text goes
    // to its TW_ControlEx row.
    bool Insert(const wchar_t* name, const wchar_t* type, std::array<int, 4> box, int attributes,
                const wchar_t* property, const wchar_t* text, const wchar_t* next, const wchar_t* data = nullptr) {
        if (!InsertControl(*package_, L"Glass", name, type, box[0], box[1], box[2], box[3], attributes, property,
                           text, next))
            return false;
        // Without a Data text no TW_ControlEx row is written and the result is still true. With
        // one, the row gets a null Parent and Attributes 0, so extended attributes have to come
        // from AddControlEx.
        return !data || package_->Insert(L"TW_ControlEx",
                                         {L"Dialog_", L"Control", L"Type", L"Parent", L"Attributes", L"Data"},
                                         {L"Glass", name, type, UiValue::MakeNull(), 0, data});
    }
    // The counterpart of the row written by Insert: it carries extended attributes and leaves Data
    // null. AddGlassDialog calls it for Bar, which has no Data text and so has no such row yet.
    bool AddControlEx(const wchar_t* control, const wchar_t* type, int exAttributes) {
        return package_->Insert(L"TW_ControlEx", {L"Dialog_", L"Control", L"Type", L"Parent", L"Attributes", L"Data"},
                                {L"Glass", control, type, UiValue::MakeNull(), exAttributes, UiValue::MakeNull()});
    }

    // As the dialog builds: the records rewritten by the layout step, each
    // top-level control and then its children (adopted), the visibility
    // pass, the subscriptions.
    void BuildGrouped() {
        // The layout step measures against the dialog's own size as its record gives it, with the
        // origin at 0,0.
        RECT reference = {0, 0, dialogRecord_->GetWidth(), dialogRecord_->GetHeight()};
        GlassHost glass(package_->Db(), reference, false);
        // The reader belongs to host_, and grouped_ only borrows it. The records it loads are
        // handed to the controls, so it has to stay alive as long as they do.
        grouped_ = host_.AddTableReader();
        ASSERT_TRUE(grouped_->Load(*dialogRecord_, &glass));
        std::vector<ControlRecord*> top;
        grouped_->FindChildren(top, nullptr);
        for (ControlRecord* record : top) {
            NativeControl* control = Make(record, nullptr);
            // A record for which the factory makes no control is skipped together with its
            // children, since there is no parent to adopt them.
            if (!control)
                continue;
            std::vector<ControlRecord*> children;
            grouped_->FindChildren(children, record);
            for (ControlRecord* child : children) {
                if (NativeControl* made = Make(child, control))
                    control->AddChild(made);
            }
        }
        // Visibility waits until every child has been adopted, because a host's StaysHidden answer
        // depends on its elements. Shown any earlier, a host whose elements are all hidden could
        // appear as an empty window.
        for (auto& control : controls_) {
            if ((control->GetAttributes() & 0x1) && !control->StaysHidden())
                control->Show(true);
        }
        // Subscribing comes last, so that an event reaching one control finds the others already
        // created, adopted and shown.
        for (auto& control : controls_)
            control->SubscribeEvents();
        PumpMessagesFor(100);
    }
    // Makes one control and takes it through the fixed order SetRecord, Create, Init. controls_
    // owns it, while dialog_.controls and the returned pointer only refer to it. It is registered
    // in both lists before Create runs. The parent is null for a top-level control.
    NativeControl* Make(ControlRecord* record, NativeControl* parent) {
        std::unique_ptr<NativeControl> control = ControlFactory::CreateControl(record, &host_, parent);
        if (!control)
            return nullptr;
        NativeControl* raw = control.get();
        controls_.push_back(std::move(control));
        dialog_.controls.push_back(raw);
        raw->SetRecord(record);
        raw->Create();
        raw->Init();
        return raw;
    }
    // Looks a control up by its exact record name. An unknown name adds a test failure and gives
    // null. A control of another type also gives null but adds no failure here, so callers check
    // the result. Asking for the base ImageControl suits elements of differing types.
    template <class Control>
    Control* Find(const wchar_t* name) {
        for (auto& control : controls_) {
            if (control->GetRecord() && control->GetRecord()->GetName() == name)
                return dynamic_cast<Control*>(control.get());
        }
        ADD_FAILURE() << "no control " << Narrow(name);
        return nullptr;
    }
    // The hosts have no rows in the test package. The layout step adds their records, so they turn
    // up in controls_ like any other control and are recognised by their type.
    std::vector<DirectUIHostControl*> Hosts() {
        std::vector<DirectUIHostControl*> hosts;
        for (auto& control : controls_) {
            if (auto* host = dynamic_cast<DirectUIHostControl*>(control.get()))
                hosts.push_back(host);
        }
        return hosts;
    }
    // A left click at the centre of the element, served until handled.
    void ClickElement(ImageControl* control) {
        // An element has no window of its own, so its rectangle is in the client coordinates of
        // the host window that displays it. The centre has to be converted to screen coordinates
        // before the click.
        const RECT rect = control->GetElement()->GetRect();
        POINT centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ClientToScreen(control->GetDisplayWindow(), &centre);
        // The counter is attached to the host window before the click is sent, so the button
        // release cannot be missed. Pumping until it has been counted means that the caller can
        // check the outcome straight away. Callers activate the dialog first so that the click
        // reaches it.
        MessageCounter up(WM_LBUTTONUP);
        ASSERT_TRUE(up.SubclassWindow(control->GetDisplayWindow()));
        ASSERT_TRUE(UiDriver::ClickAt(centre));
        EXPECT_TRUE(control_test::PumpUntil([&up] { return up.count > 0; }));
        up.UnsubclassWindow();
    }
    // The value is written before the event is published. The event carries only the property's
    // name, so a listener has to find the new value in the database by then.
    void ChangeProperty(const wchar_t* name, const wchar_t* value) {
        ASSERT_TRUE(package_->Db()->SetProperty(name, value));
        dispatcher_.Publish(Event(EventIds::TwPropertyChanged, name));
    }

    ControlTableReader* grouped_ = nullptr;
};

}  // namespace

TEST(DirectUIHostGlass, OnlyAFullWidthHostAtTheTopLeftOfAGlassDialogCarriesTheExtender) {
    // The extender needs the property, a left and top of exactly 0, and a width equal to the
    // dialog's 400. The row {1, 0, 401, 60} is 400 wide and still fails on its left edge. Widths
    // of 399 and 401 both fail, so there is no tolerance.
    const struct {
        bool property;
        RECT rect;
        bool extender;
    } rows[] = {
        {true, {0, 0, 400, 60}, true},    {false, {0, 0, 400, 60}, false}, {true, {1, 0, 401, 60}, false},
        {true, {0, 1, 400, 61}, false},   {true, {0, 0, 399, 60}, false},  {true, {0, 0, 401, 60}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.property << " " << row.rect.left << "," << row.rect.top << ","
                                        << row.rect.right);
        EXPECT_EQ(row.extender, DirectUIHostControl::IsGlassExtender(row.property, row.rect, 400));
    }
}

TEST(GlassTextFormat, AttributesChooseTheDrawTextFlags) {
    // Word breaking is present in every row. Bit 0x20000 adds DT_NOPREFIX, which draws an
    // ampersand as it stands, and 0x40000 adds DT_END_ELLIPSIS. The last row sets both along with
    // 0x40, which contributes no flag.
    const struct {
        int32_t attributes;
        UINT format;
    } rows[] = {
        {0x3, DT_WORDBREAK},
        {0x20003, DT_WORDBREAK | DT_NOPREFIX},
        {0x40003, DT_WORDBREAK | DT_END_ELLIPSIS},
        {0x60043, DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.format, GlassTextControl::FormatFor(row.attributes)) << std::hex << row.attributes;
}

TEST(ImageCheckBoxStates, SelectAllCountsGiveNoneAllOrIndeterminate) {
    // State 0 is unchecked, 1 checked and 2 indeterminate. In the row 0 of 0 the two counts are
    // equal, yet the result is 0, so the test for none has to win over the test for all.
    const struct {
        int32_t checked;
        int32_t all;
        int state;
    } rows[] = {{0, 3, 0}, {3, 3, 1}, {1, 3, 2}, {0, 0, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(row.state, ImageCheckBoxControl::SelectAllState(row.checked, row.all)) << row.checked << "/" << row.all;
}

TEST(GlassIconSize, FixedSizeTakesTheIconSizeBitsElseTheRectangle) {
    // 0x100000 is the fixed-size bit, and the size comes from 0x200000 for 16, 0x400000 for 32 and
    // both for 48. The result 0 means that the rectangle decides. 0x600000 has both size bits but
    // lacks the fixed-size bit, so it gives 0.
    const struct {
        int32_t attributes;
        int size;
    } rows[] = {{0x100000, 0}, {0x300000, 16}, {0x500000, 32}, {0x700000, 48}, {0x600000, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(row.size, GlassIconControl::FixedIconSize(row.attributes)) << std::hex << row.attributes;
}

TEST(ImageButtonSettings, FadeRateBelowOneIsTheDefault) {
    // An empty text, zero and a negative number all fall back to 35, while a value of 1 or more is
    // taken as it is.
    const struct {
        const wchar_t* value;
        int rate;
    } rows[] = {{L"", 35}, {L"0", 35}, {L"-5", 35}, {L"10", 10}, {L"60", 60}};
    for (const auto& row : rows)
        EXPECT_EQ(row.rate, ImageButtonControl::FrameRateFor(row.value)) << Narrow(row.value);
}

TEST(ImageButtonSettings, TextPlacementNeedsFourPiecesAndScalesTheOffsets) {
    // The pieces are horizontal, vertical, x offset and y offset, the first two being DrawText
    // alignment values. At scale 24 the offsets double, so 4 becomes 8 and -4 becomes -8. An
    // alignment that is not valid falls back to centre, as 5,3 becomes 1,4. An empty piece still
    // counts as a piece and reads as 0, whereas three or five pieces are refused and leave the
    // defaults 1, 4, 0, 0.
    const struct {
        const wchar_t* value;
        bool taken;
        int horizontal, vertical, x, y;
    } rows[] = {
        {L"2,8,4,-4", true, 2, 8, 8, -8},  // bottom right, at scale 24
        {L"0,0,0,0", true, 0, 0, 0, 0},    {L"5,3,1,1", true, 1, 4, 2, 2},
        {L"2,8,4", false, 1, 4, 0, 0},     {L"2,8,4,4,4", false, 1, 4, 0, 0},
        {L"", false, 1, 4, 0, 0},          {L"2,,4,4", true, 2, 0, 8, 8},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.value));
        // A new placement for each row keeps one row's values from showing up in the next, which
        // matters for the refused texts that are expected to give the defaults.
        ImageButtonControl::TextPlacement placement;
        EXPECT_EQ(row.taken, ImageButtonControl::ParseTextPlacement(row.value, 24, placement));
        EXPECT_EQ(row.horizontal, placement.horizontal);
        EXPECT_EQ(row.vertical, placement.vertical);
        EXPECT_EQ(row.x, placement.offsetX);
        EXPECT_EQ(row.y, placement.offsetY);
    }
}

TEST_F(ImageControlsTest, ShiftRightMovesTheImageTwoPixelsOnATransparentCanvas) {
    BitmapPtr image = MakeSolidImage(6, 2, 0xFF112233);
    BitmapPtr shifted = StyledProgressBarControl::ShiftRight(image.get(), 2);
    ASSERT_NE(nullptr, shifted);
    // The canvas keeps the width of 6, so a shift by 2 leaves columns 0 and 1 transparent, starts
    // the image at column 2 and drops its last two columns. At column 1 only the alpha byte is
    // compared.
    EXPECT_EQ(6u, shifted->GetWidth());
    EXPECT_EQ(0u, PixelAt(shifted.get(), 1, 1) >> 24);
    EXPECT_EQ(0xFF112233u, PixelAt(shifted.get(), 2, 1));
    EXPECT_EQ(0xFF112233u, PixelAt(shifted.get(), 5, 0));
}

TEST_F(ImageControlsTest, ElementsDrawInHostWindowsAndTheCheckBoxGetsAHostOfItsOwn) {
    AddGlassDialog();
    OpenPackage(L"Glass");
    BuildGrouped();
    const std::vector<DirectUIHostControl*> hosts = Hosts();
    // One host gathers Label, Fixed, Bar and Anim, and the other holds Box alone.
    ASSERT_EQ(2u, hosts.size());
    for (DirectUIHostControl* host : hosts) {
        HWND window = host->GetWindow();
        ASSERT_NE(nullptr, window);
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        EXPECT_EQ(std::wstring(ElementHost::kClassName), name);
        EXPECT_EQ(dialog_.GetHwnd(), GetParent(window));
        EXPECT_TRUE(IsWindowVisible(window));
        // WS_POPUP is part of the mask but not of the expected value, so the comparison also
        // proves that this style is absent.
        EXPECT_EQ(static_cast<DWORD>(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN),
                  static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) &
                      (WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_POPUP));
        // The host's window is the only one: no element has a child window.
        EXPECT_EQ(nullptr, GetWindow(window, GW_CHILD));
    }
    auto* box = Find<ImageCheckBoxControl>(L"Box");
    ASSERT_NE(nullptr, box);
    auto* boxHost = dynamic_cast<DirectUIHostControl*>(box->GetParentControl());
    ASSERT_NE(nullptr, boxHost);
    ASSERT_EQ(1u, boxHost->GetChildren().size());
    for (const wchar_t* name : {L"Label", L"Fixed", L"Bar", L"Anim"}) {
        SCOPED_TRACE(Narrow(name));
        auto* control = Find<ImageControl>(name);
        ASSERT_NE(nullptr, control);
        EXPECT_NE(boxHost, control->GetParentControl());
        EXPECT_EQ(control->GetParentControl()->GetWindow(), control->GetDisplayWindow());
        EXPECT_FALSE(control->IsTabStop());
    }
    // A plain element answers null for its own window, and GetDisplayWindow is the way to reach
    // the host window it is drawn in.
    EXPECT_EQ(nullptr, Find<ImageControl>(L"Label")->GetWindow());
    // The bar answers the host's window (its progress is bound to the top-level window through it).
    EXPECT_EQ(Find<ImageControl>(L"Bar")->GetDisplayWindow(), Find<ImageControl>(L"Bar")->GetWindow());
    SaveWholeWindowPng(dialog_, ShotPath(L"image-controls"));
}

TEST_F(ImageControlsTest, AHostOfHiddenElementsStaysHiddenUntilOneIsShown) {
    ASSERT_TRUE(InsertDialog(*package_, L"Glass", 320, 200, L"One"));
    // 0x2 is enabled without visible, so neither element is shown by the build and the host has
    // nothing to display.
    ASSERT_TRUE(Insert(L"One", L"GlassText", {10, 10, 200, 14}, 0x2, nullptr, L"One", L"Two"));
    ASSERT_TRUE(Insert(L"Two", L"GlassText", {10, 30, 200, 14}, 0x2, nullptr, L"Two", L"One"));
    OpenPackage(L"Glass");
    BuildGrouped();
    ASSERT_EQ(1u, Hosts().size());
    DirectUIHostControl* host = Hosts()[0];
    EXPECT_TRUE(host->StaysHidden());
    EXPECT_FALSE(IsWindowVisible(host->GetWindow()));
    auto* two = Find<ImageControl>(L"Two");
    // Showing one element is enough to bring up the host, although One stays hidden. Hiding that
    // only visible element takes the host window away again.
    two->Show(true);
    EXPECT_TRUE(two->IsVisible());
    EXPECT_FALSE(host->StaysHidden());
    EXPECT_TRUE(IsWindowVisible(host->GetWindow()));
    two->Show(false);
    EXPECT_FALSE(IsWindowVisible(host->GetWindow()));
}

TEST_F(ImageControlsTest, AGlassTextFollowsOnlyThePropertyItShows) {
    AddGlassDialog();
    OpenPackage(L"Glass");
    // P is set before the build, so the first text already contains "one" without any change
    // event.
    ASSERT_TRUE(package_->Db()->SetProperty(L"P", L"one"));
    BuildGrouped();
    auto* label = Find<GlassTextControl>(L"Label");
    auto* fixed = Find<GlassTextControl>(L"Fixed");
    ASSERT_NE(nullptr, label);
    ASSERT_NE(nullptr, fixed);
    EXPECT_EQ(L"P is one.", label->GetElement()->GetText());
    ChangeProperty(L"P", L"two");
    // The text is read as soon as Publish has returned, with no messages pumped in between, so the
    // label has to update within that call.
    EXPECT_EQ(L"P is two.", label->GetElement()->GetText());
    EXPECT_EQ(L"A fixed text", fixed->GetElement()->GetText());
    EXPECT_FALSE(fixed->UpdateFromProperty());
}

TEST_F(ImageControlsTest, TheStyledBarFillsItsShareOfTheWidthAndNothingForAZeroMaximum) {
    AddGlassDialog();
    OpenPackage(L"Glass");
    BuildGrouped();
    auto* bar = Find<StyledProgressBarControl>(L"Bar");
    ASSERT_NE(nullptr, bar);
    ASSERT_EQ(bar, bar->GetProgressSink());
    auto* element = static_cast<ProgressElement*>(bar->GetElement());
    // The second colour is the fill, and it is the one filledColumns counts. Strong fixed colours
    // keep the count independent of the bar's normal look.
    element->SetColors(RGB(255, 255, 255), RGB(0, 0, 255));
    const RECT rect = element->GetRect();
    const int width = rect.right - rect.left;
    const int y = (rect.top + rect.bottom) / 2;
    HWND window = bar->GetDisplayWindow();
    auto filledColumns = [&] {
        // RDW_UPDATENOW paints before the call returns. Without it the pixels read below could
        // still show the previous position.
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        int filled = 0;
        for (int x = rect.left; x < rect.right; ++x)
            filled += WindowPixel(window, x, y) == RGB(0, 0, 255) ? 1 : 0;
        return filled;
    };
    // With a maximum of 200, position 50 fills a quarter of the width. The row with maximum 0
    // follows a completely filled bar, so it shows both that the share is not computed by dividing
    // by zero and that the old fill is cleared.
    const struct {
        int32_t maximum;
        int32_t position;
        int expected;  // filled columns
    } rows[] = {{200, 50, width / 4}, {200, 200, width}, {0, 50, 0}, {100, 0, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.position << " of " << row.maximum);
        bar->SetRange(0, row.maximum);
        // Setting a range puts the position back to 0. From the second row on this is a real
        // check, because the row before left a position behind.
        EXPECT_EQ(0, bar->GetPos());
        bar->SetPos(row.position);
        EXPECT_EQ(row.maximum, bar->GetRange(false));
        // One column of tolerance covers rounding when the width is not a multiple of four.
        EXPECT_NEAR(row.expected, filledColumns(), 1);
        if (row.maximum == 200 && row.position == 50)
            SaveWholeWindowPng(dialog_, ShotPath(L"styled-bar-quarter"));
    }
}

TEST_F(ImageControlsTest, AMarqueeBarLoopsOnTheHostsTimer) {
    // 0x400 goes into the bar's extended attributes and turns it into a marquee. The animation
    // then runs from the build on, without any range or position being set.
    AddGlassDialog(0x400);
    OpenPackage(L"Glass");
    BuildGrouped();
    auto* bar = Find<StyledProgressBarControl>(L"Bar");
    ASSERT_NE(nullptr, bar);
    FrameAnimation& animation = static_cast<ProgressElement*>(bar->GetElement())->GetAnimation();
    EXPECT_TRUE(animation.IsRunning());
    EXPECT_TRUE(animation.IsLooping());
    EXPECT_EQ(90, animation.GetLastFrame());
    EXPECT_EQ(35, animation.GetFrameRate());
    const int before = animation.GetCurrentFrame();
    // Nothing here steps the animation by hand, so the frame can change only through the messages
    // being pumped. The check is for a different frame and not a higher one, since a looping
    // animation may wrap round to its start.
    EXPECT_TRUE(control_test::PumpUntil([&] { return animation.GetCurrentFrame() != before; }));
}

TEST_F(ImageControlsTest, AClickPublishesTheValueAndCheckAllItemsWithoutASelectAllRow) {
    AddGlassDialog();
    OpenPackage(L"Glass");
    MsiEventHandler session(package_->Db(), &dispatcher_);
    session.Subscribe(&dispatcher_);
    EventRecorder recorder;
    recorder.Subscribe(&dispatcher_);
    BuildGrouped();
    auto* box = Find<ImageCheckBoxControl>(L"Box");
    ASSERT_NE(nullptr, box);
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    const struct {
        const wchar_t* value;
        // The box starts unchecked, so the first click gives state 1 and the value from the
        // CheckBox row, and the second gives state 0 and an empty value.
        int state;
    } clicks[] = {{L"on", 1}, {L"", 0}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ClickElement(box);
        EXPECT_EQ(clicks[i].state, box->GetCheckState());
        EXPECT_EQ(clicks[i].value, package_->Db()->GetProperty(L"P"));
        const auto sets = recorder.Of(EventIds::SetProperty);
        // The recorder keeps everything it has seen, so exactly i + 1 entries means one event per
        // click. A click that published twice would fail here.
        ASSERT_EQ(i + 1, sets.size());
        EXPECT_EQ(L"P", sets.back().arg1);
        EXPECT_EQ(clicks[i].value, sets.back().arg2);
        const auto all = recorder.Of(EventIds::CheckAllItems);
        ASSERT_EQ(i + 1, all.size());
        EXPECT_EQ(clicks[i].state, all.back().value);
        // The publisher's threads are joined before the label is read, so that a change still
        // being delivered cannot make the result depend on timing.
        EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
        if (i == 0) {
            // The property shown by the glass text follows the click.
            EXPECT_EQ(L"P is on.", Find<ImageControl>(L"Label")->GetElement()->GetText());
            SaveWholeWindowPng(dialog_, ShotPath(L"image-checkbox-checked"));
        }
    }
    // Both subscribers are locals and end before the fixture's dispatcher_, so they have to be
    // taken off it here. Otherwise it would be left with pointers to destroyed objects.
    recorder.Unsubscribe(&dispatcher_);
    session.Unsubscribe(&dispatcher_);
}

TEST_F(ImageControlsTest, ABusyDialogUndoesTheClickAndSelectAllCountsTakeTheBoxOver) {
    AddGlassDialog();
    OpenPackage(L"Glass");
    EventRecorder recorder;
    recorder.Subscribe(&dispatcher_);
    BuildGrouped();
    auto* box = Find<ImageCheckBoxControl>(L"Box");
    ASSERT_NE(nullptr, box);
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    // ClickElement returns only once the button release has been served, so the dialog counts as
    // busy for the whole click. The box then goes back to state 0 and publishes no value.
    host_.busy = true;
    ClickElement(box);
    host_.busy = false;
    EXPECT_EQ(0, box->GetCheckState());
    EXPECT_TRUE(recorder.Of(EventIds::SetProperty).empty());

    // One of three items checked gives state 2. From then on the counts drive the box: setting P
    // to "on" would otherwise check it, but the state stays 2.
    Event counts(EventIds::TwAllItemsChecked);
    counts.Param1 = 1;
    counts.Param2 = 3;
    box->OnMappedEvent(counts);
    EXPECT_EQ(2, box->GetCheckState());
    EXPECT_TRUE(box->IsSelectAllDriven());
    ChangeProperty(L"P", L"on");
    EXPECT_EQ(2, box->GetCheckState());
    recorder.Unsubscribe(&dispatcher_);
}

TEST_F(ImageControlsTest, SelectAllCountsDrawTheRowOfTheirState) {
    AddGlassDialog();
    OpenPackage(L"Glass");
    BuildGrouped();
    auto* box = Find<ImageCheckBoxControl>(L"Box");
    ASSERT_NE(nullptr, box);
    const RECT rect = box->GetElement()->GetRect();
    HWND window = box->GetDisplayWindow();
    // The counts are out of 3, so 1 and 2 are indeterminate, 3 is checked and 0 unchecked. Each
    // row changes the state left by the one before, so a box that did not redraw would show the
    // wrong colour.
    const struct {
        int32_t checked;
        COLORREF look;
    } rows[] = {{1, kIndeterminateRow}, {3, RGB(0, 160, 0)}, {0, RGB(220, 220, 220)}, {2, kIndeterminateRow}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.checked);
        Event counts(EventIds::TwAllItemsChecked);
        counts.Param1 = row.checked;
        counts.Param2 = 3;
        box->OnMappedEvent(counts);
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        // Frames are 16 pixels wide and of one colour, so a point 8 pixels in and halfway down
        // lies well inside the image and clear of the text.
        EXPECT_EQ(row.look, WindowPixel(window, rect.left + 8, (rect.top + rect.bottom) / 2));
        if (row.checked == 1)
            SaveWholeWindowPng(dialog_, ShotPath(L"image-checkbox-indeterminate"));
    }
}

TEST_F(ImageControlsTest, AnimatePlaysOnceUntilAnimateReversePlaysItBack) {
    AddGlassDialog();
    OpenPackage(L"Glass");
    BuildGrouped();
    auto* anim = Find<ImageAnimationControl>(L"Anim");
    ASSERT_NE(nullptr, anim);
    FrameAnimation& animation = static_cast<AnimationElement*>(anim->GetElement())->GetAnimation();
    // Steps the animation by hand so that the test need not wait for a timer. It ends only because
    // this animation does not loop.
    auto runToEnd = [&] {
        while (animation.IsRunning())
            animation.Step();
    };
    // A second call in the same direction plays nothing and leaves the direction as it was. A call
    // in the opposite direction plays and makes the first direction available again, as the fifth
    // step shows.
    const struct {
        bool forward;
        bool plays;
        int direction;
    } steps[] = {{true, true, 1}, {true, false, 1}, {false, true, -1}, {false, false, -1}, {true, true, 1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.forward << step.plays);
        anim->Animate(step.forward);
        EXPECT_EQ(step.plays, animation.IsRunning());
        EXPECT_EQ(step.direction, animation.GetDirection());
        // The played direction is checked before the run is finished, so Animate has to record it
        // at the start and not at the last frame.
        EXPECT_EQ(step.forward, anim->IsPlayedForward());
        // Each run has to finish before the next step. Otherwise a refused call would still find
        // the animation running from the step before.
        runToEnd();
    }
    PumpMessagesFor(100);
    SaveWholeWindowPng(dialog_, ShotPath(L"image-animation"));
}

TEST_F(ImageControlsTest, AnImageButtonTakesTheDefaultAndAClickStartsItsRows) {
    ASSERT_TRUE(InsertDialog(*package_, L"Glass", 320, 200, L"Go"));
    ASSERT_TRUE(Insert(L"Go", L"ImageButton", {10, 10, 80, 20}, 0x3, nullptr, L"&Go", L"Off"));
    // 0x1 is visible but not enabled, which makes Off the button that must refuse to become the
    // default.
    ASSERT_TRUE(Insert(L"Off", L"ImageButton", {100, 10, 80, 20}, 0x1, nullptr, L"Off", L"Go"));
    ASSERT_TRUE(package_->Execute(
        L"CREATE TABLE `ControlEvent` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` "
        L"CHAR(50) NOT NULL, `Argument` CHAR(255) NOT NULL, `Condition` CHAR(255), `Ordering` SHORT PRIMARY KEY "
        L"`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`)"));
    // An event name in brackets sets that property to the argument, so a click on Go puts
    // "clicked" into SEEN. The condition 1 is true whatever the state of the package.
    ASSERT_TRUE(package_->Insert(L"ControlEvent",
                                 {L"Dialog_", L"Control_", L"Event", L"Argument", L"Condition", L"Ordering"},
                                 {L"Glass", L"Go", L"[SEEN]", L"clicked", L"1", 1}));
    OpenPackage(L"Glass");
    MsiEventHandler session(package_->Db(), &dispatcher_);
    session.Subscribe(&dispatcher_);
    BuildGrouped();
    // Each image button has a host of its own.
    ASSERT_EQ(2u, Hosts().size());
    auto* go = Find<ImageButtonControl>(L"Go");
    auto* off = Find<ImageButtonControl>(L"Off");
    ASSERT_NE(nullptr, go);
    ASSERT_NE(nullptr, off);
    EXPECT_NE(go->GetDisplayWindow(), off->GetDisplayWindow());
    // BuildGrouped does not link the controls to one another, so the ring from Go to Off and back
    // is closed by hand.
    go->SetNext(off);
    off->SetNext(go);

    EXPECT_FALSE(off->MakeDefault(false));  // disabled
    EXPECT_TRUE(go->MakeDefault(false));
    EXPECT_TRUE(go->IsDefault());
    // Asking a button that is already the default succeeds as well and changes nothing.
    EXPECT_TRUE(go->MakeDefault(false));
    // Focus arriving at the button's own host window keeps it the default, while focus on another
    // window takes that away. This works only because the two buttons have separate hosts, as
    // checked above.
    go->OnFocus(go->GetDisplayWindow());
    EXPECT_TRUE(go->IsDefault());
    go->OnFocus(off->GetDisplayWindow());
    EXPECT_FALSE(go->IsDefault());

    ASSERT_TRUE(UiDriver::Activate(dialog_));
    ClickElement(go);
    // The row may be carried out on one of the publisher's threads, so the property is polled
    // while messages are pumped instead of being read once.
    EXPECT_TRUE(control_test::PumpUntil([&] { return package_->Db()->GetProperty(L"SEEN") == L"clicked"; }));
    EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
    SaveWholeWindowPng(dialog_, ShotPath(L"image-buttons"));
    session.Unsubscribe(&dispatcher_);
}

namespace {

// Answers TwIsElevationReq with the row's value and counts the questions.
class ElevationAnswer : public EventSubscriber {
public:
    explicit ElevationAnswer(bool answer) : answer_(answer) {}
    // The return value is itself the answer to the question, unlike in EventRecorder, which only
    // listens and returns false.
    bool OnEvent(const Event&) override {
        ++asked;
        return answer_;
    }
    std::wstring GetName() const override { return L"ElevationAnswer"; }
    int asked = 0;

protected:
    const EventId* GetEventIds() const override {
        static const EventId ids[] = {EventIds::TwIsElevationReq, 0};
        return ids;
    }

private:
    bool answer_;
};

// One case: the answer given to the elevation question, whether the system passes for Vista, and
// whether a shield is then expected.
struct ShieldRow {
    bool elevationNeeded;
    bool vista;
    bool shield;
};

class ImageButtonShieldTest : public ImageControlsTest, public ::testing::WithParamInterface<ShieldRow> {};

}  // namespace

TEST_P(ImageButtonShieldTest, TheShieldBecomesTheIconOnlyWhenTheElevationAnswerIsTrue) {
    ASSERT_TRUE(InsertDialog(*package_, L"Glass", 320, 200, L"Go"));
    // 0x800000 is the elevation shield bit, added to visible and enabled. Plain lacks it and
    // serves as the control case that must neither ask nor get an icon.
    ASSERT_TRUE(Insert(L"Go", L"ImageButton", {10, 10, 80, 20}, 0x800003, nullptr, L"&Go", L"Plain"));
    ASSERT_TRUE(Insert(L"Plain", L"ImageButton", {100, 10, 80, 20}, 0x3, nullptr, L"Plain", L"Go"));
    OpenPackage(L"Glass");
    // The faked system and the answering subscriber both have to be in place before BuildGrouped,
    // because the question is asked and the icon chosen during the build.
    ScopedFakeSystem fake;
    FakeSystem().vista = GetParam().vista;
    ElevationAnswer answer(GetParam().elevationNeeded);
    answer.Subscribe(&dispatcher_);
    BuildGrouped();
    // This holds for every row, so the question is asked even when the system does not pass for
    // Vista. Only the icon depends on both conditions.
    EXPECT_EQ(1, answer.asked) << "only the button with the attribute asks";
    ButtonElement* go = Find<ImageButtonControl>(L"Go")->GetButtonElement();
    ButtonElement* plain = Find<ImageButtonControl>(L"Plain")->GetButtonElement();
    ASSERT_NE(nullptr, go);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(GetParam().shield, go->GetImage(ButtonElement::kIcon) != nullptr);
    // The shield has to be set for the disabled look too, or the button would lose its icon once
    // disabled.
    EXPECT_EQ(GetParam().shield, go->GetImage(ButtonElement::kDisabledIcon) != nullptr);
    EXPECT_EQ(nullptr, plain->GetImage(ButtonElement::kIcon));
    if (GetParam().shield) {
        EXPECT_GT(go->GetImage(ButtonElement::kIcon)->GetWidth(), 0u);
        SaveWholeWindowPng(dialog_, ShotPath(L"image-button-shield"));
    }
    answer.Unsubscribe(&dispatcher_);
}

// The second row takes away the need for elevation and the third takes away Vista. Each alone is
// enough to leave the button without a shield.
INSTANTIATE_TEST_SUITE_P(Answers, ImageButtonShieldTest,
                         ::testing::Values(ShieldRow{true, true, true}, ShieldRow{false, true, false},
                                           ShieldRow{true, false, false}));
