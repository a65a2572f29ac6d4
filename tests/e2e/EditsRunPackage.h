#pragma once
// The package of the end-to-end run of the input controls, "edits.msi":
// product "Edits Product" (per machine) with one feature and one component
// that installs readme.txt into [ProgramFilesFolder]TwEditsRun and writes the
// chosen properties as values below HKCU\<kRegistryKey> (value name = the
// property's name; CHK as "chk=[CHK]" so that an empty box still writes a
// value). Built by wixl; msibuild then imports the dialog tables, the text
// style and the Error rows 1314 and 4181 to 4183.
//
// UI sequence: EditsDlg (1100), ExitDialog -1, UserExit -2, FatalError -3.
// EditsDlg "Edit fields", first control Name, default Next:
//   Name     Edit on P                  Echo    Text "[P]" on P
//   Secret   Edit, Password, on PWD     Count   Edit, Integer, on NUM
//   Notes    Edit, Multiline, on NOTES  Serial  MaskedEdit "<###-##>" on SERIAL
//   Folder   PathEdit on PDIR ("C:\")   Missing PushButton "&Missing drive":
//                                               [PDIR] = kMissingPath
//   Box      CheckBox on CHK ("yes")    BoxEcho Text "Box: [CHK]" on CHK
//   Plain    RadioButtonGroup on RADIO ("a"), no border, items [ValA] (ValA
//            is "a"), b, c
//   Framed   RadioButtonGroup on RADIOF ("c"), HasBorder, the same items
//   Back (disabled), Next (NewDialog ChoicesDlg), Cancel (EndDialog Exit)
// ChoicesDlg "Choices", first control Link, default Next:
//   Link     Hyperlink to kLinkUrl, row [LINKED] = "yes"; LinkEcho
//            Text "Link: [LINKED]" on LINKED
//   Frame    GroupBox "Combo boxes" around Combo and Ordered
//   Combo    ComboBox (editable, not Sorted, "{20}") on COMBO; ComboEcho
//            Text "Combo: [COMBO]" on COMBO
//   Ordered  ComboBox (list, Sorted) on COMBO2; both list (1, "b", "Bee"),
//            (2, "a", "Ay [ProductName]"), (3, "c", "")
//   Command  CommandLinkButton "&Open the guide", note "Shows how it works"
//   List     ListBox (Sorted) on LISTV ("y"): (1, "x", "Ex"), (2, "y",
//            "Why"), (3, "z", ""); row [LISTRAN] = "ran [LISTV]"; ListEcho
//            Text "[LISTRAN]" on LISTRAN
//   Licence  ScrollableText on EULAREAD, Sunken, 200 RTF lines, about six
//            shown ("Line 1 of the licence agreement" ...)
//   Back (NewDialog EditsDlg), Next "&Install" (disabled; enabled while
//   EULAREAD = "1"; EndDialog Return), Cancel (EndDialog Exit)
// ExitDialog, UserExit, FatalError: "Completed", "Interrupted", "Failed"
// with "&Finish" (EndDialog Return).
#include <string>
#include <vector>

namespace editsrun {

extern const wchar_t kProductCode[];
extern const wchar_t kProductName[];  // "Edits Product"
extern const wchar_t kDialogTitle[];  // "Edits Product Setup"
extern const wchar_t kRegistryKey[];  // below HKEY_CURRENT_USER
extern const wchar_t kFolderName[];   // "TwEditsRun", below ProgramFilesFolder
extern const wchar_t kLinkUrl[];      // "twlink:edits?x=1"
extern const wchar_t kMissingPath[];  // "Q:\missing"
// The four colours of the rich variants (TW_CONTROL_VISUAL_STYLE).
extern const wchar_t kVisualStyle[];
// The properties the execute process writes to the registry.
extern const std::vector<std::wstring> kRecordedProperties;

// Writes the sources into folder (a Windows path) and builds folder\edits.msi
// from them; visualStyle (empty: none) becomes TW_CONTROL_VISUAL_STYLE.
// Failing steps fail the calling test (with the tools' output). The
// package's path, empty when it was not built.
std::wstring BuildEditsRunPackage(const std::wstring& folder, const std::wstring& visualStyle);

}  // namespace editsrun
