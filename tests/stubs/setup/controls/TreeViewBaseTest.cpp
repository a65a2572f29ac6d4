// The tree-view base on real tree windows built from package rows: styles,
// the themed frame and fill, the text style's font, items that point at the
// feature-table cache across a second load; and the state bitmaps the trees
// and lists load from the program's resources.
#include "stubs/setup/controls/generic/GenericTreeViewControl.h"

#include "platform/core/GdiHolders.h"
#include "platform/ui/GdiScopes.h"
#include "stubs/setup/eventsystem/FeatureTableCache.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WineCheck.h"
#include "resources/resource.h"
#include <gtest/gtest.h>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace controls_test;

namespace {

// As a decimal COLORREF this is 255, since red is the low byte, and white is 16777215. The visual
// style property in the colour test is written with these numbers.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kDisabledFill = RGB(0x90, 0x90, 0x30);
constexpr COLORREF kDisabledBorder = RGB(0x10, 0xA0, 0x10);
constexpr COLORREF kDisabledText = RGB(0x00, 0x00, 0xFF);
constexpr DWORD kSelectionTreeStyle = 0x46B30035;

// Colours go into the style properties as decimal COLORREF values. RGB(0x90, 0x90, 0x30) is
// 0x309090, so it is written as 3182736.
std::wstring Decimal(COLORREF colour) { return std::to_wstring(static_cast<unsigned long>(colour)); }

// A leaf as the feature trees are: the selection tree's styles, and items
// for the cached features that are shown (a missing, hidden or looping
// parent chain hides the feature), each carrying its record. The icons
// come from resource 10106; the k-th item placed shows picture k % 5
// (icon 2k, its selected form 2k + 1).
class FeatureTree : public GenericTreeViewControl {
public:
    using GenericTreeViewControl::GenericTreeViewControl;
    ~FeatureTree() override {
        DestroyWindow();  // before the image list it shows
        // A tree window does not own the image list it is given, so it has to be freed here.
        if (images_)
            ImageList_Destroy(images_);
    }

    // The base class changes both styles in place, for instance to drop the border a record does
    // not want. extraExStyle therefore has to be set before this call to have an effect.
    void Create() override {
        DWORD style = kSelectionTreeStyle;
        DWORD exStyle = extraExStyle;
        AdjustCreateStyles(style, exStyle);
        const RECT rect = GetCreateRect();
        GenericTreeViewControl::Create(GetParentWindow(), L"SelectionTree", &rect, style, exStyle);
    }

    // Places features in passes, since a child can come before its parent in the cache. A pass
    // that places nothing ends the loop, and each other pass marks at least one record, so it
    // cannot run forever.
    bool DdxLoad() override {
        HWND tree = GetHwnd();
        if (!images_) {
            ScopedBitmap bitmap(LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_SELECTION_TREE_ICONS)));
            // The 290 pixel strip is cut into ten pictures of 29 pixels, and black becomes the
            // mask. The list copies the pixels, so the bitmap may be freed at the end of the
            // block.
            images_ = ImageList_Create(29, 16, ILC_COLOR32 | ILC_MASK, 3, 1);
            ImageList_AddMasked(images_, bitmap.Get(), RGB(0, 0, 0));
            SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images_));
        }
        // The flags live in the shared cache. Without this, a second tree would find each record
        // marked by the first one and stay empty.
        FeatureTableCache::ClearPlacedFlags();
        for (bool placedOne = true; placedOne;) {
            placedOne = false;
            for (FeatureRecord* record : FeatureTableCache::OrderedFeatures()) {
                if (record->Placed)
                    continue;
                HTREEITEM parent = TVI_ROOT;
                if (!record->Feature_Parent.empty()) {
                    // A parent is looked up just when the whole chain is shown. Otherwise it never
                    // gets an item, and the child would be put off in each pass.
                    if (FeatureTableCache::AncestorsShown(*record)) {
                        auto found = items.find(record->Feature_Parent);
                        if (found == items.end())
                            continue;  // a later pass
                        parent = found->second;
                    }
                }
                // Hidden records are marked too, before the test that drops them, so they are
                // dealt with once and not looked at again.
                record->Placed = true;
                placedOne = true;
                if (record->Display == 0 || record->Level == 0 || !FeatureTableCache::AncestorsShown(*record))
                    continue;
                TVINSERTSTRUCTW insert = {};
                insert.hParent = parent;
                insert.hInsertAfter = TVI_LAST;
                insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
                insert.item.pszText = const_cast<wchar_t*>(record->Title.c_str());
                // The item keeps a bare pointer, so a cached record has to stay at its address as
                // long as the tree shows it.
                insert.item.lParam = reinterpret_cast<LPARAM>(record);
                // The map's size is read before the new item goes in. The third item has 2 * 2 %
                // 10 = 4 and selected picture 5, and the sixth starts again at 0.
                insert.item.iImage = static_cast<int>(2 * items.size() % 10);
                insert.item.iSelectedImage = insert.item.iImage + 1;
                items[record->Feature] =
                    reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
            }
        }
        // Expanding waits until the items are all in, because an item without children has nothing
        // to expand.
        for (const auto& item : items)
            SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item.second));
        return GenericTreeViewControl::DdxLoad();
    }

    std::map<std::wstring, HTREEITEM> items;
    DWORD extraExStyle = 0;

