#pragma once
// The package of the end-to-end run of the quick selection tree,
// "quick.msi": product "Quick Product" (per machine) whose features each
// install one file into [ProgramFilesFolder]TwQuickRun:
//   A  "Title A" (Display 2)            a.bin
//     B "Title B" (Display 5)           b.bin
//       D "Title D" (Display 3)         d.bin
//     C "Title C" (Display 5)           c.bin
//   F  "Title F" (Display 7, Attributes 24: never absent)  f.bin
//   H  (Display 0, hidden)              no file
//     H1 (Display 1)                    h1.bin
// every other feature with Attributes 8. A's component writes
// HKCU\<kRegistryKey> values ADDLOCAL and REMOVE as "v=[<name>]".
//
// UI sequence: QuickDlg (1100), ExitDialog -1, UserExit -2, FatalError -3.
// QuickDlg "Quick setup": Tree (QuickSelectionTree on _BrowseProperty),
// Next "&Next" (EndDialog Return), Cancel (EndDialog Exit). ExitDialog,
// UserExit, FatalError: "Completed", "Interrupted", "Failed" with "&Finish".
#include <string>

namespace quickrun {

extern const wchar_t kProductCode[];
extern const wchar_t kRegistryKey[];  // below HKEY_CURRENT_USER
extern const wchar_t kFolderName[];   // below ProgramFilesFolder

// Writes the sources into folder (a Windows path) and builds folder\quick.msi
// with wixl and msibuild; failing steps fail the calling test. The package's
// path, empty when it was not built.
std::wstring BuildQuickSelectionRunPackage(const std::wstring& folder);

// The same product over T1 (Display 1), T2 (2), T3 (3, Attributes 24: never
// absent), T4 (Level 0) and T1a under T1, each with t<n>.bin, shown by
// ListDlg (first in the UI sequence) "Quick list": List (QuickSelectionList
// on QSL), Texts "rows [QSL]" and "checked [TwCheckedQSL]" on those
// properties, All (CheckBox "Select all" on QSLALL, the list's
// TwAllItemsChecked mapped to it), Next and Cancel as in QuickDlg.
std::wstring BuildQuickListRunPackage(const std::wstring& folder);

}  // namespace quickrun
