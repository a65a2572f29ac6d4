/*
 * Adds or removes an AppX package by running one PowerShell script, and records whether that
 * worked. For an install, GetPackageFile first puts the package on disk, by download when a URL is
 * set and from the payload extractor otherwise; for a removal, Execute puts the full name together
 * again. Network access and the PowerShell lookup go through the function pointers of GetSeams,
 * which all jobs share. Execute returns 0 on every path, so the outcome has to be read from
 * Succeeded() afterwards.
 */
#include "stubs/setup/bootstrapper/AppxInstallJob.h"

#include "platform/core/FileUtil.h"
#include "platform/core/Holders.h"
#include "platform/core/PathUtil.h"
#include "platform/core/ScopedGeneric.h"
#include "platform/core/SetupLog.h"
#include "platform/core/TempFolder.h"
#include "platform/core/UserMessages.h"
#include "stubs/setup/bootstrapper/AppxCheckJob.h"
#include "stubs/setup/bootstrapper/PayloadExtractor.h"
#include "stubs/setup/bootstrapper/PowerShellRunner.h"

#include <wininet.h>
#include <vector>

namespace {

const UINT kCannotAccessUrl = 247;  // "Cannot access URL: %s"

struct InternetHandleTraits {
    using Handle = HINTERNET;
    // WinINet's open calls report failure with null, so null is the empty value here.
    static Handle Invalid() { return nullptr; }
    static void Release(Handle h) { InternetCloseHandle(h); }
};
using ScopedInternetHandle = ScopedGeneric<InternetHandleTraits>;

// Opens url for reading; false when it does not answer or answers with an
// HTTP error.
bool OpenUrl(const wchar_t* url, ScopedInternetHandle& session, ScopedInternetHandle& request) {
    session.Reset(InternetOpenW(L"Setup", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session.Get())
        return false;
    request.Reset(InternetOpenUrlW(session.Get(), url, nullptr, 0,
                                   INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI, 0));
    if (!request.Get())
        return false;
    DWORD status = 0;
    DWORD size = sizeof(status);
    // A status of 200 gives true and 404 gives false. The query itself fails for a scheme without
    // status codes, such as ftp.
    if (HttpQueryInfoW(request.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
        return status < 400;
    return true;  // not HTTP: the open itself answered
}

bool RealUrlExists(const wchar_t* url) {
    ScopedInternetHandle session;
    ScopedInternetHandle request;
    return OpenUrl(url, session, request);
}

// Copies the response to targetPath in blocks of up to 64 KB. After a failure a partly written
// file can remain; it is closed on return, so GetPackageFile can then delete it.
bool RealDownload(const wchar_t* url, const wchar_t* targetPath) {
    // Declared before the request so that it is destroyed after it: the request was opened from
    // this session.
    ScopedInternetHandle session;
    ScopedInternetHandle request;
    if (!OpenUrl(url, session, request))
        return false;
    ScopedHandle file(CreateFileW(targetPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        DWORD read = 0;
        if (!InternetReadFile(request.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read))
            return false;
        // A successful read of zero bytes is how WinINet marks the end of the data.
        if (read == 0)
            return true;
        DWORD written = 0;
        // A short write, as on a full disk, counts as a failure too.
        if (!WriteFile(file.Get(), buffer.data(), read, &written, nullptr) || written != read)
            return false;
    }
}

// "\\?\UNC\server\..." becomes "\\server\...", not a relative "UNC\server\...".
RcString DropLongPathPrefix(const RcString& path) { return RcString(PathUtil::StripLongPathPrefix(path.Std())); }

}  // namespace

AppxInstallJob::Seams AppxInstallJob::RealSeams() {
    return Seams{&RealUrlExists, &RealDownload, &PowerShellRunner::FindPowerShell};
}

AppxInstallJob::Seams& AppxInstallJob::GetSeams() {
    // Handed out by reference, so a replaced pointer stays in force for later jobs.
    static Seams seams = RealSeams();
    return seams;
}

AppxInstallJob::AppxInstallJob(bool remove, const RcString& downloadUrl, const RcString& packageFullName,
                               PayloadExtractor* extractor, const RcString& architecture)
    : remove_(remove), downloadUrl_(downloadUrl), packageFullName_(packageFullName), extractor_(extractor),
      architecture_(architecture) {}

RcString AppxInstallJob::BuildInstallScript(const RcString& packagePath) {
    // The script exits with the number of errors PowerShell recorded, so a run without errors
    // exits with 0.
    return RcString(L"Add-AppxPackage -Path ") + QuotePowerShellLiteral(packagePath) + L" \n exit $error.count\n";
}

RcString AppxInstallJob::BuildRemoveScript(const RcString& packageFullName) {
    return RcString(L"Remove-AppxPackage ") + QuotePowerShellLiteral(packageFullName) + L" \n exit $error.count\n";
}

// On success path names a temporary download, which Execute deletes, or a file that came from the
// extractor, which Execute leaves alone.
bool AppxInstallJob::GetPackageFile(RcString& path) {
    const Seams& seams = GetSeams();
    if (!downloadUrl_.IsEmpty()) {
        if (!seams.urlExists(downloadUrl_)) {
            // ShowErrorMessage logs the text too.
            ShowErrorMessage(FormatResourceString(kCannotAccessUrl, downloadUrl_.GetString()), true);
            return false;
        }
        path = RcString(MakeTempFilePath(L"appx"));
        if (path.IsEmpty())
            return false;
        if (!seams.download(downloadUrl_, path)) {
            DeleteFileW(path);
            return false;
        }
        return true;
    }
    if (!extractor_)
        return false;
    RcString extracted;
    if (extractor_->ExtractAppxPackage(extracted, nullptr) != 0) {
        LogIfOn(extractor_->GetLastErrorText());
        return false;
    }
    path = DropLongPathPrefix(extracted);
    return true;
}

int AppxInstallJob::Execute(IBootstrapperProgress*, void*) {
    // Reset first, so that each early return below reports failure even when the job is run a
    // second time.
    succeeded_ = false;
    RcString script;
    RcString downloaded;
    if (remove_) {
        const std::vector<RcString> parts = AppxCheckJob::SplitFullName(packageFullName_);
        if (parts.empty()) {
            LogIfOn(RcString(L"Not an AppX package full name: ") + packageFullName_);
            return 0;
        }
        RcString fullName;
        fullName.Format(L"%s_%s_%s_%s_%s", parts[0].GetString(), parts[1].GetString(), architecture_.GetString(),
                        parts[3].GetString(), parts[4].GetString());
        script = BuildRemoveScript(fullName);
    } else {
        RcString path;
        if (!GetPackageFile(path))
            return 0;
        // Stays empty for a payload package, which keeps the deletion below to downloads.
        if (!downloadUrl_.IsEmpty())
            downloaded = path;
        script = BuildInstallScript(path);
    }
    PowerShellRunner runner(GetSeams().findPowerShell());
    succeeded_ = runner.RunScript(script);
    // The script needs the file until RunScript returns; after that it goes, whether the
    // installation worked or not.
    if (!downloaded.IsEmpty())
        DeleteFileW(downloaded);
    if (!succeeded_)
        ShowErrorMessage(runner.GetErrorText(), true);
    return 0;
}