private:
    HIMAGELIST images_ = nullptr;
};

// x and y count from the window's outer corner, so 0 is on the frame, not in the client area. The
// colour is read from the screen, so the window must be visible and not covered.
COLORREF ScreenPixel(HWND window, int x, int y) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return UiDriver::PixelAt(POINT{rect.left + x, rect.top + y});
}

SIZE WindowSize(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

struct ItemData {
    std::wstring text;
    LPARAM param = 0;
};

// Text beyond 127 characters would be cut; the titles in these tests are far shorter. If the item
// cannot be read, the text is empty and the parameter 0.
ItemData ReadItem(HWND tree, HTREEITEM item) {
    wchar_t text[128] = {};
    TVITEMW data = {};
    data.mask = TVIF_TEXT | TVIF_PARAM;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = 128;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    return ItemData{text, data.lParam};
}

class TreeViewBaseTest : public PackageControlsTest {
protected:
    void SetUp() override {
        PackageControlsTest::SetUp();
        FeatureTableCache::Clear();
    }
    // The trees go first: their items point into the cache, and their windows are children of the
    // dialog the base class closes.
    void TearDown() override {
        trees_.clear();
        FeatureTableCache::Clear();
        PackageControlsTest::TearDown();
    }

    // Features: Main (the package's, Display 1), Apps (2) with Tools (3)
    // and Docs (4) under it, Extras (5) under Tools; Hidden (Display 0)
    // with Lost under it; Orphan under a missing feature; Ping and Pong
    // each other's parent.
    void AddFeatures() {
        // An ASSERT in a lambda leaves just the lambda, so after a failed insert the later
        // features are still tried and the test goes on.
        auto feature = [&](const wchar_t* name, const wchar_t* parent, const wchar_t* title, int display) {
            ASSERT_TRUE(package_->Insert(L"Feature",
                                         {L"Feature", L"Feature_Parent", L"Title", L"Display", L"Level", L"Attributes"},
                                         {name, parent, title, display, 1, 0}));
        };
        feature(L"Apps", nullptr, L"Applications", 2);
        feature(L"Tools", L"Apps", L"Tools", 3);
        feature(L"Docs", L"Apps", L"Documentation", 4);
        feature(L"Extras", L"Tools", L"Extra tools", 5);
        feature(L"Hidden", nullptr, L"Hidden", 0);
        // Has a Display and a Level of its own, so the hidden parent alone is what keeps it out of
        // the tree.
        feature(L"Lost", L"Hidden", L"Lost", 7);
        feature(L"Orphan", L"Gone", L"Orphan", 8);
        feature(L"Ping", L"Pong", L"Ping", 9);
        feature(L"Pong", L"Ping", L"Pong", 10);
    }

    // The dialog "Trees" with the tree controls named, side by side.
    void AddTrees(std::initializer_list<const wchar_t*> names, const wchar_t* text = nullptr) {
        int x = 10;
        const wchar_t* first = *names.begin();
        ASSERT_TRUE(InsertDialog(*package_, L"Trees", 330, 150, first));
        for (const wchar_t* name : names) {
            ASSERT_TRUE(InsertControl(*package_, L"Trees", name, L"SelectionTree", x, 10, 150, 130, 3, nullptr, text));
            x += 160;
        }
    }

    // The record and the extra style are set before Create, which reads both. On failure the tree
    // is destroyed here and the caller gets null; otherwise trees_ owns it and the pointer is
    // valid until TearDown.
    FeatureTree* BuildTree(const wchar_t* name, DWORD exStyle = 0) {
        auto tree = std::make_unique<FeatureTree>(&host_, nullptr);
        tree->extraExStyle = exStyle;
        tree->SetRecord(reader_->Find(name));
        tree->Create();
        EXPECT_NE(nullptr, tree->GetWindow());
        if (!tree->GetWindow())
            return nullptr;
        tree->Init();
        tree->DdxLoad();
        // Shows the window without activating it, so building a second tree takes no focus from
        // the first.
        ShowWindow(tree->GetWindow(), SW_SHOWNA);
        trees_.push_back(std::move(tree));
        return trees_.back().get();
    }

    void Repaint() {
        // RDW_FRAME is needed for the border, which lies outside the client area and would not be
        // redrawn otherwise.
        RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        PumpMessagesFor(200);
    }

    std::vector<std::unique_ptr<FeatureTree>> trees_;
};

}  // namespace

