#pragma once
// Server, proxy, FTP and share credentials for downloads. The downloader
// never asks the user itself: it asks the provider, which offers what it holds
// once per attempt and otherwise, through the progress object's OnError
// (kErrorCredentialsNeeded), gets them entered in the credentials dialog.
// The command line's credentials serve proxies only; credentials entered in
// the dialog serve the kind, host and realm they were entered for (not a
// redirect's other host) for the rest of the run. One provider serves the
// whole process (GetSetupCredentialsProvider); downloads use it one at a
// time. Nothing held is ever logged or written to disk.
#include "platform/core/RcString.h"
#include "stubs/setup/prerequisites/IDownloadCredentials.h"
#include <windows.h>
#include <mutex>
#include <vector>

class CredentialsProvider : public IDownloadCredentials {
public:
    CredentialsProvider() = default;
    virtual ~CredentialsProvider() = default;
    CredentialsProvider(const CredentialsProvider&) = delete;
    CredentialsProvider& operator=(const CredentialsProvider&) = delete;

    // The held credentials may be offered once more (before each attempt).
    void Arm() override;
    // When armed: the credentials entered for the refusal described (kind,
    // host, realm), else for a proxy those of the command line; true when one
    // with a user name was copied out. Otherwise false and the outputs stay.
    bool GetStored(RcString& userName, RcString& password) override;
    // The credentials last entered in the dialog (armed or not): true when
    // they have a user name.
    bool GetEntered(RcString& userName, RcString& password) override;
    // The held credentials were used for this attempt.
    void Disarm() override;
    // The refusal being answered: who refused, the realm ("FTP Server",
    // "Local Network Server" or the server's), the URL that refused, and the
    // proxy host when a proxy refused and the system names it.
    void SetKind(CredentialsKind kind) override;
    void SetRealm(const RcString& realm) override;
    void SetHost(const RcString& host) override;
    void SetUrl(const RcString& url) override;

    // Asks the user in the credentials dialog, owned by owner (or, when null,
    // the active window, else the foreground window when it is one of this
    // process), titled with the proxy host
    // or else the stored URL's host. On Ok the entered credentials become the
    // held ones for the rest of the run and the answer is true; false on
    // Cancel, when the dialog cannot be made, and always without UI.
    virtual bool ShowDialog(HWND owner);
    // This provider, as the context of kErrorCredentialsNeeded.
    void* GetErrorContext() override { return this; }

    // The credentials given on the command line (the password may be empty),
    // for proxies.
    void SetCredentials(const RcString& userName, const RcString& password);
    // Without UI the dialog is never shown.
    void SetNoUi(bool noUi);
    bool IsNoUi() const;
    bool IsArmed() const;
    RcString GetRealm() const;
    RcString GetHost() const;
    RcString GetUrl() const;
    // The host the refusal names: the proxy host when set, else the URL's.
    RcString GetRefusingHost() const;

private:
    struct Entry {
        CredentialsKind kind;
        RcString host;
        RcString realm;
        RcString userName;
        RcString password;
    };

    RcString RefusingHostLocked() const;

    mutable std::mutex lock_;
    bool noUi_ = false;
    bool armed_ = true;
    RcString commandLineUser_;
    RcString commandLinePassword_;
    std::vector<Entry> entered_;
    RcString lastUser_;
    RcString lastPassword_;
    CredentialsKind kind_ = CredentialsKind::kServer;
    RcString realm_;
    RcString url_;
    RcString host_;
};

// The process-wide provider, made on first use and kept until the process
// ends. The setup run fills it from its command line and silent mode.
CredentialsProvider& GetSetupCredentialsProvider();
