/*
 * Builds the installer package that a dialog test runs: a wizard with its progress, end, cancel,
 * error and files-in-use dialogs, two features with one source file each, and a registry value
 * that shows what the wizard set. BuildDialogFlowPackage writes the source files, has the package
 * builder add its minimal package, then adds features, dialogs and sequence rows and finishes the
 * package. FlowPackageWriter turns short calls into table rows and passes them to that same
 * builder. The steps that add rows return a bool and are joined with &&, so the first failure
 * stops the later ones and reaches the caller.
 */
#include "tests/e2e/DialogFlowPackage.h"

#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"
#include <windows.h>
#include <cstring>
#include <vector>

namespace dialogflow {

const wchar_t kProductCode[] = L"{6D2F8A41-3B7C-4E19-9A2D-5C6B7E8F9A03}";
const wchar_t kWindowTitle[] = L"Flow Product Setup";
const wchar_t kRegistryKey[] = L"Software\\TwTests\\DialogFlowTest";
const wchar_t kRegistryValue[] = L"MyProp";
// The registry value is written as [MYPROP], so this text in the registry proves that the property
// set by the wizard's Install button reached the execute sequence; kMyPropDefault there means that
// the button's event had no effect on it.
const wchar_t kMyPropValue[] = L"set by Install";
const wchar_t kMyPropDefault[] = L"package default";
const wchar_t kMainFile[] = L"main.txt";
const wchar_t kExtrasFile[] = L"extras.txt";
const wchar_t kDefaultFolderName[] = L"TwFlow";
const wchar_t kNoExtrasNote[] = L"Chosen: without extras";
const wchar_t kAllFeaturesNote[] = L"Chosen: all features";
const wchar_t kFailureText[] = L"Setup stopped on purpose.";

namespace {

// The same strings are written to disk and measured for the FileSize column, 19 and 21 bytes, so a
// change here keeps the two in step.
const char kMainText[] = "main feature file\r\n";
const char kExtrasText[] = "extras feature file\r\n";

struct Button {
    const wchar_t* name;
    const wchar_t* text;
    int x;
    int attributes;
    int width = 56;
};

// Holds only a reference, so the builder must outlive the writer. The next arguments form the tab
// chain, which Windows Installer wants closed: each name must exist in the same dialog, and
// following the links must lead back to the start.
class FlowPackageWriter {
public:
    explicit FlowPackageWriter(TestPackageBuilder& p) : p_(p) {}

