/*
 * Makes the open-file dialog answer with a folder, working at two levels. HookProc receives the
 * messages of the hook's child dialog, finds the object and lets OnHookMessage adjust controls and
 * names. OnInitDialog also subclasses the parent dialog, whose OK then reaches
 * ProcessWindowMessage and OnOkCommand, which writes to the caller's buffer and ends the dialog.
 * The object and that buffer must therefore outlive the dialog.
 */
#include "stubs/setup/nativeui/FolderOnlyDialog.h"
#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>
#include <utility>
#include "platform/core/ExceptionPresenter.h"

FolderOnlyDialog::FolderOnlyDialog(wchar_t* result, DWORD resultChars, std::wstring pendingName,
                                   std::wstring okLabel, std::wstring fileNameLabel, std::wstring cancelLabel)
    : result_(result),
      resultChars_(resultChars),
      pendingName_(std::move(pendingName)),
      okLabel_(std::move(okLabel)),
      fileNameLabel_(std::move(fileNameLabel)),
      cancelLabel_(std::move(cancelLabel)) {}

UINT_PTR CALLBACK FolderOnlyDialog::HookProc(HWND hookDialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Exceptions are caught here because they must not travel through the system's dialog code
    // that calls the hook.
    try {
        FolderOnlyDialog* self = nullptr;
        if (message == WM_INITDIALOG) {
            // The hook dialog is our own child of the open-file dialog, so
            // its DWLP_USER is free for the object.
            const auto* request = reinterpret_cast<const OPENFILENAMEW*>(lParam);
            self = request ? reinterpret_cast<FolderOnlyDialog*>(request->lCustData) : nullptr;
            SetWindowLongPtrW(hookDialog, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
        } else {
            // Null for messages that come before WM_INITDIALOG; those get 0, the default
            // processing.
            self = reinterpret_cast<FolderOnlyDialog*>(GetWindowLongPtrW(hookDialog, DWLP_USER));
        }
        if (self) return self->OnHookMessage(hookDialog, message, wParam, lParam);
    }
    TW_CATCH_AND_PRESENT(hookDialog)
    return 0;
}

UINT_PTR FolderOnlyDialog::OnHookMessage(HWND hookDialog, UINT message, WPARAM, LPARAM lParam) {
    // Explorer-style hooks get a child dialog; the CDM_ messages go to its
    // parent, the open-file dialog.
    HWND dialog = GetParent(hookDialog);
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog);
        return TRUE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header) return 0;
        // A selected item puts its own name in the box; entering another folder brings the pending
        // name back.
        if (header->code == CDN_SELCHANGE) OnSelectionChange(dialog);
        else if (header->code == CDN_FOLDERCHANGE) ShowName(dialog, pendingName_);
        return 0;
    }
    default:
        return 0;
    }
}

void FolderOnlyDialog::OnInitDialog(HWND dialog) {
    SendMessageW(dialog, CDM_HIDECONTROL, stc2, 0);
    SendMessageW(dialog, CDM_HIDECONTROL, cmb1, 0);
    SendMessageW(dialog, CDM_HIDECONTROL, edt1, 0);
    SendMessageW(dialog, CDM_SETCONTROLTEXT, IDOK, reinterpret_cast<LPARAM>(okLabel_.c_str()));
    SendMessageW(dialog, CDM_SETCONTROLTEXT, stc3, reinterpret_cast<LPARAM>(fileNameLabel_.c_str()));
    if (!cancelLabel_.empty())
        SendMessageW(dialog, CDM_SETCONTROLTEXT, IDCANCEL, reinterpret_cast<LPARAM>(cancelLabel_.c_str()));
    // Without the subclass OK would open the selected folder instead of
    // choosing the open one; the picker still works as a plain dialog then.
    SubclassWindow(dialog);
}

void FolderOnlyDialog::OnSelectionChange(HWND dialog) {
    HWND view = GetDlgItem(dialog, lst2);
    // The shell view is searched by class name when the dialog has no control lst2.
    if (!view) view = FindWindowExW(dialog, nullptr, L"SHELLDLL_DefView", nullptr);
    HWND list = view ? FindWindowExW(view, nullptr, WC_LISTVIEWW, nullptr) : nullptr;
    // Starting at -1 searches from the first item, so the topmost selected one is found. A missing
    // list counts as no selection.
    const int selected = list ? static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                                              MAKELPARAM(LVNI_SELECTED, 0)))
                              : -1;
    if (selected < 0) {
        ShowName(dialog, pendingName_);
        return;
    }
    // Names longer than 259 characters are cut; this affects only the display, as OK reads the
    // open folder instead.
    wchar_t text[MAX_PATH] = {};
    LVITEMW item = {};
    item.iSubItem = 0;
    item.pszText = text;
    item.cchTextMax = MAX_PATH;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(&item));
    ShowName(dialog, text);
}

void FolderOnlyDialog::ShowName(HWND dialog, const std::wstring& name) {
    SendMessageW(dialog, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(name.c_str()));
}

void FolderOnlyDialog::OnOkCommand(HWND dialog) {
    // The answer counts characters with the terminator; a longer folder than
    // the buffer is not cut short but refused.
    const LRESULT length =
        SendMessageW(dialog, CDM_GETFOLDERPATH, resultChars_, reinterpret_cast<LPARAM>(result_));
    // A failure gives a negative length. With a 260-character buffer, a folder of 259 characters
    // reports 260 and is accepted; one of 260 reports 261 and is refused.
    if (length <= 0 || static_cast<DWORD>(length) > resultChars_) {
        if (resultChars_) result_[0] = L'\0';
        // Makes GetOpenFileNameW report a cancel, so the caller answers empty.
        EndDialog(dialog, IDCANCEL);
        return;
    }
    EndDialog(dialog, IDOK);
}

bool FolderOnlyDialog::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    // A high word of 0 is a button click. Answering true keeps the dialog's own OK handling, which
    // would act on the typed name, from running; other messages pass on.
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK && HIWORD(wParam) == 0) {
        OnOkCommand(window);
        result = 0;
        return true;
    }
    return false;
}
