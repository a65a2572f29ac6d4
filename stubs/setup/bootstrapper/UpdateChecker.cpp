/*
 * Chains five steps with &&, so the first one that answers false ends the check and no later step
 * runs. The steps pass their results on through members: the update file's path leads to offer_,
 * offer_ to newSetupPath_, and that path to the launch, so a step called on its own needs those
 * members set first. A section becomes the offer only after the marker, version and name tests,
 * and a setup fetched by the batch must also have the offered size. The temporary update file is
 * kept until the object is destroyed.
 */
#include "stubs/setup/bootstrapper/UpdateChecker.h"

#include "platform/core/FileUtil.h"
#include "platform/core/Holders.h"
#include "platform/core/PathUtil.h"
#include "platform/core/ResourceTexts.h"
#include "platform/core/SetupLog.h"
#include "platform/core/StringUtil.h"
#include "platform/core/UserMessageSeams.h"
#include "platform/core/UserMessages.h"
#include "platform/ui/GdiScopes.h"
#include "resources/resource.h"
#include "stubs/setup/bootstrapper/IniFile.h"
#include "stubs/setup/bootstrapper/PreparingDialog.h"
#include "stubs/setup/eventsystem/SignerCertificate.h"
#include "stubs/setup/prerequisites/CredentialsProvider.h"
#include "stubs/setup/prerequisites/DefaultDownloadFolder.h"
#include "stubs/setup/prerequisites/DownloadBatch.h"
#include "stubs/setup/prerequisites/DownloadProgressDialog.h"
#include "stubs/setup/prerequisites/DownloadResults.h"
#include "stubs/setup/prerequisites/Downloader.h"
#include "stubs/setup/prerequisites/UrlParts.h"

#include <shellapi.h>

#include <cwchar>
#include <vector>