// 10106: ten 29x16 icons, 32 bits with alpha, premultiplied (every
// transparent pixel black, the image lists' mask colour), kept so by
// LoadBitmapW; 255: two 16x16 sort marks in one strip.
TEST(StateBitmapsTest, ResourceBitmapsKeepTheirSizeAndAlpha) {
    // The widths are ten icons of 29 pixels and two marks of 16.
    const struct {
        int id;
        LONG width;
    } rows[] = {{IDB_SELECTION_TREE_ICONS, 290}, {IDB_SORT_MARKS, 32}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        ScopedBitmap bitmap(LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(row.id)));
        ASSERT_TRUE(bitmap);
        BITMAP info = {};
        ASSERT_TRUE(GetObjectW(bitmap.Get(), sizeof info, &info));
        EXPECT_EQ(row.width, info.bmWidth);
        EXPECT_EQ(16, info.bmHeight);
        EXPECT_EQ(32, info.bmBitsPixel);

        BITMAPINFO header = {};
        header.bmiHeader.biSize = sizeof header.bmiHeader;
        header.bmiHeader.biWidth = row.width;
        // A negative height asks for the rows from top to bottom.
        header.bmiHeader.biHeight = -16;
        header.bmiHeader.biPlanes = 1;
        header.bmiHeader.biBitCount = 32;
        std::vector<uint32_t> pixels(static_cast<size_t>(row.width) * 16);
        ClientDC screen(nullptr);
        ASSERT_EQ(16, GetDIBits(screen, bitmap.Get(), 0, 16, pixels.data(), &header, DIB_RGB_COLORS));
        int transparent = 0;
        int opaque = 0;
        int premultiplied = 0;
        for (uint32_t pixel : pixels) {
            const uint32_t alpha = pixel >> 24;
            transparent += alpha == 0;
            opaque += alpha == 255;
            // In premultiplied pixels no colour channel is above the alpha: 0x80402010 passes with
            // alpha 0x80 over 0x40, 0x20 and 0x10. With alpha 0 this forces the colour to black,
            // which the mask relies on.
            premultiplied += ((pixel >> 16) & 0xFF) <= alpha && ((pixel >> 8) & 0xFF) <= alpha && (pixel & 0xFF) <= alpha;
        }
        EXPECT_GT(transparent, 0);
        EXPECT_GT(opaque, 0);
        EXPECT_EQ(static_cast<int>(pixels.size()), premultiplied);
    }

    // The width of 16 is what cuts the 32 pixel strip into two pictures.
    HIMAGELIST marks = ImageList_LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_SORT_MARKS), 16, 0,
                                            CLR_NONE, IMAGE_BITMAP, LR_CREATEDIBSECTION);
    ASSERT_NE(nullptr, marks);
    EXPECT_EQ(2, ImageList_GetImageCount(marks));
    ImageList_Destroy(marks);
}

