// The one-shot modes of SetupApplication: help, language list and the
// extraction modes of the command line.
#include "stubs/setup/bootstrapper/SetupApplication.h"
#include "stubs/setup/eventsystem/MsiBaseInstaller.h"
#include "platform/core/FileUtil.h"
#include "platform/core/Printf.h"
#include "platform/core/SetupLog.h"
#include "platform/core/StringUtil.h"
#include "platform/core/UserMessageSeams.h"
#include "platform/core/UserMessages.h"
#include "resources/resource.h"
#include "stubs/setup/bootstrapper/ExtractResult.h"
#include "stubs/setup/bootstrapper/LocaleDisplayName.h"
#include "stubs/setup/bootstrapper/PipeChannel.h"
#include "stubs/setup/bootstrapper/PipeProgressReporter.h"
#include <string>

namespace {

// Carries out the command-line modes that do one task and install nothing: showing help, listing
// languages, extracting files or deleting the package folder. The modes that touch the payload
// first open it, directly or through LoadSettings, then set clean-up mode and password as needed,
// and then call the extractor. Two modes show their answer in a message box; extraction errors are
// reported or logged. GetProgressCallbacks and ParseGroupList also serve other parts of the class,
// the first for the install step and the second for the language list.
constexpr uint32_t kFlagExtractOnly = 0x10;
constexpr uint32_t kFlagDecodeExternal = 0x40;
constexpr int kCleanupKeepAll = 3;
constexpr int kCleanupDeleteAll = 0;
constexpr int kPackageOnly = 0;
constexpr int kPackageAndFiles = 2;

// An empty folder stays empty, since adding a backslash would turn it into the root of the current
// drive.
RcString WithBackslash(const RcString& folder) {
    if (folder.IsEmpty() || folder[folder.GetLength() - 1] == L'\\') return folder;
    return folder + L'\\';
}

// Relative folders would get the long-path prefix as they are, which no
// file system call accepts: resolve them against the current folder.
RcString MakeAbsolute(const RcString& folder) {
    // Paths that start with two backslashes, network shares and long-path forms alike, are already
    // absolute and stay as they are.
    if (folder.IsEmpty() || folder.Left(2) == L"\\\\") return folder;
    // The first call returns the size with the terminator, the second the length without it. A
    // second result that is not smaller than the first means the path no longer fitted, and the
    // folder is then returned unchanged.
    const DWORD needed = GetFullPathNameW(folder, 0, nullptr, nullptr);
    if (needed == 0) return folder;
    std::wstring full(needed, L'\0');
    const DWORD written = GetFullPathNameW(folder, needed, &full[0], nullptr);
    if (written == 0 || written >= needed) return folder;
    full.resize(written);
    return RcString(std::move(full));
}

// The package path without the long-path prefix of a drive path, for msi.dll.
RcString WithoutDrivePrefix(const RcString& path) {
    // Strips drive paths only: "\\?\C:\a.msi" becomes "C:\a.msi", while a path that starts with
    // "\\?\UNC\" is returned whole.
    if (path.Left(4) == L"\\\\?\\" && path.Left(8).CompareNoCase(L"\\\\?\\UNC\\") != 0) return path.Mid(4);
    return path;
}

// The TW_BOOTSTRAPPERLANGS property of the package; empty when it cannot be read.
RcString ReadPackageLanguages(const RcString& package) {
    return RcString(GetPackageProperty(package.Std(), L"TW_BOOTSTRAPPERLANGS"));
}

// Parts that are not a decimal number of 1 to 65535 are left out.
void ParseLanguageList(const RcString& list, std::vector<LANGID>& languages) {
    for (const uint32_t value : SetupApplication::ParseGroupList(list)) {
        // ParseGroupList lets through values up to 32 bits, so the range is checked before the
        // cast to 16 bits. "1033;0;70000" yields 1033 alone; without the check 70000 would turn
        // into 4464.
        if (value > 0 && value <= 0xFFFF) languages.push_back(static_cast<LANGID>(value));
    }
}

BOOL CALLBACK AddVersionLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) {
    try {
        // Language 0 is the neutral entry and names no language. Returning TRUE asks the system
        // for the next entry, FALSE ends the enumeration.
        if (language != 0) reinterpret_cast<std::vector<LANGID>*>(param)->push_back(language);
        return TRUE;
    } catch (...) {
        return FALSE;  // no exception may cross the system's enumeration
    }
}

}  // namespace