namespace {

bool IsFileUrl(const RcString& url) { return _wcsnicmp(url.GetString(), L"file:", 5) == 0; }

// The first bytes of path (enough for the marker after a byte-order mark).
std::string ReadHead(const RcString& path) {
    ScopedHandle file(CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    // A file that cannot be opened gives an empty head, which HasUpdateMarker rejects, so it ends
    // as "no offer".
    if (!file.IsValid())
        return std::string();
    // Twelve bytes hold the longest form of the marker: two for the byte-order mark and five
    // characters of two bytes each.
    char buffer[12] = {};
    DWORD read = 0;
    if (!ReadFile(file.Get(), buffer, sizeof(buffer), &read, nullptr))
        read = 0;
    return std::string(buffer, read);
}

// Whether current stands in relation op ("=", "<", "<=", ">", ">=") to version.
bool Compares(const std::wstring& op, const VersionNumber& current, const VersionNumber& version) {
    const int order = current.Compare(version);
    if (op == L"<=")
        return order <= 0;
    if (op == L">=")
        return order >= 0;
    if (op == L"<")
        return order < 0;
    if (op == L">")
        return order > 0;
    // Reached for "=" and also for an entry without an operator, which therefore means exactly
    // this version.
    return order == 0;
}

std::wstring ErrorText(int32_t code) { return GetWindowsErrorText(static_cast<DWORD>(code)); }

}  // namespace

UpdateChecker::UpdateChecker(uint32_t callerValue, const RcString& updatesUrl, const RcString& currentVersion)
    : callerValue_(callerValue), updatesUrl_(updatesUrl) {
    // A text that is no version leaves zeros here, so FindOffer then takes any version above zero
    // as newer.
    currentVersion_.Parse(currentVersion);
}

UpdateChecker::~UpdateChecker() {
    // The path is set before the download begins, so this also removes what a failed or skipped
    // download left.
    if (!GetUpdateFilePath().IsEmpty())
        FileUtil::RemoveFile(GetUpdateFilePath());
}

bool UpdateChecker::IsCancelled() {
    PreparingDialog* dialog = GetDialog();
    return dialog && dialog->IsSkipPressed();
}

int UpdateChecker::OnError(const wchar_t* subject, int code, void* context) {
    return errors_.OnError(subject, code, context);
}

bool UpdateChecker::CheckForUpdates() {
    // The question comes before DownloadNewSetup, so a refusal costs no download of the setup
    // itself.
    return DownloadUpdateFile() && ReadUpdateFile() && AskUser() && DownloadNewSetup() && StartNewSetup();
}

bool UpdateChecker::DownloadUpdateFile() {
    wchar_t path[MAX_PATH + 1] = {};
    // With 0 as its number the call picks a unique name and creates an empty file under it, so the
    // path is recorded right away for the destructor.
    if (!GetTempFileNameW(FileUtil::GetTempFolder().GetString(), L"upd", 0, path))
        return false;
    SetUpdateFilePath(path);
    // FALSE lets the copy overwrite the empty file that already has this name; with TRUE the copy
    // would fail.
    if (IsFileUrl(updatesUrl_))
        return CopyFileW(SplitUrl(updatesUrl_).UrlPath.GetString(), path, FALSE) != FALSE;

    Downloader downloader(this, &GetSetupCredentialsProvider());
    const int32_t result = downloader.DownloadUrl(updatesUrl_, path);
    // Skip is tested before the result, so a cancelled download is not logged as a failure, and
    // one that finished anyway is dropped.
    if (IsCancelled())
        return false;
    if (result != 0)
        LogIfOn((L"Downloading of updates failed. Error:" + ErrorText(result)).c_str());
    return result == 0;
}

bool UpdateChecker::ReadUpdateFile() {
    if (!FileUtil::PathExists(GetUpdateFilePath()))
        return false;
    IniFile ini(GetUpdateFilePath());
    return FindOffer(ini, ReadHead(GetUpdateFilePath()));
}

bool UpdateChecker::HasUpdateMarker(const std::string& head) {
    static const char kMarker[] = ";twu;";
    if (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF && static_cast<unsigned char>(head[1]) == 0xFE) {
        // A UTF-16 marker needs all twelve bytes, and the loop below indexes up to head[11].
        if (head.size() < 12)
            return false;
        // Each character is its low byte followed by a zero: for i = 1, head[4] must be 't' and
        // head[5] must be 0.
        for (int i = 0; i < 5; ++i) {
            if (head[2 + 2 * i] != kMarker[i] || head[3 + 2 * i] != 0)
                return false;
        }
        return true;
    }
    // compare cuts the range to the head's length, so a head shorter than five bytes is simply
    // unequal.
    return head.compare(0, 5, kMarker) == 0;
}

bool UpdateChecker::MatchesVersionList(const RcString& list, const VersionNumber& current) {
    const std::wstring& text = list.Std();
    size_t start = 0;
    // "<=" allows a last turn at the very end of the text. For "1.0;" the entries are "1.0" and
    // then an empty one; start becomes 5, past the size of 4, and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find(L';', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring entry = text.substr(start, end - start);
        start = end + 1;
        // Longest operator first: "<=" is not "<" followed by "=1.0".
        std::wstring op;
        // One match is enough. For "<=1.5;2.0" and current 2.0 the first entry fails, the second
        // has no operator, so op stays empty and equality matches.
        for (const wchar_t* candidate : {L"<=", L">=", L"<", L">", L"="}) {
            if (entry.compare(0, wcslen(candidate), candidate) == 0) {
                op = candidate;
                break;
            }
        }
        VersionNumber version;
        // An entry that does not parse is passed over, and the ones after it still count.
        if (!version.Parse(entry.substr(op.size()).c_str()))
            continue;
        if (Compares(op, current, version))
            return true;
    }
    return false;
}

bool UpdateChecker::IsPlainFileName(const RcString& name) {
    // The colon rules out drive letters and also NTFS stream names such as "a.exe:b".
    return !name.IsEmpty() && name != L"." && name != L".." && name.FindOneOf(L"\\/:") < 0;
}