TEST_F(TreeViewBaseTest, ATreeWindowWithTheSelectionTreeStylesAndCachedItems) {
    AddFeatures();
    AddTrees({L"Plain", L"NoBorder"});
    // The extra attribute 0x2 takes WS_BORDER away from this one control. The row has to be in the
    // package before it is opened.
    ASSERT_TRUE(package_->Insert(L"TW_ControlEx", {L"Dialog_", L"Control", L"Type", L"Parent", L"Attributes", L"Data"},
                                 {L"Trees", L"NoBorder", L"SelectionTree", UiValue::MakeNull(), 0x2, UiValue::MakeNull()}));
    OpenPackage(L"Trees");
    FeatureTableCache::Load(package_->Db());
    FeatureTree* plain = BuildTree(L"Plain");
    FeatureTree* noBorder = BuildTree(L"NoBorder");
    ASSERT_TRUE(plain && noBorder);
    Repaint();

    HWND tree = plain->GetWindow();
    wchar_t className[32] = {};
    GetClassNameW(tree, className, 32);
    EXPECT_STREQ(WC_TREEVIEWW, className);
    EXPECT_EQ(dialog_, GetParent(tree));
    // The tree shows its scroll bars only when it needs them.
    const DWORD ignored = WS_VISIBLE | WS_VSCROLL | WS_HSCROLL;
    EXPECT_EQ(kSelectionTreeStyle & ~ignored, static_cast<DWORD>(GetWindowLongW(tree, GWL_STYLE)) & ~ignored);
    EXPECT_EQ(kSelectionTreeStyle & ~(ignored | WS_BORDER),
              static_cast<DWORD>(GetWindowLongW(noBorder->GetWindow(), GWL_STYLE)) & ~ignored);
    // The record's rectangle at scale 16 (12 installer units = 16 pixels).
    const RECT rect = RectInDialog(tree);
    // 10 units are 10 * 16 / 12 = 13 pixels after rounding, and the width of 150 units is exactly
    // 200.
    EXPECT_EQ(13, rect.left);
    EXPECT_EQ(13, rect.top);
    EXPECT_EQ(200, rect.right - rect.left);
    const DWORD extended = static_cast<DWORD>(SendMessageW(tree, TVM_GETEXTENDEDSTYLE, 0, 0));
    if (RunningUnderWine())
        EXPECT_EQ(0u, extended & TVS_EX_DOUBLEBUFFER) << "Wine keeps TVS_EX_DOUBLEBUFFER now: drop this branch";
    else
        EXPECT_EQ(static_cast<DWORD>(TVS_EX_DOUBLEBUFFER), extended & TVS_EX_DOUBLEBUFFER);

    // Without custom colours the standard frame stays; the border is the
    // style's alone.
    const SIZE size = WindowSize(tree);
    RECT client = {};
    GetClientRect(tree, &client);
    // WS_BORDER takes one pixel on each side, so the client area is 2 narrower than the window.
    // Without the border both widths are the same.
    EXPECT_EQ(size.cx - 2, client.right);
    GetClientRect(noBorder->GetWindow(), &client);
    EXPECT_EQ(WindowSize(noBorder->GetWindow()).cx, client.right);
    EXPECT_NE(kRed, ScreenPixel(tree, 0, size.cy / 2));

    // Shown features only; every item carries its cached record.
    std::vector<std::wstring> shown;
    for (const auto& item : plain->items) {
        shown.push_back(item.first);
        const ItemData data = ReadItem(tree, item.second);
        EXPECT_EQ(reinterpret_cast<LPARAM>(FeatureTableCache::FindFeature(item.first)), data.param) << item.first;
        EXPECT_EQ(FeatureTableCache::FindFeature(item.first)->Title, data.text);
    }
    // The map is sorted by name, so this is not the order in the tree. Main comes from the package
    // itself; Hidden, Lost, Orphan, Ping and Pong must be missing.
    EXPECT_EQ((std::vector<std::wstring>{L"Apps", L"Docs", L"Extras", L"Main", L"Tools"}), shown);
    const HTREEITEM toolsParent = reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(plain->items[L"Extras"])));
    EXPECT_EQ(plain->items[L"Tools"], toolsParent);
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(plain->items[L"Tools"]));
    Repaint();
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"tree-base-plain")));

    // A second load (another package's 300 features) inserts into the
    // cache while the items point at its records: they stay where they are.
    UiTestPackage other;
    // So many records would make a container that stores them side by side move its contents, and
    // the pointers in the tree's items would then lead nowhere.
    for (int i = 0; i < 300; ++i) {
        const std::wstring name = L"More" + std::to_wstring(i);
        ASSERT_TRUE(other.Insert(L"Feature", {L"Feature", L"Title", L"Display", L"Level", L"Attributes"},
                                 {name, L"More", 20, 1, 0}));
    }
    ASSERT_TRUE(other.Open());
    FeatureTableCache::Load(other.Db());
    // Shows that the second load really added its features, without which the comparison below
    // would prove nothing.
    ASSERT_NE(nullptr, FeatureTableCache::FindFeature(L"More299"));
    for (const auto& item : plain->items) {
        const ItemData data = ReadItem(tree, item.second);
        EXPECT_EQ(reinterpret_cast<LPARAM>(FeatureTableCache::FindFeature(item.first)), data.param) << item.first;
        // Reads the title through the item's own pointer, so the record's content is checked as
        // well as its address.
        EXPECT_EQ(data.text, reinterpret_cast<const FeatureRecord*>(data.param)->Title);
    }
}

