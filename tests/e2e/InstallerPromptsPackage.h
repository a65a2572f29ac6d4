#pragma once
// The small packages of the end-to-end prompt tests: product "Prompts
// Product", walked by the program's own UI sequence (TW_LSTMSI), whose
// execute sequence runs the actions of tools\erroraction. Dialogs (title
// "[ProductName] Setup", texts as given):
//   StartDlg        (only with errorFromButton) "Error" (TwTestErrorSource :=
//                   "the dialog button", DoAction ButtonError), "Next"
//                   (EndDialog Return), "Cancel" (SpawnDialog CancelDlg)
//   ProgressDlg     modeless, "Installing [ProductName]", Cancel (SpawnDialog
//                   CancelDlg)
//   CancelDlg       "&Yes" (EndDialog Exit), "&No" (EndDialog Return)
//   ExitDialog      "Completed", "Error seen: [ERRSEEN]", "&Finish"
//   UserExit        "Interrupted", "&Finish"; FatalError "Failed", "&Finish"
//   ErrorDlg        control "Y" whose ControlEvent sets ERRSEEN to "Yes"
//   FilesInUse      "Held by [FileInUseProcess]", "&Ignore", "&Retry", "E&xit"
//                   (EndDialog Ignore, Retry, Exit)
//   MsiRMFilesInUse "Held by [FileInUseProcess]", "&OK" (RMShutdownAndRestart,
//                   EndDialog Return), "&Leave open" (EndDialog Return)
// and UIText ErrorMsgTitle "Prompts Error".
#include <string>

namespace prompts {

extern const wchar_t kProductCode[];
extern const wchar_t kProductName[];   // "Prompts Product"
extern const wchar_t kErrorTitle[];    // UIText ErrorMsgTitle
// Error 1703 as authored with rebootText, and as the program shows it.
extern const wchar_t kRebootText1703[];
extern const wchar_t kRebootText1703Shown[];

struct PromptsOptions {
    // tools\erroraction\erroraction.dll (the Binary of every test action).
    std::wstring actionDll;
    // ReportFilesInUse in the execute sequence: asks while heldFile is held
    // open elsewhere and appends each answer to answerFile ("<n>;").
    std::wstring heldFile;
    std::wstring answerFile;
    bool restartManager = false;  // RMFILESINUSE instead of FILESINUSE
    // StartDlg with its "Error" button (SendError in the UI process).
    bool errorFromButton = false;
    // SendError in the execute sequence (TwTestErrorSource "the execute
    // sequence").
    bool errorFromExecute = false;
    // WaitForRelease in the execute sequence with these event names, then
    // the type 51 action AfterWait.
    std::wstring waitingEvent;
    std::wstring releaseEvent;
    // TW_FIRSTTEMPFILES with ExtractTempFiles as TW_ExtractTempFiles below
    // this existing folder.
    std::wstring tempRoot;
    // An Error 1703 row (kRebootText1703).
    bool rebootText = false;
    // Finish is also the Cancel control of the end dialogs (by default they
    // name none).
    bool finishIsCancel = false;
    // ShowCancel (the installer's "show the Cancel button") in the execute
    // sequence before the actions above.
    bool showCancel = false;
};

// Writes the package to path; failing steps fail the calling test. True when
// it was written.
bool BuildInstallerPromptsPackage(const std::wstring& path, const PromptsOptions& options);

}  // namespace prompts
