#pragma once
// The UI thread's end of the native user interface. It owns the host dialog,
// turns the bridge's requests into the host window's private messages,
// answers the session's end-dialog, message-box and no-stack-window events,
// and runs the folder picker that stands in for a package's browse dialog.
//
// Built and destroyed on the UI thread (NativeUiBridge::RunUi). The requests
// are called on the installer thread: ShowDialog and Close send and block
// until the UI thread has handled them, SpawnDialog and EnableCancel post.
#include <windows.h>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include "stubs/setup/eventsystem/EventSubscriber.h"

class EventDispatcher;
class MsiDbSupport;
class NativeDialog;

class NativeUI : public EventSubscriber {
public:
    // dispatcher and dbSupport are not owned and outlive the object. Builds
    // the host NativeDialog (with this object as its owner) and subscribes.
    NativeUI(EventDispatcher* dispatcher, MsiDbSupport* dbSupport);
    // Unsubscribes, then destroys the host dialog.
    ~NativeUI() override;
    NativeUI(const NativeUI&) = delete;
    NativeUI& operator=(const NativeUI&) = delete;

    // Shows the dialog in the host (sent), then asks the host to reload its
    // controls (posted). True when the host answered 1.
    bool ShowDialog(const std::wstring& name);
    // Opens the dialog over owner (the host window when null), or the folder
    // picker in its place: for "TwPredefOpen" the picker browses
    // browseProperty, for any other name the property that `_BrowseProperty`
    // names, when it names one; `_BrowseProperty` is emptied (5048) after
    // the picker. The dialog itself is posted with a heap copy of the name
    // that the receiver frees (the copy is freed here when the post fails).
    // True when the dialog was posted or the picker ran.
    bool SpawnDialog(const std::wstring& name, HWND owner, const std::wstring& browseProperty);
    // Destroys the host window and ends its loop (sent, exit code 1). True.
    bool Close();
    // Publishes TwUiReady with this object as Value, the first time only.
    void NotifyReady();
    // Enables or disables the host's Cancel control (posted).
    void EnableCancel(bool enable);
    NativeDialog& GetHostDialog();
    // The folder picker for property, owned by owner, with the events of a
    // spawned dialog around it: TwDialogCreated ("TwPredefOpen", Value 1);
    // after a choice 5048 (property, folder), then the Control_Default rows
    // of the last requested dialog's Dialog row (an EndDialog among them is
    // left out), or SetTargetPath (property) without such a row; after a
    // cancel its Control_Cancel rows; then EndDialog ("Return",
    // "TwPredefOpen", Value 1) and TwDdxLoad (Value owner). The events are
    // published on the calling thread; the picker window runs on the UI
    // thread (the caller blocks meanwhile). The chosen folder, empty when
    // cancelled.
    std::wstring RunBrowseDialog(const std::wstring& property, HWND owner);

    // TwDestroyModal, TwMsgBox and TwEventNoStackHwnd; other ids false.
    bool OnEvent(const Event& event) override;
    std::wstring GetName() const override { return L"NativeUI"; }

    // The picker window itself: the start folder, the owner, the four texts
    // (title, OK, folder-name label, cancel) and the hide-pinned-places flag;
    // answers the chosen folder or empty. FolderBrowser by default (Browse,
    // or BrowseLegacy before Vista); tests put a stand-in here. It runs on
    // the UI thread.
    using PickerFunction = std::wstring (*)(const std::wstring& currentPath, HWND owner, const std::wstring& title,
                                            const std::wstring& okLabel, const std::wstring& fileNameLabel,
                                            const std::wstring& cancelLabel, bool hidePinnedPlaces);
    void SetPicker(PickerFunction picker) { picker_ = picker; }

protected:
    const EventId* GetEventIds() const override;

private:
    class RequestWindow;
    struct PickerRequest;

    HWND HostWindow();
    // RunBrowseDialog for the Dialog row of requested (empty: "TwPredefOpen").
    std::wstring BrowseFor(const std::wstring& property, HWND owner, const std::wstring& requested);
    bool Publish(const Event& event);
    // The picker on the UI thread: called directly there, sent to the
    // request window from any other thread (which blocks meanwhile).
    std::wstring RunPicker(PickerRequest& request);
    bool DirectoryComboHidesPinnedPlaces();

    EventDispatcher* dispatcher_;
    MsiDbSupport* dbSupport_;
    std::unique_ptr<NativeDialog> host_;
    // The last dialog asked for; the picker loads its Dialog row.
    std::mutex nameLock_;
    std::wstring name_;
    PickerFunction picker_;
    DWORD uiThreadId_;
    std::unique_ptr<RequestWindow> requests_;
    std::atomic<bool> readyPublished_{false};
};
