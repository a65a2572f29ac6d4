/*
 * The callbacks hold plain pointers to this one object, so it must outlive their use; Signal does
 * nothing until an event has been set.
 */
#include "stubs/setup/bootstrapper/BasicProgressDialog.h"

#include "platform/core/UserMessages.h"

ExtractionCallbacks BasicProgressDialog::GetCallbacks() {
    ExtractionCallbacks callbacks;
    callbacks.progress = this;
    callbacks.spaceCheck = this;
    callbacks.postProgress = this;
    return callbacks;
}

void BasicProgressDialog::Signal() {
    if (event_) SetEvent(event_);
}

bool BasicProgressDialog::CheckSpace(const wchar_t* folder, uint64_t bytes) {
    return PromptForFreeSpace(folder, bytes);
}
