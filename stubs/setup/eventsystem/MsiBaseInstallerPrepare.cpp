// MsiBaseInstaller: the package copy, its transforms, the execute process's
// trust check and the package's own prerequisite action.
#include "stubs/setup/eventsystem/MsiBaseInstaller.h"

#include <msiquery.h>

#include "platform/core/PathUtil.h"
#include "platform/core/ResourceTexts.h"
#include "platform/core/StringUtil.h"
#include "platform/core/TempFolder.h"
#include "resources/resource.h"
#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/bootstrapper/MessagePump.h"
#include "stubs/setup/bootstrapper/PackageQueries.h"
#include "stubs/setup/bootstrapper/PreparingDialog.h"
#include "stubs/setup/eventsystem/DownloadCancelProbe.h"
#include "stubs/setup/eventsystem/EventId.h"
#include "stubs/setup/eventsystem/InstallerQueries.h"
#include "stubs/setup/eventsystem/OpenPackageJob.h"
#include "stubs/setup/eventsystem/NetworkPackageDownloader.h"
#include "stubs/setup/eventsystem/PackageDownloader.h"
#include "stubs/setup/eventsystem/PackageTrustSeams.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"
#include "stubs/setup/eventsystem/SignerCertificate.h"
#include "stubs/setup/eventsystem/TempLibrary.h"
#include "stubs/setup/eventsystem/TransformsJob.h"

namespace {

// 50 * 1024 * 1024 bytes. PrepareTransforms shows its window only above this size, so a local file
// of exactly 52428800 bytes is still handled without one.
constexpr uint64_t kLargePackageBytes = 52428800;
// Every MSITRANSFORM_ERROR condition: the copy takes what it can.
constexpr int kAllTransformErrors = 0x3F;
// The action name that TryPrereqAction takes over; the comparison is exact, including case.
const wchar_t kPrereqAction[] = L"TW_InstallPrerequisite";
const wchar_t kPrereqQuery[] = L"SELECT `Data` FROM `Binary` WHERE `Name` = 'Prereq.dll'";

using InstallPrereqProc = UINT(WINAPI*)(MSIHANDLE session);

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
    const size_t length = wcslen(prefix);
    return text.size() >= length && _wcsnicmp(text.c_str(), prefix, length) == 0;
}

// 0 for a file that cannot be opened.
uint64_t FileSizeOrZero(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(PathUtil::AddLongPathPrefix(path, 260).c_str(), GetFileExInfoStandard, &data))
        return 0;
    // The size arrives in two 32-bit halves. The high half is widened before the shift, since
    // shifting a 32-bit value by 32 is undefined; high 1 and low 0 give 4294967296.
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

// Decides between a download and a plain file copy. The scheme may be in any case, and text with
// another scheme is treated as a file path.
bool IsUrl(const std::wstring& text) {
    return StartsWithNoCase(text, L"http://") || StartsWithNoCase(text, L"https://") ||
           StartsWithNoCase(text, L"ftp://");
}

// Makes one private copy of the package and points the settings at it. Later calls return at once,
// so several transforms add up in the same copy.
bool MsiBaseInstaller::CopyPackageToTemp() {
    if (settings_->packageCopied)
        return true;
    const std::wstring temp = MakeTempFilePath(L"TWE");
    if (temp.empty())
        return false;
    const std::wstring target = PathUtil::AddLongPathPrefix(temp, 260);
    // This is a reference to packagePath, not a copy. Once packagePath is reassigned below, source
    // names the temporary file, so each use that means the original must come before that
    // assignment.
    const std::wstring& source = settings_->packagePath;
    bool copied = false;
    if (IsUrl(source)) {
        DownloadCancelProbe probe(preparingDialog_);
        PackageDownloader& downloader =
            packageDownloader_ ? *packageDownloader_ : NetworkPackageDownloader::Instance();
        // The download result stays in openResult_, where 0 means success. A failed local copy
        // leaves openResult_ as it was.
        openResult_ = downloader.Download(source, temp, &probe);
        copied = openResult_ == 0;
    } else {
        // FALSE allows overwriting, so a file that already exists at the temporary path does not
        // make the copy fail.
        copied = CopyFileW(PathUtil::AddLongPathPrefix(source, 260).c_str(), target.c_str(), FALSE) != FALSE;
    }
    if (!copied) {
        // A broken download or copy may have left part of a file behind.
        DeleteFileW(target.c_str());
        return false;
    }
    // Only a finished copy is registered here; a failed one was deleted above.
    settings_->deferredDelete.SetPath(RcString(temp.c_str()));
    // A read-only package must not make a read-only copy.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);

    // Has to happen before packagePath changes, or the original location would be lost.
    settings_->originalPackagePath = source;
    if (settings_->HasClientProcessId())
        settings_->SetProperty(L"OriginalDatabase", source);
    settings_->packagePath = PathUtil::AddLongPathPrefix(temp);
    settings_->packageCopied = true;
    // A SourceDir that is already set is kept. Otherwise it becomes the original package's folder
    // with a closing backslash, so that source files are looked for there and not beside the
    // temporary copy.
    if (settings_->GetProperty(L"SourceDir").empty())
        settings_->SetProperty(L"SourceDir", PathUtil::AddLongPathPrefix(settings_->GetOriginalPackageFolder()) + L"\\");
    return true;
}