TEST_F(TreeViewBaseTest, CustomColoursDrawAOnePixelFrameTheFillAndTheDisabledColours) {
    AddFeatures();
    ASSERT_TRUE(package_->Insert(L"TextStyle", {L"TextStyle", L"FaceName", L"Size", L"Color", L"StyleBits"},
                                 {L"TreeText", L"Tahoma", 10, static_cast<int>(RGB(0, 0x60, 0)), 1}));
    AddTrees({L"Styled", L"Edged"}, L"{\\TreeText}");
    // The fill is white and the frame red while the control is enabled; the second property gives
    // the fill, border and text for the disabled state.
    ASSERT_TRUE(package_->SetProperty(L"TW_CONTROL_VISUAL_STYLE", L"16777215;16777215;255;255"));
    ASSERT_TRUE(package_->SetProperty(L"TW_CONTROL_VISUAL_STYLE_EX", Decimal(kDisabledFill) + L";" +
                                                                         Decimal(kDisabledBorder) + L";" +
                                                                         Decimal(kDisabledText)));
    OpenPackage(L"Trees");
    FeatureTableCache::Load(package_->Db());
    FeatureTree* styled = BuildTree(L"Styled");
    ASSERT_NE(nullptr, styled);
    // A client edge and WS_BORDER (3 pixels a side) become the 1-pixel frame.
    FeatureTree* edged = BuildTree(L"Edged", WS_EX_CLIENTEDGE);
    ASSERT_NE(nullptr, edged);
    Repaint();
    RECT edgedClient = {};
    GetClientRect(edged->GetWindow(), &edgedClient);
    // The two edges would take 3 pixels a side, 6 in all. A difference of 2 shows that both have
    // given way to the single frame.
    EXPECT_EQ(WindowSize(edged->GetWindow()).cx - 2, edgedClient.right);  // a horizontal scroll bar below
    EXPECT_EQ(kRed, ScreenPixel(edged->GetWindow(), 0, WindowSize(edged->GetWindow()).cy / 2));

    HWND tree = styled->GetWindow();
    EXPECT_EQ(reinterpret_cast<LRESULT>(styles_.GetFont(L"TreeText")), SendMessageW(tree, WM_GETFONT, 0, 0));
    const SIZE size = WindowSize(tree);
    RECT client = {};
    GetClientRect(tree, &client);
    EXPECT_EQ(size.cx - 2, client.right);  // WS_BORDER's frame, now the style's
    EXPECT_EQ(kRed, ScreenPixel(tree, 0, size.cy / 2));
    EXPECT_EQ(kRed, ScreenPixel(tree, size.cx / 2, 0));
    // The last pixel of the window, to show that the frame is closed at the right and bottom even
    // though those edges depend on the window's size.
    EXPECT_EQ(kRed, ScreenPixel(tree, size.cx - 1, size.cy - 1));
    // Behind the item labels: the fill (a corner of the label's padding).
    RECT label = {};
    *reinterpret_cast<HTREEITEM*>(&label) = styled->items[L"Main"];
    // The message takes the item's handle from the start of the rectangle and then overwrites it
    // with the result, so the handle must be stored just before. TRUE asks for the label's
    // rectangle, not the whole row.
    ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)));
    // One pixel leads from client to window coordinates across the frame, and the second goes
    // inside the label, where no glyph is drawn. The lambda is used again after disabling to
    // compare the same spot.
    auto labelPixel = [&] { return ScreenPixel(tree, 1 + label.left + 1, 1 + label.top + 1); };
    EXPECT_EQ(kWhite, labelPixel());
    // Below the items: Windows' tree has erased its background before the
    // prepaint fill; Wine's paints its own background after it (measured).
    const POINT empty = {size.cx / 2, size.cy - 30};
    if (RunningUnderWine())
        EXPECT_NE(kWhite, ScreenPixel(tree, empty.x, empty.y)) << "Wine's tree keeps the prepaint fill now";
    else
        EXPECT_EQ(kWhite, ScreenPixel(tree, empty.x, empty.y));
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"tree-base-styled")));

    // Disabling has to change the frame and the fill behind the labels together, so both are
    // measured again at the places used before.
    styled->Enable(false);
    RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    PumpMessagesFor(150);
    EXPECT_EQ(kDisabledBorder, ScreenPixel(tree, 0, size.cy / 2));
    EXPECT_EQ(kDisabledBorder, ScreenPixel(tree, size.cx - 1, size.cy - 1));
    EXPECT_EQ(kDisabledFill, labelPixel());
    if (!RunningUnderWine()) {
        EXPECT_EQ(kDisabledFill, ScreenPixel(tree, empty.x, empty.y));
    }
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"tree-base-styled-disabled")));
}
