#pragma once
// The open-file dialog turned into a folder picker: the hook of
// GetOpenFileNameW (lCustData = this object) hides the file-type and old
// file-name controls, sets the button and label texts and keeps the pending
// name in the file-name box; the dialog window itself is subclassed so that
// OK ends the dialog with the folder that is open, whatever was typed.
#include <windows.h>
#include <string>
#include "platform/ui/WindowBase.h"

class FolderOnlyDialog : public WindowBase {
public:
    // result: the OPENFILENAME's result buffer of resultChars characters,
    // which receives the open folder on OK. The texts are copied; an empty
    // cancelLabel leaves the system's Cancel text.
    FolderOnlyDialog(wchar_t* result, DWORD resultChars, std::wstring pendingName, std::wstring okLabel,
                     std::wstring fileNameLabel, std::wstring cancelLabel);

    // The hook procedure for OPENFILENAMEW::lpfnHook.
    static UINT_PTR CALLBACK HookProc(HWND hookDialog, UINT message, WPARAM wParam, LPARAM lParam);

    // The hook's handling of one message of the child dialog hookDialog.
    // Answers what the hook returns (0: the dialog's default processing).
    UINT_PTR OnHookMessage(HWND hookDialog, UINT message, WPARAM wParam, LPARAM lParam);

    // OK of the subclassed dialog: reads the open folder into the result
    // buffer and ends the dialog with IDOK. When the dialog gives no folder
    // or one longer than the buffer, the buffer is emptied and the dialog
    // ends with IDCANCEL.
    void OnOkCommand(HWND dialog);

    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void OnInitDialog(HWND dialog);
    void OnSelectionChange(HWND dialog);
    void ShowName(HWND dialog, const std::wstring& name);

    wchar_t* result_;
    DWORD resultChars_;
    std::wstring pendingName_;
    std::wstring okLabel_;
    std::wstring fileNameLabel_;
    std::wstring cancelLabel_;
};
