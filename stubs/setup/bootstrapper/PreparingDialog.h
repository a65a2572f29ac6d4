#pragma once
// The setup's "Preparing..." window and its progress objects: a member of the
// setup application, shown while the setup works before any real user
// interface exists. Show and its variants run on the thread that owns the
// window; CloseWindowSafely may be called from any thread.
#include "platform/core/RcString.h"
#include "stubs/setup/bootstrapper/ExtractionCallbacks.h"
#include "stubs/setup/bootstrapper/PreparingWindow.h"
#include "stubs/setup/prerequisites/ProgressDialog.h"

#include <atomic>
#include <memory>

class PreparingDialog {
public:
    // All texts empty, nothing shown, no progress dialog.
    PreparingDialog() = default;
    PreparingDialog(const PreparingDialog&) = delete;
    PreparingDialog& operator=(const PreparingDialog&) = delete;

    // path names the product through its version resource ("ProductName",
    // else the path itself); the title becomes "%s Setup" (string 161) with it.
    void SetProductName(const RcString& path);
    // The UI level of the installer run this window serves (an
    // INSTALLUILEVEL value with its flags): at basic or more the window shows
    // even while the setup UI flag is unset, as in the external-UI mode,
    // where no setup run sets that flag. May be called from another thread
    // before that thread hands the window a job.
    void SetInstallerUiLevel(int uiLevel);
    // Nothing while neither the setup UI nor the installer's is shown.
    // Otherwise shows the window (or updates the shown one): the title, text,
    // Skip offered when skipAllowed, and with buttonTextId the Skip button's
    // text when that string exists.
    void Show(const RcString& text, bool skipAllowed, UINT buttonTextId = 0);
    // Show with the string stringId of the current resource module.
    void ShowString(UINT stringId, bool skipAllowed);
    // See PreparingWindow::CloseWindowSafely; nothing when not shown.
    void CloseWindowSafely() { window_.CloseWindowSafely(); }

    // The byte progress, disk-space question and unpack progress of the
    // setup's progress dialog (template 216, titled as this window), made on
    // first use and owned by this object.
    ExtractionCallbacks GetProgressDialog();
    // Drops the progress dialog; the next GetProgressDialog makes a new one.
    void DestroyProgressDialog();
    // This window's title, or "%s Setup" with the product name.
    RcString GetDialogTitle();

    // What a step that only needs the window closed at its end reports to.
    IBootstrapperProgress* GetProgress() { return &window_; }
    PreparingWindow& GetWindow() { return window_; }
    bool IsShown() const { return window_.IsShown(); }
    bool IsSkipPressed() const { return window_.IsSkipPressed(); }
    const RcString& GetTitle() const { return title_; }
    const RcString& GetProductName() const { return productName_; }

private:
    RcString sourcePath_;
    RcString title_;
    RcString productName_;
    PreparingWindow window_;
    ExtractionCallbacks progressCallbacks_;
    std::unique_ptr<ProgressDialog> progressDialog_;
    std::atomic<bool> installerUiShown_{false};
};
