/*
 * Remembers credentials for the process and matches them to the refusal currently described by
 * kind, realm, host and URL. The setters describe a refusal, GetStored looks for a match, and
 * ShowDialog asks the user and files the answer under the same key, so that a later GetStored
 * finds it once armed. Arm and Disarm gate GetStored alone. One mutex guards the state, and it is
 * released while the dialog runs.
 */
#include "stubs/setup/prerequisites/CredentialsProvider.h"

#include "stubs/setup/prerequisites/CredentialsDialog.h"
#include "stubs/setup/prerequisites/UrlHostName.h"

void CredentialsProvider::Arm() {
    std::lock_guard<std::mutex> hold(lock_);
    armed_ = true;
}

// Entered credentials are searched first, so they win over the command line's for the same proxy.
// A match does not clear armed_; the caller does that with Disarm.
bool CredentialsProvider::GetStored(RcString& userName, RcString& password) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!armed_) return false;
    const RcString host = RefusingHostLocked();
    for (const Entry& entry : entered_) {
        if (entry.kind == kind_ && entry.host.CompareNoCase(host) == 0 && entry.realm == realm_) {
            userName = entry.userName;
            password = entry.password;
            return true;
        }
    }
    if (kind_ != CredentialsKind::kProxy || commandLineUser_.IsEmpty()) return false;
    userName = commandLineUser_;
    password = commandLinePassword_;
    return true;
}

bool CredentialsProvider::GetEntered(RcString& userName, RcString& password) {
    std::lock_guard<std::mutex> hold(lock_);
    // Ok needs a user name, so an empty one means that no dialog was accepted yet.
    if (lastUser_.IsEmpty()) return false;
    userName = lastUser_;
    password = lastPassword_;
    return true;
}

void CredentialsProvider::Disarm() {
    std::lock_guard<std::mutex> hold(lock_);
    armed_ = false;
}

void CredentialsProvider::SetKind(CredentialsKind kind) {
    std::lock_guard<std::mutex> hold(lock_);
    kind_ = kind;
}

void CredentialsProvider::SetRealm(const RcString& realm) {
    std::lock_guard<std::mutex> hold(lock_);
    realm_ = realm;
}

void CredentialsProvider::SetHost(const RcString& host) {
    std::lock_guard<std::mutex> hold(lock_);
    host_ = host;
}

void CredentialsProvider::SetUrl(const RcString& url) {
    std::lock_guard<std::mutex> hold(lock_);
    url_ = url;
}

bool CredentialsProvider::ShowDialog(HWND owner) {
    CredentialsDialog dialog;
    // The key is copied before the dialog opens, so setters called meanwhile cannot file the
    // answer under another refusal.
    Entry entry;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (noUi_) return false;
        dialog.urlHostName = GetUrlHostName(url_);
        dialog.proxyHost = host_;
        dialog.realm = realm_;
        entry.kind = kind_;
        entry.host = RefusingHostLocked();
        entry.realm = realm_;
    }
    if (!owner) owner = GetActiveWindow();
    if (!owner) {
        // Another program's window would be disabled by the modal dialog.
        HWND front = GetForegroundWindow();
        // Process 0 stands for no foreground window and never equals this process's id.
        DWORD process = 0;
        if (front) GetWindowThreadProcessId(front, &process);
        if (process == GetCurrentProcessId()) owner = front;
    }
    // No lock while the dialog runs: it serves messages for a long time.
    if (dialog.DoModal(owner) != IDOK) return false;
    entry.userName = dialog.userName;
    entry.password = dialog.password;
    std::lock_guard<std::mutex> hold(lock_);
    lastUser_ = entry.userName;
    lastPassword_ = entry.password;
    // Replacing a matching entry keeps one per key; GetStored takes the first match, so a second
    // entry would hide behind the old one.
    for (Entry& known : entered_) {
        if (known.kind == entry.kind && known.host.CompareNoCase(entry.host) == 0 && known.realm == entry.realm) {
            known = entry;
            return true;
        }
    }
    entered_.push_back(entry);
    return true;
}

void CredentialsProvider::SetCredentials(const RcString& userName, const RcString& password) {
    std::lock_guard<std::mutex> hold(lock_);
    commandLineUser_ = userName;
    commandLinePassword_ = password;
}

void CredentialsProvider::SetNoUi(bool noUi) {
    std::lock_guard<std::mutex> hold(lock_);
    noUi_ = noUi;
}

bool CredentialsProvider::IsNoUi() const {
    std::lock_guard<std::mutex> hold(lock_);
    return noUi_;
}

bool CredentialsProvider::IsArmed() const {
    std::lock_guard<std::mutex> hold(lock_);
    return armed_;
}

RcString CredentialsProvider::GetRealm() const {
    std::lock_guard<std::mutex> hold(lock_);
    return realm_;
}

RcString CredentialsProvider::GetHost() const {
    std::lock_guard<std::mutex> hold(lock_);
    return host_;
}

RcString CredentialsProvider::GetUrl() const {
    std::lock_guard<std::mutex> hold(lock_);
    return url_;
}

RcString CredentialsProvider::GetRefusingHost() const {
    std::lock_guard<std::mutex> hold(lock_);
    return RefusingHostLocked();
}

// Needs lock_ held by the caller: std::mutex is not recursive, so GetStored and ShowDialog cannot
// use GetRefusingHost, which locks.
RcString CredentialsProvider::RefusingHostLocked() const {
    return host_.IsEmpty() ? GetUrlHostName(url_) : host_;
}

// Initialisation of a local static is thread-safe since C++11, so the first callers may race.
CredentialsProvider& GetSetupCredentialsProvider() {
    static CredentialsProvider provider;
    return provider;
}
