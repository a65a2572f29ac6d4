#pragma once
// The package of the end-to-end run of the tab host, "tabs.msi": product
// "Tab Product" (per machine) with one feature Main installing main.bin into
// [ProgramFilesFolder]TwTabRun; its component writes HKCU\<kRegistryKey>
// values LEFTA, ARRIVEB and TABP as "v=[<name>]".
//
// UI sequence: TabDlg (1100), ExitDialog -1, UserExit -2, FatalError -3.
// TabDlg "Tab setup": TH (TabHost on TABP, attributes as asked), Allow
// (CheckBox on ALLOW, "&Allow changes"), Next "&Next" (EndDialog Return),
// Cancel (EndDialog Exit). TH's rows: the pages PgA ("&General": "Page A
// text" and its default button OkA, whose rows are [LEFTA] "1" with an
// empty condition and EndDialog Return) and PgB ("&Bonus": "Page B text"),
// [ARRIVEB] "[ARRIVEB]x" on TABP = "Init_PgB", and a pre-change row setting
// TwStopPageChange unless ALLOW.
#include <string>

namespace tabrun {

extern const wchar_t kProductCode[];
extern const wchar_t kRegistryKey[];  // below HKEY_CURRENT_USER

// Writes the sources into folder (a Windows path) and builds folder\tabs.msi
// with wixl and msibuild; failing steps fail the calling test. The package's
// path, empty when it was not built.
std::wstring BuildTabHostRunPackage(const std::wstring& folder, int tabHostAttributes);

}  // namespace tabrun