bool UpdateChecker::FindOffer(IIniStore& ini, const std::string& head) {
    if (!HasUpdateMarker(head))
        return false;
    std::vector<RcString> sections;
    ini.GetSectionNames(sections);
    for (const RcString& section : sections) {
        UpdateOffer offer;
        if (!ini.GetValue(section, L"ProductVersion", offer.Version))
            continue;
        VersionNumber version;
        version.Parse(offer.Version);
        // An equal version is skipped as well, so a setup is not offered itself.
        if (version.Compare(currentVersion_) <= 0)
            continue;
        RcString flags;
        ini.GetValue(section, L"Flags", flags);
        // The version list restricts only sections whose flags lack "IsPatch". A section with
        // neither key applies to every older version.
        if (flags.Find(L"IsPatch") < 0) {
            RcString versions;
            if (ini.GetValue(section, L"UpdatedApplicationVersions", versions) &&
                !MatchesVersionList(versions, currentVersion_))
                continue;
        }
        RcString size;
        if (!ini.GetValue(section, L"URL", offer.Url) || !ini.GetValue(section, L"Size", size))
            continue;
        // The name comes from the network: only a plain name stays in the
        // download folder.
        if (ini.GetValue(section, L"ServerFileName", offer.ServerFileName) &&
            !IsPlainFileName(offer.ServerFileName))
            continue;
        // Text without leading digits becomes 0, a size that only an empty download would match
        // later.
        offer.Size = static_cast<uint32_t>(wcstoul(size.GetString(), nullptr, 10));
        // offer_ changes only here, after all the tests, so a rejected section leaves nothing
        // behind in it.
        offer_ = offer;
        LogIfOn((L"Found a newer version on server. Version found:" + offer.Version.Std()).c_str());
        return true;
    }
    LogIfOn(L"No newer version found.");
    return false;
}

RcString UpdateChecker::GetCaption() const {
    if (PreparingDialog* dialog = GetDialog())
        return dialog->GetDialogTitle();
    return FormatResourceString(IDS_SETUP_TITLE, L"");
}

int UpdateChecker::Ask(const RcString& text, UINT type) const {
    UserMessageSeams& seams = GetUserMessageSeams();
    HWND owner = seams.getActiveWindow();
    const bool foreground = owner == nullptr;
    if (foreground)
        owner = seams.getForegroundWindow();
    const int answer = seams.messageBox(owner, text.GetString(), GetCaption().GetString(), type);
    // Only a window borrowed from the foreground is brought back to the front; an active window of
    // our own is left alone.
    if (foreground && owner)
        seams.setForegroundWindow(owner);
    return answer;
}

bool UpdateChecker::AskUser() {
    // Without a user interface nobody can agree, so this counts as a refusal and the setup
    // installs itself.
    if (!IsUiShown())
        return false;
    PreparingDialog* dialog = GetDialog();
    // Only the window goes away here: the dialog object is read again below and in GetCaption, so
    // it must outlive the closing.
    if (dialog)
        dialog->CloseWindowSafely();
    const RcString product = dialog ? dialog->GetProductName() : RcString();
    const RcString text = FormatResourceString(IDS_NEWER_VERSION_QUESTION, product.GetString(),
                                               offer_.Version.GetString());
    const bool yes = Ask(text, MB_ICONINFORMATION | MB_YESNO) == IDYES;
    LogIfOn(yes ? L"User accepted to install a newer version." : L"User refused to install a newer version.");
    return yes;
}

RcString UpdateChecker::GetDownloadFolder() { return GetDefaultDownloadFolder(); }

