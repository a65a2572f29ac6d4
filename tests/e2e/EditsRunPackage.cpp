/*
 * Makes an MSI package out of text held in memory: a WiX source for the product, its file,
 * registry values and starting properties, and IDT tables for the dialogs. BuildEditsRunPackage
 * writes these beside a generated shell script, has the host run the script, and returns a path
 * only when the status file reports success. In the script wixl creates the database first, then
 * msibuild adds the tables and the UI sequence rows. The tables refer to one another by plain
 * names, so a renamed dialog, control or property has to change in each table that mentions it.
 */
#include "tests/e2e/EditsRunPackage.h"

#include "tests/e2e/HostPackageBuild.h"
#include <windows.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <string>

namespace editsrun {

// The upgrade code and the component GUID in Wxs differ from this one only in the last two digits;
// the three have to stay distinct.
const wchar_t kProductCode[] = L"{8E3B5C17-2D9A-4F46-B1E7-6A0C3D5F7B29}";
const wchar_t kProductName[] = L"Edits Product";
// Has to equal what the title "[ProductName] Setup" in kDialogIdt gives once kProductName is
// filled in.
const wchar_t kDialogTitle[] = L"Edits Product Setup";
const wchar_t kRegistryKey[] = L"Software\\TwTests\\EditsRun";
const wchar_t kFolderName[] = L"TwEditsRun";
const wchar_t kLinkUrl[] = L"twlink:edits?x=1";
// kControlEventIdt repeats this path as a literal, so both change together.
const wchar_t kMissingPath[] = L"Q:\\missing";
const wchar_t kVisualStyle[] = L"3355443;4473924;6710886;9868950";
// Wxs writes one registry value per entry. The vector is filled during dynamic initialisation, so
// static initialisers in other source files must not read it.
const std::vector<std::wstring> kRecordedProperties = {L"P",      L"SERIAL", L"CHK",      L"RADIO", L"COMBO",
                                                       L"COMBO2", L"LISTV",  L"LINKED",   L"EULAREAD", L"PDIR"};

namespace {

using hostbuild::ReadBytes;
using hostbuild::RunHostScript;
using hostbuild::UnixPath;
using hostbuild::Utf8;
using hostbuild::WriteBytes;

// Values go into the XML unescaped, so a product name, folder name or visual style holding &, < or
// a double quote would break the source.
std::string Wxs(const std::wstring& visualStyle) {
    std::string registry;
    for (const std::wstring& name : kRecordedProperties) {
        // Windows Installer resolves the brackets when it writes the value: P is stored as "[P]"
        // in the package and ends up as whatever the user typed.
        const std::string value = name == L"CHK" ? "chk=[CHK]" : "[" + Utf8(name) + "]";
        registry += "            <RegistryValue Root=\"HKCU\" Key=\"" + Utf8(kRegistryKey) + "\" Name=\"" +
                    Utf8(name) + "\" Type=\"string\" Value=\"" + value + "\"/>\n";
    }
    // Starting values that the tables rely on: DefaultUIFont names the DlgFont row of
    // kTextStyleIdt, and ValA feeds the first item of both radio groups. P, SERIAL, CHK and the
    // combo properties have no row here and so start out empty. PWD and NUM do too.
    const struct {
        const char* name;
        std::string value;
    } properties[] = {
        {"TW_LSTMSI", "1"},   {"DefaultUIFont", "DlgFont"}, {"ValA", "a"},     {"RADIO", "a"},
        {"RADIOF", "c"},      {"PDIR", "C:\\"},             {"LISTV", "y"},    {"NOTES", "first note"},
        {"TW_CONTROL_VISUAL_STYLE", Utf8(visualStyle)},
    };
    std::string propertyRows;
    // A Property row cannot hold an empty value, so an empty visualStyle leaves its row out
    // altogether.
    for (const auto& property : properties)
        if (!property.value.empty())
            propertyRows += "    <Property Id=\"" + std::string(property.name) + "\" Value=\"" + property.value +
                            "\"/>\n";
    // The source path of readme.txt is relative and resolves because the script changes into the
    // folder first. The cabinet is embedded, so edits.msi can be used without a separate cabinet
    // file.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
           "  <Product Id=\"" + Utf8(kProductCode) + "\" Name=\"" + Utf8(kProductName) + "\" Language=\"1033\"\n"
           "           Version=\"1.0.0\" Manufacturer=\"Tarnwick Tests\"\n"
           "           UpgradeCode=\"{8E3B5C17-2D9A-4F46-B1E7-6A0C3D5F7B01}\">\n"
           "    <Package InstallerVersion=\"200\" Compressed=\"yes\" InstallScope=\"perMachine\"/>\n"
           "    <Media Id=\"1\" Cabinet=\"edits.cab\" EmbedCab=\"yes\"/>\n" +
           propertyRows +
           "    <Directory Id=\"TARGETDIR\" Name=\"SourceDir\">\n"
           "      <Directory Id=\"ProgramFilesFolder\">\n"
           "        <Directory Id=\"INSTALLDIR\" Name=\"" + Utf8(kFolderName) + "\">\n"
           "          <Component Id=\"Files\" Guid=\"{8E3B5C17-2D9A-4F46-B1E7-6A0C3D5F7B10}\">\n"
           "            <File Id=\"readme.txt\" Name=\"readme.txt\" Source=\"readme.txt\" KeyPath=\"yes\"/>\n" +
           registry +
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

// An RTF text of count lines ("Line 1 of the licence agreement" ...), one
// paragraph each, on one IDT line.
std::string RtfLines(int count) {
    // The text must stay free of tabs and line breaks, which would end the IDT cell or row. \fs16
    // counts half points, so the text is 8 point.
    std::string text = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Tahoma;}}\\f0\\fs16 ";
    for (int line = 1; line <= count; ++line) {
        text += "Line " + std::to_string(line) + " of the licence agreement";
        // The separator goes between lines only: 200 lines get 199 of them, and no empty paragraph
        // follows the last.
        if (line < count)
            text += "\\par ";
    }
    return text + "}";
}

// One row of the Control table, with the fields in column order. Unused strings are "" and not
// null, because they are appended to a std::string; text is a std::string because some cells are
// computed.
struct ControlRow {
    const char* dialog;
    const char* name;
    const char* type;
    int x, y, width, height, attributes;
    const char* property;
    std::string text;
    const char* next;
    const char* help;
};

std::string ControlIdt() {
    const std::string link = "<a href=\"" + Utf8(kLinkUrl) + "\">Visit us</a>";
    // Within each dialog the next names form a closed ring, such as Title, Finish, Title, so a new
    // control needs its predecessor's link changed too. In attributes, 1 is visible and 2 enabled:
    // Back on EditsDlg has 1 and shows greyed. Higher bits depend on the type: 0x200003 is a
    // visible, enabled password edit, while 0x10000 means multiline for an Edit but Sorted for a
    // ListBox.
    const ControlRow rows[] = {
        {"EditsDlg", "Title", "Text", 20, 8, 330, 15, 3, "", "Edit fields", "Name", ""},
        {"EditsDlg", "Name", "Edit", 20, 30, 150, 18, 0x3, "P", "", "Echo", ""},
        {"EditsDlg", "Echo", "Text", 180, 32, 170, 15, 0x3, "P", "[P]", "Secret", ""},
        {"EditsDlg", "Secret", "Edit", 20, 54, 150, 18, 0x200003, "PWD", "", "Count", ""},
        {"EditsDlg", "Count", "Edit", 20, 78, 150, 18, 0x13, "NUM", "", "Notes", ""},
        {"EditsDlg", "Notes", "Edit", 20, 102, 150, 36, 0x10003, "NOTES", "", "Serial", ""},
        {"EditsDlg", "Serial", "MaskedEdit", 20, 146, 150, 18, 0x3, "SERIAL", "<###-##>", "Folder", ""},
        {"EditsDlg", "Folder", "PathEdit", 20, 170, 150, 18, 0x3, "PDIR", "", "Missing", ""},
        {"EditsDlg", "Missing", "PushButton", 180, 170, 80, 17, 0x3, "", "&Missing drive", "Box", ""},
        {"EditsDlg", "Box", "CheckBox", 20, 196, 150, 15, 0x3, "CHK", "&Keep a log", "BoxEcho", ""},
        {"EditsDlg", "BoxEcho", "Text", 180, 196, 170, 15, 0x3, "CHK", "Box: [CHK]", "Plain", ""},
        {"EditsDlg", "Plain", "RadioButtonGroup", 180, 54, 170, 54, 0x3, "RADIO", "Plain group", "Framed", ""},
        {"EditsDlg", "Framed", "RadioButtonGroup", 180, 112, 170, 54, 0x1000003, "RADIOF", "Framed group",
         "Line", ""},
        {"EditsDlg", "Line", "Line", 0, 264, 370, 0, 3, "", "", "Back", ""},
        {"EditsDlg", "Back", "PushButton", 180, 273, 56, 17, 1, "", "< &Back", "Next", ""},
        {"EditsDlg", "Next", "PushButton", 236, 273, 56, 17, 3, "", "&Next >", "Cancel", ""},
        {"EditsDlg", "Cancel", "PushButton", 304, 273, 56, 17, 3, "", "Cancel", "Title", ""},

        {"ChoicesDlg", "Title", "Text", 20, 8, 330, 15, 3, "", "Choices", "Link", ""},
        {"ChoicesDlg", "Link", "Hyperlink", 20, 28, 150, 15, 0x3, "", link, "LinkEcho", ""},
        {"ChoicesDlg", "LinkEcho", "Text", 180, 28, 170, 15, 0x3, "LINKED", "Link: [LINKED]", "Frame", ""},
        {"ChoicesDlg", "Frame", "GroupBox", 20, 46, 330, 64, 0x3, "", "Combo boxes", "Combo", ""},
        {"ChoicesDlg", "Combo", "ComboBox", 30, 62, 140, 16, 0x3, "COMBO", "{20}", "ComboEcho", ""},
        {"ChoicesDlg", "ComboEcho", "Text", 180, 64, 160, 15, 0x3, "COMBO", "Combo: [COMBO]", "Ordered", ""},
        {"ChoicesDlg", "Ordered", "ComboBox", 30, 86, 140, 16, 0x30003, "COMBO2", "", "Command", ""},
        {"ChoicesDlg", "Command", "CommandLinkButton", 20, 116, 150, 40, 0x3, "", "&Open the guide", "List",
         "Shows how it works|"},
        {"ChoicesDlg", "List", "ListBox", 180, 116, 170, 40, 0x10003, "LISTV", "", "ListEcho", ""},
        {"ChoicesDlg", "ListEcho", "Text", 180, 158, 170, 12, 0x3, "LISTRAN", "[LISTRAN]", "Licence", ""},
        {"ChoicesDlg", "Licence", "ScrollableText", 20, 174, 330, 52, 0x7, "EULAREAD", RtfLines(200), "Line", ""},
        {"ChoicesDlg", "Line", "Line", 0, 264, 370, 0, 3, "", "", "Back", ""},
        {"ChoicesDlg", "Back", "PushButton", 180, 273, 56, 17, 3, "", "< &Back", "Next", ""},
        {"ChoicesDlg", "Next", "PushButton", 236, 273, 56, 17, 1, "", "&Install", "Cancel", ""},
        {"ChoicesDlg", "Cancel", "PushButton", 304, 273, 56, 17, 3, "", "Cancel", "Title", ""},

        {"ExitDialog", "Title", "Text", 20, 8, 330, 15, 3, "", "Completed", "Finish", ""},
        {"ExitDialog", "Finish", "PushButton", 236, 273, 56, 17, 3, "", "&Finish", "Title", ""},
        {"UserExit", "Title", "Text", 20, 8, 330, 15, 3, "", "Interrupted", "Finish", ""},
        {"UserExit", "Finish", "PushButton", 236, 273, 56, 17, 3, "", "&Finish", "Title", ""},
        {"FatalError", "Title", "Text", 20, 8, 330, 15, 3, "", "Failed", "Finish", ""},
        {"FatalError", "Finish", "PushButton", 236, 273, 56, 17, 3, "", "&Finish", "Title", ""},
    };
    // An IDT file starts with three lines: column names, column types, then the table name with
    // its key columns. A capital type letter allows an empty cell, and L0 sets no length limit,
    // which the long licence text needs.
    std::string idt =
        "Dialog_\tControl\tType\tX\tY\tWidth\tHeight\tAttributes\tProperty\tText\tControl_Next\tHelp\n"
        "s72\ts50\ts20\ti2\ti2\ti2\ti2\tI4\tS72\tL0\tS50\tL50\nControl\tDialog_\tControl\n";
    // Attributes come out in decimal, so 0x200003 is written as 2097155. Empty strings leave empty
    // cells, but their tabs remain so that each row keeps twelve columns.
    for (const ControlRow& r : rows)
        idt += std::string(r.dialog) + "\t" + r.name + "\t" + r.type + "\t" + std::to_string(r.x) + "\t" +
               std::to_string(r.y) + "\t" + std::to_string(r.width) + "\t" + std::to_string(r.height) + "\t" +
               std::to_string(r.attributes) + "\t" + r.property + "\t" + r.text + "\t" + r.next + "\t" + r.help +
               "\n";
    return idt;
}

// The last three columns name the first, default and cancel controls, which must exist for that
// dialog in ControlIdt. The three closing dialogs use Finish for all of them.
const char kDialogIdt[] =
    "Dialog\tHCentering\tVCentering\tWidth\tHeight\tAttributes\tTitle\tControl_First\tControl_Default\t"
    "Control_Cancel\ns72\ti2\ti2\ti2\ti2\tI4\tL128\ts50\tS50\tS50\nDialog\tDialog\n"
    "EditsDlg\t50\t50\t370\t300\t3\t[ProductName] Setup\tName\tNext\tCancel\n"
    "ChoicesDlg\t50\t50\t370\t300\t3\t[ProductName] Setup\tLink\tNext\tCancel\n"
    "ExitDialog\t50\t50\t370\t300\t3\t[ProductName] Setup\tFinish\tFinish\tFinish\n"
    "UserExit\t50\t50\t370\t300\t3\t[ProductName] Setup\tFinish\tFinish\tFinish\n"
    "FatalError\t50\t50\t370\t300\t3\t[ProductName] Setup\tFinish\tFinish\tFinish\n";

// An event in brackets sets that property to the argument, with properties in the argument filled
// in: while LISTV is "y", the List row sets LISTRAN to "ran y". Other events are dialog actions:
// Return lets the sequence go on, Exit ends it as a user cancel, which leads to UserExit. The
// condition 1 is always true.
const char kControlEventIdt[] =
    "Dialog_\tControl_\tEvent\tArgument\tCondition\tOrdering\ns72\ts50\ts50\ts255\tS255\tI2\n"
    "ControlEvent\tDialog_\tControl_\tEvent\tArgument\tCondition\n"
    "EditsDlg\tMissing\t[PDIR]\tQ:\\missing\t1\t1\n"
    "EditsDlg\tNext\tNewDialog\tChoicesDlg\t1\t1\n"
    "EditsDlg\tCancel\tEndDialog\tExit\t1\t1\n"
    "ChoicesDlg\tLink\t[LINKED]\tyes\t1\t1\n"
    "ChoicesDlg\tList\t[LISTRAN]\tran [LISTV]\t1\t1\n"
    "ChoicesDlg\tBack\tNewDialog\tEditsDlg\t1\t1\n"
    "ChoicesDlg\tNext\tEndDialog\tReturn\t1\t1\n"
    "ChoicesDlg\tCancel\tEndDialog\tExit\t1\t1\n"
    "ExitDialog\tFinish\tEndDialog\tReturn\t1\t1\n"
    "UserExit\tFinish\tEndDialog\tReturn\t1\t1\n"
    "FatalError\tFinish\tEndDialog\tReturn\t1\t1\n";

// Both rows are needed, since a condition that turns false does not undo its action. EULAREAD
// starts empty, so the Disable row holds at first, in agreement with the attributes value 1 of
// Next.
const char kControlConditionIdt[] =
    "Dialog_\tControl_\tAction\tCondition\ns72\ts50\ts50\ts255\n"
    "ControlCondition\tDialog_\tControl_\tAction\tCondition\n"
    "ChoicesDlg\tNext\tEnable\tEULAREAD = \"1\"\n"
    "ChoicesDlg\tNext\tDisable\tEULAREAD <> \"1\"\n";

// Ticking the box sets CHK to "yes" and clearing it empties the property, so the recorded value is
// "chk=yes" or "chk=".
const char kCheckBoxIdt[] = "Property\tValue\ns72\tS64\nCheckBox\tProperty\nCHK\tyes\n";

// The value [ValA] equals RADIO's starting "a" only after formatting, so the first button is
// selected just when that is done; RADIOF starts on its third. Positions are relative to the
// group: the last item of Plain ends at 36 + 15 = 51, within the height of 54. The access keys
// differ between the groups because both share one dialog.
const char kRadioButtonIdt[] =
    "Property\tOrder\tValue\tX\tY\tWidth\tHeight\tText\tHelp\ns72\ti2\ts64\ti2\ti2\ti2\ti2\tL0\tL50\n"
    "RadioButton\tProperty\tOrder\n"
    "RADIO\t1\t[ValA]\t8\t4\t150\t15\t&Typical\t\n"
    "RADIO\t2\tb\t8\t20\t150\t15\tC&ustom\t\n"
    "RADIO\t3\tc\t8\t36\t150\t15\tC&omplete\t\n"
    "RADIOF\t1\t[ValA]\t8\t12\t150\t13\tT&ypical\t\n"
    "RADIOF\t2\tb\t8\t25\t150\t13\tCu&stom\t\n"
    "RADIOF\t3\tc\t8\t38\t150\t13\tCom&plete\t\n";

// Both properties get the same rows, so the boxes differ only by their control attributes. By
// Order, Bee comes before Ay; alphabetically it is the reverse, which keeps the two orders
// distinguishable. An item without text shows its value, here "c".
const char kComboBoxIdt[] =
    "Property\tOrder\tValue\tText\ns72\ti2\ts64\tL64\nComboBox\tProperty\tOrder\n"
    "COMBO\t1\tb\tBee\n"
    "COMBO\t2\ta\tAy [ProductName]\n"
    "COMBO\t3\tc\t\n"
    "COMBO2\t1\tb\tBee\n"
    "COMBO2\t2\ta\tAy [ProductName]\n"
    "COMBO2\t3\tc\t\n";

// LISTV starts as "y", which selects the second row.
const char kListBoxIdt[] =
    "Property\tOrder\tValue\tText\ns72\ti2\ts64\tL64\nListBox\tProperty\tOrder\n"
    "LISTV\t1\tx\tEx\n"
    "LISTV\t2\ty\tWhy\n"
    "LISTV\t3\tz\t\n";

const char kTextStyleIdt[] =
    "TextStyle\tFaceName\tSize\tColor\tStyleBits\ns72\ts32\ti2\tI4\tI2\nTextStyle\tTextStyle\n"
    "DlgFont\tTahoma\t8\t\t\n";

// [2] is replaced by the path in question when the message is shown.
const char kErrorIdt[] =
    "Error\tMessage\ni2\tL0\nError\tError\n"
    "1314\tThe specified path [2] is unavailable.\n"
    "4181\tInvalid input\n"
    "4182\tOnly a digit fits here.\n"
    "4183\tType the character the template shows.\n";

// The folder is placed between single quotes, so its path must not contain one.
std::string BuildScript(const std::string& unixFolder) {
    // The brackets group both tools so that one log takes their output and $? is the status of the
    // first that fails; msibuild is skipped when wixl fails. The status is written under another
    // name and then renamed, so a waiting reader cannot find it half written. Sequence 1100 shows
    // EditsDlg ahead of the customary place of ExecuteAction, while -1, -2 and -3 are run on
    // success, user exit and fatal error.
    return "#!/bin/sh\n"
           "# Builds edits.msi from the files beside this script.\n"
           "cd '" + unixFolder + "' || exit 1\n"
           "(\n"
           "  wixl -o edits.msi edits.wxs &&\n"
           "  msibuild edits.msi -i Error.idt -i TextStyle.idt -i Dialog.idt -i Control.idt -i ControlEvent.idt \\\n"
           "    -i ControlCondition.idt -i CheckBox.idt -i RadioButton.idt -i ComboBox.idt -i ListBox.idt \\\n"
           "    -q \"INSERT INTO InstallUISequence (Action, Sequence) VALUES ('EditsDlg', 1100)\" \\\n"
           "    -q \"INSERT INTO InstallUISequence (Action, Sequence) VALUES ('ExitDialog', -1)\" \\\n"
           "    -q \"INSERT INTO InstallUISequence (Action, Sequence) VALUES ('UserExit', -2)\" \\\n"
           "    -q \"INSERT INTO InstallUISequence (Action, Sequence) VALUES ('FatalError', -3)\"\n"
           ") > build.log 2>&1\n"
           "echo $? > build.status.partial && mv build.status.partial build.status\n";
}

}  // namespace

