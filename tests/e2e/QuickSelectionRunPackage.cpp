/*
 * Builds a small Windows Installer package on the host, so that the end-to-end tests have
 * something real to install. A feature table is turned into WiX source, and the dialogs, controls
 * and events that the source leaves out come from tab-separated table texts. These are written
 * into one folder with dummy payload files and a shell script, which runs wixl and then msibuild.
 * The feature table and the first dialog's name are what differ between the two packages; the
 * dialog tables are shared. Failures are reported to the calling test, and an empty path tells it
 * to stop.
 */
#include "tests/e2e/QuickSelectionRunPackage.h"

#include "tests/e2e/HostPackageBuild.h"
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quickrun {

// These const arrays get external linkage from the extern declarations in the header included
// above. Without that include they would be local to this file and the test could not link to
// them. The code must stay the one written into the package, since the test uses it to find and
// uninstall the product.
const wchar_t kProductCode[] = L"{8D3F9B52-6C4E-4A2B-B7E1-3E9C2D5FA064}";
const wchar_t kRegistryKey[] = L"Software\\TwTests\\QuickRun";
const wchar_t kFolderName[] = L"TwQuickRun";

namespace {

using hostbuild::ReadBytes;
using hostbuild::RunHostScript;
using hostbuild::UnixPath;
using hostbuild::Utf8;
using hostbuild::WriteBytes;

// Display and Attributes do not go into the WiX source; BuildScript sets them in the finished
// database. The texts may be empty but not null, because the code reads their first character.
struct FeatureRow {
    const char* name;
    const char* parent;  // empty: a root
    int display;
    int attributes;
    const char* guid;    // empty: no component
};

using Features = std::vector<FeatureRow>;

// The first row must have a component, because Wxs hangs the registry values on it. B and C share
// Display 5 and D has 3 below B's 5, so the table order and the Display order differ. Attributes
// 24 is 8 plus the Windows Installer bit 16, which keeps the user from making the feature absent.
const Features kTreeFeatures = {
    {"A", "", 2, 8, "{8D3F9B52-6C4E-4A2B-B7E1-3E9C2D5FA0A1}"},
    {"B", "A", 5, 8, "{8D3F9B52-6C4E-4A2B-B7E1-3E9C2D5FA0B1}"},
    {"C", "A", 5, 8, "{8D3F9B52-6C4E-4A2B-B7E1-3E9C2D5FA0C1}"},
    {"D", "B", 3, 8, "{8D3F9B52-6C4E-4A2B-B7E1-3E9C2D5FA0D1}"},
    {"F", "", 7, 24, "{8D3F9B52-6C4E-4A2B-B7E1-3E9C2D5FA0F1}"},
    {"H", "", 0, 8, ""},
    {"H1", "H", 1, 8, "{8D3F9B52-6C4E-4A2B-B7E1-3E9C2D5FA0E1}"},
};

// T1a stands last although it belongs to T1: nesting follows the parent column, not the position.
// T4's level is chosen by name in FeatureXml, so renaming the row would enable the feature.
const Features kListFeatures = {
    {"T1", "", 1, 8, "{8D3F9B52-6C4E-4A2B-B7E1-3E9C2D5FA1A1}"},
    {"T2", "", 2, 8, "{8D3F9B52-6C4E-4A2B-B7E1-3E9C2D5FA1A2}"},
    {"T3", "", 3, 24, "{8D3F9B52-6C4E-4A2B-B7E1-3E9C2D5FA1A3}"},
    {"T4", "", 4, 8, "{8D3F9B52-6C4E-4A2B-B7E1-3E9C2D5FA1A4}"},
    {"T1a", "T1", 1, 8, "{8D3F9B52-6C4E-4A2B-B7E1-3E9C2D5FA1A5}"},
};

// Handles ASCII letters alone, which is enough for the feature names here: "T1a" becomes "t1a".
// The WiX Source attributes and the payload files both take their names from this function, so
// they agree.
std::string Lower(const char* name) {
    std::string text = name;
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

// Writes a feature and, by recursion, its children inside it, so A's element encloses B, which
// encloses D. A row whose parent is not in the table is reached by no call, and its component
// would then belong to no feature.
std::string FeatureXml(const Features& all, const FeatureRow& feature, const std::string& indent) {
    // Windows Installer treats a feature of install level 0 as disabled, so T4 is in the package
    // but is not offered.
    const char* level = std::string(feature.name) == "T4" ? "0" : "1";
    std::string xml = indent + "<Feature Id=\"" + feature.name + "\" Level=\"" + level + "\" Title=\"Title " + feature.name +
                      "\" Description=\"About " + feature.name + "\">\n";
    // A feature without a GUID has no component in Wxs, so a reference to one would not resolve.
    if (*feature.guid)
        xml += indent + "  <ComponentRef Id=\"Comp" + feature.name + "\"/>\n";
    for (const FeatureRow& child : all)
        if (std::string(child.parent) == feature.name)
            xml += FeatureXml(all, child, indent + "  ");
    return xml + indent + "</Feature>\n";
}

std::string Wxs(const Features& all) {
    std::string components;
    for (const FeatureRow& f : all) {
        if (!*f.guid)
            continue;
        components += "          <Component Id=\"Comp" + std::string(f.name) + "\" Guid=\"" + f.guid + "\">\n"
                      "            <File Id=\"" + Lower(f.name) + ".bin\" Name=\"" + Lower(f.name) +
                      ".bin\" Source=\"" + Lower(f.name) + ".bin\" KeyPath=\"yes\"/>\n";
        // Compares addresses to find the first row, so the loop must go by reference. The "v="
        // prefix keeps the registry text non-empty when the property is empty, which lets the test
        // tell an empty property from a value that was not written.
        if (&f == &all.front())
            for (const char* property : {"ADDLOCAL", "REMOVE"})
                components += "            <RegistryValue Root=\"HKCU\" Key=\"" + Utf8(kRegistryKey) +
                              "\" Name=\"" + property + "\" Type=\"string\" Value=\"v=[" + property + "]\"/>\n";
        components += "          </Component>\n";
    }
    std::string features;
    // Starts at the roots alone; FeatureXml brings in the rest, and starting at a child too would
    // define it twice.
    for (const FeatureRow& f : all)
        if (!*f.parent)
            features += FeatureXml(all, f, "    ");
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
           "  <Product Id=\"" + Utf8(kProductCode) + "\" Name=\"Quick Product\" Language=\"1033\"\n"
           "           Version=\"1.0.0\" Manufacturer=\"Tarnwick Tests\"\n"
           "           UpgradeCode=\"{8D3F9B52-6C4E-4A2B-B7E1-3E9C2D5FA001}\">\n"
           "    <Package InstallerVersion=\"200\" Compressed=\"yes\" InstallScope=\"perMachine\"/>\n"
           "    <Media Id=\"1\" Cabinet=\"quick.cab\" EmbedCab=\"yes\"/>\n"
           "    <Property Id=\"TW_LSTMSI\" Value=\"1\"/>\n"
           "    <Property Id=\"DefaultUIFont\" Value=\"DlgFont\"/>\n"
           "    <Directory Id=\"TARGETDIR\" Name=\"SourceDir\">\n"
           "      <Directory Id=\"ProgramFilesFolder\">\n"
           "        <Directory Id=\"INSTALLDIR\" Name=\"" + Utf8(kFolderName) + "\">\n" +
           components +
           "        </Directory>\n"
           "      </Directory>\n"
           "    </Directory>\n" +
           features +
           "  </Product>\n"
           "</Wix>\n";
}

// Exported table format: one line of column names, one of column types, one with the table name
// and its keys, then the rows. Fields are split by tabs, so two tabs in a row mean an empty field
// and must be kept. Control_Next has to form a closed ring within a dialog, for example Title,
// Tree, Next, Cancel and back to Title.
const char kControlIdt[] =
    "Dialog_\tControl\tType\tX\tY\tWidth\tHeight\tAttributes\tProperty\tText\tControl_Next\tHelp\n"
    "s72\ts50\ts20\ti2\ti2\ti2\ti2\tI4\tS72\tL0\tS50\tL50\nControl\tDialog_\tControl\n"
    "QuickDlg\tTitle\tText\t20\t8\t330\t15\t3\t\tQuick setup\tTree\t\n"
    "QuickDlg\tTree\tQuickSelectionTree\t20\t28\t200\t150\t7\t_BrowseProperty\t\tNext\t\n"
    "QuickDlg\tNext\tPushButton\t236\t273\t56\t17\t3\t\t&Next\tCancel\t\n"
    "QuickDlg\tCancel\tPushButton\t304\t273\t56\t17\t3\t\tCancel\tTitle\t\n"
    "ListDlg\tTitle\tText\t20\t8\t330\t15\t3\t\tQuick list\tList\t\n"
    "ListDlg\tList\tQuickSelectionList\t20\t28\t200\t100\t7\tQSL\t\tRows\t\n"
    "ListDlg\tRows\tText\t240\t28\t100\t15\t3\tQSL\trows [QSL]\tChecked\t\n"
    "ListDlg\tChecked\tText\t240\t48\t100\t15\t3\tTwCheckedQSL\tchecked [TwCheckedQSL]\tAll\t\n"
    "ListDlg\tAll\tCheckBox\t20\t140\t200\t17\t3\tQSLALL\tSelect all\tNext\t\n"
    "ListDlg\tNext\tPushButton\t236\t273\t56\t17\t3\t\t&Next\tCancel\t\n"
    "ListDlg\tCancel\tPushButton\t304\t273\t56\t17\t3\t\tCancel\tTitle\t\n"
    "ExitDialog\tTitle\tText\t20\t8\t330\t15\t3\t\tCompleted\tFinish\t\n"
    "ExitDialog\tFinish\tPushButton\t236\t273\t56\t17\t3\t\t&Finish\tTitle\t\n"
    "UserExit\tTitle\tText\t20\t8\t330\t15\t3\t\tInterrupted\tFinish\t\n"
    "UserExit\tFinish\tPushButton\t236\t273\t56\t17\t3\t\t&Finish\tTitle\t\n"
    "FatalError\tTitle\tText\t20\t8\t330\t15\t3\t\tFailed\tFinish\t\n"
    "FatalError\tFinish\tPushButton\t236\t273\t56\t17\t3\t\t&Finish\tTitle\t\n";

// The last three fields name the control that has the focus first, the one Enter presses and the
// one Escape presses. Finish is the default of ExitDialog, which is why the tests can close it
// with Enter. The captions are alike, so the tests tell dialogs apart by their Title text.
const char kDialogIdt[] =
    "Dialog\tHCentering\tVCentering\tWidth\tHeight\tAttributes\tTitle\tControl_First\tControl_Default\t"
    "Control_Cancel\ns72\ti2\ti2\ti2\ti2\tI4\tL128\ts50\tS50\tS50\nDialog\tDialog\n"
    "QuickDlg\t50\t50\t370\t300\t35\t[ProductName] Setup\tTree\tNext\tCancel\n"
    "ListDlg\t50\t50\t370\t300\t35\t[ProductName] Setup\tList\tNext\tCancel\n"
    "ExitDialog\t50\t50\t370\t300\t3\t[ProductName] Setup\tFinish\tFinish\tFinish\n"
    "UserExit\t50\t50\t370\t300\t3\t[ProductName] Setup\tFinish\tFinish\tFinish\n"
    "FatalError\t50\t50\t370\t300\t3\t[ProductName] Setup\tFinish\tFinish\tFinish\n";

// EndDialog with Return lets the installation go on, while Exit ends it as cancelled by the user.
// The condition 1 is always true.
const char kControlEventIdt[] =
    "Dialog_\tControl_\tEvent\tArgument\tCondition\tOrdering\ns72\ts50\ts50\ts255\tS255\tI2\n"
    "ControlEvent\tDialog_\tControl_\tEvent\tArgument\tCondition\n"
    "QuickDlg\tNext\tEndDialog\tReturn\t1\t1\n"
    "QuickDlg\tCancel\tEndDialog\tExit\t1\t1\n"
    "ListDlg\tNext\tEndDialog\tReturn\t1\t1\n"
    "ListDlg\tCancel\tEndDialog\tExit\t1\t1\n"
    "ExitDialog\tFinish\tEndDialog\tReturn\t1\t1\n"
    "UserExit\tFinish\tEndDialog\tReturn\t1\t1\n"
    "FatalError\tFinish\tEndDialog\tReturn\t1\t1\n";

// The select-all box follows the list's counts.
const char kEventMappingIdt[] =
    "Dialog_\tControl_\tEvent\tAttribute\ns72\ts50\ts50\ts50\nEventMapping\tDialog_\tControl_\tEvent\n"
    "ListDlg\tAll\tTwAllItemsChecked\tText\n";

// The style name must match the DefaultUIFont property set in Wxs.
const char kTextStyleIdt[] =
    "TextStyle\tFaceName\tSize\tColor\tStyleBits\ns72\ts32\ti2\tI4\tI2\nTextStyle\tTextStyle\n"
    "DlgFont\tTahoma\t8\t\t\n";

std::string BuildScript(const Features& all, const std::string& dialog, const std::string& unixFolder) {
    std::string updates;
    // One UPDATE per row, D giving "SET Display = 3, Attributes = 8 WHERE Feature = 'D'". The
    // trailing backslash joins the lines into a single msibuild command.
    for (const FeatureRow& f : all)
        updates += "    -q \"UPDATE Feature SET Display = " + std::to_string(f.display) +
                   ", Attributes = " + std::to_string(f.attributes) + " WHERE Feature = '" + f.name + "'\" \\\n";
    // The && makes the group's exit code that of the first failing tool. The status is written
    // under another name and then renamed, so a reader waiting for build.status cannot see it half
    // written. The negative sequence numbers are the installer's own marks for the dialogs shown
    // after success, cancelling and failure.
    return "#!/bin/sh\n"
           "# Builds quick.msi from the files beside this script.\n"
           "cd '" + unixFolder + "' || exit 1\n"
           "(\n"
           "  wixl -o quick.msi quick.wxs &&\n"
           "  msibuild quick.msi -i TextStyle.idt -i Dialog.idt -i Control.idt -i ControlEvent.idt \\\n"
           "    -i EventMapping.idt \\\n" +
           updates +
           "    -q \"INSERT INTO InstallUISequence (Action, Sequence) VALUES ('" + dialog + "', 1100)\" \\\n"
           "    -q \"INSERT INTO InstallUISequence (Action, Sequence) VALUES ('ExitDialog', -1)\" \\\n"
           "    -q \"INSERT INTO InstallUISequence (Action, Sequence) VALUES ('UserExit', -2)\" \\\n"
           "    -q \"INSERT INTO InstallUISequence (Action, Sequence) VALUES ('FatalError', -3)\"\n"
           ") > build.log 2>&1\n"
           "echo $? > build.status.partial && mv build.status.partial build.status\n";
}

}  // namespace

// Reports problems with ADD_FAILURE and returns an empty path, because gtest's fatal assertions
// cannot be used in a function that returns a value. The caller must check the path before it goes
// on.
static std::wstring BuildPackage(const std::wstring& folder, const Features& all, const std::string& dialog) {
    const std::string unixFolder = UnixPath(folder);
    if (unixFolder.empty()) {
        ADD_FAILURE() << "no host path for the package folder (not under Wine?)";
        return std::wstring();
    }
    struct SourceFile {
        std::wstring name;
        std::string bytes;
    };
    std::vector<SourceFile> files = {
        {L"quick.wxs", Wxs(all)},
        {L"TextStyle.idt", kTextStyleIdt},
        {L"Dialog.idt", kDialogIdt},
        {L"Control.idt", kControlIdt},
        {L"ControlEvent.idt", kControlEventIdt},
        {L"EventMapping.idt", kEventMappingIdt},
        {L"build.sh", BuildScript(all, dialog, unixFolder)},
    };
    // The names must equal the Source attributes that Wxs writes, or wixl finds no payload.
    // Widening character by character is enough because the names are ASCII.
    for (const FeatureRow& f : all)
        if (*f.guid) {
            const std::string name = Lower(f.name) + ".bin";
            files.push_back({std::wstring(name.begin(), name.end()), std::string(4096, 'x')});
        }
    for (const SourceFile& file : files) {
        if (!WriteBytes(folder + L"\\" + file.name, file.bytes)) {
            ADD_FAILURE() << "could not write " << Utf8(folder + L"\\" + file.name);
            return std::wstring();
        }
    }
    const std::wstring status = folder + L"\\build.status";
    if (!RunHostScript(unixFolder + "/build.sh", status)) {
        ADD_FAILURE() << "the package build did not end; its output:\n" << ReadBytes(folder + L"\\build.log");
        return std::wstring();
    }
    // The script's echo adds a newline, so success reads as exactly "0\n". An empty status counts
    // as a failure too.
    const std::string code = ReadBytes(status);
    if (code != "0\n") {
        ADD_FAILURE() << "wixl or msibuild failed (" << code << "):\n" << ReadBytes(folder + L"\\build.log");
        return std::wstring();
    }
    return folder + L"\\quick.msi";
}

std::wstring BuildQuickSelectionRunPackage(const std::wstring& folder) {
    return BuildPackage(folder, kTreeFeatures, "QuickDlg");
}

std::wstring BuildQuickListRunPackage(const std::wstring& folder) {
    return BuildPackage(folder, kListFeatures, "ListDlg");
}

}  // namespace quickrun
