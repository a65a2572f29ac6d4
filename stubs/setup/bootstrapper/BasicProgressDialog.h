#pragma once
// A windowless stand-in for the setup's modal progress dialog: it reports
// nothing, never cancels, lets the worker start at once, and asks the user
// for free space through the setup's own question (no question without UI).
#include "stubs/setup/bootstrapper/ExtractionCallbacks.h"

class BasicProgressDialog : public IByteProgress, public IDiskSpaceCheck, public IItemProgress {
public:
    BasicProgressDialog() = default;
    virtual ~BasicProgressDialog() = default;
    BasicProgressDialog(const BasicProgressDialog&) = delete;
    BasicProgressDialog& operator=(const BasicProgressDialog&) = delete;

    // The three interfaces, as the extraction operations take them.
    ExtractionCallbacks GetCallbacks();

    // IByteProgress.
    void Begin(uint64_t) override {}
    void SetCancelAllowed(bool) override {}
    void Signal() override;
    void Finish() override {}
    void SetSignalEvent(HANDLE event) override { event_ = event; }
    void ReportFile(const wchar_t*, uint64_t) override {}
    void SetOverrideText(const wchar_t*) override {}
    void BeginItem(uint64_t) override {}
    bool Update(uint64_t) override { return false; }
    bool IsCancelled() override { return false; }

    // IDiskSpaceCheck: PromptForFreeSpace.
    bool CheckSpace(const wchar_t* folder, uint64_t bytes) override;

    // IItemProgress: ShowModal sets the ready event and returns; the rest
    // reports nothing. SetCancelAllowed and IsCancelled are shared above.
    void ShowModal() override { Signal(); }
    void SetIndeterminate() override {}
    void SetRange(int) override {}
    void Close() override {}
    void SetFileText(const wchar_t*) override {}
    void Step() override {}
    // Shared by IByteProgress and IItemProgress: both store the same event.
    void SetReadyEvent(HANDLE event) override { event_ = event; }

private:
    HANDLE event_ = nullptr;  // borrowed from the extraction that set it
};
