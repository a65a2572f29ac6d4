/*
 * Builds the installer database that GlassRunTest drives through setup.exe, generating its bitmaps
 * in memory instead of reading image files. One builder object collects everything in order:
 * properties, text styles and image strips, then the two extra tables, then dialogs with their
 * controls, events and conditions, and finally the UI sequence. Steps are chained with &&, so the
 * first failure skips the later ones and the result is false. Rows refer to each other by name
 * across these stages, so a renamed style, strip, control or dialog must be changed wherever it is
 * quoted. The colours come from the header because the test searches the screen for the same
 * values.
 */
#include "tests/e2e/GlassRunPackage.h"

#include "tests/e2e/NativeDialogsPackage.h"
#include "tests/support/TestPackageBuilder.h"
#include <functional>

namespace glassrun {

// The extern declaration in the header gives this const array external linkage; without it the
// array would be local to this source file.
const wchar_t kProductCode[] = L"{6A2D8E31-4B7C-4E19-9F3A-2C5D7E8F9A41}";

namespace {

// A strip of count frames of frameWidth x height, each pixel coloured by
// colour(frame) (24-bit BMP).
std::vector<uint8_t> Strip(int count, int frameWidth, int height, const std::function<COLORREF(int)>& colour) {
    // SolidBitmapFile supplies the headers and the full pixel area, so the loop only has to
    // overwrite colours.
    std::vector<uint8_t> bytes = nativedialogs::SolidBitmapFile(count * frameWidth, height, 0, 0, 0);
    // BMP rows are padded to a multiple of 4 bytes: 3 pixels take 9 bytes and a stride of 12,
    // while 6 frames of 16 pixels take 288 and need no padding.
    const int stride = (count * frameWidth * 3 + 3) & ~3;
    // Colour depends on x alone, so all rows are alike and the bottom-up row order of a BMP does
    // not matter.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < count * frameWidth; ++x) {
            // Integer division turns the column into a frame number: with 16-pixel frames, x = 15
            // is frame 0 and x = 16 is frame 1.
            const COLORREF c = colour(x / frameWidth);
            // Pixels start after the 14-byte file header and the 40-byte info header, hence 54.
            uint8_t* pixel = &bytes[54 + y * stride + x * 3];
            // A 24-bit BMP stores blue first, the reverse of the argument order of RGB.
            pixel[0] = GetBValue(c);
            pixel[1] = GetGValue(c);
            pixel[2] = GetRValue(c);
        }
    return bytes;
}

}  // namespace

