// Custom-framed dialog windows (template 10123 on DialogBase, its procedure
// consulting a DialogFrame) over a package whose Binary rows hold solid part
// images: sizes, region and pixels read from the screen, hit codes, the
// hover fade driven by SendInput, the buttons' commands and a title change.
// The windows are shown without activation (a captioned window that was
// activated takes seconds to go away under Wine without a window manager).
#include "stubs/setup/nativeui/DialogFrame.h"
#include "platform/ui/DialogBase.h"
#include "resources/resource.h"
#include "stubs/setup/nativeui/BinaryFileCache.h"
#include "stubs/setup/nativeui/CustomFrame.h"
#include "stubs/setup/nativeui/GdiplusSession.h"
#include "stubs/setup/nativeui/TextStyleCache.h"
#include "stubs/setup/nativeui/UiState.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/nativeui/ControlTestSupport.h"
#include "tests/support/nativeui/ForwardingDbSupport.h"
#include "tests/support/nativeui/FramesShotPath.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include "tests/support/nativeui/UiTestPackage.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds small solid-colour images, puts them into a test package and checks that a real dialog
// window wears them as its frame. A suite-wide package supplies the images and a title style, and
// the fixture's property table maps frame parts to those images before a test makes its
// DialogFrame. FrameDialog passes window messages to that frame first and counts the close and
// minimise commands that come back. Most checks read pixels from the screen, so a window has to be
// shown and its messages pumped before a colour is compared. The colours differ from one another,
// so a wrong pixel tells which part or button state was drawn there.
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);
const COLORREF kInactiveBlue = RGB(0, 0, 128);
const COLORREF kGreen = RGB(0, 255, 0);
const COLORREF kCloseNormal = RGB(255, 255, 0);
const COLORREF kCloseHot = RGB(0, 255, 255);
const COLORREF kCloseDown = RGB(128, 0, 0);
const COLORREF kCloseInactive = RGB(128, 128, 128);
// The minimise button has its own four colours, so a mix-up between the two buttons shows as a
// wrong colour even when the state is right.
const COLORREF kMinNormal = RGB(255, 128, 0);
const COLORREF kMinHot = RGB(0, 128, 128);
const COLORREF kMinDown = RGB(64, 64, 64);
const COLORREF kMinInactive = RGB(192, 192, 192);

// Where the test windows go on the screen.
const int kLeft = 200;
// Expected screen positions follow from this origin: a window of 408 x 338 placed here ends at x
// 608 and y 538, which are the right and bottom values of its rectangle.
const int kTop = 200;

