/*
 * Generates a Windows Installer package at test time: WiX source, IDT tables and a shell script
 * are put together as strings, written to one folder next to three payload files, and turned into
 * an msi by tools run on the host. The constants at the top go into those strings and are also
 * read by the test, so package and expectations share one definition. Everything must be on disk
 * before the script starts, and the script hands its result back through a status file. A failing
 * step is recorded as a test failure and ends the build with an empty path.
 */
#include "tests/e2e/ProgressRunPackage.h"

#include "tests/e2e/HostPackageBuild.h"
#include <windows.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <string>

namespace progressrun {

const wchar_t kProductCode[] = L"{4A7C2E91-3B5D-4F60-8E1A-2C9D7B6F5E43}";
const wchar_t kProductName[] = L"ProbeApp";
const wchar_t kProductVersion[] = L"1.0.0";
// Must equal the Title in the Dialog table once [ProductName] is replaced: "ProbeApp" + " Setup".
// Dump and the test both look for the window by this text, so a new product name needs a new title
// here too.
const wchar_t kDialogTitle[] = L"ProbeApp Setup";
const wchar_t kRegistryKey[] = L"Software\\TwTests\\ProgressRun";
const wchar_t kRegistryValue[] = L"Installed";
const wchar_t kFolderName[] = L"TwProgressRun";

namespace {

using hostbuild::ReadBytes;
using hostbuild::RunHostScript;
using hostbuild::UnixPath;
using hostbuild::Utf8;
using hostbuild::WriteBytes;

// The constants are spliced in without XML escaping, so they must not contain &, < or quotes. The
// relative Source names resolve because the script changes into the folder first. The row counts
// feed the test's estimate: one more File row adds 20 in FileCost and 10 each in RemoveFiles and
// InstallFiles, besides its size.
std::string Wxs() {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
           "  <Product Id=\"" + Utf8(kProductCode) + "\" Name=\"" + Utf8(kProductName) + "\" Language=\"1033\"\n"
           "           Version=\"" + Utf8(kProductVersion) + "\" Manufacturer=\"Tarnwick Tests\"\n"
           "           UpgradeCode=\"{4A7C2E91-3B5D-4F60-8E1A-2C9D7B6F5E01}\">\n"
           "    <Package InstallerVersion=\"200\" Compressed=\"yes\" InstallScope=\"perMachine\"/>\n"
           "    <Media Id=\"1\" Cabinet=\"progress.cab\" EmbedCab=\"yes\"/>\n"
           "    <Property Id=\"TW_LSTMSI\" Value=\"1\"/>\n"
           "    <Property Id=\"DefaultUIFont\" Value=\"DlgFont\"/>\n"
           "    <Directory Id=\"TARGETDIR\" Name=\"SourceDir\">\n"
           "      <Directory Id=\"ProgramFilesFolder\">\n"
           "        <Directory Id=\"INSTALLDIR\" Name=\"" + Utf8(kFolderName) + "\">\n"
           "          <Component Id=\"Files\" Guid=\"{4A7C2E91-3B5D-4F60-8E1A-2C9D7B6F5E10}\">\n"
           "            <File Id=\"a.bin\" Name=\"a.bin\" Source=\"a.bin\" KeyPath=\"yes\"/>\n"
           "            <File Id=\"b.bin\" Name=\"b.bin\" Source=\"b.bin\"/>\n"
           "            <File Id=\"c.bin\" Name=\"c.bin\" Source=\"c.bin\"/>\n"
           "            <RegistryValue Root=\"HKCU\" Key=\"" + Utf8(kRegistryKey) + "\" Name=\"" +
           Utf8(kRegistryValue) + "\"\n"
           "                           Type=\"string\" Value=\"1\"/>\n"
           "          </Component>\n"
           "        </Directory>\n"
           "      </Directory>\n"
           "    </Directory>\n"
           "    <Feature Id=\"Main\" Level=\"1\">\n"
           "      <ComponentRef Id=\"Files\"/>\n"
           "    </Feature>\n"
           "  </Product>\n"
           "</Wix>\n";
}

// IDT files: column names, column types, the table with its keys, rows.
// Wine difference: the action lines arrive, but without the rows 8, 14 and
// 15 no action start or end (5038 to 5040) is made from them; wixl writes
// the Error table empty.
const char kErrorIdt[] =
    "Error\tMessage\ni2\tL0\nError\tError\n"
    "8\tAction [Time]: [1]. [2]\n"
    "14\tAction start [Time]: [1].\n"
    "15\tAction ended [Time]: [1]. Return value [2].\n";

// The test compares these texts literally. For a.bin the InstallFiles template gives "File: a.bin,
// Directory: INSTALLDIR,  Size: 2048", with two spaces after each comma. Actions with an empty
// last column have no template for data lines.
const char kActionTextIdt[] =
    "Action\tDescription\tTemplate\ns72\tL0\tL0\nActionText\tAction\n"
    "InstallValidate\tValidating install\t\n"
    "ProcessComponents\tUpdating component registration\t\n"
    "UnpublishFeatures\tUnpublishing Product Features\tFeature: [1]\n"
    "RemoveRegistryValues\tRemoving system registry values\tKey: [1], Name: [2]\n"
    "RemoveFiles\tRemoving files\tFile: [1], Directory: [9]\n"
    "InstallFiles\tCopying new files\tFile: [1],  Directory: [9],  Size: [6]\n"
    "WriteRegistryValues\tWriting system registry values\tKey: [1], Name: [2], Value: [3]\n"
    "RegisterUser\tRegistering user\t[1]\n"
    "RegisterProduct\tRegistering product\t[1]\n"
    "PublishFeatures\tPublishing Product Features\tFeature: [1]\n"
    "PublishProduct\tPublishing product information\t\n";

// DlgFont is the style that the DefaultUIFont property in the WiX source names; rename both
// together. Color and StyleBits may stay empty because their types, I4 and I2, are nullable.
const char kTextStyleIdt[] =
    "TextStyle\tFaceName\tSize\tColor\tStyleBits\ns72\ts32\ti2\tI4\tI2\nTextStyle\tTextStyle\n"
    "DlgFont\tTahoma\t8\t\t\n";

const char kDialogIdt[] =
    "Dialog\tHCentering\tVCentering\tWidth\tHeight\tAttributes\tTitle\tControl_First\tControl_Default\t"
    "Control_Cancel\ns72\ti2\ti2\ti2\ti2\tI4\tL128\ts50\tS50\tS50\nDialog\tDialog\n"
    // Attributes 1: visible, not modal; the sequence goes on while it shows.
    "ProgressDlg\t50\t50\t420\t380\t1\t[ProductName] Setup\tTitle\t\tCancel\n";

// Control_Next must form a closed ring, here from Title down to Cancel and back to Title, so a new
// control has to be linked in. The test tells controls apart by position: the bar at Y 48 is Bar
// and the one at 64 is Bar32; the logs are the lowest texts, at Y 82, with TextLog at X 20 left of
// DataLog at 180.
const char kControlIdt[] =
    "Dialog_\tControl\tType\tX\tY\tWidth\tHeight\tAttributes\tProperty\tText\tControl_Next\tHelp\n"
    "s72\ts50\ts20\ti2\ti2\ti2\ti2\tI4\tS72\tL0\tS50\tL50\nControl\tDialog_\tControl\n"
    "ProgressDlg\tTitle\tText\t20\t10\t380\t15\t3\t\tInstalling [ProductName]\tAction\t\n"
    "ProgressDlg\tAction\tText\t20\t30\t380\t12\t3\t\t\tBar\t\n"
    "ProgressDlg\tBar\tProgressBar\t20\t48\t380\t10\t3\t\t\tBar32\t\n"
    "ProgressDlg\tBar32\tProgressBar\t20\t64\t380\t10\t3\t\t\tTextLog\t\n"
    "ProgressDlg\tTextLog\tText\t20\t82\t150\t260\t3\t\t\tDataLog\t\n"
    "ProgressDlg\tDataLog\tText\t180\t82\t220\t260\t3\t\t\tCancel\t\n"
    "ProgressDlg\tCancel\tPushButton\t344\t353\t56\t17\t3\t\tCancel\tTitle\t\n";

const char kEventMappingIdt[] =
    "Dialog_\tControl_\tEvent\tAttribute\ns72\ts50\ts50\ts50\nEventMapping\tDialog_\tControl_\tEvent\n"
    "ProgressDlg\tAction\tActionText\tText\n"
    "ProgressDlg\tBar32\tSetProgress\tProgress\n";

// Same columns as EventMapping, but not one of the installer's own tables, so these rows act only
// through code that reads the table itself.
const char kEventMappingExIdt[] =
    "Dialog_\tControl_\tEvent\tAttribute\ns72\ts50\ts50\ts50\nTW_EventMappingEx\tDialog_\tControl_\tEvent\n"
    "ProgressDlg\tBar\tTwGlobalProgress\tProgress\n"
    "ProgressDlg\tTextLog\tTwInstallTextLog\tText\n"
    "ProgressDlg\tDataLog\tTwInstallDataLog\tText\n";

// Each argument is quoted so that a path with spaces stays one argument. The values must hold no
// quote, tab or line break, which would split the argument or the row, and no [name], which the
// installer would expand as a property.
std::string CustomActionIdt(const DumpAction& dump) {
    // Type 34: an exe at a directory, run synchronously with its exit code
    // checked; Source is the working folder, Target the command line.
    return "Action\tType\tSource\tTarget\tExtendedType\ns72\ti2\tS72\tS255\tI4\nCustomAction\tAction\n"
           "Dump\t34\tINSTALLDIR\t\"" + Utf8(dump.tool) + "\" \"" + Utf8(dump.dumpFile) + "\" \"" +
           Utf8(kDialogTitle) + "\" \"" + Utf8(dump.releaseEvent) + "\"\t\n";
}

// The && chain makes $? the code of the first tool that fails. Writing a partial file and renaming
// it means build.status never appears half written. At 1280 the dialog opens before ExecuteAction
// starts the installation.
std::string BuildScript(const std::string& unixFolder) {
    return "#!/bin/sh\n"
           "# Builds progress.msi from the files beside this script.\n"
           "cd '" + unixFolder + "' || exit 1\n"
           "(\n"
           "  wixl -o progress.msi progress.wxs &&\n"
           "  msibuild progress.msi -i Error.idt -i ActionText.idt -i TextStyle.idt -i Dialog.idt -i Control.idt \\\n"
           "    -i EventMapping.idt -i TW_EventMappingEx.idt -i CustomAction.idt \\\n"
           "    -q \"INSERT INTO InstallUISequence (Action, Sequence) VALUES ('ProgressDlg', 1280)\" \\\n"
           "    -q \"INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('Dump', 6700)\"\n"
           ") > build.log 2>&1\n"
           "echo $? > build.status.partial && mv build.status.partial build.status\n";
}

}  // namespace

std::wstring BuildProgressRunPackage(const std::wstring& folder, const DumpAction& dump) {
    const std::string unixFolder = UnixPath(folder);
    if (unixFolder.empty()) {
        ADD_FAILURE() << "no host path for the package folder (not under Wine?)";
        return std::wstring();
    }
    // These names must match the Source attributes and the script's -i list; a new table needs an
    // entry in both places. The payload is 7,144 bytes, which the test prices as 7144 / 1024 = 6
    // whole KiB, times 10 = 60.
    const struct {
        const wchar_t* name;
        std::string bytes;
    } files[] = {
        {L"a.bin", std::string(2048, 'a')},
        {L"b.bin", std::string(4096, 'b')},
        {L"c.bin", std::string(1000, 'c')},
        {L"progress.wxs", Wxs()},
        {L"Error.idt", kErrorIdt},
        {L"ActionText.idt", kActionTextIdt},
        {L"TextStyle.idt", kTextStyleIdt},
        {L"Dialog.idt", kDialogIdt},
        {L"Control.idt", kControlIdt},
        {L"EventMapping.idt", kEventMappingIdt},
        {L"TW_EventMappingEx.idt", kEventMappingExIdt},
        {L"CustomAction.idt", CustomActionIdt(dump)},
        {L"build.sh", BuildScript(unixFolder)},
    };
    for (const auto& file : files) {
        if (!WriteBytes(folder + L"\\" + file.name, file.bytes)) {
            // ADD_FAILURE does not leave the function, so the return has to follow it; otherwise
            // the script would run on incomplete sources.
            ADD_FAILURE() << "could not write " << Utf8(folder + L"\\" + file.name);
            return std::wstring();
        }
    }
    const std::wstring status = folder + L"\\build.status";
    // The script goes by its host path and the status file by its Windows path; both lie in the
    // same folder. Success here says only that the script ended, not that the tools worked.
    if (!RunHostScript(unixFolder + "/build.sh", status)) {
        ADD_FAILURE() << "the package build did not end; its output:\n" << ReadBytes(folder + L"\\build.log");
        return std::wstring();
    }
    const std::string code = ReadBytes(status);
    // echo ends its output with a newline, so success is exactly "0\n"; anything else, even an
    // empty string, counts as a failed build.
    if (code != "0\n") {
        ADD_FAILURE() << "wixl or msibuild failed (" << code << "):\n" << ReadBytes(folder + L"\\build.log");
        return std::wstring();
    }
    return folder + L"\\progress.msi";
}

}  // namespace progressrun
