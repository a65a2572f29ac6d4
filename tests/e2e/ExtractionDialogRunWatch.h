#pragma once
// Watches a running setup for its progress dialog (template 216: text 1034,
// bar 1035, Cancel): what it shows, whether its bar moves, a PNG taken while
// the process stands still, and optionally a click on Cancel.
#include "tests/e2e/NativeDialogsRun.h"
#include <windows.h>
#include <cstdint>
#include <string>

namespace extractionrun {

struct DialogWatch {
    bool found = false;
    std::wstring title;
    std::wstring text;
    uint32_t firstPosition = 0;  // the first position above 0
    uint32_t laterPosition = 0;  // a later, larger one, past a third of the range
    uint32_t range = 0;
    std::wstring shot;  // the PNG written, empty when it failed
    bool cancelPressed = false;
};

// Waits (two minutes at most) for the dialog, then for its bar to move and
// to pass a third of its range; holds the process still, saves
// <build>\ui-shots\<shotName>.png, clicks Cancel when asked (the click is
// served once the process runs again) and lets the process go on.
DialogWatch WatchProgressDialog(const nativedialogs::NativeDialogsRun& run, const std::wstring& shotName,
                                bool pressCancel);

// The dialog's and the item texts of a shown dialog 216 once it shows
// textPrefix, waiting up to timeoutMs; empty when it did not.
std::wstring WaitForDialogText(const nativedialogs::NativeDialogsRun& run, const std::wstring& textPrefix,
                               DWORD timeoutMs, HWND* dialog = nullptr);

// The setup's title: "<ProductName> Setup", the setup's path standing for
// a product name it lacks.
std::wstring SetupTitle(const std::wstring& setupExe);

}  // namespace extractionrun