Gdiplus::ARGB Argb(COLORREF colour) {
    // COLORREF keeps red in the low byte and ARGB keeps blue there, so the channels are rebuilt
    // one by one. Yellow, RGB(255, 255, 0), is 0x0000FFFF as a COLORREF and becomes 0xFFFFFF00,
    // with the top byte making it opaque.
    return 0xFF000000u | (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
}

// A 30 x 20 button image with a magenta (transparent) border.
BitmapPtr ButtonImage(COLORREF colour) {
    BitmapPtr image = MakeSolidImage(30, 20, Argb(colour));
    const Gdiplus::Color magenta(0xFF, 0xFF, 0x00, 0xFF);
    for (int x = 0; x < 30; ++x) {
        image->SetPixel(x, 0, magenta);
        image->SetPixel(x, 19, magenta);
    }
    // The corners are written twice, which does no harm. What stays in the button's colour is the
    // inner 28 x 18 area, and the tests sample near its middle.
    for (int y = 0; y < 20; ++y) {
        image->SetPixel(0, y, magenta);
        image->SetPixel(29, y, magenta);
    }
    return image;
}

std::vector<uint8_t> FileBytes(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A file that can't be opened gives an empty vector, the same result as an empty file, so the
    // caller gets no separate error.
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    bytes.resize(GetFileSize(file, nullptr));
    DWORD read = 0;
    if (!bytes.empty() && !ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        read = 0;
    // The buffer is cut to the count really read, so a failed read yields no bytes instead of a
    // block of zeros.
    bytes.resize(read);
    CloseHandle(file);
    return bytes;
}

COLORREF ScreenPixel(int x, int y) {
    // The DC of the whole screen is used, not the window's own, so the colour is what is visible
    // there, including the desktop where the window region has been cut away.
    HDC screen = GetDC(nullptr);
    const COLORREF colour = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return colour;
}

// A window point's colour on the screen.
COLORREF FramePixel(HWND window, int x, int y) {
    RECT rect = {};
    // The rectangle is fetched for each reading, so x and y stay relative to the window's outer
    // top left corner, frame included, wherever the window is. The client area starts further in.
    GetWindowRect(window, &rect);
    return ScreenPixel(rect.left + x, rect.top + y);
}

void SaveScreenShot(HWND window, const wchar_t* name) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    // The shot takes in 10 pixels of surroundings on each side, which makes cut corners visible
    // against the desktop. A 408 x 338 window gives a picture of 428 x 358.
    const int width = rect.right - rect.left + 20;
    const int height = rect.bottom - rect.top + 20;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left - 10, rect.top - 10, SRCCOPY);
    // The bitmap leaves the memory DC before it is saved and deleted, because GDI doesn't let a
    // bitmap be deleted, or its bits be fetched reliably, while it is selected.
    SelectObject(memory, previous);
    EXPECT_TRUE(SaveBitmapPngTo(bitmap, FramesShotPath(name))) << "shot " << testing::PrintToString(name);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

std::string Hex(COLORREF colour) {
    char text[16];
    // The digits come out in COLORREF order, blue first: kRed prints as 0000FF and kBlue as
    // FF0000. Keep that in mind when reading a failure message.
    snprintf(text, sizeof(text), "%06lX", static_cast<unsigned long>(colour));
    return text;
}

// Comparing the text forms makes a failed check print hexadecimal colours instead of plain decimal
// numbers.
#define EXPECT_COLOUR(expected, actual) EXPECT_EQ(Hex(expected), Hex(actual))

// Template 10123 made 400 x 300 in client pixels under the system frame,
// then handed to the frame; the procedure consults the frame first and
// counts the buttons' commands.
class FrameDialog : public DialogBase {
public:
    FrameDialog(DialogFrame& frame, DWORD extraStyle, HICON smallIcon)
        : frame_(&frame), extraStyle_(extraStyle), smallIcon_(smallIcon) {}

    // Another frame for the same window (the caller applies it).
    void SetFrame(DialogFrame& frame) { frame_ = &frame; }

    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        // Initialisation is dealt with before the frame is asked, since OnInitDialog is what gives
        // the frame its window. The FALSE result tells the dialog manager not to set the default
        // focus.
        if (message == WM_INITDIALOG) {
            OnInitDialog(window);
            result = FALSE;
            return true;
        }
        if (frame_->ProcessWindowMessage(window, message, wParam, lParam, result))
            return true;
        // Windows uses the low four bits of a system command internally, so they are masked off
        // before the comparison: 0xF063 counts as SC_CLOSE, 0xF060. The command is counted and
        // then swallowed, which keeps the window open and unminimised for the steps that follow.
        if (message == WM_SYSCOMMAND && ((wParam & 0xFFF0) == SC_CLOSE || (wParam & 0xFFF0) == SC_MINIMIZE)) {
            ++((wParam & 0xFFF0) == SC_CLOSE ? closeCommands : minimizeCommands);
            result = 0;
            return true;
        }
        return false;
    }

    int closeCommands = 0;
    int minimizeCommands = 0;

private:
    void OnInitDialog(HWND window) {
        // The extra style goes in before the sizes are measured and before the frame is applied,
        // so both see the final style, such as a minimise box.
        SetWindowLongPtrW(window, GWL_STYLE, GetWindowLongPtrW(window, GWL_STYLE) | extraStyle_);
        SetWindowTextW(window, L"T");
        if (smallIcon_)
            SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
        RECT windowRect = {};
        RECT clientRect = {};
        GetWindowRect(window, &windowRect);
        GetClientRect(window, &clientRect);
        // The difference between window and client size is what the system frame takes up, and it
        // is added to the wanted client size. If that frame took 6 x 25 pixels, the window would
        // be made 406 x 325 to leave 400 x 300 inside. SWP_FRAMECHANGED makes Windows work out the
        // frame again after the style change.
        SetWindowPos(window, nullptr, kLeft, kTop,
                     400 + (windowRect.right - windowRect.left) - clientRect.right,
                     300 + (windowRect.bottom - windowRect.top) - clientRect.bottom,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        // The frame takes over after the client has its size, as the tests expect Apply to grow
        // the window around the client and not to shrink the client.
        frame_->SetWindow(window);
        frame_->Apply();
    }

    DialogFrame* frame_;
    DWORD extraStyle_;
    HICON smallIcon_;
};

class FrameWindowTest : public ImageTest {
protected:
    // One package for the suite: the Binary file cache keeps a name's file
    // for the whole process.
    static void SetUpTestSuite() {
        // GDI+ has to be running before the first bitmap is made, so this check stands ahead of
        // the image table.
        ASSERT_NE(0u, GdiplusSession::Instance()) << "GDI+ did not start";
        package_ = new UiTestPackage();
        folder_ = new ScratchFolder();
        struct Image {
            const wchar_t* name;
            BitmapPtr image;
        };
        // One-pixel-wide or one-pixel-high strips are enough for the edges. Their other dimension
        // sets the expected thickness: 4 for the top strip, 30 for the caption and 4 for a side.
        Image images[] = {
            {L"FrTopMid", MakeSolidImage(1, 4, Argb(kRed))},
            {L"FrCaption", MakeSolidImage(1, 30, Argb(kBlue))},
            {L"FrCaptionIn", MakeSolidImage(1, 30, Argb(kInactiveBlue))},
            {L"FrSide", MakeSolidImage(4, 1, Argb(kGreen))},
            {L"FrCloseN", ButtonImage(kCloseNormal)},
            {L"FrCloseH", ButtonImage(kCloseHot)},
            {L"FrCloseD", ButtonImage(kCloseDown)},
            {L"FrCloseI", ButtonImage(kCloseInactive)},
            {L"FrMinN", ButtonImage(kMinNormal)},
            {L"FrMinH", ButtonImage(kMinHot)},
            {L"FrMinD", ButtonImage(kMinDown)},
            {L"FrMinI", ButtonImage(kMinInactive)},
        };
        for (Image& image : images) {
            // An image goes through a PNG file in the scratch folder so that its encoded bytes can
            // be stored as the row's stream. The rows are inserted before the package is opened
            // below.
            const std::wstring path = folder_->File(std::wstring(image.name) + L".png");
            ASSERT_TRUE(SavePng(image.image.get(), path));
            ASSERT_TRUE(package_->Insert(L"Binary", {L"Name", L"Data"},
                                         {image.name, UiValue::MakeStream(FileBytes(path))}));
        }
        // The title colour is pure white, which none of the skin's solid colours uses. TitleShows
        // relies on that to find the text.
        ASSERT_TRUE(package_->Insert(L"TextStyle", {L"TextStyle", L"FaceName", L"Size", L"Color", L"StyleBits"},
                                     {L"FrameTitle", L"Tahoma", 10, 0xFFFFFF, 1}));
        ASSERT_TRUE(package_->Open());
    }
    static void TearDownTestSuite() {
        delete package_;
        delete folder_;
        package_ = nullptr;
        folder_ = nullptr;
    }

    void SetUp() override {
        ImageTest::SetUp();
        // This stops a test early if the suite setup failed and left no open package, before
        // anything uses its database.
        ASSERT_TRUE(package_ && package_->Db());
        ASSERT_TRUE(CreateBinaryFolder());
        const struct {
            const wchar_t* part;
            const wchar_t* binary;
        } parts[] = {
            {L"FrameTopMid", L"FrTopMid"},         {L"FrameCaption", L"FrCaption"},
            {L"FrameCaptionInactive", L"FrCaptionIn"}, {L"FrameLeft", L"FrSide"},
            {L"FrameRight", L"FrSide"},            {L"SysCloseNormal", L"FrCloseN"},
            {L"SysCloseHot", L"FrCloseH"},         {L"SysCloseDown", L"FrCloseD"},
            {L"SysCloseInactive", L"FrCloseI"},    {L"SysMinNormal", L"FrMinN"},
            {L"SysMinHot", L"FrMinH"},             {L"SysMinDown", L"FrMinD"},
            {L"SysMinInactive", L"FrMinI"},
        };
        // The keys are built from a common prefix, so FrameCaption is stored as
        // TW_CF_FrameCaption. Both sides share the image FrSide, and no bottom part is named.
        for (const auto& part : parts) db.properties[std::wstring(L"TW_CF_") + part.part] = part.binary;
        db.properties[L"TW_CF_TYPE"] = L"2";
        db.properties[L"TW_CF_TITLE_TEXT_STYLE"] = L"{\\FrameTitle}";
        ASSERT_TRUE(styles.Load(package_->Db(), 96));
    }

    // True when some screen pixel of the window's title band (left of x
    // limit) has the title style's white: the text itself, wherever the
    // font puts it.
    static bool TitleShows(HWND window, int limit) {
        RECT rect = {};
        GetWindowRect(window, &rect);
        // The band starts 8 pixels in and 4 down, past the side and top strips, and covers the 30
        // rows of the caption. A limit of 40 gives 32 x 30 pixels to search; the limit must be
        // greater than 8.
        const int width = limit - 8;
        const int height = 30;
        uint32_t* bits = nullptr;
        HBITMAP band = MakeDibSection(width, height, &bits);
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HGDIOBJ previous = SelectObject(memory, band);
        BitBlt(memory, 0, 0, width, height, screen, rect.left + 8, rect.top + 4, SRCCOPY);
        // GDI may still hold the copy in its batch, so it is flushed before the bitmap's memory is
        // read directly.
        GdiFlush();
        bool white = false;
        // The top byte of a 32-bit pixel carries no colour here and is masked off. The search ends
        // at the first white pixel.
        for (int i = 0; i < width * height && !white; ++i) white = (bits[i] & 0xFFFFFF) == 0xFFFFFF;
        SelectObject(memory, previous);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        DeleteObject(band);
        return white;
    }

    TextStyleCache styles;

    // GoogleTest makes a new fixture object for each test, so property changes in one test don't
    // reach the next. The null check lets the object be constructed even when the suite has no
    // package; SetUp then reports it.
    ForwardingDbSupport db{package_ ? package_->Db() : nullptr};
    control_test::ScopedUiState uiState{UiState{nullptr, nullptr, false, false, package_ ? package_->Db() : nullptr}};

    static UiTestPackage* package_;
    static ScratchFolder* folder_;
};

UiTestPackage* FrameWindowTest::package_ = nullptr;
ScratchFolder* FrameWindowTest::folder_ = nullptr;


// The dialog made, framed and shown at (kLeft, kTop) without activation.
struct ShownDialog {
    ShownDialog(DialogFrame& frame, DWORD extraStyle = 0, HICON smallIcon = nullptr)
        : dialog(frame, extraStyle, smallIcon) {
        // Creating the dialog runs FrameDialog's initialisation, so the frame is already applied
        // when this returns. On failure the window stays null, which the tests check before going
        // on.
        window = dialog.Create(GetModuleHandleW(nullptr), IDD_EMPTY_HOST, nullptr);
        if (!window)
            return;
        // SWP_NOSIZE keeps the size the frame has just given the window. Topmost placement keeps
        // ordinary windows from covering the pixels to be read.
        SetWindowPos(window, HWND_TOPMOST, kLeft, kTop, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        UpdateWindow(window);
        PumpMessagesFor(200);
    }
    ~ShownDialog() {
        if (window)
            dialog.DestroyWindow();
    }
    FrameDialog dialog;
    HWND window = nullptr;
};

}  // namespace

// TW_CF_TYPE 2 without composition: the custom frame around a client that
// keeps its 400 x 300.
TEST_F(FrameWindowTest, DrawsTheSkinAroundAnUnchangedClient) {
    struct Case {
        const char* name;
        const wchar_t* shot;
        const wchar_t* sharp;
        const wchar_t* roundBottom;
    } cases[] = {
        {"staircase top corners", L"custom_frame", L"", L""},
        {"sharp corners", L"custom_frame_sharp", L"1", L""},
        {"round bottom corners", L"custom_frame_round_bottom", L"", L"1"},
    };
    // The desktop colours are taken before a window covers these points; a cut corner must show
    // them again. Row 337 is the last one of a window 338 pixels high.
    const COLORREF desktopTopLeft = ScreenPixel(kLeft, kTop);
    const COLORREF desktopBottomLeft = ScreenPixel(kLeft, kTop + 337);
    // One window for all cases (each window costs seconds to destroy under
    // Wine): each case gives it a new frame.
    std::vector<std::unique_ptr<DialogFrame>> frames;
    std::unique_ptr<ShownDialog> shownDialog;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both properties are written in each case, so a flag set by the previous case doesn't
        // carry over, and they are in place before the frame is made.
        db.properties[L"TW_CF_SHARP_CORNERS"] = c.sharp;
        db.properties[L"TW_CF_ROUND_BOTTOM_CORNERS"] = c.roundBottom;
        // Earlier frames stay alive in the vector until the window is gone, because the vector is
        // declared before the dialog and so destroyed after it.
        frames.push_back(std::make_unique<DialogFrame>(&db, &styles));
        DialogFrame& frame = *frames.back();
        if (!shownDialog) {
            shownDialog = std::make_unique<ShownDialog>(frame);
        } else {
            // The dialog is switched over first, so messages that arrive while the new frame is
            // being applied are answered by it and not by the old one. The redraw then replaces
            // the previous case's non-client drawing.
            shownDialog->dialog.SetFrame(frame);
            frame.SetWindow(shownDialog->window);
            frame.Apply();
            RedrawWindow(shownDialog->window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
            PumpMessagesFor(200);
        }
        ShownDialog& shown = *shownDialog;
        ASSERT_TRUE(shown.window);
        ASSERT_FALSE(frame.UsesSystemFrame());
        RECT windowRect = {};
        RECT clientRect = {};
        GetWindowRect(shown.window, &windowRect);
        GetClientRect(shown.window, &clientRect);
        EXPECT_EQ(clientRect.right, 400);
        EXPECT_EQ(clientRect.bottom, 300);
        // The expected width is 400 plus two sides of 4. The height is 300 plus 4 for the top, 30
        // for the caption and 4 more at the bottom.
        EXPECT_EQ(windowRect.right - windowRect.left, 408);
        EXPECT_EQ(windowRect.bottom - windowRect.top, 338);
        // Applied again, the window keeps its size: it grows once.
        frame.Apply();
        GetWindowRect(shown.window, &windowRect);
        EXPECT_EQ(windowRect.right - windowRect.left, 408);
        EXPECT_EQ(windowRect.bottom - windowRect.top, 338);
        PumpMessagesFor(100);

        // The points lie well inside one part each: x 204 is the middle of the 408 wide window, y
        // 20 falls in caption rows 4 to 33, and x 406 in the right strip, columns 404 to 407.
        EXPECT_COLOUR(kRed, FramePixel(shown.window, 204, 1));
        EXPECT_COLOUR(kBlue, FramePixel(shown.window, 204, 20));
        EXPECT_COLOUR(kGreen, FramePixel(shown.window, 1, 150));
        EXPECT_COLOUR(kGreen, FramePixel(shown.window, 406, 150));
        EXPECT_COLOUR(kRed, FramePixel(shown.window, 3, 3));
        EXPECT_COLOUR(kCloseNormal, FramePixel(shown.window, 389, 15));
        EXPECT_TRUE(TitleShows(shown.window, 40)) << "title drawn in the TW_CF_TITLE_TEXT_STYLE colour";
        EXPECT_COLOUR(*c.sharp ? kRed : desktopTopLeft, FramePixel(shown.window, 0, 0));
        if (*c.roundBottom) {
            EXPECT_COLOUR(desktopBottomLeft, FramePixel(shown.window, 0, 337));
        } else {
            // Without rounding, the corner just has to differ from the desktop, so this check
            // doesn't fix the colour of the bottom edge.
            EXPECT_NE(Hex(desktopBottomLeft), Hex(FramePixel(shown.window, 0, 337)));
        }
        SaveScreenShot(shown.window, c.shot);
    }
}

// A skin lacking a part takes the plain TW_CF_ part; dialogs of one skin
// value share a painter, another value makes a new one.
TEST_F(FrameWindowTest, SkinNamesPickPartsAndPainters) {
    db.properties[L"TW_CF_TYPE"] = L"1";
    db.properties[L"TW_CF_Welcome"] = L"Blue";
    db.properties[L"TW_CF_Second"] = L"Blue";
    db.properties[L"TW_CF_Third"] = L"Red";
    // The caption is the one part given under the name Blue. The side is therefore expected from
    // TW_CF_FrameLeft, in green, while the caption comes from the Blue entry.
    db.properties[L"TW_CF_BlueFrameCaption"] = L"FrCaptionIn";
    DialogFrame frame(&db, nullptr);
    frame.SetDialogName(L"Welcome");
    // The count serves as a baseline, so the later checks depend on how it changes and not on how
    // many painters exist by now.
    const int painters = frame.GetPainterCount();
    FramePainter* painter = frame.GetPainter();
    auto* custom = dynamic_cast<CustomFrame*>(painter);
    ASSERT_NE(custom, nullptr);
    ASSERT_NE(custom->GetPartImage(kFrameLeft).GetImage(), nullptr);
    EXPECT_EQ(PixelAt(custom->GetPartImage(kFrameLeft).GetImage(), 1, 0), Argb(kGreen));
    ASSERT_NE(custom->GetPartImage(kFrameCaption).GetImage(), nullptr);
    EXPECT_EQ(PixelAt(custom->GetPartImage(kFrameCaption).GetImage(), 0, 10), Argb(kInactiveBlue));

    frame.SetDialogName(L"Second");
    EXPECT_EQ(frame.GetPainterCount(), painters);
    EXPECT_EQ(frame.GetPainter(), painter);
    frame.SetDialogName(L"Third");
    // The value Red has no part entries of its own, yet it must still give one more painter.
    EXPECT_EQ(frame.GetPainterCount(), painters + 1);
}

// Minimise box and small icon: hit codes, the hover fade (SendInput), the
// buttons' commands, and a title change and deactivation that leave the
// system's caption out.
TEST_F(FrameWindowTest, AnswersInputOnTheFrame) {
    DialogFrame frame(&db, &styles);
    ShownDialog shown(frame, WS_MINIMIZEBOX, LoadIconW(nullptr, IDI_APPLICATION));
    ASSERT_TRUE(shown.window);
    auto* custom = dynamic_cast<CustomFrame*>(frame.GetPainter());
    ASSERT_NE(custom, nullptr);
    RECT windowRect = {};
    GetWindowRect(shown.window, &windowRect);
    // Part rectangles are relative to the window, so the window's origin is added to get a screen
    // point, the form that WM_NCHITTEST and SendInput need. The window isn't moved during this
    // test, so one stored rectangle is enough.
    const auto centre = [&](int part) {
        const RECT rect = custom->GetPartRect(part);
        return POINT{windowRect.left + (rect.left + rect.right) / 2, windowRect.top + (rect.top + rect.bottom) / 2};
    };
    const auto hit = [&](POINT screen) {
        return SendMessageW(shown.window, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    };
    const POINT close = centre(CustomFrameLayout::kCloseButton);
    const POINT minimize = centre(CustomFrameLayout::kMinimizeButton);
    const POINT caption = {windowRect.left + 204, windowRect.top + 20};
    const POINT client = {windowRect.left + 204, windowRect.top + 150};
    {
        SCOPED_TRACE("hit codes");
        // These are the standard hit codes: 20 is HTCLOSE, 8 HTMINBUTTON, 3 HTSYSMENU, 2 HTCAPTION
        // and 1 HTCLIENT.
        EXPECT_EQ(hit(close), 20);
        EXPECT_EQ(hit(minimize), 8);
        EXPECT_EQ(hit(centre(CustomFrameLayout::kIcon)), 3);
        EXPECT_EQ(hit(caption), 2);
        EXPECT_EQ(hit(client), 1);
        EXPECT_COLOUR(kMinNormal, FramePixel(shown.window, minimize.x - windowRect.left, minimize.y - windowRect.top));
    }
    {
        SCOPED_TRACE("drag from any point");
        // A second frame with its own copy of the properties is asked directly, so the option
        // doesn't affect the frame that the shown window keeps using.
        ForwardingDbSupport dragDb(package_->Db());
        dragDb.properties = db.properties;
        dragDb.properties[L"TW_CF_DRAG_FROM_ANY_POINT"] = L"1";
        DialogFrame dragging(&dragDb, nullptr);
        dragging.SetWindow(shown.window);
        LRESULT result = 0;
        ASSERT_TRUE(dragging.ProcessWindowMessage(shown.window, WM_NCHITTEST, 0, MAKELPARAM(client.x, client.y),
                                                  result));
        // The same client point that gave 1 above now counts as caption, which is how Windows is
        // made to drag the window from there.
        EXPECT_EQ(result, 2);
    }

    const auto closePixel = [&] { return FramePixel(shown.window, close.x - windowRect.left, close.y - windowRect.top); };
    const auto moveTo = [](POINT screen) {
        INPUT input = {};
        input.type = INPUT_MOUSE;
        // Absolute mouse input runs from 0 to 65535 across the primary screen, whatever its
        // resolution. On a screen 1024 pixels wide, x 200 becomes 200 * 65535 / 1023, rounded to
        // 12812.
        input.mi.dx = MulDiv(screen.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
        input.mi.dy = MulDiv(screen.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
        input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        return SendInput(1, &input, sizeof(input)) == 1;
    };
    {
        SCOPED_TRACE("hover");
        ASSERT_TRUE(moveTo(close));
        // The button passes through mixed colours while it fades, so the test keeps pumping until
        // the final colour appears or the time limit of 1000 is reached.
        EXPECT_TRUE(control_test::PumpUntil([&] { return closePixel() == kCloseHot; }, 1000))
            << "close shows " << Hex(closePixel());
        SaveScreenShot(shown.window, L"custom_frame_close_hot");
        ASSERT_TRUE(moveTo({windowRect.right + 100, windowRect.bottom + 100}));
        EXPECT_TRUE(control_test::PumpUntil([&] { return closePixel() == kCloseNormal; }, 1000))
            << "close shows " << Hex(closePixel());
        EXPECT_EQ(custom->GetState(FramePainter::kClosePart), FramePainter::kNormal);
    }
    {
        SCOPED_TRACE("buttons");
        SendMessageW(shown.window, WM_NCLBUTTONDOWN, HTCLOSE, MAKELPARAM(close.x, close.y));
        // Wine shows window drawing on the screen once the thread serves messages.
        PumpMessagesFor(100);
        EXPECT_COLOUR(kCloseDown, closePixel());
        SendMessageW(shown.window, WM_NCLBUTTONUP, HTCLOSE, MAKELPARAM(close.x, close.y));
        // Nothing is pumped between the button release and this check, so the command has to reach
        // the dialog while the release message is being handled.
        EXPECT_EQ(shown.dialog.closeCommands, 1);
        // The minimise button gets a release without a press before it, and one command is still
        // expected.
        SendMessageW(shown.window, WM_NCLBUTTONUP, HTMINBUTTON, MAKELPARAM(minimize.x, minimize.y));
        EXPECT_EQ(shown.dialog.minimizeCommands, 1);
        // The button messages were sent without moving the mouse, so the leave message is sent by
        // hand too, to bring the buttons back to normal.
        SendMessageW(shown.window, WM_NCMOUSELEAVE, 0, 0);
        control_test::PumpUntil([&] { return closePixel() == kCloseNormal; }, 1000);
        EXPECT_COLOUR(kCloseNormal, closePixel());
    }
    {
        SCOPED_TRACE("title and deactivation");
        SetWindowTextW(shown.window, L"Renamed");
        PumpMessagesFor(100);
        // The three points lie right of the title text and left of the buttons. A caption painted
        // by the system over the skin would show up here as another colour.
        for (int x : {150, 204, 300}) {
            SCOPED_TRACE(x);
            EXPECT_COLOUR(kBlue, FramePixel(shown.window, x, 20));
        }
        EXPECT_COLOUR(kRed, FramePixel(shown.window, 204, 1));
        // The limit is wider than in the first test, as the icon now comes before the text and the
        // new title is longer.
        EXPECT_TRUE(TitleShows(shown.window, 120)) << "the new title is drawn by the frame";
        SaveScreenShot(shown.window, L"custom_frame_renamed");
        // The window was shown without activation, so the deactivation message is sent directly.
        SendMessageW(shown.window, WM_NCACTIVATE, FALSE, 0);
        PumpMessagesFor(100);
        for (int x : {150, 204, 300}) {
            SCOPED_TRACE(x);
            EXPECT_COLOUR(kInactiveBlue, FramePixel(shown.window, x, 20));
        }
        // The skin names one image for the top strip and no inactive one, so red is expected in
        // both states.
        EXPECT_COLOUR(kRed, FramePixel(shown.window, 204, 1));
        EXPECT_COLOUR(kCloseInactive, closePixel());
        SaveScreenShot(shown.window, L"custom_frame_inactive");
    }
}
