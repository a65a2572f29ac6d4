#pragma once
// The check for a newer setup: downloads the update file from the settings'
// update address, looks in it for a newer version that applies to this one,
// asks the user, downloads the new setup in the download dialog and starts it
// with "/exenoupdates". Every failure answers false and the setup goes on
// with its own installation. Runs on a worker thread of the setup; its own
// progress operations answer the preparing window's Skip.
#include "platform/core/RcString.h"
#include "platform/core/VersionNumber.h"
#include "stubs/setup/prerequisites/DownloadErrorCallback.h"
#include "stubs/setup/prerequisites/IBootstrapperProgress.h"
#include <windows.h>
#include <cstdint>
#include <string>

class IIniStore;
class PreparingDialog;

// What a section of the update file offers.
struct UpdateOffer {
    RcString Version;
    RcString Url;
    uint32_t Size = 0;
    RcString ServerFileName;
};

class UpdateChecker : public IBootstrapperProgress {
public:
    // callerValue is the caller's own (kept, never used as a pointer).
    // updatesUrl is copied; currentVersion (the running setup's version) is
    // parsed with VersionNumber::Parse (all zeros when it is no version).
    UpdateChecker(uint32_t callerValue, const RcString& updatesUrl, const RcString& currentVersion);
    // Deletes the downloaded update file when its path is set.
    ~UpdateChecker() override;
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    // True when a newer setup was started (the run then ends with 0).
    bool CheckForUpdates();

    // The steps of CheckForUpdates, each false on failure.
    bool DownloadUpdateFile();
    // Reads the update file at GetUpdateFilePath into GetOffer.
    bool ReadUpdateFile();
    bool AskUser();
    bool DownloadNewSetup();
    // A signed setup starts only a new setup whose signature verifies and
    // whose signer certificate is its own; an unsigned one starts any.
    bool StartNewSetup();

    // The first applying section of ini, whose file begins with head.
    bool FindOffer(IIniStore& ini, const std::string& head);

    // True when the file's first bytes are the marker ";twu;" (after the
    // UTF-16 little-endian byte-order mark, or as ANSI bytes).
    static bool HasUpdateMarker(const std::string& head);
    // True when current matches an entry of the ";"-separated list of
    // versions, each with an optional "=", "<", "<=", ">" or ">=".
    static bool MatchesVersionList(const RcString& list, const VersionNumber& current);
    // A name of a file in the download folder: not empty, not "." or "..",
    // no "\", "/" or ":".
    static bool IsPlainFileName(const RcString& name);

    // The preparing window the check closes, titles its boxes from and whose
    // Skip cancels the update-file download; borrowed, null for none.
    void SetPreparingDialog(PreparingDialog* dialog) { dialog_ = dialog; }

    uint32_t GetCallerValue() const { return callerValue_; }
    const RcString& GetUpdatesUrl() const { return updatesUrl_; }
    const VersionNumber& GetCurrentVersion() const { return currentVersion_; }
    // Where the update file was downloaded; the destructor deletes it.
    const RcString& GetUpdateFilePath() const { return texts_[kUpdateFilePath]; }
    void SetUpdateFilePath(const RcString& path) { texts_[kUpdateFilePath] = path; }
    const UpdateOffer& GetOffer() const { return offer_; }
    void SetOffer(const UpdateOffer& offer) { offer_ = offer; }
    // Where the new setup was stored, once downloaded.
    const RcString& GetNewSetupPath() const { return newSetupPath_; }

    // IBootstrapperProgress: Skip in the preparing window; credentials and
    // certificate questions as for the connectivity probe.
    bool IsCancelled() override;
    int OnError(const wchar_t* subject, int code, void* context) override;

protected:
    // The folder the new setup is downloaded to, with a trailing backslash.
    virtual RcString GetDownloadFolder();
    // The file whose signer a new setup must share: this setup's program.
    virtual RcString GetOwnPath();
    // ShellExecuteExW "open", shown normally, without waiting.
    virtual bool Launch(const RcString& path, const RcString& arguments, const RcString& folder);

private:
    enum { kUpdateFilePath = 0, kTextCount = 5 };

    PreparingDialog* GetDialog() const { return dialog_; }
    RcString GetCaption() const;
    // A message box owned by the active window, else the foreground window
    // (brought to the front afterwards).
    int Ask(const RcString& text, UINT type) const;

    uint32_t callerValue_;
    PreparingDialog* dialog_ = nullptr;
    RcString updatesUrl_;
    VersionNumber currentVersion_;
    RcString texts_[kTextCount];
    UpdateOffer offer_;
    RcString newSetupPath_;
    DownloadErrorCallback errors_;
};
