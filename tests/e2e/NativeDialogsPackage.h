#pragma once
// The installable package whose dialogs the end-to-end dialog tests and the
// start-up benchmark show: product "Probe Product", walked by the program's
// own UI sequence (TW_LSTMSI), with the dialogs
//   WelcomeDlg  370x270 at 50/50, "[ProductName] Setup": Title "{\Big}Welcome",
//               Line, Bitmap "Banner" (solid 0x3366CC) under the Transparent
//               Text "OnBanner", Icon, FormatSize Text "2048", Back (disabled),
//               Next (NewDialog Dlg2), Cancel (SpawnDialog CancelDlg)
//   Dlg2        370x270: Title, Browse (_BrowseProperty INSTALLDIR, SpawnDialog
//               BrowseDlg), Back (NewDialog WelcomeDlg), Install (EndDialog
//               Return), Cancel
//   CancelDlg   260x85: Yes (EndDialog Exit), No (EndDialog Return, default
//               and cancel)
//   ProgressDlg modeless, ExitDialog and UserExit with Finish (EndDialog Return)
//   BrowseDlg   the browse dialog row (OK default, Cancel cancel)
// the UIText rows BrowseFolderLocation "Where?" and BrowseFolderCancel
// "Abort", and two Binary streams of 512000 and 512001 bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace nativedialogs {

extern const wchar_t kProductCode[];
extern const wchar_t kProductName[];
extern const wchar_t kWindowTitle[];  // "Probe Product Setup"
// The Binary rows of 512000 and 512001 bytes.
extern const wchar_t kStartupBinary[];
extern const wchar_t kLargeBinary[];
// The banner's colour as RGB bytes 0x33, 0x66, 0xCC.
constexpr uint8_t kBannerRed = 0x33;
constexpr uint8_t kBannerGreen = 0x66;
constexpr uint8_t kBannerBlue = 0xCC;

struct PackageOptions {
    // WelcomeDlg's Next ends the dialog, and the UI sequence then runs the
    // error action of tools\erroraction (a Yes/No error box through the
    // installer) followed by a script action that fails the run (1603).
    bool errorAfterWelcome = false;
    // The path of erroraction.dll (needed with errorAfterWelcome).
    std::wstring errorActionDll;
    // TW_CF_TYPE 1 with solid part images: FrameTopMid red 1x4, FrameCaption
    // blue 1x30, FrameLeft and FrameRight green 4x1, SysCloseNormal and
    // SysMinNormal 30x20 white with a magenta border.
    bool customFrame = false;
};

// Writes the package to path; failing steps fail the calling test. True when
// the package was written.
bool BuildNativeDialogsPackage(const std::wstring& path, const PackageOptions& options = PackageOptions());

// A 24-bit bottom-up BMP file of width x height in one colour.
std::vector<uint8_t> SolidBitmapFile(int width, int height, uint8_t red, uint8_t green, uint8_t blue);
// A one-image 32x32 32-bit .ico file in one colour.
std::vector<uint8_t> SolidIconFile(uint8_t red, uint8_t green, uint8_t blue);

}  // namespace nativedialogs