void SetupApplication::TakePassword() {
    // Without the option the extractor keeps the password it has, instead of getting an empty one.
    if (options_.HasOption(kOptAesPassword)) extractor_.SetPassword(options_.GetOptionValue(kOptAesPassword));
}

const ExtractionCallbacks* SetupApplication::GetProgressCallbacks() {
    // The dialog is asked once and the answer kept. Callers receive a pointer to the member, so
    // resetting progressCallbacks_ also changes what they see through it.
    if (!progressCallbacksMade_) {
        progressCallbacks_ = preparingDialog_.GetProgressDialog();
        progressCallbacksMade_ = true;
    }
    return &progressCallbacks_;
}

void SetupApplication::ShowHelp() {
    const RcString name = GetSetupFileName();
    const RcString text = FormatResourceString(IDS_USAGE, name.GetString());
    const RcString caption = FormatResourceString(IDS_OPTIONS_CAPTION, name.GetString());
    // Shown whatever the UI level: the user asked for it.
    GetUserMessageSeams().messageBox(nullptr, text, caption, MB_OK | MB_ICONINFORMATION);
}

void SetupApplication::ListLanguages() {
    const RcString caption = FormatResourceString(IDS_LANGUAGES_CAPTION, GetSetupFileName().GetString());
    extractor_.GetPackagePath(GetSetupPath());
    const int opened = extractor_.Open();
    TakePassword();
    // The package is unpacked only to read one property, so nothing of it is to be kept.
    extractor_.SetCleanupMode(kCleanupDeleteAll);

    std::vector<LANGID> languages;
    if (opened == kExtractOk) {
        RcString package;
        const int code = extractor_.ExtractPackageFiles(package, GetProgressCallbacks(), kPackageOnly);
        if (code == kExtractOk) {
            ParseLanguageList(ReadPackageLanguages(WithoutDrivePrefix(package)), languages);
        } else {
            LogIfOn(ExtractionResultText(code, extractor_.GetLastErrorText()).GetString());
        }
    } else {
        LogIfOn(ExtractionResultText(opened, extractor_.GetLastErrorText()).GetString());
    }
    // A package that names no language: the languages built into the setup.
    if (languages.empty()) {
        // The null module is the running executable. The callback appends to the vector passed
        // through the last parameter.
        EnumResourceLanguagesW(nullptr, RT_VERSION, MAKEINTRESOURCEW(1), AddVersionLanguage,
                               reinterpret_cast<LONG_PTR>(&languages));
    }

    RcString text;
    for (size_t i = 0; i < languages.size(); ++i) {
        // The line break goes before a further name, so the text ends without an empty line.
        if (i > 0) text += L"\r\n";
        text += GetLocaleDisplayName(languages[i]);
    }
    LogIfOn((RcString(L"Languages of setup:") + text).GetString());
    GetUserMessageSeams().messageBox(nullptr, text, caption, MB_OK | MB_ICONINFORMATION);
}

void SetupApplication::ExtractTo(const RcString& folder) {
    extractor_.GetPackagePath(GetSetupPath());
    RcString target;
    // The folder is never created here: if it is empty or does not exist, the setup's own folder
    // is the target.
    if (!folder.IsEmpty() && FileUtil::FolderExists(folder)) {
        target = MakeAbsolute(folder);
    } else {
        target = extractor_.GetPackageFolder();
        LogIfOn((RcString(L"Extraction folder not found, extracting beside the setup: ") + folder).GetString());
    }
    extractor_.SetExtractionFolder(WithBackslash(target));
    preparingDialog_.SetProductName(extractor_.GetPackageFilePath());

    int code = extractor_.Open();
    if (code != kExtractOk) {
        ReportExtractionResult(code, extractor_.GetLastErrorText());
        return;
    }
    // At least one of the flags 0x10 and 0x40 must be set; for other payloads the mode ends
    // without extracting.
    if ((extractor_.GetFlags() & (kFlagExtractOnly | kFlagDecodeExternal)) == 0) return;
    TakePassword();
    // The extracted files are what the user asked for, so clean-up must leave them in place.
    extractor_.SetCleanupMode(kCleanupKeepAll);
    code = extractor_.ExtractAll(GetProgressCallbacks());
    if (code != kExtractOk) ReportExtractionResult(code, extractor_.GetLastErrorText());
}

