// A dialog of a real package shown from its records: plain system windows at
// each record's scaled rectangle on a plain top-level window, with the text
// and font the records and the text-style cache give. The window tree is
// checked and saved as a PNG.
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/ControlTableReader.h"
#include "stubs/setup/nativeui/DialogPlacement.h"
#include "stubs/setup/nativeui/DialogRecord.h"
#include "stubs/setup/nativeui/GdiplusSession.h"
#include "stubs/setup/nativeui/InstallerUnits.h"
#include "stubs/setup/nativeui/TextStyleCache.h"
#include "stubs/setup/nativeui/TextStylePrefix.h"
#include "platform/ui/GdiScopes.h"
#include "tests/support/nativeui/FakeControlHost.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include "tests/support/nativeui/UiTestPackage.h"
#include <gtest/gtest.h>
#include <map>

namespace {

// Loads one dialog of a test package and rebuilds it as ordinary system windows, then compares the
// live window tree with the records it came from. The outer window is sized from the dialog
// record, and the text styles are loaded from its device context before the children ask for
// fonts. While the children are created, this struct keeps the record, handle, font and text of
// each, and the second half of the test checks the windows against that list. The order of the
// list matters, because the children are compared by position.
struct ShownControl {
    const ControlRecord* record;
    HWND window;
    HFONT font;
    std::wstring text;
};

// The system class and style that stand in for a control type here.
bool WindowKindFor(const std::wstring& type, const wchar_t*& className, DWORD& style) {
    // The two outputs are set just for the four known types. Another type returns false and leaves
    // them as they were, which the test treats as a fatal failure.
    if (type == L"Text") {
        className = L"STATIC";
        style = SS_LEFT;
    } else if (type == L"PushButton") {
        className = L"BUTTON";
        style = BS_PUSHBUTTON | WS_TABSTOP;
    } else if (type == L"CheckBox") {
        className = L"BUTTON";
        style = BS_AUTOCHECKBOX | WS_TABSTOP;
    } else if (type == L"Edit") {
        className = L"EDIT";
        style = WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP;
    } else {
        return false;
    }
    return true;
}

std::wstring WindowText(HWND window) {
    // Text longer than 255 characters would be cut off here, which is more than enough for the
    // titles compared below.
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

}  // namespace

TEST(DialogRecordsWindow, ShowsThePackagesDialogFromItsRecords) {
    ASSERT_NE(0u, GdiplusSession::Instance());
    const int previousScale = GetInstallerUnitScale();
    // A scale of 16 turns 12 installer units into 16 pixels. The former value is put back at the
    // end because the setting is shared with other tests in the process.
    SetInstallerUnitScale(16);

    UiTestPackage package;
    ASSERT_TRUE(package.AddStandardRows());
    ASSERT_TRUE(package.Open());

    DialogRecord dialog(package.Db());
    ASSERT_TRUE(dialog.Load(L"Second"));
    ASSERT_FALSE(dialog.HasCaption());
    TextStyleCache styles;
    FakeControlHost host;
    host.dbSupport = package.Db();
    host.textStyles = &styles;

    // No caption for this dialog (TW_FRAME_NO_CAPTION_Second), so a thin
    // border is all the frame there is.
    const DWORD frameStyle = WS_POPUP | WS_BORDER | WS_CLIPCHILDREN;
    // The multiplication comes before the division, so whole-number rounding happens once at the
    // end. A dialog 402 units wide gives 402 * 16 / 12 = 536 pixels, the client width checked at
    // the end.
    RECT client = {0, 0, dialog.GetWidth() * 16 / 12, dialog.GetHeight() * 16 / 12};
    RECT frame = client;
    AdjustWindowRectEx(&frame, frameStyle, FALSE, 0);
    // The border's share is the outer size minus the client size. It has to be set before
    // GetPlacement, so that the rectangle returned leaves the full client area inside the border.
    dialog.SetExtraSize((frame.right - frame.left) - client.right, (frame.bottom - frame.top) - client.bottom);
    DialogPlacement placement;
    RECT where = {};
    dialog.GetPlacement(where, RECT{}, placement);

    // #32770 is the system's own dialog class. The window is created directly, not from a
    // template, so the children are the ones made in the loop below.
    HWND top = CreateWindowExW(WS_EX_TOPMOST, L"#32770", dialog.GetTitle().c_str(), frameStyle, where.left, where.top,
                               where.right - where.left, where.bottom - where.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, top);
    host.window = top;
    {
        ClientDC dc(top);
        // The styles are loaded once the window exists, because they need its device context, and
        // before the loop, which asks the cache for fonts.
        ASSERT_TRUE(styles.Load(host.GetDbSupport(), dc.Get()));
    }

    ControlTableReader* reader = host.AddTableReader();
    ASSERT_TRUE(reader->Load(dialog));
    std::vector<ShownControl> shown;
    int id = 100;
    for (const ControlRecord* record : reader->GetChain()) {
        const wchar_t* className = nullptr;
        DWORD style = 0;
        ASSERT_TRUE(WindowKindFor(record->GetType(), className, style)) << "type of " << testing::PrintToString(record->GetName());
        TextStylePrefix prefix;
        // Parsing separates the style name from the text to show: the window gets the display
        // text, and the style name picks the font.
        prefix.Parse(record->GetText(), host.GetDbSupport(), false, true);
        RECT rect = {};
        record->GetScaledRect(rect);
        HWND window = CreateWindowExW(0, className, prefix.GetDisplayText().c_str(), WS_CHILD | WS_VISIBLE | style,
                                      rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, top,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)), nullptr, nullptr);
        ASSERT_NE(nullptr, window);
        HFONT font = host.GetTextStyleCache()->GetFont(prefix.GetStyleName());
        // A control without a font keeps the system default. Its stored handle is then null, and
        // WM_GETFONT is expected to return zero for it below.
        if (font) SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        shown.push_back(ShownControl{record, window, font, prefix.GetDisplayText()});
    }
    ShowWindow(top, SW_SHOWNORMAL);
    UpdateWindow(top);
    PumpMessagesFor(300);

    // The window tree: one child a record, in chain order, where the record
    // puts it, with its text and its style's font.
    std::vector<HWND> children;
    // Walking from the first child with GW_HWNDNEXT follows the Z order. Windows puts a new child
    // below its siblings, so this matches the order of creation and therefore the chain.
    for (HWND child = GetWindow(top, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) children.push_back(child);
    ASSERT_EQ(shown.size(), children.size());
    // The fixed count keeps the test from passing on an empty or shortened chain, and it makes the
    // indexes used further down valid.
    ASSERT_EQ(7u, shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        const ShownControl& control = shown[i];
        EXPECT_EQ(control.window, children[i]);
        RECT expected = {};
        control.record->GetScaledRect(expected);
        RECT actual = {};
        GetWindowRect(control.window, &actual);
        // A window rectangle is in screen coordinates while the record's is relative to the client
        // area, so both corners are converted as two points before the comparison.
        MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&actual), 2);
        EXPECT_TRUE(EqualRect(&expected, &actual)) << testing::PrintToString(control.record->GetName());
        EXPECT_EQ(control.text, WindowText(control.window));
        EXPECT_EQ(reinterpret_cast<LRESULT>(control.font), SendMessageW(control.window, WM_GETFONT, 0, 0));
    }
    EXPECT_EQ(L"Welcome to Tw Records Product", WindowText(shown[0].window));  // formatted
    EXPECT_EQ(L"", WindowText(shown[2].window));                                 // "{80}" is a limit
    LOGFONTW title = {};
    GetObjectW(shown[0].font, sizeof(title), &title);
    // A negative height asks for a character height of 16 pixels, without the font's internal
    // leading.
    EXPECT_EQ(-16, title.lfHeight);
    EXPECT_EQ(FW_BOLD, title.lfWeight);
    // Unstyled texts take DefaultUIFont's font.
    EXPECT_EQ(styles.GetFont(L"DlgFont"), shown[5].font);
    RECT clientRect = {};
    GetClientRect(top, &clientRect);
    EXPECT_EQ(536, clientRect.right);
    EXPECT_EQ(416, clientRect.bottom);

    const std::wstring png = ScreenshotPath(L"records_second_dialog");
    // The picture is saved while the window still exists, after the checks have run.
    EXPECT_TRUE(SaveWholeWindowPng(top, png));
    DestroyWindow(top);
    SetInstallerUnitScale(previousScale);
}
