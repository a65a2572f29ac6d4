#pragma once
// The package of the end-to-end run of the feature and volume controls,
// "features.msi": product "Features Product" (per machine) whose features
// each install one file into [ProgramFilesFolder]TwFeaturesRun:
//   A  "Title A" (Display 2)        a.bin  1 MiB
//     B "Title B" (Display 5)       b.bin  12,058,624 bytes
//       D "Title D" (Display 3)     d.bin  1 MiB
//     C "Title C" (Display 5)       c.bin  2 MiB
//   H  (Display 0, hidden)          no file
//     H1 (Display 1)                h1.bin 0.5 MiB
// every feature with Level 1, Attributes 8 and Description "About <name>".
// A's component also writes HKCU\<kRegistryKey> values ADDLOCAL, REMOVE,
// VOLP, CHK and CHKRAN as "v=[<name>]" (the execute process's view).
// Built by wixl; msibuild then sets Display and Attributes and imports the
// dialog tables, UIText and the text style.
//
// UI sequence: FeaturesDlg (1100), ExitDialog -1, UserExit -2, FatalError -3.
// FeaturesDlg "Custom setup", first control Tree, default Next:
//   Tree     SelectionTree on _BrowseProperty
//   Describe Text, subscribes SelectionDescription
//   Size     Text, subscribes SelectionSize (UIText SelParentCostPosPos
//            "[1]|[2]|[3]|[4]")
//   Action   Text, subscribes SelectionAction (UIText Sel* = the key)
//   Rows     ListView on LIST'V: (1, "one", "One"), (2, "two", "Two"),
//            (3, "three", "Three")
//   Costs    VolumeCostList (0x20000), "{60}{70}{0}{70}{80}": Volume, Disk
//            Size, Available (width 0: left out), Required, Difference
//   Volume   VolumeSelectCombo (0x20000) on VOLP ("C:")
//   Checks   CheckList (Sorted) on CHK ("a,c"): (1, "a", "Alpha"), (2, "b",
//            "Beta"), (3, "c", "Gamma"); row [CHKRAN] = "ran [CHK]"
//   Ran      Text "[CHKRAN]" on CHKRAN
//   Next "&Install" (EndDialog Return), Cancel (EndDialog Exit)
// ExitDialog, UserExit, FatalError: "Completed", "Interrupted", "Failed"
// with "&Finish" (EndDialog Return).
#include <string>

namespace featuresrun {

extern const wchar_t kProductCode[];
extern const wchar_t kRegistryKey[];  // below HKEY_CURRENT_USER
extern const wchar_t kFolderName[];   // "TwFeaturesRun", below ProgramFilesFolder

// Writes the sources into folder (a Windows path) and builds
// folder\features.msi from them; visualStyle (empty: none) becomes
// TW_CONTROL_VISUAL_STYLE. Failing steps fail the calling test (with
// the tools' output). The package's path, empty when it was not built.
std::wstring BuildFeaturesRunPackage(const std::wstring& folder, const std::wstring& visualStyle);

}  // namespace featuresrun
