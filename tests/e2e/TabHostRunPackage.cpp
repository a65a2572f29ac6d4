/*
 * Generates the sources of a small MSI package with dialogs and has them built on the Unix side of
 * Wine. The WiX source carries the product, its component and registry values; the .idt texts
 * carry UI tables, which msibuild imports into the database wixl made. They are written into one
 * folder beside a shell script, which leaves its result in build.status and its output in
 * build.log. Failures are recorded as non-fatal, so the caller must check the returned path for
 * being empty.
 */
#include "tests/e2e/TabHostRunPackage.h"

#include "tests/e2e/HostPackageBuild.h"
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tabrun {

// The header's extern declarations give this constant and the next external linkage; a const at
// namespace scope is otherwise private to its source file.
const wchar_t kProductCode[] = L"{5B7E2C41-9D3A-4F6E-A8B2-1C4D7E9F0A31}";
const wchar_t kRegistryKey[] = L"Software\\TwTests\\TabRun";

namespace {

using hostbuild::ReadBytes;
using hostbuild::RunHostScript;
using hostbuild::UnixPath;
using hostbuild::Utf8;
using hostbuild::WriteBytes;

// The registry values are formatted at installation: LEFTA set to 1 is written as v=1, and an
// unset property still leaves v=, which differs from a missing value. The property names are upper
// case because Windows Installer hands public properties, not private ones, from the UI to the
// execute process.
std::string Wxs() {
    std::string values;
    for (const char* property : {"LEFTA", "ARRIVEB", "TABP"})
        values += "            <RegistryValue Root=\"HKCU\" Key=\"" + Utf8(kRegistryKey) + "\" Name=\"" + property +
                  "\" Type=\"string\" Value=\"v=[" + property + "]\"/>\n";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
           "  <Product Id=\"" + Utf8(kProductCode) + "\" Name=\"Tab Product\" Language=\"1033\"\n"
           "           Version=\"1.0.0\" Manufacturer=\"Tarnwick Tests\"\n"
           "           UpgradeCode=\"{5B7E2C41-9D3A-4F6E-A8B2-1C4D7E9F0A01}\">\n"
           "    <Package InstallerVersion=\"200\" Compressed=\"yes\" InstallScope=\"perMachine\"/>\n"
           "    <Media Id=\"1\" Cabinet=\"tabs.cab\" EmbedCab=\"yes\"/>\n"
           "    <Property Id=\"TW_LSTMSI\" Value=\"1\"/>\n"
           "    <Property Id=\"DefaultUIFont\" Value=\"DlgFont\"/>\n"
           "    <Directory Id=\"TARGETDIR\" Name=\"SourceDir\">\n"
           "      <Directory Id=\"ProgramFilesFolder\">\n"
           "        <Directory Id=\"INSTALLDIR\" Name=\"TwTabRun\">\n"
           "          <Component Id=\"CompMain\" Guid=\"{5B7E2C41-9D3A-4F6E-A8B2-1C4D7E9F0A11}\">\n"
           "            <File Id=\"main.bin\" Name=\"main.bin\" Source=\"main.bin\" KeyPath=\"yes\"/>\n" +
           values +
           "          </Component>\n"
           "        </Directory>\n"
           "      </Directory>\n"
           "    </Directory>\n"
           "    <Feature Id=\"Main\" Level=\"1\" Title=\"Main\">\n"
           "      <ComponentRef Id=\"CompMain\"/>\n"
           "    </Feature>\n"
           "  </Product>\n"
           "</Wix>\n";
}

// An .idt text starts with column names, column types, and the table name with its keys;
// tab-separated rows follow. The attributes go in as decimal, so 0x10003 becomes 65539. TabDlg's
// Control_Next column forms a ring: TH, Allow, Next, Cancel, Title, TH.
std::string ControlIdt(int tabHostAttributes) {
    return "Dialog_\tControl\tType\tX\tY\tWidth\tHeight\tAttributes\tProperty\tText\tControl_Next\tHelp\n"
           "s72\ts50\ts20\ti2\ti2\ti2\ti2\tI4\tS72\tL0\tS50\tL50\nControl\tDialog_\tControl\n"
           "TabDlg\tTitle\tText\t20\t8\t330\t15\t3\t\tTab setup\tTH\t\n"
           "TabDlg\tTH\tTabHost\t20\t28\t330\t200\t" + std::to_string(tabHostAttributes) + "\tTABP\t\tAllow\t\n"
           "TabDlg\tAllow\tCheckBox\t20\t240\t150\t15\t3\tALLOW\t&Allow changes\tNext\t\n"
           "TabDlg\tNext\tPushButton\t236\t273\t56\t17\t3\t\t&Next\tCancel\t\n"
           "TabDlg\tCancel\tPushButton\t304\t273\t56\t17\t3\t\tCancel\tTitle\t\n"
           "PgA\tTextA\tText\t10\t10\t200\t15\t65539\t\tPage A text\tOkA\t\n"
           "PgA\tOkA\tPushButton\t200\t120\t60\t17\t3\t\tOK\tTextA\t\n"
           "PgB\tTextB\tText\t10\t30\t200\t15\t65539\t\tPage B text\t\t\n"
           "ExitDialog\tTitle\tText\t20\t8\t330\t15\t3\t\tCompleted\tFinish\t\n"
           "ExitDialog\tFinish\tPushButton\t236\t273\t56\t17\t3\t\t&Finish\tTitle\t\n"
           "UserExit\tTitle\tText\t20\t8\t330\t15\t3\t\tInterrupted\tFinish\t\n"
           "UserExit\tFinish\tPushButton\t236\t273\t56\t17\t3\t\t&Finish\tTitle\t\n"
           "FatalError\tTitle\tText\t20\t8\t330\t15\t3\t\tFailed\tFinish\t\n"
           "FatalError\tFinish\tPushButton\t236\t273\t56\t17\t3\t\t&Finish\tTitle\t\n";
}

// The titles of PgA and PgB carry the Alt letters G and B, which must stay apart from A and N on
// TabDlg's own controls. PgA names OkA as its default button; PgB has no button, so leaving it has
// no button rows to run.
const char kDialogIdt[] =
    "Dialog\tHCentering\tVCentering\tWidth\tHeight\tAttributes\tTitle\tControl_First\tControl_Default\t"
    "Control_Cancel\ns72\ti2\ti2\ti2\ti2\tI4\tL128\ts50\tS50\tS50\nDialog\tDialog\n"
    "TabDlg\t50\t50\t370\t300\t35\t[ProductName] Setup\tTH\tNext\tCancel\n"
    "PgA\t50\t50\t300\t150\t3\t&General\tTextA\tOkA\t\n"
    "PgB\t50\t50\t300\t150\t3\t&Bonus\tTextB\t\t\n"
    "ExitDialog\t50\t50\t370\t300\t3\t[ProductName] Setup\tFinish\tFinish\tFinish\n"
    "UserExit\t50\t50\t370\t300\t3\t[ProductName] Setup\tFinish\tFinish\tFinish\n"
    "FatalError\t50\t50\t370\t300\t3\t[ProductName] Setup\tFinish\tFinish\tFinish\n";

// The SpawnDialog rows put PgA at tab 0 and PgB at tab 1. ARRIVEB gains one x per arrival on PgB,
// so two arrivals give xx. On PgA, the test expects the LEFTA row to take effect on leaving and
// the EndDialog row not to.
const char kControlEventIdt[] =
    "Dialog_\tControl_\tEvent\tArgument\tCondition\tOrdering\ns72\ts50\ts50\ts255\tS255\tI2\n"
    "ControlEvent\tDialog_\tControl_\tEvent\tArgument\tCondition\n"
    "TabDlg\tTH\tSpawnDialog\tPgA\tTwTabPage\t1\n"
    "TabDlg\tTH\tSpawnDialog\tPgB\tTwTabPage\t2\n"
    "TabDlg\tTH\t[ARRIVEB]\t[ARRIVEB]x\tTABP = \"Init_PgB\"\t3\n"
    "TabDlg\tTH\t[TwStopPageChange]\t1\tTwTabPagePreChange = \"1\" AND NOT ALLOW\t4\n"
    "PgA\tOkA\t[LEFTA]\t1\t\t1\n"
    "PgA\tOkA\tEndDialog\tReturn\t1\t2\n"
    "TabDlg\tNext\tEndDialog\tReturn\t1\t1\n"
    "TabDlg\tCancel\tEndDialog\tExit\t1\t1\n"
    "ExitDialog\tFinish\tEndDialog\tReturn\t1\t1\n"
    "UserExit\tFinish\tEndDialog\tReturn\t1\t1\n"
    "FatalError\tFinish\tEndDialog\tReturn\t1\t1\n";

// A checked box sets ALLOW to 1, which makes NOT ALLOW false. The package gives ALLOW no initial
// value, so the box starts unchecked.
const char kCheckBoxIdt[] = "Property\tValue\ns72\tS64\nCheckBox\tProperty\nALLOW\t1\n";

// DlgFont must match the DefaultUIFont property in the WiX source.
const char kTextStyleIdt[] =
    "TextStyle\tFaceName\tSize\tColor\tStyleBits\ns72\ts32\ti2\tI4\tI2\nTextStyle\tTextStyle\n"
    "DlgFont\tTahoma\t8\t\t\n";

// The && keeps msibuild from running after a failed wixl, and $? holds the status of the whole
// group. Renaming the partial file makes build.status appear with its content complete. A failed
// cd exits earlier and leaves no status. Negative sequence numbers mark the dialogs for success,
// cancel and failure.
std::string BuildScript(const std::string& unixFolder) {
    return "#!/bin/sh\n"
           "# Builds tabs.msi from the files beside this script.\n"
           "cd '" + unixFolder + "' || exit 1\n"
           "(\n"
           "  wixl -o tabs.msi tabs.wxs &&\n"
           "  msibuild tabs.msi -i TextStyle.idt -i Dialog.idt -i Control.idt -i ControlEvent.idt \\\n"
           "    -i CheckBox.idt \\\n"
           "    -q \"INSERT INTO InstallUISequence (Action, Sequence) VALUES ('TabDlg', 1100)\" \\\n"
           "    -q \"INSERT INTO InstallUISequence (Action, Sequence) VALUES ('ExitDialog', -1)\" \\\n"
           "    -q \"INSERT INTO InstallUISequence (Action, Sequence) VALUES ('UserExit', -2)\" \\\n"
           "    -q \"INSERT INTO InstallUISequence (Action, Sequence) VALUES ('FatalError', -3)\"\n"
           ") > build.log 2>&1\n"
           "echo $? > build.status.partial && mv build.status.partial build.status\n";
}

}  // namespace

std::wstring BuildTabHostRunPackage(const std::wstring& folder, int tabHostAttributes) {
    const std::string unixFolder = UnixPath(folder);
    if (unixFolder.empty()) {
        // ADD_FAILURE with a return, because the ASSERT macros need a function that returns void.
        ADD_FAILURE() << "no host path for the package folder (not under Wine?)";
        return std::wstring();
    }
    // The script and the WiX source refer to these names relative to the folder, so a rename has
    // to be made there too.
    const std::vector<std::pair<std::wstring, std::string>> files = {
        {L"tabs.wxs", Wxs()},
        {L"TextStyle.idt", kTextStyleIdt},
        {L"Dialog.idt", kDialogIdt},
        {L"Control.idt", ControlIdt(tabHostAttributes)},
        {L"ControlEvent.idt", kControlEventIdt},
        {L"CheckBox.idt", kCheckBoxIdt},
        {L"main.bin", std::string(4096, 'x')},
        {L"build.sh", BuildScript(unixFolder)},
    };
    for (const auto& file : files) {
        if (!WriteBytes(folder + L"\\" + file.first, file.second)) {
            ADD_FAILURE() << "could not write " << Utf8(folder + L"\\" + file.first);
            return std::wstring();
        }
    }
    const std::wstring status = folder + L"\\build.status";
    // A build that fails still ends and writes a status, so that case is told apart below.
    if (!RunHostScript(unixFolder + "/build.sh", status)) {
        ADD_FAILURE() << "the package build did not end; its output:\n" << ReadBytes(folder + L"\\build.log");
        return std::wstring();
    }
    const std::string code = ReadBytes(status);
    // echo adds the newline, so success is exactly a zero and a line end.
    if (code != "0\n") {
        ADD_FAILURE() << "wixl or msibuild failed (" << code << "):\n" << ReadBytes(folder + L"\\build.log");
        return std::wstring();
    }
    return folder + L"\\tabs.msi";
}

}  // namespace tabrun
