#pragma once
// Installs the AppX package (from its download URL or from the payload) or
// removes the installed one, through PowerShell.
#include "platform/core/RcString.h"
#include "stubs/setup/bootstrapper/SetupJob.h"

class PayloadExtractor;

class AppxInstallJob : public SetupJob {
public:
    static const UINT kInstallTextId = 278;  // "Installing AppX package..."
    static const UINT kRemoveTextId = 279;   // "Removing AppX package..."

    // The network and the program path, swapped by tests.
    struct Seams {
        bool (*urlExists)(const wchar_t* url);
        bool (*download)(const wchar_t* url, const wchar_t* targetPath);
        RcString (*findPowerShell)();
    };
    static Seams& GetSeams();
    static Seams RealSeams();

    // extractor is borrowed (used only to install without a URL).
    // architecture: what AppxCheckJob found (used only to remove).
    AppxInstallJob(bool remove, const RcString& downloadUrl, const RcString& packageFullName,
                   PayloadExtractor* extractor, const RcString& architecture);

    // Preparing-window text for this job.
    UINT GetTextId() const { return remove_ ? kRemoveTextId : kInstallTextId; }

    // Install: a URL that does not answer gives "Cannot access URL: <url>"
    // (logged, shown top-most) and nothing more; a failed download or a
    // payload without package ends silently. Remove: the full name rebuilt
    // with the architecture. A PowerShell failure is shown top-most with the
    // runner's errorText. Reports no progress. Returns 0.
    int Execute(IBootstrapperProgress* progress, void* context) override;

    // The scripts Execute runs (paths and names as single-quoted literals).
    static RcString BuildInstallScript(const RcString& packagePath);
    static RcString BuildRemoveScript(const RcString& packageFullName);
    // True once Execute ran PowerShell and it succeeded.
    bool Succeeded() const { return succeeded_; }

private:
    bool GetPackageFile(RcString& path);

    bool remove_;
    RcString downloadUrl_;
    RcString packageFullName_;
    PayloadExtractor* extractor_;
    RcString architecture_;
    bool succeeded_ = false;
};
