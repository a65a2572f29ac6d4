/*
 * Decides whether the waiting window appears and under which title, and makes the progress dialog
 * on demand. A title that has been set is reused; otherwise it is built from the product name of
 * the given file or, failing that, of the running module. The progress dialog asks for the same
 * title through a callback into this object, which therefore has to outlive it.
 */
#include "stubs/setup/bootstrapper/PreparingDialog.h"

#include "platform/core/FileVersion.h"
#include "platform/core/PathUtil.h"
#include "platform/core/UserMessages.h"
#include "resources/resource.h"

#include <msi.h>

void PreparingDialog::SetProductName(const RcString& path) {
    sourcePath_ = path;
    // The name lookup works in place: it receives the path and overwrites it with the product
    // name.
    productName_ = path;
    GetFileProductName(productName_);
    const RcString title = FormatResourceString(IDS_SETUP_TITLE, productName_.GetString());
    if (!title.IsEmpty()) title_ = title;
}

void PreparingDialog::SetInstallerUiLevel(int uiLevel) {
    // The low three bits are the level, the rest are flags: 0x43 gives 3, which is basic, so the
    // window shows; 0x42 gives 2 and it does not.
    installerUiShown_ = (uiLevel & 7) >= INSTALLUILEVEL_BASIC;
}

void PreparingDialog::Show(const RcString& text, bool skipAllowed, UINT buttonTextId) {
    if (!IsUiShown() && !installerUiShown_) return;
    if (title_.IsEmpty()) title_ = GetDialogTitle();
    const RcString buttonText = buttonTextId ? LoadSetupString(buttonTextId) : RcString();
    window_.Show(title_, text, skipAllowed, buttonText);
}

void PreparingDialog::ShowString(UINT stringId, bool skipAllowed) {
    Show(LoadSetupString(stringId), skipAllowed, 0);
}

ExtractionCallbacks PreparingDialog::GetProgressDialog() {
    if (!progressDialog_) {
        progressDialog_ = std::make_unique<ProgressDialog>([this] { return GetDialogTitle(); });
        progressCallbacks_.progress = progressDialog_.get();
        progressCallbacks_.spaceCheck = progressDialog_.get();
        progressCallbacks_.postProgress = progressDialog_.get();
    }
    return progressCallbacks_;
}

void PreparingDialog::DestroyProgressDialog() {
    progressDialog_.reset();
    // The callbacks point into the dialog just destroyed, so copies handed out earlier must not be
    // used any more.
    progressCallbacks_ = ExtractionCallbacks();
}

RcString PreparingDialog::GetDialogTitle() {
    if (!title_.IsEmpty())
        return title_;
    // Nobody named the product (an external-UI run without the payload
    // phase): the running setup is the file that names it.
    if (sourcePath_.IsEmpty()) sourcePath_ = RcString(PathUtil::GetModulePath().c_str());
    if (productName_.IsEmpty()) {
        productName_ = sourcePath_;
        GetFileProductName(productName_);
    }
    return FormatResourceString(IDS_SETUP_TITLE, productName_.GetString());
}
