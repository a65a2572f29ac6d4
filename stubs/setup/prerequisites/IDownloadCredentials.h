#pragma once
// What a Downloader asks of the setup's credentials provider. The
// process-wide CredentialsProvider implements it; tests give their own.
//
// Per attempt on a URL (and before each HTTP request is sent) the downloader
// calls Arm. When a server, proxy, FTP server or share refuses it, it first
// describes the refusal: SetKind, SetUrl (the address that refused, after
// redirects), SetRealm, SetHost. Then GetStored; true: the credentials are
// used, Disarm, try again. Otherwise
// IBootstrapperProgress::OnError(url, kErrorCredentialsNeeded,
// GetErrorContext()); only ERROR_RETRY (1237) goes on to GetEntered, whose
// true answer uses the credentials (Disarm, try again). Everything else
// leaves the request failed with kErrorCredentialsNeeded.
#include "platform/core/RcString.h"

// Who refused.
enum class CredentialsKind {
    kServer,  // HTTP 401
    kProxy,   // HTTP 407
    kFtp,     // FTP login failure
    kShare,   // network share logon failure
};

class IDownloadCredentials {
public:
    // The held credentials may be offered once more.
    virtual void Arm() = 0;
    // Credentials already held that fit the refusal described before (for
    // example the command line's only for kProxy): when armed, copies user
    // name and password out and answers true.
    virtual bool GetStored(RcString& user, RcString& password) = 0;
    // The credentials the user just entered (armed or not): copies them out
    // and answers true when a user name is held.
    virtual bool GetEntered(RcString& user, RcString& password) = 0;
    virtual void Disarm() = 0;
    virtual void SetKind(CredentialsKind kind) = 0;
    // The realm of the refusal: the server's or proxy's realm, "FTP Server"
    // or "Local Network Server".
    virtual void SetRealm(const RcString& realm) = 0;
    // The proxy host of a proxy refusal when the system tells it (else
    // empty), empty for a server.
    virtual void SetHost(const RcString& host) = 0;
    // The address that refused; the dialog shows its host when no proxy host
    // is set.
    virtual void SetUrl(const RcString& url) = 0;
    // The context handed with kErrorCredentialsNeeded to OnError: the object
    // that the progress implementations cast to CredentialsProvider*.
    virtual void* GetErrorContext() = 0;

protected:
    ~IDownloadCredentials() = default;
};
