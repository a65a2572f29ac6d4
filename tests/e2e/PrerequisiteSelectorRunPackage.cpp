/*
 * Generates the sources of an installer package as text, writes them into a folder and has a shell
 * script on the host turn them into prereqsel.msi. The WiX source supplies the product, its files
 * and features, while the IDT tables add the dialogs, the prerequisite rows and their texts.
 * BuildPrerequisiteSelectorRunPackage ties this together: it converts the path, writes every
 * source, runs the script and reads the exit code the script leaves behind. The tables refer to
 * each other and to the WiX source by name, so features, properties, controls and file names must
 * be changed together.
 */
#include "tests/e2e/PrerequisiteSelectorRunPackage.h"

#include "tests/e2e/HostPackageBuild.h"
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace prereqselrun {

// The header's extern declarations give these constants external linkage. Without that include,
// const at namespace scope would keep them local to this file and the test would not link.
const wchar_t kProductCode[] = L"{3E8A5C17-2B9D-4F40-9C6E-7A1D2B3C4E51}";
const wchar_t kRegistryKey[] = L"Software\\TwTests\\PrereqSelRun";
const wchar_t kFolderName[] = L"TwPrereqSelRun";

namespace {

using hostbuild::ReadBytes;
using hostbuild::RunHostScript;
using hostbuild::UnixPath;
using hostbuild::Utf8;
using hostbuild::WriteBytes;

// The registry values belong to CompMain, so they are written whenever the feature Main is
// installed, whatever is chosen for P1 and P2.
std::string Wxs() {
    std::string values;
    // The prefix "v=" keeps the value non-empty when the property is not set. A reader can then
    // tell an unset property from a value that was never written.
    for (const char* property : {"ADDLOCAL", "REMOVE"})
        values += "            <RegistryValue Root=\"HKCU\" Key=\"" + Utf8(kRegistryKey) + "\" Name=\"" + property +
                  "\" Type=\"string\" Value=\"v=[" + property + "]\"/>\n";
    // The file is the component's key path. Its name serves as id, target name and source, so it
    // must match a file written beside the script.
    auto component = [](const char* id, const char* file, const char* guid, const std::string& extra) {
        return std::string("          <Component Id=\"") + id + "\" Guid=\"" + guid + "\">\n"
               "            <File Id=\"" + file + "\" Name=\"" + file + "\" Source=\"" + file +
               "\" KeyPath=\"yes\"/>\n" + extra + "          </Component>\n";
    };
    auto feature = [](const char* id, const char* component) {
        return std::string("    <Feature Id=\"") + id + "\" Level=\"1\" Title=\"Title " + id + "\">\n"
               "      <ComponentRef Id=\"" + component + "\"/>\n"
               "    </Feature>\n";
    };
    // NETFX is set here, which makes "NOT NETFX" in P2's row false, so P2 counts as present.
    // P1FOUND is set nowhere in the package, so P1 counts as missing. NETFXTwVerMin comes without
    // a maximum, which leads to the label "Runtime P2 2.0+".
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
           "  <Product Id=\"" + Utf8(kProductCode) + "\" Name=\"Selector Product\" Language=\"1033\"\n"
           "           Version=\"1.0.0\" Manufacturer=\"Tarnwick Tests\"\n"
           "           UpgradeCode=\"{3E8A5C17-2B9D-4F40-9C6E-7A1D2B3C4E01}\">\n"
           "    <Package InstallerVersion=\"200\" Compressed=\"yes\" InstallScope=\"perMachine\"/>\n"
           "    <Media Id=\"1\" Cabinet=\"prereqsel.cab\" EmbedCab=\"yes\"/>\n"
           "    <Property Id=\"TW_LSTMSI\" Value=\"1\"/>\n"
           "    <Property Id=\"DefaultUIFont\" Value=\"DlgFont\"/>\n"
           "    <Property Id=\"NETFX\" Value=\"2.1\"/>\n"
           "    <Property Id=\"NETFXTwVerMin\" Value=\"2.0\"/>\n"
           "    <Property Id=\"TwPrerequisitesColums\" Value=\"PrCol,PrAct\"/>\n"
           "    <Directory Id=\"TARGETDIR\" Name=\"SourceDir\">\n"
           "      <Directory Id=\"ProgramFilesFolder\">\n"
           "        <Directory Id=\"INSTALLDIR\" Name=\"" + Utf8(kFolderName) + "\">\n" +
           component("CompMain", "main.bin", "{3E8A5C17-2B9D-4F40-9C6E-7A1D2B3C4E11}", values) +
           component("CompP1", "p1.bin", "{3E8A5C17-2B9D-4F40-9C6E-7A1D2B3C4E12}", "") +
           component("CompP2", "p2.bin", "{3E8A5C17-2B9D-4F40-9C6E-7A1D2B3C4E13}", "") +
           "        </Directory>\n"
           "      </Directory>\n"
           "    </Directory>\n" +
           feature("Main", "CompMain") + feature("P1", "CompP1") + feature("P2", "CompP2") +
           "  </Product>\n"
           "</Wix>\n";
}

// An IDT table starts with three lines: column names, column types, then the table name with its
// keys. Tabs separate the fields, and an empty field still needs its tab. Control_Next must form a
// ring within each dialog: in SelDlg it runs Title, Selector, Next, Cancel and back to Title.
const char kControlIdt[] =
    "Dialog_\tControl\tType\tX\tY\tWidth\tHeight\tAttributes\tProperty\tText\tControl_Next\tHelp\n"
    "s72\ts50\ts20\ti2\ti2\ti2\ti2\tI4\tS72\tL0\tS50\tL50\nControl\tDialog_\tControl\n"
    "SelDlg\tTitle\tText\t20\t8\t330\t15\t3\t\tChoose prerequisites\tSelector\t\n"
    "SelDlg\tSelector\tPrerequisiteSelector\t20\t28\t330\t150\t7\t\t{200}{120}Name,Action\tNext\t\n"
    "SelDlg\tNext\tPushButton\t236\t273\t56\t17\t3\t\t&Next\tCancel\t\n"
    "SelDlg\tCancel\tPushButton\t304\t273\t56\t17\t3\t\tCancel\tTitle\t\n"
    "ExitDialog\tTitle\tText\t20\t8\t330\t15\t3\t\tCompleted\tFinish\t\n"
    "ExitDialog\tFinish\tPushButton\t236\t273\t56\t17\t3\t\t&Finish\tTitle\t\n"
    "UserExit\tTitle\tText\t20\t8\t330\t15\t3\t\tInterrupted\tFinish\t\n"
    "UserExit\tFinish\tPushButton\t236\t273\t56\t17\t3\t\t&Finish\tTitle\t\n"
    "FatalError\tTitle\tText\t20\t8\t330\t15\t3\t\tFailed\tFinish\t\n"
    "FatalError\tFinish\tPushButton\t236\t273\t56\t17\t3\t\t&Finish\tTitle\t\n";

// SelDlg gives its first focus to Selector. The three closing dialogs name Finish as first,
// default and cancel control, so Enter and Escape both press it.
const char kDialogIdt[] =
    "Dialog\tHCentering\tVCentering\tWidth\tHeight\tAttributes\tTitle\tControl_First\tControl_Default\t"
    "Control_Cancel\ns72\ti2\ti2\ti2\ti2\tI4\tL128\ts50\tS50\tS50\nDialog\tDialog\n"
    "SelDlg\t50\t50\t370\t300\t35\t[ProductName] Setup\tSelector\tNext\tCancel\n"
    "ExitDialog\t50\t50\t370\t300\t3\t[ProductName] Setup\tFinish\tFinish\tFinish\n"
    "UserExit\t50\t50\t370\t300\t3\t[ProductName] Setup\tFinish\tFinish\tFinish\n"
    "FatalError\t50\t50\t370\t300\t3\t[ProductName] Setup\tFinish\tFinish\tFinish\n";

// EndDialog with Return lets the sequence go on, with Exit it ends it as cancelled by the user.
// The condition 1 is true in every state.
const char kControlEventIdt[] =
    "Dialog_\tControl_\tEvent\tArgument\tCondition\tOrdering\ns72\ts50\ts50\ts255\tS255\tI2\n"
    "ControlEvent\tDialog_\tControl_\tEvent\tArgument\tCondition\n"
    "SelDlg\tNext\tEndDialog\tReturn\t1\t1\n"
    "SelDlg\tCancel\tEndDialog\tExit\t1\t1\n"
    "ExitDialog\tFinish\tEndDialog\tReturn\t1\t1\n"
    "UserExit\tFinish\tEndDialog\tReturn\t1\t1\n"
    "FatalError\tFinish\tEndDialog\tReturn\t1\t1\n";

// Feature_ must name features of the WiX source. The rows differ in both respects the test looks
// at: P1 is mandatory and missing, P2 is optional and present.
const char kPrerequisiteIdt[] =
    "PrereqKey\tOptions\tFeature_\tMissingCondition\tDisplayName\tSequence\n"
    "s72\tS255\tS38\tS255\tS255\tI2\nTW_PreRequisite\tPrereqKey\n"
    "KeyP1\tm\tP1\tNOT P1FOUND\tRuntime P1\t1\n"
    "KeyP2\t\tP2\tVersionNT >= 500 AND NOT NETFX\tRuntime P2\t2\n";

// The column properties name PrCol and PrAct as templates. P1 has no version range and shows its
// plain name through PrCol; P2 has a minimum only and is labelled through PrColMinOnly.
const char kUiTextIdt[] =
    "Key\tText\ns72\tL255\nUIText\tKey\n"
    "PrCol\t[1]\n"
    "PrColMinOnly\t[1] [2]+\n"
    "PrAct\t[6]\n"
    "PrereqInstalled\tPresent\n"
    "PrereqInstallAction\tInstall\n"
    "PrereqMandatoryInstallAction\tRequired\n"
    "PrereqSkipAction\tSkip\n";

// The style that the property DefaultUIFont names; both names must stay equal.
const char kTextStyleIdt[] =
    "TextStyle\tFaceName\tSize\tColor\tStyleBits\ns72\ts32\ti2\tI4\tI2\nTextStyle\tTextStyle\n"
    "DlgFont\tTahoma\t8\t\t\n";

// wixl has to come first, since msibuild imports into the package it creates. The && and the
// subshell make the recorded code that of the first failing step. The rename publishes the status
// only once it is complete. The negative sequence numbers are those Windows Installer reserves for
// the dialogs shown on success, user exit and fatal error.
std::string BuildScript(const std::string& unixFolder) {
    return "#!/bin/sh\n"
           "# Builds prereqsel.msi from the files beside this script.\n"
           "cd '" + unixFolder + "' || exit 1\n"
           "(\n"
           "  wixl -o prereqsel.msi prereqsel.wxs &&\n"
           "  msibuild prereqsel.msi -i TextStyle.idt -i Dialog.idt -i Control.idt -i ControlEvent.idt \\\n"
           "    -i TW_PreRequisite.idt -i UIText.idt \\\n"
           "    -q \"INSERT INTO InstallUISequence (Action, Sequence) VALUES ('SelDlg', 1100)\" \\\n"
           "    -q \"INSERT INTO InstallUISequence (Action, Sequence) VALUES ('ExitDialog', -1)\" \\\n"
           "    -q \"INSERT INTO InstallUISequence (Action, Sequence) VALUES ('UserExit', -2)\" \\\n"
           "    -q \"INSERT INTO InstallUISequence (Action, Sequence) VALUES ('FatalError', -3)\"\n"
           ") > build.log 2>&1\n"
           "echo $? > build.status.partial && mv build.status.partial build.status\n";
}

}  // namespace

// Failures are reported with ADD_FAILURE and an empty path, because the fatal assertions of
// GoogleTest cannot be used in a function that returns a value. The caller has to check for the
// empty path and stop.
std::wstring BuildPrerequisiteSelectorRunPackage(const std::wstring& folder) {
    const std::string unixFolder = UnixPath(folder);
    if (unixFolder.empty()) {
        ADD_FAILURE() << "no host path for the package folder (not under Wine?)";
        return std::wstring();
    }
    // The names must match those the script and the WiX source use. The three .bin files are
    // filler of 4096 bytes each, with a different letter or digit per file.
    const std::vector<std::pair<std::wstring, std::string>> files = {
        {L"prereqsel.wxs", Wxs()},
        {L"TextStyle.idt", kTextStyleIdt},
        {L"Dialog.idt", kDialogIdt},
        {L"Control.idt", kControlIdt},
        {L"ControlEvent.idt", kControlEventIdt},
        {L"TW_PreRequisite.idt", kPrerequisiteIdt},
        {L"UIText.idt", kUiTextIdt},
        {L"main.bin", std::string(4096, 'm')},
        {L"p1.bin", std::string(4096, '1')},
        {L"p2.bin", std::string(4096, '2')},
        {L"build.sh", BuildScript(unixFolder)},
    };
    for (const auto& file : files) {
        if (!WriteBytes(folder + L"\\" + file.first, file.second)) {
            ADD_FAILURE() << "could not write " << Utf8(folder + L"\\" + file.first);
            return std::wstring();
        }
    }
    const std::wstring status = folder + L"\\build.status";
    // False means that no status appeared, which is different from a build that ended with an
    // error. The latter is caught by the comparison below.
    if (!RunHostScript(unixFolder + "/build.sh", status)) {
        ADD_FAILURE() << "the package build did not end; its output:\n" << ReadBytes(folder + L"\\build.log");
        return std::wstring();
    }
    // echo ends its output with a line feed, so success reads exactly "0\n". An empty or
    // unreadable status therefore counts as a failure too.
    const std::string code = ReadBytes(status);
    if (code != "0\n") {
        ADD_FAILURE() << "wixl or msibuild failed (" << code << "):\n" << ReadBytes(folder + L"\\build.log");
        return std::wstring();
    }
    return folder + L"\\prereqsel.msi";
}

}  // namespace prereqselrun
