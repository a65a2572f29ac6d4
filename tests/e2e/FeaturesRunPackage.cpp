/*
 * Writes the sources of a Windows Installer package into a folder, builds them with a shell script
 * on the host and hands back the path of the result. kFeatures drives much of it: Wxs turns the
 * rows into components and nested features, BuildScript into UPDATE queries, and
 * BuildFeaturesRunPackage into files of the given sizes. The dialog tables are text constants,
 * apart from the Control table, which ControlIdt joins from rows. wixl must finish before msibuild
 * runs, because msibuild changes the database that wixl makes.
 */
#include "tests/e2e/FeaturesRunPackage.h"

#include "tests/e2e/HostPackageBuild.h"
#include <windows.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>

namespace featuresrun {

// The header's extern declarations give these constants external linkage; a const at namespace
// scope would otherwise stay private to this file. The test needs the product code to uninstall
// and the key to read the results.
const wchar_t kProductCode[] = L"{5C2E8A41-7B3D-4E19-A6F0-2D8B1C4E9F53}";
const wchar_t kRegistryKey[] = L"Software\\TwTests\\FeaturesRun";
const wchar_t kFolderName[] = L"TwFeaturesRun";

namespace {

using hostbuild::ReadBytes;
using hostbuild::RunHostScript;
using hostbuild::UnixPath;
using hostbuild::Utf8;
using hostbuild::WriteBytes;

struct FeatureRow {
    const char* name;
    const char* parent;  // empty: a root
    int display;
    size_t fileSize;     // 0: no component
    const char* guid;
};

// The sizes add up to 16 MiB, and to 3.5 MiB without B and D; the test compares the cost list with
// both sums. The parents of a row must lead up to one with an empty parent, since Wxs starts from
// those; a row outside such a chain gets no Feature element.
const FeatureRow kFeatures[] = {
    {"A", "", 2, 1048576, "{5C2E8A41-7B3D-4E19-A6F0-2D8B1C4E9FA1}"},
    {"B", "A", 5, 12058624, "{5C2E8A41-7B3D-4E19-A6F0-2D8B1C4E9FB1}"},
    {"C", "A", 5, 2097152, "{5C2E8A41-7B3D-4E19-A6F0-2D8B1C4E9FC1}"},
    {"D", "B", 3, 1048576, "{5C2E8A41-7B3D-4E19-A6F0-2D8B1C4E9FD1}"},
    {"H", "", 0, 0, ""},
    {"H1", "H", 1, 524288, "{5C2E8A41-7B3D-4E19-A6F0-2D8B1C4E9FE1}"},
};

std::string Lower(const char* name) {
    std::string text = name;
    // Changes A to Z alone, whatever the locale: "H1" becomes "h1".
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

std::string FeatureXml(const FeatureRow& feature, const std::string& indent) {
    std::string xml = indent + "<Feature Id=\"" + feature.name + "\" Level=\"1\" Title=\"Title " + feature.name +
                      "\" Description=\"About " + feature.name + "\">\n";
    if (feature.fileSize)
        xml += indent + "  <ComponentRef Id=\"Comp" + feature.name + "\"/>\n";
    // Children nest inside their parent's element: the call for A brings in B, which brings in D,
    // and then C. Siblings are written in table order.
    for (const FeatureRow& child : kFeatures)
        if (std::string(child.parent) == feature.name)
            xml += FeatureXml(child, indent + "  ");
    return xml + indent + "</Feature>\n";
}

std::string Wxs(const std::wstring& visualStyle) {
    std::string components;
    for (const FeatureRow& f : kFeatures) {
        if (!f.fileSize)
            continue;
        components += "          <Component Id=\"Comp" + std::string(f.name) + "\" Guid=\"" + f.guid + "\">\n"
                      "            <File Id=\"" + Lower(f.name) + ".bin\" Name=\"" + Lower(f.name) +
                      ".bin\" Source=\"" + Lower(f.name) + ".bin\" KeyPath=\"yes\"/>\n";
        // The installer expands the bracketed names when it writes the registry, so the values
        // show the properties as the execute sequence has them. The upper-case names matter: only
        // public properties pass there from the UI sequence.
        if (std::string(f.name) == "A")
            for (const char* property : {"ADDLOCAL", "REMOVE", "VOLP", "CHK", "CHKRAN"})
                components += "            <RegistryValue Root=\"HKCU\" Key=\"" + Utf8(kRegistryKey) +
                              "\" Name=\"" + property + "\" Type=\"string\" Value=\"v=[" + property + "]\"/>\n";
        components += "          </Component>\n";
    }
    std::string features;
    for (const FeatureRow& f : kFeatures)
        if (!*f.parent)
            features += FeatureXml(f, "    ");
    std::string style;
    // An empty style leaves the row out, as the Property table takes no empty value.
    if (!visualStyle.empty())
        style = "    <Property Id=\"TW_CONTROL_VISUAL_STYLE\" Value=\"" + Utf8(visualStyle) + "\"/>\n";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
           "  <Product Id=\"" + Utf8(kProductCode) + "\" Name=\"Features Product\" Language=\"1033\"\n"
           "           Version=\"1.0.0\" Manufacturer=\"Tarnwick Tests\"\n"
           "           UpgradeCode=\"{5C2E8A41-7B3D-4E19-A6F0-2D8B1C4E9F01}\">\n"
           "    <Package InstallerVersion=\"200\" Compressed=\"yes\" InstallScope=\"perMachine\"/>\n"
           "    <Media Id=\"1\" Cabinet=\"features.cab\" EmbedCab=\"yes\"/>\n"
           "    <Property Id=\"TW_LSTMSI\" Value=\"1\"/>\n"
           "    <Property Id=\"DefaultUIFont\" Value=\"DlgFont\"/>\n"
           "    <Property Id=\"VOLP\" Value=\"C:\"/>\n"
           "    <Property Id=\"CHK\" Value=\"a,c\"/>\n" +
           style +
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

// Only the controls on the Control_Next chain from Control_First are built.
struct ControlRow {
    const char* dialog;
    const char* name;
    const char* type;
    int x, y, width, height, attributes;
    const char* property;
    const char* text;
    const char* next;
};

// FeaturesDlg's chain starts at Tree, runs through Cancel and reaches Title last, which leads back
// to Tree. A new control therefore needs both a row and a neighbour whose next names it.
std::string ControlIdt() {
    const ControlRow rows[] = {
        {"FeaturesDlg", "Title", "Text", 20, 8, 330, 15, 3, "", "Custom setup", "Tree"},
        {"FeaturesDlg", "Tree", "SelectionTree", 20, 28, 180, 120, 0x7, "_BrowseProperty", "", "Describe"},
        {"FeaturesDlg", "Describe", "Text", 210, 28, 150, 40, 0x3, "", "", "Size"},
        {"FeaturesDlg", "Size", "Text", 210, 74, 150, 15, 0x3, "", "", "Action"},
        {"FeaturesDlg", "Action", "Text", 210, 94, 150, 15, 0x3, "", "", "Rows"},
        {"FeaturesDlg", "Rows", "ListView", 210, 112, 150, 36, 0x3, "LIST'V", "", "Costs"},
        {"FeaturesDlg", "Costs", "VolumeCostList", 20, 156, 340, 50, 0x20007, "", "{60}{70}{0}{70}{80}", "Volume"},
        {"FeaturesDlg", "Volume", "VolumeSelectCombo", 20, 214, 100, 80, 0x20003, "VOLP", "", "Checks"},
        {"FeaturesDlg", "Checks", "CheckList", 130, 212, 110, 48, 0x10003, "CHK", "", "Ran"},
        {"FeaturesDlg", "Ran", "Text", 250, 214, 110, 15, 0x3, "CHKRAN", "[CHKRAN]", "Line"},
        {"FeaturesDlg", "Line", "Line", 0, 264, 370, 0, 3, "", "", "Next"},
        {"FeaturesDlg", "Next", "PushButton", 236, 273, 56, 17, 3, "", "&Install", "Cancel"},
        {"FeaturesDlg", "Cancel", "PushButton", 304, 273, 56, 17, 3, "", "Cancel", "Title"},
        {"ExitDialog", "Title", "Text", 20, 8, 330, 15, 3, "", "Completed", "Finish"},
        {"ExitDialog", "Finish", "PushButton", 236, 273, 56, 17, 3, "", "&Finish", "Title"},
        {"UserExit", "Title", "Text", 20, 8, 330, 15, 3, "", "Interrupted", "Finish"},
        {"UserExit", "Finish", "PushButton", 236, 273, 56, 17, 3, "", "&Finish", "Title"},
        {"FatalError", "Title", "Text", 20, 8, 330, 15, 3, "", "Failed", "Finish"},
        {"FatalError", "Finish", "PushButton", 236, 273, 56, 17, 3, "", "&Finish", "Title"},
    };
    // An .idt file opens with three lines: column names, column types, and the table name with its
    // keys. An upper-case type letter lets the column be empty.
    std::string idt =
        "Dialog_\tControl\tType\tX\tY\tWidth\tHeight\tAttributes\tProperty\tText\tControl_Next\tHelp\n"
        "s72\ts50\ts20\ti2\ti2\ti2\ti2\tI4\tS72\tL0\tS50\tL50\nControl\tDialog_\tControl\n";
    for (const ControlRow& r : rows)
        idt += std::string(r.dialog) + "\t" + r.name + "\t" + r.type + "\t" + std::to_string(r.x) + "\t" +
               std::to_string(r.y) + "\t" + std::to_string(r.width) + "\t" + std::to_string(r.height) + "\t" +
               std::to_string(r.attributes) + "\t" + r.property + "\t" + r.text + "\t" + r.next + "\t\n";
    return idt;
}

// The last three fields name the control with the first focus, the one for Enter and the one for
// Escape. The test finds the focus on Tree, cancels FeaturesDlg with Escape and leaves the closing
// dialogs with Enter.
const char kDialogIdt[] =
    "Dialog\tHCentering\tVCentering\tWidth\tHeight\tAttributes\tTitle\tControl_First\tControl_Default\t"
    "Control_Cancel\ns72\ti2\ti2\ti2\ti2\tI4\tL128\ts50\tS50\tS50\nDialog\tDialog\n"
    "FeaturesDlg\t50\t50\t370\t300\t35\t[ProductName] Setup\tTree\tNext\tCancel\n"
    "ExitDialog\t50\t50\t370\t300\t3\t[ProductName] Setup\tFinish\tFinish\tFinish\n"
    "UserExit\t50\t50\t370\t300\t3\t[ProductName] Setup\tFinish\tFinish\tFinish\n"
    "FatalError\t50\t50\t370\t300\t3\t[ProductName] Setup\tFinish\tFinish\tFinish\n";

// An event name in brackets sets that property to the formatted argument: with CHK at "a,b,c", the
// Checks row sets CHKRAN to "ran a,b,c". Condition 1 is true for every row. EndDialog Return goes
// on with the sequence, while Exit ends it as cancelled by the user, which brings up UserExit.
const char kControlEventIdt[] =
    "Dialog_\tControl_\tEvent\tArgument\tCondition\tOrdering\ns72\ts50\ts50\ts255\tS255\tI2\n"
    "ControlEvent\tDialog_\tControl_\tEvent\tArgument\tCondition\n"
    "FeaturesDlg\tChecks\t[CHKRAN]\tran [CHK]\t1\t1\n"
    "FeaturesDlg\tNext\tEndDialog\tReturn\t1\t1\n"
    "FeaturesDlg\tCancel\tEndDialog\tExit\t1\t1\n"
    "ExitDialog\tFinish\tEndDialog\tReturn\t1\t1\n"
    "UserExit\tFinish\tEndDialog\tReturn\t1\t1\n"
    "FatalError\tFinish\tEndDialog\tReturn\t1\t1\n";

// Links the three Text controls to what the tree publishes; their own Text fields are empty, so
// whatever they show came through here.
const char kEventMappingIdt[] =
    "Dialog_\tControl_\tEvent\tAttribute\ns72\ts50\ts50\ts50\nEventMapping\tDialog_\tControl_\tEvent\n"
    "FeaturesDlg\tDescribe\tSelectionDescription\tText\n"
    "FeaturesDlg\tSize\tSelectionSize\tText\n"
    "FeaturesDlg\tAction\tSelectionAction\tText\n";

// The bars split the four figures, as in "1024KB|1|2|2048KB": own cost, children chosen, children
// in all, cost of the children. Each SelAbsent or SelLocal text repeats its key, so the Action
// control tells which key was picked.
const char kUITextIdt[] =
    "Key\tText\ns72\tL255\nUIText\tKey\n"
    "bytes\tbytes\n"
    "KB\tKB\n"
    "MB\tMB\n"
    "GB\tGB\n"
    "SelParentCostPosPos\t[1]|[2]|[3]|[4]\n"
    "SelParentCostPosNeg\t[1]|[2]|[3]|[4]\n"
    "SelParentCostNegPos\t[1]|[2]|[3]|[4]\n"
    "SelParentCostNegNeg\t[1]|[2]|[3]|[4]\n"
    "SelChildCostPos\tleaf [1]\n"
    "SelChildCostNeg\tleaf [1]\n"
    "SelAbsentLocal\tSelAbsentLocal\n"
    "SelAbsentAbsent\tSelAbsentAbsent\n"
    "SelLocalLocal\tSelLocalLocal\n"
    "SelLocalAbsent\tSelLocalAbsent\n"
    "MenuLocal\tLocal\n"
    "MenuAllLocal\tAll local\n"
    "MenuAbsent\tAbsent\n"
    "VolumeCostVolume\tVolume\n"
    "VolumeCostSize\tDisk Size\n"
    "VolumeCostAvailable\tAvailable\n"
    "VolumeCostRequired\tRequired\n"
    "VolumeCostDifference\tDifference\n";

// The apostrophe would end a string literal in a query that pastes the property name in unchanged.
// Order gives One, Two, Three, while sorting by text gives One, Three, Two, so the test can tell
// the two apart.
const char kListViewIdt[] =
    "Property\tOrder\tValue\tText\tBinary_\ns72\ti2\ts64\tL64\tS72\nListView\tProperty\tOrder\n"
    "LIST'V\t1\tone\tOne\t\n"
    "LIST'V\t2\ttwo\tTwo\t\n"
    "LIST'V\t3\tthree\tThree\t\n";

// The rows of the CheckList control; the property CHK holds the values of the checked ones, so
// "a,c" checks Alpha and Gamma.
const char kListBoxIdt[] =
    "Property\tOrder\tValue\tText\ns72\ti2\ts64\tL64\nListBox\tProperty\tOrder\n"
    "CHK\t1\ta\tAlpha\n"
    "CHK\t2\tb\tBeta\n"
    "CHK\t3\tc\tGamma\n";

// DlgFont must match the DefaultUIFont property in Wxs.
const char kTextStyleIdt[] =
    "TextStyle\tFaceName\tSize\tColor\tStyleBits\ns72\ts32\ti2\tI4\tI2\nTextStyle\tTextStyle\n"
    "DlgFont\tTahoma\t8\t\t\n";

std::string BuildScript(const std::string& unixFolder) {
    std::string updates;
    // Each query line ends in a backslash, so the shell reads everything from msibuild to the last
    // INSERT as one command.
    for (const FeatureRow& f : kFeatures)
        updates += "    -q \"UPDATE Feature SET Display = " + std::to_string(f.display) +
                   ", Attributes = 8 WHERE Feature = '" + f.name + "'\" \\\n";
    // The status goes to a partial file that is then renamed, so build.status appears complete or
    // not at all. It holds the exit code of the group: wixl's when wixl fails, otherwise
    // msibuild's. The negative sequence numbers are the installer's slots for success, user exit
    // and failure.
    return "#!/bin/sh\n"
           "# Builds features.msi from the files beside this script.\n"
           "cd '" + unixFolder + "' || exit 1\n"
           "(\n"
           "  wixl -o features.msi features.wxs &&\n"
           "  msibuild features.msi -i TextStyle.idt -i UIText.idt -i Dialog.idt -i Control.idt \\\n"
           "    -i ControlEvent.idt -i EventMapping.idt -i ListView.idt -i ListBox.idt \\\n" +
           updates +
           "    -q \"INSERT INTO InstallUISequence (Action, Sequence) VALUES ('FeaturesDlg', 1100)\" \\\n"
           "    -q \"INSERT INTO InstallUISequence (Action, Sequence) VALUES ('ExitDialog', -1)\" \\\n"
           "    -q \"INSERT INTO InstallUISequence (Action, Sequence) VALUES ('UserExit', -2)\" \\\n"
           "    -q \"INSERT INTO InstallUISequence (Action, Sequence) VALUES ('FatalError', -3)\"\n"
           ") > build.log 2>&1\n"
           "echo $? > build.status.partial && mv build.status.partial build.status\n";
}

}  // namespace

std::wstring BuildFeaturesRunPackage(const std::wstring& folder, const std::wstring& visualStyle) {
    const std::string unixFolder = UnixPath(folder);
    if (unixFolder.empty()) {
        // ADD_FAILURE records the failure without leaving the function, so each error path returns
        // the empty string itself.
        ADD_FAILURE() << "no host path for the package folder (not under Wine?)";
        return std::wstring();
    }
    struct SourceFile {
        std::wstring name;
        std::string bytes;
    };
    std::vector<SourceFile> files = {
        {L"features.wxs", Wxs(visualStyle)},
        {L"TextStyle.idt", kTextStyleIdt},
        {L"UIText.idt", kUITextIdt},
        {L"Dialog.idt", kDialogIdt},
        {L"Control.idt", ControlIdt()},
        {L"ControlEvent.idt", kControlEventIdt},
        {L"EventMapping.idt", kEventMappingIdt},
        {L"ListView.idt", kListViewIdt},
        {L"ListBox.idt", kListBoxIdt},
        {L"build.sh", BuildScript(unixFolder)},
    };
    for (const FeatureRow& f : kFeatures)
        if (f.fileSize) {
            const std::string name = Lower(f.name) + ".bin";
            // Copying char by char widens the name correctly because it is plain ASCII. The costs
            // depend on the length of the contents, not on the bytes in them.
            files.push_back({std::wstring(name.begin(), name.end()), std::string(f.fileSize, 'x')});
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
    const std::string code = ReadBytes(status);
    // echo adds the newline; a tool the shell cannot find gives 127 here.
    if (code != "0\n") {
        ADD_FAILURE() << "wixl or msibuild failed (" << code << "):\n" << ReadBytes(folder + L"\\build.log");
        return std::wstring();
    }
    return folder + L"\\features.msi";
}

}  // namespace featuresrun
