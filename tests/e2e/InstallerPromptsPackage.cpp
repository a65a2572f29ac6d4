/*
 * Authors an MSI package whose dialogs and custom actions bring up installer prompts: cancel,
 * error, files in use and restart. BuildInstallerPromptsPackage writes the common properties and
 * tables first, then the dialogs, then the rows that each option asks for. PromptsAuthor turns
 * these requests into table rows through one shared TestPackageBuilder. Results are chained with
 * &&, so after a failure no further rows are written and the build returns false. The CustomAction
 * table has to exist before the first action row, which is why the common part is checked on its
 * own.
 */
#include "tests/e2e/InstallerPromptsPackage.h"

#include "tests/support/TestPackageBuilder.h"
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace prompts {

const wchar_t kProductCode[] = L"{8D2B4C61-3A5E-4B7F-9C10-2E4F6A8B0C13}";
const wchar_t kProductName[] = L"Prompts Product";
const wchar_t kErrorTitle[] = L"Prompts Error";
const wchar_t kRebootText1703[] = L"Restart needed for [2] (package text).";
// kRebootText1703 with [2] filled in by kProductName; the three constants have to change together.
const wchar_t kRebootText1703Shown[] = L"Restart needed for Prompts Product (package text).";

namespace {

std::vector<uint8_t> ReadFileBytes(const std::wstring& path) {
    // A file that cannot be opened gives an empty vector, which the package builder treats as a
    // failure.
    std::ifstream file(std::string(path.begin(), path.end()), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// One push button of a row. Only x varies, because Buttons gives the whole row the same y and a
// size of 56 x 17.
struct Button {
    const wchar_t* name;
    const wchar_t* text;
    int x;
};

// Wraps the builder with the defaults that these dialogs share. It keeps only a reference, so the
// builder must outlive it, and each method returns whether its rows were added.
class PromptsAuthor {
public:
    explicit PromptsAuthor(TestPackageBuilder& p) : p_(p) {}

    bool Dialog(const wchar_t* name, int width, int height, int attributes, const wchar_t* first,
                const wchar_t* defaultControl, const wchar_t* cancel) {
        return p_.AddDialog({name, 50, 50, width, height, attributes, L"[ProductName] Setup", first, defaultControl,
                             cancel});
    }
    bool Text(const wchar_t* dialog, const wchar_t* name, int x, int y, int width, int height, const wchar_t* text,
              const wchar_t* next, int attributes = 3) {
        return p_.AddControl({dialog, name, L"Text", x, y, width, height, attributes, L"", text, next, L""});
    }
    // A row of push buttons at the bottom, chained in order and back to last.
    bool Buttons(const wchar_t* dialog, int y, const std::vector<Button>& row, const wchar_t* last) {
        bool done = true;
        // Each button names the one after it and the final one names last: Ignore, Retry, Exit
        // with last "Title" gives Ignore to Retry, Retry to Exit and Exit to Title.
        for (size_t i = 0; i < row.size(); ++i)
            done = done && p_.AddControl({dialog, row[i].name, L"PushButton", row[i].x, y, 56, 17, 3, L"",
                                          row[i].text, i + 1 < row.size() ? row[i + 1].name : last, L""});
        return done;
    }
    bool Event(const wchar_t* dialog, const wchar_t* control, const wchar_t* what, const wchar_t* argument,
               int ordering = 1) {
        // The condition "1" is always true, so the event fires on each press. Ordering decides
        // which of several events on one control runs first.
        return p_.AddControlEvent(dialog, control, what, argument, L"1", ordering);
    }
    // A dialog of 370 x 270 with a big title, one text and a button row.
    bool Page(const wchar_t* name, int attributes, const wchar_t* title, const wchar_t* text,
              const std::vector<Button>& row, const wchar_t* defaultControl, const wchar_t* cancel) {
        // Without a text there is no Body control, so the title links straight to the first
        // button. The row must not be empty, since front() is used in either case.
        const wchar_t* afterTitle = text ? L"Body" : row.front().name;
        return Dialog(name, 370, 270, attributes, L"Title", defaultControl, cancel) &&
               Text(name, L"Title", 20, 10, 330, 24, title, afterTitle) &&
               // NoPrefix: the joined holders hold "&".
               (!text || Text(name, L"Body", 20, 60, 330, 40, text, row.front().name, 0x20003)) &&
               Buttons(name, 243, row, L"Title");
    }
    // The type decides what the other two mean: for type 1, source is a Binary row and target a
    // function in that DLL; for type 51, source is a property and target its new value.
    bool Action(const wchar_t* action, int type, const wchar_t* source, const wchar_t* target) {
        return p_.Insert(L"CustomAction", {L"Action", L"Type", L"Source", L"Target"}, {action, type, source, target});
    }
    // The test actions run at the install only: removing the product after
    // a test runs none of them.
    bool Execute(const wchar_t* action, int sequence) {
        return p_.Insert(L"InstallExecuteSequence", {L"Action", L"Condition", L"Sequence"},
                         {action, L"NOT Installed", sequence});
    }

private:
    TestPackageBuilder& p_;
};

}  // namespace

bool BuildInstallerPromptsPackage(const std::wstring& path, const PromptsOptions& options) {
    TestPackageBuilder p(path);
    PromptsAuthor a(p);
    const std::vector<uint8_t> dll = ReadFileBytes(options.actionDll);
    // The DLL is checked first because the actions of type 1 below call into it.
    bool ok = !dll.empty() && p.AddMinimalPackage(kProductCode) && p.SetProperty(L"ProductName", kProductName) &&
              p.SetProperty(L"TW_LSTMSI", L"1") && p.SetProperty(L"DefaultUIFont", L"DlgFont") &&
              p.AddTextStyle(L"DlgFont", L"Tahoma", 8) && p.AddTextStyle(L"Big", L"Tahoma", 12, -1, 1) &&
              p.AddUIText(L"ErrorMsgTitle", kErrorTitle) && p.AddBinary(L"TestActions", dll) &&
              p.Execute(L"CREATE TABLE `CustomAction` (`Action` CHAR(72) NOT NULL, `Type` SHORT NOT NULL, `Source` "
                        L"CHAR(72), `Target` CHAR(255) PRIMARY KEY `Action`)");
    if (!ok)
        return false;

    // With "Finish" as the cancel control, Escape or closing the window acts like pressing Finish;
    // the empty name leaves the end dialogs without a cancel control.
    const wchar_t* endCancel = options.finishIsCancel ? L"Finish" : L"";
    // ProgressDlg has attributes 1, visible but not modal, so the installation goes on behind it.
    // Its Cancel spawns CancelDlg on top, where Yes ends with Exit and No returns to the progress.
    // ExitDialog prints ERRSEEN, which the Y event of ErrorDlg sets to "Yes", so the last page
    // tells whether that event ran.
    ok = a.Page(L"ProgressDlg", 1, L"{\\Big}Installing [ProductName]", nullptr, {{L"Cancel", L"Cancel", 304}}, L"",
                L"Cancel") &&
         a.Event(L"ProgressDlg", L"Cancel", L"SpawnDialog", L"CancelDlg") &&
         a.Dialog(L"CancelDlg", 260, 85, 3, L"Text", L"No", L"No") &&
         a.Text(L"CancelDlg", L"Text", 48, 15, 194, 30, L"Are you sure you want to cancel [ProductName] installation?",
                L"Yes") &&
         a.Buttons(L"CancelDlg", 57, {{L"Yes", L"&Yes", 72}, {L"No", L"&No", 132}}, L"Text") &&
         a.Event(L"CancelDlg", L"Yes", L"EndDialog", L"Exit") && a.Event(L"CancelDlg", L"No", L"EndDialog", L"Return") &&
         a.Page(L"ExitDialog", 3, L"{\\Big}Completed", L"Error seen: [ERRSEEN]", {{L"Finish", L"&Finish", 236}},
                L"Finish", endCancel) &&
         a.Page(L"UserExit", 3, L"{\\Big}Interrupted", nullptr, {{L"Finish", L"&Finish", 236}}, L"Finish", endCancel) &&
         a.Page(L"FatalError", 3, L"{\\Big}Failed", nullptr, {{L"Finish", L"&Finish", 236}}, L"Finish", endCancel);
    for (const wchar_t* end : {L"ExitDialog", L"UserExit", L"FatalError"})
        ok = ok && a.Event(end, L"Finish", L"EndDialog", L"Return");

    // The error dialog's "Y" row is what the program runs after every error box.
    ok = ok && a.Page(L"ErrorDlg", 3, L"{\\Big}Error", nullptr, {{L"Y", L"&Yes", 236}}, L"Y", L"Y") &&
         a.Event(L"ErrorDlg", L"Y", L"[ERRSEEN]", L"Yes");

    // Each FilesInUse button ends the dialog with its own answer. In MsiRMFilesInUse, OK has two
    // events: the ordering makes RMShutdownAndRestart (1) run before EndDialog (2) closes the
    // dialog, while Leave only closes it.
    ok = ok &&
         a.Page(L"FilesInUse", 3, L"{\\Big}Files in use", L"Held by [FileInUseProcess]",
                {{L"Ignore", L"&Ignore", 180}, {L"Retry", L"&Retry", 242}, {L"Exit", L"E&xit", 304}}, L"Retry",
                L"Exit") &&
         a.Event(L"FilesInUse", L"Ignore", L"EndDialog", L"Ignore") &&
         a.Event(L"FilesInUse", L"Retry", L"EndDialog", L"Retry") &&
         a.Event(L"FilesInUse", L"Exit", L"EndDialog", L"Exit") &&
         a.Page(L"MsiRMFilesInUse", 3, L"{\\Big}Applications in use", L"Held by [FileInUseProcess]",
                {{L"OK", L"&OK", 242}, {L"Leave", L"&Leave open", 304}}, L"OK", L"Leave") &&
         a.Event(L"MsiRMFilesInUse", L"OK", L"RMShutdownAndRestart", L"0", 1) &&
         a.Event(L"MsiRMFilesInUse", L"OK", L"EndDialog", L"Return", 2) &&
         a.Event(L"MsiRMFilesInUse", L"Leave", L"EndDialog", L"Return");

    // Negative sequence numbers are the installer's end slots: -1 for success, -2 for a cancelled
    // run and -3 for a failure.
    ok = ok && p.AddUiSequenceAction(L"ProgressDlg", 1280) && p.AddUiSequenceAction(L"ExitDialog", -1) &&
         p.AddUiSequenceAction(L"UserExit", -2) && p.AddUiSequenceAction(L"FatalError", -3);

    // Error first sets TwTestErrorSource and then runs ButtonError, so the property is in place
    // when the action starts. ButtonError has no sequence row and runs only through this button.
    // StartDlg at 1100 comes before ProgressDlg at 1280.
    if (options.errorFromButton) {
        ok = ok &&
             a.Page(L"StartDlg", 3, L"{\\Big}Prompts", nullptr,
                    {{L"Error", L"&Error", 180}, {L"Next", L"&Next >", 242}, {L"Cancel", L"Cancel", 304}}, L"Next",
                    L"Cancel") &&
             a.Event(L"StartDlg", L"Error", L"[TwTestErrorSource]", L"the dialog button", 1) &&
             a.Event(L"StartDlg", L"Error", L"DoAction", L"ButtonError", 2) &&
             a.Event(L"StartDlg", L"Next", L"EndDialog", L"Return") &&
             a.Event(L"StartDlg", L"Cancel", L"SpawnDialog", L"CancelDlg") &&
             a.Action(L"ButtonError", 1, L"TestActions", L"SendError") && p.AddUiSequenceAction(L"StartDlg", 1100);
    }
    // Immediate actions of the execute sequence run in the execute process.
    if (options.showCancel)
        ok = ok && a.Action(L"CancelShown", 1, L"TestActions", L"ShowCancel") && a.Execute(L"CancelShown", 1390);
    // The options can be combined, as each action has its own place in the sequence: CancelShown
    // 1390, CheckFilesInUse 1401, ExecuteError 1402, WaitRelease 1403, AfterWait 1404.
    // TwTestRmFilesInUse is written only when restartManager is set.
    if (!options.heldFile.empty()) {
        ok = ok && p.SetProperty(L"TwTestHeldFile", options.heldFile) &&
             p.SetProperty(L"TwTestAnswerFile", options.answerFile) &&
             (!options.restartManager || p.SetProperty(L"TwTestRmFilesInUse", L"1")) &&
             a.Action(L"CheckFilesInUse", 1, L"TestActions", L"ReportFilesInUse") && a.Execute(L"CheckFilesInUse", 1401);
    }
    if (options.errorFromExecute) {
        ok = ok && p.SetProperty(L"TwTestErrorSource", L"the execute sequence") &&
             a.Action(L"ExecuteError", 1, L"TestActions", L"SendError") && a.Execute(L"ExecuteError", 1402);
    }
    if (!options.releaseEvent.empty()) {
        // Type 51 (set a property): a custom action, so that Wine stops at its
        // ACTIONSTART when the answer is IDCANCEL.
        ok = ok && p.SetProperty(L"TwTestWaitingEvent", options.waitingEvent) &&
             p.SetProperty(L"TwTestReleaseEvent", options.releaseEvent) &&
             a.Action(L"WaitRelease", 1, L"TestActions", L"WaitForRelease") && a.Execute(L"WaitRelease", 1403) &&
             a.Action(L"AfterWait", 51, L"TwTestAfterWait", L"1") && a.Execute(L"AfterWait", 1404);
    }
    // This action gets a CustomAction row but no Execute call, so it is not scheduled in the
    // execute sequence like the ones above.
    if (!options.tempRoot.empty()) {
        ok = ok && p.SetProperty(L"TW_FIRSTTEMPFILES", L"1") && p.SetProperty(L"TwTestTempRoot", options.tempRoot) &&
             a.Action(L"TW_ExtractTempFiles", 1, L"TestActions", L"ExtractTempFiles");
    }
    if (options.rebootText)
        ok = ok && p.Insert(L"Error", {L"Error", L"Message"}, {1703, kRebootText1703});
    // Finish is reached only when every row was added; otherwise the result is false.
    return ok && p.Finish();
}

}  // namespace prompts
