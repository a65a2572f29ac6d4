/*
 * Builds a Windows Installer database for tests, including the bitmaps, the icon and the filler
 * streams it stores. The two image makers write their file headers byte by byte through one
 * little-endian helper and are also callable from outside. The builder then adds properties,
 * texts, streams, dialogs, controls, events and sequence rows through one TestPackageBuilder. Its
 * steps are chained with &&, so the first failure skips the steps that follow, and the package is
 * finished only when the whole chain held.
 */
#include "tests/e2e/NativeDialogsPackage.h"

#include "tests/support/TestPackageBuilder.h"
#include <fstream>
#include <iterator>

namespace nativedialogs {

const wchar_t kProductCode[] = L"{3E9A6B21-5C4D-4F8E-A1B2-7C3D4E5F6A80}";
const wchar_t kProductName[] = L"Probe Product";
const wchar_t kWindowTitle[] = L"Probe Product Setup";
const wchar_t kStartupBinary[] = L"Exactly512000";
const wchar_t kLargeBinary[] = L"Beyond512001";

namespace {

// Appends the low byte first by shifting 8 bits further each round: 0x1234 with size 2 gives 0x34,
// 0x12. The size must stay within 4, because shifting a 32-bit value by 32 or more is undefined.
void PutLittleEndian(std::vector<uint8_t>& bytes, uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A file that cannot be opened yields an empty vector instead of an error, so the caller has to
// test for emptiness. The stream is binary and read through buffer iterators, which keeps line
// ends and blanks unchanged.
std::vector<uint8_t> ReadFileBytes(const std::wstring& path) {
    std::ifstream file(std::string(path.begin(), path.end()), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

const char kFailScript[] = "function Fail() { return 3; }\r\n";

// The rows shared by the dialogs of 370 x 270 units: a title and the button
// row at the bottom.
struct Button {
    const wchar_t* name;
    const wchar_t* text;
    int x;
    int attributes;
};

}  // namespace

std::vector<uint8_t> SolidBitmapFile(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
    // BMP rows are padded to a multiple of 4 bytes. A width of 30 takes 90 bytes of colour: (90 +
    // 3) & ~3 is 92. A width of 100 takes 300 and needs no padding.
    const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t pixels = stride * static_cast<uint32_t>(height);
    std::vector<uint8_t> bytes;
    bytes.push_back('B');
    bytes.push_back('M');
    // The file size counts the 14-byte file header, the 40-byte info header and the padded rows:
    // 100 x 20 gives 54 + 6000 = 6054.
    PutLittleEndian(bytes, 14 + 40 + pixels, 4);
    PutLittleEndian(bytes, 0, 4);
    // Offset of the first pixel. At 24 bits there is no palette, so the rows start right after the
    // two headers, at byte 54.
    PutLittleEndian(bytes, 14 + 40, 4);
    PutLittleEndian(bytes, 40, 4);
    PutLittleEndian(bytes, static_cast<uint32_t>(width), 4);
    // A positive height means that the rows are stored bottom-up.
    PutLittleEndian(bytes, static_cast<uint32_t>(height), 4);
    PutLittleEndian(bytes, 1, 2);
    PutLittleEndian(bytes, 24, 2);
    PutLittleEndian(bytes, 0, 4);  // BI_RGB
    PutLittleEndian(bytes, pixels, 4);
    PutLittleEndian(bytes, 2835, 4);
    PutLittleEndian(bytes, 2835, 4);
    PutLittleEndian(bytes, 0, 4);
    PutLittleEndian(bytes, 0, 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // BMP stores a pixel as blue, green, red, the reverse of the parameter order.
            bytes.push_back(blue);
            bytes.push_back(green);
            bytes.push_back(red);
        }
        // Fills the row up to the stride: two zero bytes for a width of 30, one for a width of 1,
        // none for 100. Without them each later row would be read shifted.
        for (uint32_t pad = static_cast<uint32_t>(width) * 3; pad < stride; ++pad)
            bytes.push_back(0);
    }
    return bytes;
}

std::vector<uint8_t> SolidIconFile(uint8_t red, uint8_t green, uint8_t blue) {
    const uint32_t side = 32;
    const uint32_t colour = side * side * 4;
    const uint32_t mask = side * 4;  // 1 bit a pixel, rows of 4 bytes
    // Size of the image data that the directory entry announces: 40 for the header, 4096 for the
    // colours and 128 for the mask, together 4264.
    const uint32_t image = 40 + colour + mask;
    std::vector<uint8_t> bytes;
    PutLittleEndian(bytes, 0, 2);  // reserved
    PutLittleEndian(bytes, 1, 2);  // icon
    PutLittleEndian(bytes, 1, 2);  // one image
    bytes.push_back(static_cast<uint8_t>(side));
    bytes.push_back(static_cast<uint8_t>(side));
    bytes.push_back(0);  // colours
    bytes.push_back(0);
    PutLittleEndian(bytes, 1, 2);   // planes
    PutLittleEndian(bytes, 32, 2);  // bits
    PutLittleEndian(bytes, image, 4);
    // Offset of the image data: the 6-byte icon header plus one 16-byte directory entry, so 22.
    PutLittleEndian(bytes, 6 + 16, 4);
    PutLittleEndian(bytes, 40, 4);
    PutLittleEndian(bytes, side, 4);
    // An icon's info header counts the colour rows and the mask rows together, so a 32-pixel icon
    // states 64. The directory entry above keeps the real 32.
    PutLittleEndian(bytes, side * 2, 4);  // colour and mask
    PutLittleEndian(bytes, 1, 2);
    PutLittleEndian(bytes, 32, 2);
    PutLittleEndian(bytes, 0, 4);
    PutLittleEndian(bytes, colour + mask, 4);
    // The last four fields of the 40-byte info header stay zero: both resolutions and both palette
    // counts.
    for (int i = 0; i < 4; ++i)
        PutLittleEndian(bytes, 0, 4);
    for (uint32_t i = 0; i < side * side; ++i) {
        bytes.push_back(blue);
        bytes.push_back(green);
        bytes.push_back(red);
        // The fourth byte is alpha; 0xFF makes the pixel fully opaque.
        bytes.push_back(0xFF);
    }
    bytes.insert(bytes.end(), mask, 0);  // all opaque
    return bytes;
}

// Runs in groups that carry their result in ok, and each group from Dlg2 on starts with the result
// so far. The options only add rows or swap the event behind WelcomeDlg's Next; the other dialogs
// are the same in every package.
bool BuildNativeDialogsPackage(const std::wstring& path, const PackageOptions& options) {
    TestPackageBuilder p(path);
    // DefaultUIFont names the text style DlgFont, which is added in this same chain. The style Big
    // is the one that the {\Big} prefix of the dialog titles selects.
    bool ok = p.AddMinimalPackage(kProductCode) && p.SetProperty(L"ProductName", kProductName) &&
              p.SetProperty(L"TW_LSTMSI", L"1") && p.SetProperty(L"DefaultUIFont", L"DlgFont") &&
              p.SetProperty(L"ButtonText_Cancel", L"Cancel") &&
              p.AddTextStyle(L"DlgFont", L"Tahoma", 8) && p.AddTextStyle(L"Big", L"Tahoma", 12, -1, 1) &&
              p.AddUIText(L"BrowseFolderLocation", L"Where?") && p.AddUIText(L"BrowseFolderCancel", L"Abort") &&
              p.AddBinary(L"Banner", SolidBitmapFile(100, 20, kBannerRed, kBannerGreen, kBannerBlue)) &&
              p.AddBinary(L"Icon", SolidIconFile(0xCC, 0x33, 0x33)) &&
              p.AddBinary(kStartupBinary, std::vector<uint8_t>(512000, 0x5A)) &&
              p.AddBinary(kLargeBinary, std::vector<uint8_t>(512001, 0xA5));
    // This return is needed because the WelcomeDlg group assigns ok afresh, without looking at its
    // old value; an earlier failure would otherwise be forgotten.
    if (!ok)
        return false;

    // Writes a Dialog row centred by 50/50, with the shared title. In attributes, bit 1 is Visible
    // and bit 2 is Modal, so 3 is a normal modal dialog and 1 a modeless one. The names in first,
    // defaultControl and cancel must match controls added for the same dialog.
    const auto dialog = [&p](const wchar_t* name, int width, int height, int attributes, const wchar_t* first,
                             const wchar_t* defaultControl, const wchar_t* cancel) {
        return p.AddDialog({name, 50, 50, width, height, attributes, L"[ProductName] Setup", first, defaultControl,
                            cancel});
    };
    // The next argument links the controls into the tab ring, so the last control of a dialog
    // points back to its first. In attributes, bit 1 is Visible and bit 2 is Enabled: 3 is a
    // usable control, and 1 shows it disabled.
    const auto control = [&p](const wchar_t* dialogName, const wchar_t* name, const wchar_t* type, int x, int y,
                              int width, int height, int attributes, const wchar_t* text, const wchar_t* next) {
        return p.AddControl({dialogName, name, type, x, y, width, height, attributes, L"", text, next, L""});
    };
    // Adds a row of equal buttons and chains each one to its right neighbour. The final button
    // continues with last: on WelcomeDlg the ring goes Back, Next, Cancel, then Title. Once a
    // button fails, done keeps the remaining ones from being added.
    const auto buttons = [&](const wchar_t* dialogName, const std::vector<Button>& row, const wchar_t* last) {
        bool done = true;
        for (size_t i = 0; i < row.size(); ++i)
            done = done && control(dialogName, row[i].name, L"PushButton", row[i].x, 243, 56, 17, row[i].attributes,
                                   row[i].text, i + 1 < row.size() ? row[i + 1].name : last);
        return done;
    };
    // The condition is the constant 1, so the event fires at each press. Where a control has
    // several events, ordering decides which runs first.
    const auto event = [&p](const wchar_t* dialogName, const wchar_t* name, const wchar_t* what,
                            const wchar_t* argument, int ordering) {
        return p.AddControlEvent(dialogName, name, what, argument, L"1", ordering);
    };

    // WelcomeDlg, in chain order.
    ok = dialog(L"WelcomeDlg", 370, 270, 3, L"Title", L"Next", L"Cancel") &&
         control(L"WelcomeDlg", L"Title", L"Text", 20, 10, 330, 24, 3, L"{\\Big}Welcome", L"Line") &&
         control(L"WelcomeDlg", L"Line", L"Line", 0, 234, 370, 0, 3, L"", L"Banner") &&
         control(L"WelcomeDlg", L"Banner", L"Bitmap", 0, 44, 370, 60, 3, L"Banner", L"OnBanner") &&
         control(L"WelcomeDlg", L"OnBanner", L"Text", 20, 64, 200, 16, 0x10003, L"On the banner", L"Icon") &&
         control(L"WelcomeDlg", L"Icon", L"Icon", 20, 120, 32, 32, 0x400003, L"Icon", L"Size") &&
         control(L"WelcomeDlg", L"Size", L"Text", 60, 130, 120, 12, 0x80003, L"2048", L"Back") &&
         buttons(L"WelcomeDlg", {{L"Back", L"< &Back", 180, 1}, {L"Next", L"&Next >", 236, 3}, {L"Cancel", L"Cancel", 304, 3}},
                 L"Title") &&
         (options.errorAfterWelcome ? event(L"WelcomeDlg", L"Next", L"EndDialog", L"Return", 1)
                                    : event(L"WelcomeDlg", L"Next", L"NewDialog", L"Dlg2", 1)) &&
         event(L"WelcomeDlg", L"Cancel", L"SpawnDialog", L"CancelDlg", 1);

    // Browse needs its two events in this order: the first stores the name INSTALLDIR in
    // _BrowseProperty, and BrowseDlg, spawned by the second, reads that property to know which
    // folder to change.
    ok = ok && dialog(L"Dlg2", 370, 270, 3, L"Title", L"Install", L"Cancel") &&
         control(L"Dlg2", L"Title", L"Text", 20, 10, 330, 24, 3, L"{\\Big}Ready to install", L"Browse") &&
         control(L"Dlg2", L"Browse", L"PushButton", 20, 100, 80, 17, 3, L"B&rowse...", L"Back") &&
         buttons(L"Dlg2", {{L"Back", L"< &Back", 180, 3}, {L"Install", L"&Install", 236, 3}, {L"Cancel", L"Cancel", 304, 3}},
                 L"Title") &&
         event(L"Dlg2", L"Browse", L"[_BrowseProperty]", L"INSTALLDIR", 1) &&
         event(L"Dlg2", L"Browse", L"SpawnDialog", L"BrowseDlg", 2) &&
         event(L"Dlg2", L"Back", L"NewDialog", L"WelcomeDlg", 1) &&
         event(L"Dlg2", L"Install", L"EndDialog", L"Return", 1) &&
         event(L"Dlg2", L"Cancel", L"SpawnDialog", L"CancelDlg", 1);

    // No is both the default and the cancel button, so neither Enter at the start nor Esc ends the
    // installation; that takes Yes.
    ok = ok && dialog(L"CancelDlg", 260, 85, 3, L"Text", L"No", L"No") &&
         control(L"CancelDlg", L"Text", L"Text", 48, 15, 194, 30, 3,
                 L"Are you sure you want to cancel [ProductName] installation?", L"Yes") &&
         control(L"CancelDlg", L"Yes", L"PushButton", 72, 57, 56, 17, 3, L"&Yes", L"No") &&
         control(L"CancelDlg", L"No", L"PushButton", 132, 57, 56, 17, 3, L"&No", L"Text") &&
         event(L"CancelDlg", L"Yes", L"EndDialog", L"Exit", 1) && event(L"CancelDlg", L"No", L"EndDialog", L"Return", 1);

    // Modeless (no Modal bit): the sequence goes on while it shows.
    ok = ok && dialog(L"ProgressDlg", 370, 270, 1, L"Title", L"", L"Cancel") &&
         control(L"ProgressDlg", L"Title", L"Text", 20, 10, 330, 24, 3, L"{\\Big}Installing [ProductName]", L"Cancel") &&
         control(L"ProgressDlg", L"Cancel", L"PushButton", 304, 243, 56, 17, 3, L"Cancel", L"Title") &&
         event(L"ProgressDlg", L"Cancel", L"SpawnDialog", L"CancelDlg", 1);

    // Both closing dialogs share one layout and differ in the title alone. The names are compared
    // by content, since equal literals need not share an address.
    for (const wchar_t* end : {L"ExitDialog", L"UserExit"}) {
        ok = ok && dialog(end, 370, 270, 3, L"Title", L"Finish", L"Finish") &&
             control(end, L"Title", L"Text", 20, 10, 330, 24, 3,
                     wcscmp(end, L"ExitDialog") == 0 ? L"{\\Big}Completed" : L"{\\Big}Interrupted", L"Finish") &&
             control(end, L"Finish", L"PushButton", 236, 243, 56, 17, 3, L"&Finish", L"Title") &&
             event(end, L"Finish", L"EndDialog", L"Return", 1);
    }

    // Each button acts before it closes the dialog: OK sets the path of the directory named in
    // _BrowseProperty, Cancel resets the controls, and EndDialog follows as the second event.
    ok = ok && dialog(L"BrowseDlg", 370, 270, 3, L"Title", L"OK", L"Cancel") &&
         control(L"BrowseDlg", L"Title", L"Text", 20, 10, 330, 24, 3, L"{\\Big}Change the folder", L"OK") &&
         buttons(L"BrowseDlg", {{L"OK", L"OK", 236, 3}, {L"Cancel", L"Cancel", 304, 3}}, L"Title") &&
         event(L"BrowseDlg", L"OK", L"SetTargetPath", L"[_BrowseProperty]", 1) &&
         event(L"BrowseDlg", L"OK", L"EndDialog", L"Return", 2) &&
         event(L"BrowseDlg", L"Cancel", L"Reset", L"0", 1) && event(L"BrowseDlg", L"Cancel", L"EndDialog", L"Return", 2);

    // Positive numbers give the order of the run, and the gap between 1100 and 1280 leaves room
    // for the error actions at 1150 and 1160. The installer shows the row at -1 after success and
    // the one at -2 after the user cancels.
    ok = ok && p.AddUiSequenceAction(L"WelcomeDlg", 1100, L"NOT Installed") &&
         p.AddUiSequenceAction(L"ProgressDlg", 1280) && p.AddUiSequenceAction(L"ExitDialog", -1) &&
         p.AddUiSequenceAction(L"UserExit", -2);

    if (options.customFrame) {
        std::vector<uint8_t> button = SolidBitmapFile(30, 20, 0xFF, 0xFF, 0xFF);
        // Magenta border: the first and last rows and columns (24-bit rows of
        // 92 bytes, bottom-up, after the 54-byte headers).
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                if (x == 0 || y == 0 || x == 29 || y == 19) {
                    // The corner x = 29, y = 19 lies at 54 + 1748 + 87 = 1889; its three bytes and
                    // two of padding end the 1894-byte file. The border is symmetric, so the
                    // bottom-up order does not matter.
                    uint8_t* pixel = &button[54 + y * 92 + x * 3];
                    pixel[0] = 0xFF;
                    pixel[1] = 0x00;
                    pixel[2] = 0xFF;
                }
        // The properties refer to Binary rows by name, so one green image serves both sides and
        // one button image serves both caption buttons.
        ok = ok && p.SetProperty(L"TW_CF_TYPE", L"1") &&
             p.AddBinary(L"FrameRed", SolidBitmapFile(1, 4, 0xFF, 0, 0)) &&
             p.AddBinary(L"FrameBlue", SolidBitmapFile(1, 30, 0, 0, 0xFF)) &&
             p.AddBinary(L"FrameGreen", SolidBitmapFile(4, 1, 0, 0xFF, 0)) && p.AddBinary(L"FrameButton", button) &&
             p.SetProperty(L"TW_CF_FrameTopMid", L"FrameRed") && p.SetProperty(L"TW_CF_FrameCaption", L"FrameBlue") &&
             p.SetProperty(L"TW_CF_FrameLeft", L"FrameGreen") && p.SetProperty(L"TW_CF_FrameRight", L"FrameGreen") &&
             p.SetProperty(L"TW_CF_SysCloseNormal", L"FrameButton") &&
             p.SetProperty(L"TW_CF_SysMinNormal", L"FrameButton");
    }

    if (options.errorAfterWelcome) {
        const std::vector<uint8_t> action = ReadFileBytes(options.errorActionDll);
        // An unreadable or empty DLL fails the build here. The CustomAction table has to exist
        // before the two inserts, and sizeof minus 1 keeps the script's terminating zero out of
        // the stream.
        ok = ok && !action.empty() && p.AddBinary(L"ErrAction", action) &&
             p.Execute(L"CREATE TABLE `CustomAction` (`Action` CHAR(72) NOT NULL, `Type` SHORT NOT NULL, `Source` "
                       L"CHAR(72), `Target` CHAR(255) PRIMARY KEY `Action`)") &&
             // Type 1: a function of a DLL in the Binary table. Type 5: a
             // JScript function in the Binary table; its answer 3 (IDABORT)
             // fails the run with 1603 without a message of its own.
             p.AddBinary(L"FailScript", std::vector<uint8_t>(kFailScript, kFailScript + sizeof kFailScript - 1)) &&
             p.Insert(L"CustomAction", {L"Action", L"Type", L"Source", L"Target"},
                      {L"RaiseError", 1, L"ErrAction", L"RaiseError"}) &&
             p.Insert(L"CustomAction", {L"Action", L"Type", L"Source", L"Target"},
                      {L"FailRun", 5, L"FailScript", L"Fail"}) &&
             p.AddUiSequenceAction(L"RaiseError", 1150) && p.AddUiSequenceAction(L"FailRun", 1160);
    }
    return ok && p.Finish();
}

}  // namespace nativedialogs