bool BuildGlassRunPackage(const std::wstring& path) {
    TestPackageBuilder p(path);
    // The style names are quoted later as {\Magenta} and {\GroupFont} in control texts, and
    // DefaultUIFont names DlgFont. Both CREATE TABLE statements must run before rows go into those
    // tables.
    bool ok = p.AddMinimalPackage(kProductCode) && p.SetProperty(L"ProductName", L"Glass Product") &&
              p.SetProperty(L"TW_LSTMSI", L"1") && p.SetProperty(L"DefaultUIFont", L"DlgFont") &&
              p.AddTextStyle(L"DlgFont", L"Tahoma", 8) && p.AddTextStyle(L"Magenta", L"Tahoma", 10, kGlassText) &&
              p.AddTextStyle(L"GroupFont", L"Tahoma", 8, RGB(0, 0, 128)) &&
              // Button: six grey states. Box: twelve frames, 4-7 the checked row.
              p.AddBinary(L"GoStrip", Strip(6, 16, 16, [](int) { return RGB(190, 190, 210); })) &&
              p.AddBinary(L"BoxStrip", Strip(12, 16, 16, [](int f) {
                              // The test expects no kChecked pixel before the click and some after
                              // it, so the unchecked frames need a different colour.
                              return f >= 4 && f < 8 ? kChecked : RGB(230, 230, 230);
                          })) &&
              p.AddBinary(L"AnimStrip", Strip(2, 32, 32, [](int f) { return f == 0 ? kAnimFirst : kAnimSecond; })) &&
              // Bar: seven track and fill pieces, then five marquee pieces.
              p.AddBinary(L"BarStrip", Strip(11, 8, 12, [](int f) {
                              // The test finds the moving pieces by exact colour, so track and
                              // fill must not use kMarquee.
                              return f >= 7 ? kMarquee : f >= 3 ? RGB(0, 90, 0) : RGB(210, 210, 210);
                          })) &&
              p.Execute(L"CREATE TABLE `TW_ControlEx` (`Dialog_` CHAR(72) NOT NULL, `Control` CHAR(50) NOT NULL, "
                        L"`Type` CHAR(72) NOT NULL, `Parent` CHAR(50), `Attributes` LONG, `Data` LONGCHAR "
                        L"PRIMARY KEY `Dialog_`, `Control`)") &&
              p.Execute(L"CREATE TABLE `CheckBox` (`Property` CHAR(72) NOT NULL, `Value` CHAR(64) PRIMARY KEY "
                        L"`Property`)") &&
              p.Insert(L"CheckBox", {L"Property", L"Value"}, {L"P", L"1"});
    if (!ok)
        return false;
    // box is not a true rectangle: right and bottom carry width and height, so {20, 60, 150, 16}
    // spans x 20 to 170 and y 60 to 76. A null property is passed on as an empty string.
    const auto control = [&p](const wchar_t* dialog, const wchar_t* name, const wchar_t* type, RECT box,
                              int attributes, const wchar_t* property, const wchar_t* text, const wchar_t* next) {
        return p.AddControl({dialog, name, type, static_cast<int>(box.left), static_cast<int>(box.top),
                             static_cast<int>(box.right), static_cast<int>(box.bottom), attributes,
                             property ? property : L"", text, next, L""});
    };
    // Adds the extended row for a control of GlassDlg; the dialog name is fixed here. Null data is
    // stored as a database null, as for Bar, whose strip name stands in its control text instead.
    const auto ex = [&p](const wchar_t* name, const wchar_t* type, int attributes, const wchar_t* data) {
        return p.Insert(L"TW_ControlEx", {L"Dialog_", L"Control", L"Type", L"Parent", L"Attributes", L"Data"},
                        {L"GlassDlg", name, type, TestValue::MakeNull(), attributes,
                         data ? TestValue(data) : TestValue::MakeNull()});
    };
    // All dialogs share one size, 370 by 270 units, and the title pattern; only the name and the
    // first, default and cancel controls differ.
    const auto dialog = [&p](const wchar_t* name, const wchar_t* first, const wchar_t* defaultControl,
                             const wchar_t* cancel) {
        return p.AddDialog({name, 50, 50, 370, 270, 3, L"[ProductName] Setup", first, defaultControl, cancel});
    };

    // Attributes 3 means visible and enabled, 2 enabled but hidden, which is how Hid1 and Hid2
    // start. Group covers x 20 to 320 and y 82 to 142, enclosing GText, Bar and Anim, while Echo
    // starts below it at y 150. The next names form a ring from Title through Cancel back to
    // Title. The two Anim conditions are opposites, so one of them holds for whatever value P has.
    ok = dialog(L"GlassDlg", L"Title", L"Go", L"Cancel") &&
         control(L"GlassDlg", L"Title", L"Text", {20, 8, 330, 15}, 3, nullptr, L"Glass setup", L"Go") &&
         control(L"GlassDlg", L"Go", L"ImageButton", {20, 30, 80, 20}, 3, nullptr, L"&Go", L"Box") &&
         ex(L"Go", L"ImageButton", 0, L"GoStrip") &&
         control(L"GlassDlg", L"Box", L"ImageCheckBox", {20, 60, 150, 16}, 3, L"P", L"Install the &extras",
                 L"GText") &&
         ex(L"Box", L"ImageCheckBox", 0, L"BoxStrip") &&
         control(L"GlassDlg", L"GText", L"GlassText", {30, 95, 100, 16}, 3, L"P", L"{\\Magenta}[P]", L"Bar") &&
         control(L"GlassDlg", L"Bar", L"StyledProgressBar", {30, 120, 200, 12}, 3, nullptr, L"BarStrip", L"Anim") &&
         ex(L"Bar", L"StyledProgressBar", 0x400, nullptr) &&
         control(L"GlassDlg", L"Anim", L"ImageAnimation", {250, 95, 32, 32}, 3, nullptr, L"", L"Group") &&
         ex(L"Anim", L"ImageAnimation", 0, L"AnimStrip") &&
         control(L"GlassDlg", L"Group", L"GroupBox", {20, 82, 300, 60}, 3, nullptr, L"{\\GroupFont}Details",
                 L"Echo") &&
         control(L"GlassDlg", L"Echo", L"Text", {20, 150, 200, 14}, 3, L"P", L"[P]", L"Hid1") &&
         control(L"GlassDlg", L"Hid1", L"GlassText", {20, 175, 100, 14}, 2, nullptr, L"Hidden one", L"Hid2") &&
         control(L"GlassDlg", L"Hid2", L"GlassText", {130, 175, 100, 14}, 2, nullptr, L"{\\Magenta}Shown on P",
                 L"Cancel") &&
         control(L"GlassDlg", L"Cancel", L"PushButton", {304, 243, 56, 17}, 3, nullptr, L"Cancel", L"Title") &&
         p.AddControlEvent(L"GlassDlg", L"Go", L"NewDialog", L"Dlg2") &&
         p.AddControlEvent(L"GlassDlg", L"Cancel", L"EndDialog", L"Exit") &&
         p.AddControlCondition(L"GlassDlg", L"Anim", L"Animate", L"P=1") &&
         p.AddControlCondition(L"GlassDlg", L"Anim", L"AnimateReverse", L"NOT P=1") &&
         p.AddControlCondition(L"GlassDlg", L"Hid2", L"Show", L"P=1");

    // Dlg2 has no sequence entry and is reached through Go's NewDialog event. Cancel is its
    // default control as well, so the test leaves it with Enter.
    ok = ok && dialog(L"Dlg2", L"Title", L"Cancel", L"Cancel") &&
         control(L"Dlg2", L"Title", L"Text", {20, 8, 330, 15}, 3, nullptr, L"Second page", L"Cancel") &&
         control(L"Dlg2", L"Cancel", L"PushButton", {304, 243, 56, 17}, 3, nullptr, L"Cancel", L"Title") &&
         p.AddControlEvent(L"Dlg2", L"Cancel", L"EndDialog", L"Exit");

    ok = ok && dialog(L"UserExit", L"Title", L"Finish", L"Finish") &&
         control(L"UserExit", L"Title", L"Text", {20, 8, 330, 15}, 3, nullptr, L"Interrupted", L"Finish") &&
         control(L"UserExit", L"Finish", L"PushButton", {236, 243, 56, 17}, 3, nullptr, L"&Finish", L"Title") &&
         p.AddControlEvent(L"UserExit", L"Finish", L"EndDialog", L"Return");

    // A sequence number of -2 marks the dialog shown after a user exit, so EndDialog Exit leads to
    // UserExit. Finish comes last and runs only when all rows were added.
    return ok && p.AddUiSequenceAction(L"GlassDlg", 1100) && p.AddUiSequenceAction(L"UserExit", -2) && p.Finish();
}

}  // namespace glassrun