// Without a TRANSFORMS value there is no work, and the package is not copied either.
void MsiBaseInstaller::PrepareTransforms() {
    if (settings_->GetProperty(L"TRANSFORMS").empty())
        return;
    TransformsJob job(*this);
    // The execute process shows no window of its own.
    if (!preparingDialog_ || settings_->HasClientProcessId() ||
        (!IsUrl(settings_->packagePath) && FileSizeOrZero(settings_->packagePath) <= kLargePackageBytes)) {
        // Runs the job on this thread without a window. A local file whose size cannot be read
        // counts as 0 bytes and also ends up here.
        job.Run();
        return;
    }
    preparingDialog_->SetInstallerUiLevel(settings_->uiLevel);
    preparingDialog_->ShowString(IDS_PREPARING, false);
    // The pump keeps the window responsive while the job runs, and the window is closed only after
    // the job has come back.
    RunWithMessagePump(job);
    preparingDialog_->CloseWindowSafely();
}

// Changes the temporary copy, not the package the user gave. A failure is not reported to the
// caller: the installer's last error is discarded and the copy stays without this transform.
void MsiBaseInstaller::ApplyTransform(const std::wstring& transform) {
    if (!CopyPackageToTemp())
        return;
    ScopedMsiHandle database;
    MSIHANDLE handle = 0;
    // In transact mode nothing reaches the file before the commit, so a transform that fails
    // halfway leaves no trace once the handle is closed.
    if (MsiOpenDatabaseW(settings_->packagePath.c_str(), MSIDBOPEN_TRANSACT, &handle) == ERROR_SUCCESS)
        database.Reset(handle);
    // The execute process suppresses no error condition.
    const int conditions = settings_->HasClientProcessId() ? 0 : kAllTransformErrors;
    if (!database || MsiDatabaseApplyTransformW(database.Get(), transform.c_str(), conditions) != ERROR_SUCCESS ||
        MsiDatabaseCommit(database.Get()) != ERROR_SUCCESS) {
        DiscardLastMsiError();
    }
}

// Answers false only when the user pressed Skip. True does not mean that the package could be
// opened.
bool MsiBaseInstaller::OpenUrlPackage() {
    // A native UI that already runs shows its own progress.
    if (PublishToDispatcher(Event(EventIds::SessionOpened))) {
        OpenPackage();
        return true;
    }
    const std::wstring& url = settings_->packagePath;
    const size_t slash = url.find_last_of(L"/\\");
    // Only the part after the last slash is shown, so a path ending in /files/setup.msi gives
    // setup.msi. Text without a slash is shown whole.
    const std::wstring name = slash == std::wstring::npos ? url : url.substr(slash + 1);
    const std::wstring text = StringUtil::Format(LoadResString(IDS_STAGE_DOWNLOADING_PREREQ).c_str(), name.c_str());
    // The job lives on this stack and only its address travels in the event, so the event must be
    // fully handled before this method returns.
    OpenPackageJob job(&text, *this);
    preparingDialog_->SetInstallerUiLevel(settings_->uiLevel);
    // Nobody to show the window: the job runs here.
    if (!PublishToDispatcher(Event(EventIds::ShowPreparingDialog, static_cast<int32_t>(reinterpret_cast<intptr_t>(&job)))))
        OpenPackage();
    // Checked after the job, so a pressed Skip replaces whatever result the opening left.
    if (preparingDialog_->IsSkipPressed()) {
        openResult_ = kOpenCancelled;
        return false;
    }
    return true;
}

bool MsiBaseInstaller::IsPackageTrusted() {
    const std::wstring& productCode = settings_->productCode;
    // The listed codes are one string that is searched for this code as text, with case mattering.
    // An empty product code skips the test.
    if (!productCode.empty() && settings_->setupProductCodes.find(productCode) == std::wstring::npos)
        return false;
    const PackageTrustSeams& seams = GetPackageTrustSeams();
    SignerCertificate own;
    if (ReadSignerCertificate(seams.executablePath(), own) != S_OK)
        return true;

    // A local package is judged by the given file: the transformed copy's
    // signature no longer verifies. A downloaded one only exists as the copy.
    const std::wstring& original = settings_->originalPackagePath;
    const std::wstring& given =
        settings_->packageCopied && !original.empty() && !IsUrl(original) ? original : settings_->packagePath;
    // With a product code the session is asked which database it works on, so session_ must be
    // open by then. Without one the path from the settings is used.
    const std::wstring package = productCode.empty() ? given : GetInstallerProperty(session_, L"DATABASE");
    // The whole certificates: issuer and serial (all CertCompareCertificate
    // looks at) are public, and a self-signed certificate can copy both.
    SignerCertificate signer;
    const bool signedPackage = ReadSignerCertificate(package, signer) == S_OK;
    if (signedPackage && signer.encoded == own.encoded)
        return true;

    if (!seams.isWindows7OrLater()) {
        const std::wstring windowsFolder = GetInstallerProperty(session_, L"WindowsFolder");
        if (!windowsFolder.empty() && package.compare(0, windowsFolder.size(), windowsFolder) == 0)
            return true;
    }
    // An empty msiCertData matches nothing. The serial is looked at only when the package's
    // certificate could be read, since signer holds no usable value otherwise.
    return !settings_->msiCertData.empty() && signedPackage && FormatSerialText(signer.serial) == settings_->msiCertData;
}

// True means the action was run here and result holds the library's return value. On false, result
// is untouched.
bool MsiBaseInstaller::TryPrereqAction(const std::wstring& action, MSIHANDLE session, UINT& result) {
    if (action != kPrereqAction)
        return false;
    // MsiGetActiveDatabase returns a handle that the receiver must close, so it is held in a scope
    // object.
    ScopedMsiHandle database(MsiGetActiveDatabase(session));
    // Must stay loaded until the install call has returned. Being declared after the database, it
    // is released before it.
    TempLibrary library;
    if (!library.Load(database.Get(), kPrereqQuery, L"prereq"))
        return false;
    auto install = reinterpret_cast<InstallPrereqProc>(reinterpret_cast<void*>(library.Find("InstallPrereq")));
    if (!install)
        return false;
    result = install(session);
    return true;
}
