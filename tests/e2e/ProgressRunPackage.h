#pragma once
// The package of the end-to-end progress run, "progress.msi": product
// "ProbeApp" 1.0.0 (per machine) with one feature and one component that
// installs a.bin (2048 bytes), b.bin (4096) and c.bin (1000) into INSTALLDIR
// ([ProgramFilesFolder]TwProgressRun) and writes HKCU\<kRegistryKey>
// <kRegistryValue> = "1". Built by wixl; msibuild then imports the Error
// rows 8, 14 and 15 (wixl writes the table empty), ActionText rows, the
// text style, the dialog tables and the custom action, and adds the rows
// below to the sequences.
//
// ProgressDlg (modeless, "[ProductName] Setup", 420x380) at 1280 in
// InstallUISequence, controls from top to bottom:
//   Title    Text "Installing [ProductName]"
//   Action   Text mapped to ActionText (Text)
//   Bar      ProgressBar mapped to TwGlobalProgress (Progress) in
//            TW_EventMappingEx
//   Bar32    ProgressBar mapped to SetProgress (Progress)
//   TextLog  Text (left) mapped to TwInstallTextLog (Text) in TW_EventMappingEx
//   DataLog  Text (right, level with TextLog) mapped to TwInstallDataLog (Text)
//   Cancel   PushButton without events
// "Dump" after InstallFinalize: a synchronous exe custom action (type 34)
// that runs tools\windowdump on the dialog titled kDialogTitle.
#include <string>

namespace progressrun {

extern const wchar_t kProductCode[];
extern const wchar_t kProductName[];     // "ProbeApp"
extern const wchar_t kProductVersion[];  // "1.0.0"
extern const wchar_t kDialogTitle[];     // "ProbeApp Setup"
extern const wchar_t kRegistryKey[];     // below HKEY_CURRENT_USER
extern const wchar_t kRegistryValue[];
extern const wchar_t kFolderName[];      // "TwProgressRun", below ProgramFilesFolder

// The command line of the Dump action: windowdump.exe <dumpFile> kDialogTitle
// <releaseEvent>.
struct DumpAction {
    std::wstring tool;          // Windows path of windowdump.exe
    std::wstring dumpFile;      // Windows path the dump is written to
    std::wstring releaseEvent;  // the named event Dump waits for
};

// Writes the sources into folder (a Windows path) and builds
// folder\progress.msi from them; failing steps fail the calling test (with
// the tools' output). The package's path, empty when it was not built.
std::wstring BuildProgressRunPackage(const std::wstring& folder, const DumpAction& dump);

}  // namespace progressrun
