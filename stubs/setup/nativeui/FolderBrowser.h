#pragma once
// Folder pickers that stand in for a package's browse dialog: the shell's
// item dialog in folder mode (Windows Vista and later), and before that the
// open-file dialog made to pick folders (FolderOnlyDialog). Both run modal to
// the owner on the calling thread.
//
// Both open at the longest existing leading part of the normalised current
// path; the part that does not exist yet is the pending name that the legacy
// picker shows in its name box.
#include <windows.h>
#include <string>

class FolderBrowser {
public:
    // Both answer empty unless name is exactly L"TwPredefOpen".
    // Browse: the modern picker (PickFolder) on Windows Vista and later, the
    // legacy one before. Answers the chosen folder; empty when the user
    // cancels or the picker cannot be shown.
    static std::wstring Browse(const std::wstring& name, const std::wstring& currentPath, HWND owner,
                               const std::wstring& title, const std::wstring& okLabel, const std::wstring& fileNameLabel,
                               const std::wstring& cancelLabel, bool hidePinnedPlaces);
    // The legacy picker whatever the system version.
    static std::wstring BrowseLegacy(const std::wstring& name, const std::wstring& currentPath, HWND owner,
                                     const std::wstring& title, const std::wstring& okLabel,
                                     const std::wstring& fileNameLabel, const std::wstring& cancelLabel);

    // The shell's item dialog in folder mode at startFolder (its default
    // folder when startFolder cannot be made a shell item). Title, file-name
    // and OK labels are set as given, the cancel label when not empty.
    // Initialises COM for the thread when it has none. Answers the chosen
    // file-system path; empty on cancel or any failure.
    static std::wstring ShowFolderDialog(const std::wstring& startFolder, HWND owner, const std::wstring& title,
                                         const std::wstring& okLabel, const std::wstring& fileNameLabel,
                                         const std::wstring& cancelLabel, bool hidePinnedPlaces);
    // ShowFolderDialog, then DropDoubledName on its answer.
    static std::wstring PickFolder(const std::wstring& startFolder, HWND owner, const std::wstring& title,
                                   const std::wstring& okLabel, const std::wstring& fileNameLabel,
                                   const std::wstring& cancelLabel, bool hidePinnedPlaces);
    // The item dialog answers "X\Apps\Apps" when the user typed the open
    // folder's own name: when answer does not exist and its last component
    // equals its parent's last component (case-insensitive) and that parent
    // exists, the parent (with the long-path prefix when it needs one);
    // otherwise answer unchanged.
    static std::wstring DropDoubledName(const std::wstring& answer);
    // The open-file dialog as folder picker at startFolder with pendingName in
    // its name box. The title is shown when not empty (else the system's).
    // Answers the folder that was open when OK was pressed; empty on cancel
    // or failure.
    static std::wstring ShowLegacyDialog(const std::wstring& startFolder, const std::wstring& pendingName,
                                         HWND owner, const std::wstring& title, const std::wstring& okLabel,
                                         const std::wstring& fileNameLabel, const std::wstring& cancelLabel);

    // Where the pickers open for currentPath: Normalize, then the longest
    // existing leading part (long-path prefix when it needs one); the rest
    // goes to pendingName (emptied first).
    static std::wstring StartingFolder(const std::wstring& currentPath, std::wstring& pendingName);
};
