#pragma once
// The package of the end-to-end run of the prerequisite selector,
// "prereqsel.msi": product "Selector Product" (per machine) installing into
// [ProgramFilesFolder]TwPrereqSelRun:
//   Main (no TW_PreRequisite row)   main.bin, and HKCU\<kRegistryKey> values
//                                   ADDLOCAL and REMOVE as "v=[<name>]"
//   P1   row "m" (mandatory), MissingCondition "NOT P1FOUND"   p1.bin
//   P2   row "", MissingCondition "VersionNT >= 500 AND NOT NETFX"   p2.bin
// Properties NETFX "2.1", NETFXTwVerMin "2.0", TwPrerequisitesColums
// "PrCol,PrAct"; UIText PrCol "[1]", PrColMinOnly "[1] [2]+", PrAct "[6]" and
// the four status and action texts ("Present", "Install", "Required",
// "Skip").
//
// UI sequence: SelDlg (1100), ExitDialog -1, UserExit -2, FatalError -3.
// SelDlg "Choose prerequisites": Selector (PrerequisiteSelector, text
// "{200}{120}Name,Action"), Next "&Next" (EndDialog Return), Cancel
// (EndDialog Exit).
#include <string>

namespace prereqselrun {

extern const wchar_t kProductCode[];
extern const wchar_t kRegistryKey[];  // below HKEY_CURRENT_USER
extern const wchar_t kFolderName[];   // below ProgramFilesFolder

// Writes the sources into folder (a Windows path) and builds
// folder\prereqsel.msi with wixl and msibuild; failing steps fail the
// calling test. The package's path, empty when it was not built.
std::wstring BuildPrerequisiteSelectorRunPackage(const std::wstring& folder);

}  // namespace prereqselrun