    bool Dialog(const wchar_t* name, int width, int height, int attributes, const wchar_t* first,
                const wchar_t* defaultControl, const wchar_t* cancel) {
        return p_.AddDialog({name, 50, 50, width, height, attributes, L"[ProductName] Setup", first, defaultControl,
                             cancel});
    }
    bool Control(const wchar_t* dialog, const wchar_t* name, const wchar_t* type, int x, int y, int width,
                 int height, int attributes, const wchar_t* property, const wchar_t* text, const wchar_t* next) {
        return p_.AddControl({dialog, name, type, x, y, width, height, attributes, property, text, next, L""});
    }
    bool Title(const wchar_t* dialog, const wchar_t* text, const wchar_t* next) {
        return Control(dialog, L"Title", L"Text", 20, 10, 330, 24, 3, L"", (std::wstring(L"{\\Big}") + text).c_str(),
                       next);
    }
    // Push buttons in chain order; the last one chains to last.
    bool Buttons(const wchar_t* dialog, int y, const std::vector<Button>& row, const wchar_t* last) {
        // On WelcomeDlg the row Wider, Taller with Line as last links Wider to Taller and Taller
        // to Line. After a failed insert the remaining buttons are skipped, as done is tested
        // first.
        bool done = true;
        for (size_t i = 0; i < row.size(); ++i)
            done = done && Control(dialog, row[i].name, L"PushButton", row[i].x, y, row[i].width, 17,
                                   row[i].attributes, L"", row[i].text, i + 1 < row.size() ? row[i + 1].name : last);
        return done;
    }
    // The wizard's bottom row with Back, Next and Cancel.
    bool WizardButtons(const wchar_t* dialog, const wchar_t* back, const wchar_t* next, const wchar_t* nextText,
                       const wchar_t* last) {
        // The control before this row must chain to Line, and last closes the chain after Cancel.
        // A null back leaves Back visible but disabled and without an event, as on the first page.
        // A null next leaves Next enabled but without an event, so the caller must add its own, as
        // VerifyReadyDlg does.
        return Control(dialog, L"Line", L"Line", 0, 234, 370, 0, 3, L"", L"", L"Back") &&
               Buttons(dialog, 243,
                       {{L"Back", L"< &Back", 180, back ? 3 : 1}, {L"Next", nextText, 236, 3},
                        {L"Cancel", L"Cancel", 304, 3}},
                       last) &&
               (!back || Event(dialog, L"Back", L"NewDialog", back)) &&
               (!next || Event(dialog, L"Next", L"NewDialog", next)) &&
               Event(dialog, L"Cancel", L"SpawnDialog", L"CancelDlg");
    }
    bool Event(const wchar_t* dialog, const wchar_t* control, const wchar_t* event, const std::wstring& argument,
               int ordering = 1) {
        // Condition 1 is always true. The events of one control run by ascending ordering, so they
        // need different numbers where their order matters.
        return p_.AddControlEvent(dialog, control, event, argument, L"1", ordering);
    }

private:
    TestPackageBuilder& p_;
};

bool WriteBytes(const std::wstring& path, const char* text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(strlen(text));
    const BOOL ok = WriteFile(file, text, size, &written, nullptr);
    CloseHandle(file);
    return ok && written == size;
}

// Files, their components and the second feature. The sources lie
// uncompressed beside the package in the layout of the Directory table.
bool AddFeaturesAndFiles(TestPackageBuilder& p) {
    const auto file = [&p](const wchar_t* key, const wchar_t* component, const wchar_t* name, const char* text,
                           int sequence) {
        return p.Insert(L"File",
                        {L"File", L"Component_", L"FileName", L"FileSize", L"Sequence"},
                        {key, component, name, static_cast<int>(strlen(text)), sequence});
    };
    // Adds a component and ties it to its feature in one step. keyPath names a File row, and the
    // component lies in INSTALLDIR.
    const auto component = [&p](const wchar_t* name, const wchar_t* guid, const wchar_t* keyPath,
                                const wchar_t* feature) {
        return p.Insert(L"Component", {L"Component", L"ComponentId", L"Directory_", L"Attributes", L"KeyPath"},
                        {name, guid, L"INSTALLDIR", 0, keyPath}) &&
               p.Insert(L"FeatureComponents", {L"Feature_", L"Component_"}, {feature, name});
    };
    // The order counts: a table is created before rows go into it, and the updates rely on rows of
    // the minimal package. Level 1 selects Extras by default, so leaving it out takes a choice in
    // the wizard. The LastSequence of 2 in Media covers both files; a third file with sequence 3
    // needs it raised. Without a Cabinet name the files are read uncompressed.
    return p.Execute(L"UPDATE `Directory` SET `DefaultDir` = ? WHERE `Directory` = 'INSTALLDIR'",
                     {kDefaultFolderName}) &&
           // Own component ids: the other end-to-end packages share MainComp's.
           p.Execute(L"UPDATE `Component` SET `ComponentId` = ? WHERE `Component` = 'MainComp'",
                     {L"{0B7E2C53-6A14-4D8F-B2C9-3E4F5A6B7C81}"}) &&
           p.Execute(L"UPDATE `Feature` SET `Title` = 'Main files' WHERE `Feature` = 'Main'") &&
           p.Insert(L"Feature", {L"Feature", L"Title", L"Display", L"Level", L"Directory_", L"Attributes"},
                    {L"Extras", L"Extra files", 2, 1, L"INSTALLDIR", 0}) &&
           p.Execute(L"CREATE TABLE `File` (`File` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL, `FileName` "
                     L"CHAR(255) NOT NULL LOCALIZABLE, `FileSize` LONG NOT NULL, `Version` CHAR(72), `Language` "
                     L"CHAR(20), `Attributes` SHORT, `Sequence` SHORT NOT NULL PRIMARY KEY `File`)") &&
           p.Execute(L"CREATE TABLE `Media` (`DiskId` SHORT NOT NULL, `LastSequence` SHORT NOT NULL, `DiskPrompt` "
                     L"CHAR(64) LOCALIZABLE, `Cabinet` CHAR(255), `VolumeLabel` CHAR(32), `Source` CHAR(72) "
                     L"PRIMARY KEY `DiskId`)") &&
           p.Insert(L"Media", {L"DiskId", L"LastSequence"}, {1, 2}) &&
           component(L"MainFileComp", L"{1C8F3D64-7B25-4E90-93DA-4F506B7C8D92}", L"MainFile", L"Main") &&
           component(L"ExtrasFileComp", L"{2D904E75-8C36-4FA1-84EB-50617C8D9EA3}", L"ExtrasFile", L"Extras") &&
           file(L"MainFile", L"MainFileComp", kMainFile, kMainText, 1) &&
           file(L"ExtrasFile", L"ExtrasFileComp", kExtrasFile, kExtrasText, 2) &&
           p.Insert(L"InstallExecuteSequence", {L"Action", L"Sequence"}, {L"RemoveFiles", 3500}) &&
           p.Insert(L"InstallExecuteSequence", {L"Action", L"Sequence"}, {L"InstallFiles", 4000}) &&
           p.AddRegistryValue(kRegistryKey, kRegistryValue, L"[MYPROP]");
}

bool AddWizard(FlowPackageWriter& w, const FlowPackageOptions& options) {
    // An event named in brackets sets that property: a click on Wider puts kWiderUnits as text
    // into TwDlgWeight. The tab chain runs Title, Intro, Wider, Taller, Line, Back, Next, Cancel
    // and back to Title; the later pages differ only in the middle part.
    bool ok = w.Dialog(L"WelcomeDlg", 370, 270, 3, L"Title", L"Next", L"Cancel") &&
              w.Title(L"WelcomeDlg", L"Welcome", L"Intro") &&
              w.Control(L"WelcomeDlg", L"Intro", L"Text", 20, 44, 330, 30, 3, L"",
                        L"This wizard installs [ProductName] on your computer.", L"Wider") &&
              w.Buttons(L"WelcomeDlg", 100, {{L"Wider", L"&Wider", 20, 3}, {L"Taller", L"&Taller", 80, 3}}, L"Line") &&
              w.Event(L"WelcomeDlg", L"Wider", L"[TwDlgWeight]", std::to_wstring(kWiderUnits)) &&
              w.Event(L"WelcomeDlg", L"Taller", L"[TwDlgHeight]", std::to_wstring(kTallerUnits)) &&
              w.WizardButtons(L"WelcomeDlg", nullptr, L"LicenseDlg", L"&Next >", L"Title");

    // The tick is stored in LicenseAccepted, but Next has condition 1 and goes on either way.
    ok = ok && w.Dialog(L"LicenseDlg", 370, 270, 3, L"Title", L"Next", L"Cancel") &&
         w.Title(L"LicenseDlg", L"License agreement", L"Terms") &&
         // The read-only terms take the focus first: Enter stays there.
         w.Control(L"LicenseDlg", L"Terms", L"ScrollableText", 20, 44, 330, 140, 7, L"",
                   L"{\\rtf1\\ansi Use it well.}", L"Accept") &&
         w.Control(L"LicenseDlg", L"Accept", L"CheckBox", 20, 200, 200, 15, 3, L"LicenseAccepted",
                   L"I &accept the terms", L"Line") &&
         w.WizardButtons(L"LicenseDlg", L"WelcomeDlg", L"InstallDirDlg", L"&Next >", L"Title");

    // The three events of Other depend on their numbers: the property gets the new path,
    // SetTargetPath makes it the target of INSTALLDIR, and only then is the note formatted, so
    // that it shows the folder in force.
    ok = ok && w.Dialog(L"InstallDirDlg", 370, 270, 3, L"Title", L"Next", L"Cancel") &&
         w.Title(L"InstallDirDlg", L"Destination folder", L"Note") &&
         w.Control(L"InstallDirDlg", L"Note", L"Text", 20, 44, 330, 30, 3, L"FolderNote", L"[FolderNote]",
                   L"Other") &&
         w.Buttons(L"InstallDirDlg", 90, {{L"Other", L"&Other folder", 20, 3, 80}}, L"Line") &&
         w.Event(L"InstallDirDlg", L"Other", L"[INSTALLDIR]", options.otherFolder, 1) &&
         w.Event(L"InstallDirDlg", L"Other", L"SetTargetPath", L"INSTALLDIR", 2) &&
         w.Event(L"InstallDirDlg", L"Other", L"[FolderNote]", L"Other folder: [INSTALLDIR]", 3) &&
         w.WizardButtons(L"InstallDirDlg", L"LicenseDlg", L"FeaturesDlg", L"&Next >", L"Title");

    // Each button changes the selection first and then sets FeatureNote, the text the page shows.
    // After NoExtras the Extras feature is left out, so extras.txt is not installed while main.txt
    // is; All selects both again.
    ok = ok && w.Dialog(L"FeaturesDlg", 370, 270, 3, L"Title", L"Next", L"Cancel") &&
         w.Title(L"FeaturesDlg", L"Features", L"Note") &&
         w.Control(L"FeaturesDlg", L"Note", L"Text", 20, 44, 330, 30, 3, L"FeatureNote", L"[FeatureNote]",
                   L"NoExtras") &&
         w.Buttons(L"FeaturesDlg", 90,
                   {{L"NoExtras", L"No e&xtras", 20, 3, 80}, {L"All", L"&All features", 110, 3, 80}}, L"Line") &&
         w.Event(L"FeaturesDlg", L"NoExtras", L"Remove", L"Extras", 1) &&
         w.Event(L"FeaturesDlg", L"NoExtras", L"[FeatureNote]", kNoExtrasNote, 2) &&
         w.Event(L"FeaturesDlg", L"All", L"AddLocal", L"ALL", 1) &&
         w.Event(L"FeaturesDlg", L"All", L"[FeatureNote]", kAllFeaturesNote, 2) &&
         w.WizardButtons(L"FeaturesDlg", L"InstallDirDlg", L"VerifyReadyDlg", L"&Next >", L"Title");

    // No next dialog is given because the Next button ends the wizard here. MYPROP is set at 1,
    // before EndDialog at 2 closes the page and lets the UI sequence go on.
    ok = ok && w.Dialog(L"VerifyReadyDlg", 370, 270, 3, L"Title", L"Next", L"Cancel") &&
         w.Title(L"VerifyReadyDlg", L"Ready to install", L"Line") &&
         w.WizardButtons(L"VerifyReadyDlg", L"FeaturesDlg", nullptr, L"&Install", L"Title") &&
         w.Event(L"VerifyReadyDlg", L"Next", L"[MYPROP]", kMyPropValue, 1) &&
         w.Event(L"VerifyReadyDlg", L"Next", L"EndDialog", L"Return", 2);
    return ok;
}

// None of these is a wizard page. Sequence rows start ProgressDlg and the end dialogs, Cancel
// buttons spawn CancelDlg, and Windows Installer itself opens ErrorDlg, through the ErrorDialog
// property, and the two files-in-use dialogs, by their fixed names.
bool AddOtherDialogs(FlowPackageWriter& w) {
    // Modeless (no Modal bit): the sequence goes on while it shows.
    bool ok = w.Dialog(L"ProgressDlg", 370, 270, 1, L"Title", L"", L"Cancel") &&
              w.Title(L"ProgressDlg", L"Installing [ProductName]", L"Cancel") &&
              w.Buttons(L"ProgressDlg", 243, {{L"Cancel", L"Cancel", 304, 3}}, L"Title") &&
              w.Event(L"ProgressDlg", L"Cancel", L"SpawnDialog", L"CancelDlg");

    const struct {
        const wchar_t* name;
        const wchar_t* title;
    } ends[] = {{L"ExitDialog", L"Completed"}, {L"UserExit", L"Interrupted"}, {L"FatalError", L"Failed"}};
    for (const auto& end : ends)
        ok = ok && w.Dialog(end.name, 370, 270, 3, L"Title", L"Finish", L"Finish") &&
             w.Title(end.name, end.title, L"Finish") &&
             w.Buttons(end.name, 243, {{L"Finish", L"&Finish", 236, 3}}, L"Title") &&
             w.Event(end.name, L"Finish", L"EndDialog", L"Return");

    // No is both the default and the cancel control, so Enter or Esc keeps the installation going.
    // Yes ends it with Exit; Return goes back to the dialog that spawned this one.
    ok = ok && w.Dialog(L"CancelDlg", 260, 85, 3, L"Text", L"No", L"No") &&
         w.Control(L"CancelDlg", L"Text", L"Text", 48, 15, 194, 30, 3, L"",
                   L"Are you sure you want to cancel [ProductName] installation?", L"Yes") &&
         w.Buttons(L"CancelDlg", 57, {{L"Yes", L"&Yes", 72, 3}, {L"No", L"&No", 132, 3}}, L"Text") &&
         w.Event(L"CancelDlg", L"Yes", L"EndDialog", L"Exit") && w.Event(L"CancelDlg", L"No", L"EndDialog", L"Return");

    // The error dialog: Visible | Modal | Error; one button per answer.
    ok = ok && w.Dialog(L"ErrorDlg", 270, 105, 0x10003, L"ErrorText", L"O", L"C") &&
         w.Control(L"ErrorDlg", L"ErrorText", L"Text", 48, 15, 205, 60, 3, L"", L"Information text", L"A") &&
         w.Control(L"ErrorDlg", L"ErrorIcon", L"Icon", 15, 15, 24, 24, 0x500001, L"", L"", L"") &&
         w.Buttons(L"ErrorDlg", 80,
                   {{L"A", L"&Abort", 100, 3}, {L"C", L"Cancel", 100, 3}, {L"I", L"&Ignore", 100, 3},
                    {L"N", L"&No", 100, 3}, {L"O", L"OK", 100, 3}, {L"R", L"&Retry", 100, 3},
                    {L"Y", L"&Yes", 100, 3}},
                   L"ErrorText");
    // Each name must be a button of the row above, since an event is tied to its control by name.
    // Pressing R ends the dialog with ErrorRetry, which is the answer the installer gets.
    const struct {
        const wchar_t* button;
        const wchar_t* answer;
    } answers[] = {{L"A", L"ErrorAbort"}, {L"C", L"ErrorCancel"}, {L"I", L"ErrorIgnore"}, {L"N", L"ErrorNo"},
                   {L"O", L"ErrorOk"},    {L"R", L"ErrorRetry"},  {L"Y", L"ErrorYes"}};
    for (const auto& a : answers)
        ok = ok && w.Event(L"ErrorDlg", a.button, L"EndDialog", a.answer);

    ok = ok && w.Dialog(L"FilesInUse", 370, 270, 0x13, L"Title", L"Retry", L"Retry") &&
         w.Title(L"FilesInUse", L"Files in use", L"List") &&
         w.Control(L"FilesInUse", L"List", L"ListBox", 20, 44, 330, 150, 7, L"FileInUseProcess", L"", L"Exit") &&
         w.Buttons(L"FilesInUse", 243,
                   {{L"Exit", L"E&xit", 166, 3}, {L"Ignore", L"&Ignore", 235, 3}, {L"Retry", L"&Retry", 304, 3}},
                   L"Title") &&
         w.Event(L"FilesInUse", L"Exit", L"EndDialog", L"Exit") &&
         w.Event(L"FilesInUse", L"Ignore", L"EndDialog", L"Ignore") &&
         w.Event(L"FilesInUse", L"Retry", L"EndDialog", L"Retry");

    // The group stores the user's choice in MSIRMSHUTDOWN before OK returns to the installer. Esc
    // acts as Cancel and ends the setup, unlike in FilesInUse, where it acts as Retry.
    ok = ok && w.Dialog(L"MsiRMFilesInUse", 370, 270, 3, L"Title", L"OK", L"Cancel") &&
         w.Title(L"MsiRMFilesInUse", L"Files in use", L"List") &&
         w.Control(L"MsiRMFilesInUse", L"List", L"ListBox", 20, 44, 330, 120, 7, L"FileInUseProcess", L"",
                   L"ShutdownOption") &&
         w.Control(L"MsiRMFilesInUse", L"ShutdownOption", L"RadioButtonGroup", 20, 170, 330, 40, 3,
                   L"MSIRMSHUTDOWN", L"", L"OK") &&
         w.Buttons(L"MsiRMFilesInUse", 243, {{L"OK", L"OK", 236, 3}, {L"Cancel", L"Cancel", 304, 3}}, L"Title") &&
         w.Event(L"MsiRMFilesInUse", L"OK", L"EndDialog", L"Return") &&
         w.Event(L"MsiRMFilesInUse", L"Cancel", L"EndDialog", L"Exit");
    return ok;
}

}  // namespace

bool BuildDialogFlowPackage(const std::wstring& path, const FlowPackageOptions& options) {
    // path needs a folder part: C:\t\flow.msi gives C:\t, and the sources go to C:\t\TwFlow. That
    // name has to equal the DefaultDir of INSTALLDIR, under which the installer looks for
    // uncompressed files.
    const std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
    const std::wstring sources = folder + L"\\" + kDefaultFolderName;
    // The result is not checked: an existing folder will do, and if none could be made the file
    // writes below fail.
    CreateDirectoryW(sources.c_str(), nullptr);
    if (!WriteBytes(sources + L"\\" + kMainFile, kMainText) || !WriteBytes(sources + L"\\" + kExtrasFile, kExtrasText))
        return false;

    // AddMinimalPackage comes first, as AddFeaturesAndFiles updates its INSTALLDIR, MainComp and
    // Main rows. The styles DlgFont and Big are referred to by name, from DefaultUIFont and from
    // the dialog titles, so a renamed style must be changed there too.
    TestPackageBuilder p(path);
    // Word count 0: long names, files uncompressed beside the package.
    bool ok = p.AddMinimalPackage(kProductCode) &&
              p.SetSummary(L"Intel;1033", L"{7E3A9B52-4C8D-4F2A-8B3E-6D7C8F9A0B14}", 200, 0) &&
              p.SetProperty(L"ProductName", L"Flow Product") &&
              p.SetProperty(L"TW_LSTMSI", L"1") && p.SetProperty(L"DefaultUIFont", L"DlgFont") &&
              p.SetProperty(L"ErrorDialog", L"ErrorDlg") && p.SetProperty(L"MYPROP", kMyPropDefault) &&
              p.SetProperty(L"FolderNote", L"Default folder") && p.SetProperty(L"FeatureNote", L"Chosen: defaults") &&
              (options.uninstallerName.empty() ||
               p.SetProperty(L"TW_EXTERNALUIUNINSTALLERNAME", options.uninstallerName)) &&
              p.AddTextStyle(L"DlgFont", L"Tahoma", 8) && p.AddTextStyle(L"Big", L"Tahoma", 12, -1, 1) &&
              AddFeaturesAndFiles(p);
    FlowPackageWriter writer(p);
    // The wizard starts only when the product is not yet installed, so a removal skips it. Once it
    // returns, ProgressDlg opens without holding up the sequence. The negative numbers are the
    // installer's exits: -1 for success, -2 for a cancel by the user, -3 for a failure.
    ok = ok && AddWizard(writer, options) && AddOtherDialogs(writer) &&
         p.AddUiSequenceAction(L"WelcomeDlg", 1100, L"NOT Installed") && p.AddUiSequenceAction(L"ProgressDlg", 1280) &&
         p.AddUiSequenceAction(L"ExitDialog", -1) && p.AddUiSequenceAction(L"UserExit", -2) &&
         p.AddUiSequenceAction(L"FatalError", -3);
    // A type 19 action ends the installation with its Target as the error text. It stands in the
    // execute sequence, behind InstallFiles at 4000, so the failure comes after the wizard has
    // been answered and leads to FatalError.
    if (options.failInExecute)
        ok = ok &&
             p.Execute(L"CREATE TABLE `CustomAction` (`Action` CHAR(72) NOT NULL, `Type` SHORT NOT NULL, `Source` "
                       L"CHAR(72), `Target` CHAR(255) PRIMARY KEY `Action`)") &&
             p.Insert(L"CustomAction", {L"Action", L"Type", L"Target"}, {L"FailHere", 19, kFailureText}) &&
             p.Insert(L"InstallExecuteSequence", {L"Action", L"Sequence"}, {L"FailHere", 4500});
    return ok && p.Finish();
}

}  // namespace dialogflow