void SetupApplication::ExtractLzmaMode() {
    if (!LoadSettings()) {
        resultCode_ = kSetupFailed;
        return;
    }
    extractor_.SetCleanupMode(kCleanupKeepAll);
    TakePassword();
    RcString package;
    // The null callbacks mean that this mode extracts without progress display.
    const int code = extractor_.ExtractPackageFiles(package, nullptr, kPackageAndFiles);
    if (code != kExtractOk) LogIfOn(ExtractionResultText(code, extractor_.GetLastErrorText()).GetString());
}

void SetupApplication::DeleteLzmaMode() {
    if (LoadSettings()) {
        extractor_.DeletePackageFolder();
    } else {
        resultCode_ = kSetupFailed;
    }
}

void SetupApplication::ExtractGroupsMode(const RcString& groupList) {
    const RcString out = MakeOutputFolder(options_.GetOptionValue(kOptOut));
    // Declared before the reporter, so it is destroyed after it and is still there when the
    // reporter's destructor sends its last message.
    PipeChannel channel;
    if (options_.HasOption(kOptCallbackId)) channel.Open(false, options_.GetOptionValue(kOptCallbackId));
    // Its destructor sends "CLOSE", so the caller hears the end in every case.
    PipeProgressReporter reporter(channel);

    if (out.IsEmpty()) {
        // An empty folder would make the drive root of the current folder the target.
        LogIfOn(L"No output folder was given with /out; nothing is extracted.");
        resultCode_ = kSetupFailed;
        return;
    }
    if (!LoadSettings()) {
        resultCode_ = kSetupFailed;
        return;
    }
    // Set after LoadSettings, so that the /out folder and the keep mode have the last word over
    // anything set while loading.
    extractor_.SetExtractionFolder(out);
    extractor_.SetCleanupMode(kCleanupKeepAll);

    ExtractionCallbacks callbacks;
    callbacks.progress = &reporter;
    callbacks.spaceCheck = &reporter;
    const int code = extractor_.ExtractGroups(ParseGroupList(groupList), &callbacks);
    if (code != kExtractOk) LogIfOn(ExtractionResultText(code, extractor_.GetLastErrorText()).GetString());
}

// Turns "3; 12;x" into 3 and 12 and logs the "x". Order and duplicates are kept, and a list
// without a valid number gives an empty vector.
std::vector<uint32_t> SetupApplication::ParseGroupList(const RcString& groupList) {
    std::vector<uint32_t> groups;
    for (RcString part : SplitCString(groupList, L";")) {
        part.Trim();
        bool valid = !part.IsEmpty();
        uint64_t value = 0;
        for (int i = 0; valid && i < part.GetLength(); ++i) {
            const wchar_t ch = part[i];
            valid = ch >= L'0' && ch <= L'9';
            // For a character that is no digit this value is meaningless, but valid is already
            // false and the loop ends.
            value = value * 10 + static_cast<uint64_t>(ch - L'0');
            // Checked after each digit, so value stays below about 43 billion and cannot overflow
            // its 64 bits. "4294967295" passes, "4294967296" is refused.
            valid = valid && value <= 0xFFFFFFFFull;
        }
        if (valid) {
            groups.push_back(static_cast<uint32_t>(value));
        } else {
            LogIfOn((RcString(L"Ignored a group that is not a number: ") + part).GetString());
        }
    }
    return groups;
}

RcString SetupApplication::MakeOutputFolder(const RcString& value) {
    RcString folder = value;
    if (folder.GetLength() > 0 && folder[0] == L'"') folder = folder.Mid(1);
    if (folder.GetLength() > 0 && folder[folder.GetLength() - 1] == L'"') folder = folder.Left(folder.GetLength() - 1);
    if (folder.IsEmpty()) return folder;
    return WithBackslash(MakeAbsolute(folder));
}