// Failures are reported with ADD_FAILURE and an explicit return, because the fatal assertions of
// GoogleTest work only in functions returning void. Callers therefore have to check for an empty
// path.
std::wstring BuildEditsRunPackage(const std::wstring& folder, const std::wstring& visualStyle) {
    const std::string unixFolder = UnixPath(folder);
    if (unixFolder.empty()) {
        ADD_FAILURE() << "no host path for the package folder (not under Wine?)";
        return std::wstring();
    }
    // The IDT names must match the -i arguments in BuildScript, and edits.wxs its wixl argument.
    // The script's lines end in a bare \n, as a Unix shell expects.
    const struct {
        const wchar_t* name;
        std::string bytes;
    } files[] = {
        {L"readme.txt", "edits run\r\n"},
        {L"edits.wxs", Wxs(visualStyle)},
        {L"Error.idt", kErrorIdt},
        {L"TextStyle.idt", kTextStyleIdt},
        {L"Dialog.idt", kDialogIdt},
        {L"Control.idt", ControlIdt()},
        {L"ControlEvent.idt", kControlEventIdt},
        {L"ControlCondition.idt", kControlConditionIdt},
        {L"CheckBox.idt", kCheckBoxIdt},
        {L"RadioButton.idt", kRadioButtonIdt},
        {L"ComboBox.idt", kComboBoxIdt},
        {L"ListBox.idt", kListBoxIdt},
        {L"build.sh", BuildScript(unixFolder)},
    };
    for (const auto& file : files) {
        if (!WriteBytes(folder + L"\\" + file.name, file.bytes)) {
            ADD_FAILURE() << "could not write " << Utf8(folder + L"\\" + file.name);
            return std::wstring();
        }
    }
    // The same folder goes by two names here: the Windows path for this program's reads and
    // writes, the Unix path for the script.
    const std::wstring status = folder + L"\\build.status";
    // This only tells whether the script came to an end; whether the tools succeeded is read from
    // the status file below.
    if (!RunHostScript(unixFolder + "/build.sh", status)) {
        ADD_FAILURE() << "the package build did not end; its output:\n" << ReadBytes(folder + L"\\build.log");
        return std::wstring();
    }
    const std::string code = ReadBytes(status);
    // echo adds the line break, so success is exactly "0\n"; a tool that returns 1 leaves "1\n",
    // and an empty file counts as failure too.
    if (code != "0\n") {
        ADD_FAILURE() << "wixl or msibuild failed (" << code << "):\n" << ReadBytes(folder + L"\\build.log");
        return std::wstring();
    }
    return folder + L"\\edits.msi";
}

}  // namespace editsrun