bool UpdateChecker::DownloadNewSetup() {
    if (IsFileUrl(offer_.Url)) {
        // A local setup is used where it lies, without a copy or a size comparison; StartNewSetup
        // still applies its signer test.
        newSetupPath_ = SplitUrl(offer_.Url).UrlPath;
        LogIfOn(L"Newer version is at a local URL.");
        return true;
    }
    RcString folder = GetDownloadFolder();
    // The emptiness test has to come first, because an empty folder would be indexed at -1.
    if (folder.IsEmpty() || folder[folder.GetLength() - 1] != L'\\')
        folder += L'\\';
    ScopedComInit com;
    const RcString title = GetCaption();
    // The loop ends only through its returns, after two attempts at most. Each attempt builds a
    // new batch, so the error of the first cannot be taken for one of the second.
    for (int attempt = 1;; ++attempt) {
        DownloadBatch batch(folder);
        batch.AddItem(offer_.Url, offer_.Size, offer_.ServerFileName, 0, RcString());
        // The path the batch writes: without a server file name it is made
        // from the URL.
        const RcString path = batch.GetTargetPath(batch.Items[0]);
        INT_PTR result = -1;
        {
            DownloadProgressDialog progress(batch, title);
            result = progress.Show(GetActiveWindow());
        }
        DWORD size = 0;
        const bool sized = FileUtil::QueryFileSize(path, size);
        // IDOK alone is not enough: the batch must be free of errors and the file on disk must
        // have exactly the offered size.
        if (batch.LastError == 0 && result == IDOK && sized && size == offer_.Size) {
            newSetupPath_ = path;
            return true;
        }
        // Both the finished and the partial file go before a retry or a return, so a second
        // attempt starts from nothing.
        FileUtil::RemoveFile(path);
        FileUtil::RemoveFile(path + L".part");
        // Cancelling shows up either as the batch's own error or as a dialog closed without one;
        // both end quietly, with no question and no log line.
        if (batch.LastError == kDownloadCancelled || (batch.LastError == 0 && result == IDCANCEL))
            return false;
        // Here the transfer reported success but the size is wrong or unreadable. LastError is 0
        // then and has no useful system text, so a text of our own is used.
        const bool onlySize = batch.LastError == 0 && result == IDOK;
        const std::wstring reason = onlySize ? LoadSetupString(IDS_NEWER_VERSION_WRONG_SIZE).Std()
                                             : ErrorText(batch.LastError);
        const std::wstring failed = L"Failed to download a newer version. Error:" + reason;
        if (attempt >= 2) {
            LogIfOn(failed.c_str());
            return false;
        }
        const RcString question = FormatResourceString(IDS_NEWER_VERSION_FAILED, reason.c_str());
        if (Ask(question, MB_ICONINFORMATION | MB_RETRYCANCEL) != IDRETRY) {
            LogIfOn(failed.c_str());
            return false;
        }
    }
}

RcString UpdateChecker::GetOwnPath() { return PathUtil::GetModulePath(); }

bool UpdateChecker::StartNewSetup() {
    // Over http anyone on the way picks what runs here: a signed setup hands
    // over only to its own signer.
    SignerCertificate ours;
    if (ReadSignerCertificate(GetOwnPath().Std(), ours) == S_OK) {
        SignerCertificate theirs;
        HRESULT trust = ReadSignerCertificate(newSetupPath_.Std(), theirs);
        // The encoded certificates are compared, so even a valid signature is refused when it was
        // made with another certificate.
        if (trust == S_OK && theirs.encoded != ours.encoded)
            trust = TRUST_E_SUBJECT_NOT_TRUSTED;
        if (trust != S_OK) {
            LogIfOn((L"Failed to download a newer version. Error:" + ErrorText(trust)).c_str());
            return false;
        }
    }
    const RcString extension = FileUtil::GetExtensionPart(newSetupPath_);
    // Only an .exe, in any letter case, gets the switch; other file types are opened without
    // arguments.
    const RcString arguments = extension.CompareNoCase(L".exe") == 0 ? RcString(L"/exenoupdates") : RcString();
    return Launch(newSetupPath_, arguments, FileUtil::GetFolderPart(newSetupPath_));
}

bool UpdateChecker::Launch(const RcString& path, const RcString& arguments, const RcString& folder) {
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    // SEE_MASK_NOASYNC makes the call finish the launch before it returns, which a worker thread
    // without a message loop needs.
    info.fMask = SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = path.GetString();
    info.lpParameters = arguments.IsEmpty() ? nullptr : arguments.GetString();
    info.lpDirectory = folder.IsEmpty() ? nullptr : folder.GetString();
    info.nShow = SW_SHOWNORMAL;
    // True means that the launch succeeded, not that the new setup has finished.
    return ShellExecuteExW(&info) != FALSE;
}
