#pragma once
// Fakes for the Downloader tests: a progress object that records what it is
// told and answers the credentials code as configured, and a credentials
// provider with scripted answers.
#include "platform/core/RcString.h"
#include "stubs/setup/prerequisites/IBootstrapperProgress.h"
#include "stubs/setup/prerequisites/IDownloadCredentials.h"

#include <atomic>
#include <string>
#include <vector>

class RecordingProgress : public IBootstrapperProgress {
public:
    void Begin(int, int total, const wchar_t*) override { begins.push_back(total); }
    void End(int ok, int) override { ends.push_back(ok); }
    void Step(int units) override { stepped += units; }
    bool IsCancelled() override { return cancelAfter >= 0 && stepped >= cancelAfter; }
    int OnError(const wchar_t* subject, int code, void*) override {
        errors.push_back(code);
        subjects.push_back(subject ? subject : L"");
        if (code == kErrorCredentialsNeeded) return credentialsAnswer;
        return code;
    }

    std::vector<int> begins;
    std::vector<int> ends;
    std::vector<int> errors;
    std::vector<std::wstring> subjects;
    long long stepped = 0;
    long long cancelAfter = -1;  // IsCancelled once this many bytes were stepped
    int credentialsAnswer = kErrorCredentialsNeeded;
};

class ScriptedCredentials : public IDownloadCredentials {
public:
    void Arm() override { armed = true; }
    bool GetStored(RcString& u, RcString& p) override {
        if (!armed || stored.empty()) return false;
        u = stored.c_str();
        p = storedPassword.c_str();
        return true;
    }
    bool GetEntered(RcString& u, RcString& p) override {
        if (entered.empty()) return false;
        u = entered.c_str();
        p = enteredPassword.c_str();
        return true;
    }
    void Disarm() override { armed = false; }
    void SetKind(CredentialsKind k) override { kinds.push_back(k); }
    void SetRealm(const RcString& r) override { realms.push_back(r.Std()); }
    void SetHost(const RcString& h) override { hosts.push_back(h.Std()); }
    void SetUrl(const RcString& u) override { urls.push_back(u.Std()); }
    void* GetErrorContext() override { return this; }

    bool armed = false;
    std::wstring stored, storedPassword, entered, enteredPassword;
    std::vector<CredentialsKind> kinds;
    std::vector<std::wstring> realms, hosts, urls;
};
