#pragma once
// What the execute process's trust check asks of the system: its own
// executable and the Windows version. They start as the real answers; tests
// swap them with ScopedPackageTrustSeams.
#include <string>

struct PackageTrustSeams {
    // The running executable, long-path form.
    std::wstring (*executablePath)();
    bool (*isWindows7OrLater)();
};

// The process-wide table.
PackageTrustSeams& GetPackageTrustSeams();
PackageTrustSeams RealPackageTrustSeams();

class ScopedPackageTrustSeams {
public:
    explicit ScopedPackageTrustSeams(const PackageTrustSeams& seams) : saved_(GetPackageTrustSeams()) {
        GetPackageTrustSeams() = seams;
    }
    ~ScopedPackageTrustSeams() { GetPackageTrustSeams() = saved_; }
    ScopedPackageTrustSeams(const ScopedPackageTrustSeams&) = delete;
    ScopedPackageTrustSeams& operator=(const ScopedPackageTrustSeams&) = delete;

private:
    PackageTrustSeams saved_;
};
