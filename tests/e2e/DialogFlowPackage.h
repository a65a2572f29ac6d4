#pragma once
// An installable package with a typical wizard dialog set, walked by the
// program's own UI sequence (TW_LSTMSI): product "Flow Product" with the
// features Main (file main.txt) and Extras (file extras.txt), both installed
// into INSTALLDIR ([ProgramFilesFolder]TwFlow), and a registry value
// HKCU\<kRegistryKey>\<kRegistryValue> = [MYPROP] written by Main.
//
// Dialogs (370x270 units unless said otherwise; every title Text in the
// "Big" style is the dialog's first text; buttons "< &Back", "&Next >" and
// "Cancel", Cancel spawning CancelDlg):
//   WelcomeDlg      "Welcome"; Back disabled; "&Wider" sets TwDlgWeight to
//                   kWiderUnits, "&Taller" sets TwDlgHeight to kTallerUnits
//   LicenseDlg      "License agreement"; a ScrollableText and a CheckBox row
//                   (types that make no window yet)
//   InstallDirDlg   "Destination folder"; "&Other folder" sets [INSTALLDIR]
//                   to the options' folder, SetTargetPath INSTALLDIR, then
//                   FolderNote to "Other folder: [INSTALLDIR]" (a Text bound
//                   to FolderNote shows it)
//   FeaturesDlg     "Features"; "No e&xtras" (Remove Extras) and "&All
//                   features" (AddLocal ALL), each then setting FeatureNote
//                   (shown by a Text bound to it) to kNoExtrasNote or
//                   kAllFeaturesNote
//   VerifyReadyDlg  "Ready to install"; "&Install" sets [MYPROP] to
//                   kMyPropValue, then EndDialog Return
//   ProgressDlg     modeless, "Installing Flow Product", Cancel
//   ExitDialog, UserExit, FatalError  "Completed", "Interrupted", "Failed";
//                   "&Finish" (EndDialog Return)
//   CancelDlg       260x85 "Are you sure ...": "&Yes" (Exit), "&No" (Return,
//                   default and cancel)
//   ErrorDlg        the ErrorDialog property's dialog (error text, icon and
//                   the seven answer buttons)
//   FilesInUse, MsiRMFilesInUse  with their list rows and answer buttons
// UI sequence: WelcomeDlg (NOT Installed) 1100, ProgressDlg 1280, ExitDialog
// -1, UserExit -2, FatalError -3.
#include <string>

namespace dialogflow {

extern const wchar_t kProductCode[];
extern const wchar_t kWindowTitle[];      // "Flow Product Setup"
extern const wchar_t kRegistryKey[];      // below HKEY_CURRENT_USER
extern const wchar_t kRegistryValue[];
extern const wchar_t kMyPropValue[];      // what "&Install" sets
extern const wchar_t kMyPropDefault[];    // MYPROP's Property row
extern const wchar_t kMainFile[];         // "main.txt"
extern const wchar_t kExtrasFile[];       // "extras.txt"
extern const wchar_t kDefaultFolderName[];  // "TwFlow", below ProgramFilesFolder
extern const wchar_t kNoExtrasNote[];
extern const wchar_t kAllFeaturesNote[];
extern const wchar_t kFailureText[];
constexpr int kWiderUnits = 450;
constexpr int kTallerUnits = 300;

struct FlowPackageOptions {
    // The folder "&Other folder" chooses (no trailing backslash).
    std::wstring otherFolder;
    // TW_EXTERNALUIUNINSTALLERNAME; empty: no such property.
    std::wstring uninstallerName;
    // The execute sequence stops after InstallFiles with an error message
    // kFailureText (custom action type 19): the install fails with 1603.
    bool failInExecute = false;
};

// Writes the package to path and the two uncompressed source files into
// <path's folder>\TwFlow; failing steps fail the calling test. True when
// everything was written.
bool BuildDialogFlowPackage(const std::wstring& path, const FlowPackageOptions& options);

}  // namespace dialogflow
