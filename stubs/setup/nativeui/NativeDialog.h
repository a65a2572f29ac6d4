#pragma once
// The window that shows one Dialog row with its controls. One NativeDialog
// is the host window of the whole UI: it runs the UI thread's message loop
// (Run) and shows one dialog after another by rebuilding itself (+500).
// Every other dialog is spawned: a new NativeDialog run modally over the
// window that asked for it (+501), owned by it.
//
// The private messages WM_USER+500..507 (platform/ui/WindowMessages.h) are
// the request interface:
//   +500 kMsgShowDialog      wParam const wchar_t* name, sent; answers 1.
//   +501 kMsgSpawnDialog     wParam heap wchar_t* copy made with new[]; the
//                            receiver frees it with delete[] (posted; the
//                            sender frees it when PostMessage fails).
//   +502 kMsgEndDialog       ends the dialog (host: TwIsFinalDialog), 5060.
//   +503 kMsgEnableCancel    wParam flag: Enable of the Cancel control.
//   +504 kMsgDdxLoad         publishes TwDdxLoad unless a reload is held back.
//   +505 kMsgMessageBox      wParam const MessageBoxRequest*; answers the
//                            MessageBoxW result (owned by this window).
//   +506 kMsgQuit            wParam exit code: the host is destroyed and
//                            WM_QUIT posted; a spawned dialog ignores it.
//   +507 kMsgStartDiskSpaceTracking  posted to itself on 5059; starts the
//                            watch when the dialog shown now tracks disk
//                            space (a request left from the one before
//                            does nothing).
// Everything runs on the UI thread except OnEvent (the publishing thread),
// which only flips the busy flag, moves the cursor, or acts on the window
// through the system (SetWindowPos, PostMessage).
//
// Buttons all have control id 0, so the dialog answers DM_SETDEFID and
// DM_GETDEFID (0) itself and never lets the dialog manager pick a default
// by id; the default control keeps the default look, the host's keyboard
// filter clicks it on Enter, and a spawned dialog clicks it on the dialog
// manager's IDOK.
#include "platform/ui/DialogBase.h"
#include "platform/ui/IdleHandler.h"
#include "platform/ui/MessageFilter.h"
#include "platform/ui/WindowMessages.h"
#include "stubs/setup/eventsystem/EventSubscriber.h"
#include "stubs/setup/eventsystem/VolumeInfo.h"
#include "stubs/setup/nativeui/BackgroundBrushCache.h"
#include "stubs/setup/nativeui/ControlCreators.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/DialogRecord.h"
#include "stubs/setup/nativeui/DialogTooltips.h"
#include "stubs/setup/nativeui/NativeAccelerator.h"
#include <windows.h>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CollapsibleGroups;
class ControlRecord;
class ControlTableReader;
class DialogFrame;
class EventDispatcher;
class MsiDbSupport;
class NativeControl;
class NativeUI;

// The template of every dialog window (an empty DIALOGEX).
constexpr UINT kDialogTemplateId = 10123;
// The disk-space watch's timer.
constexpr UINT_PTR kDiskSpaceTimerId = 1;

class NativeDialog : public DialogBase,
                     public ControlHost,
                     public EventSubscriber,
                     public MessageFilter,
                     public IdleHandler {
public:
    // Free bytes available to the caller on a volume ("C:"); false when the
    // query fails. The default is GetDiskFreeSpaceExW on the volume's root.
    // A volume that cannot be read counts as neither short nor enough.
    using FreeSpaceQuery = std::function<bool(const std::wstring& volume, uint64_t& freeBytes)>;

    // Subscribes to its events at once. owner may be null (then nobody is
    // told NotifyReady); dispatcher and dbSupport are not owned.
    NativeDialog(EventDispatcher* dispatcher, MsiDbSupport* dbSupport, NativeUI* owner);
    // Unsubscribes, releases and destroys the controls, destroys a window
    // that still exists.
    ~NativeDialog() override;

    // The host: registers a message loop for the calling thread, makes the
    // window modelessly from the template owned by owner, shows it and runs
    // the loop until WM_QUIT. The quit code; 0 when the window cannot be
    // made or the thread has a loop already.
    int Run(HWND owner);
    // Stores the spawned flag, gives the name to the frame and loads the
    // Dialog row; true when the row was read.
    bool LoadDialog(const std::wstring& name, bool spawned);

    // The steps of showing, public for the tests.
    void ApplyDialogRecord();
    void BuildControls();
    void RequestDdxLoad();
    // Enable(false) on every control that may be disabled.
    void DisableControls();
    // The control whose GetWindow is window, or null.
    NativeControl* FindControlByWindow(HWND window) const;

    // ControlHost.
    HWND GetWindow() override;
    MsiDbSupport* GetDbSupport() override { return dbSupport_; }
    EventDispatcher* GetDispatcher() override { return dispatcher_; }
    TextStyleCache* GetTextStyleCache() override;
    BackgroundBrushCache* GetBackgroundBrushCache() override { return &brushes_; }
    bool IsBusy() override { return busy_.load(); }
    bool IsModal() override { return spawned_; }
    NativeControl* GetDefaultControl() override { return defaultControl_; }
    void AddBackgroundWindow(NativeControl* control) override;
    void SetCaptionElement(VisualElement* element) override;
    bool AddAccelerator(BYTE fVirt, WORD key, WORD commandId, HWND window) override;
    ControlTableReader* AddTableReader() override;
    CollapsibleGroups* GetCollapsibleGroups() override { return groups_.get(); }
    void ShowBalloonTip(NativeControl* control, const std::wstring& title, const std::wstring& text,
                        int icon) override;

    // EventSubscriber: 5033, 5034, 5055, 5056, 5059.
    bool OnEvent(const Event& event) override;
    std::wstring GetName() const override { return L"NativeDialog"; }

    // The host's message filter (keyboard and mouse messages only).
    bool PreTranslateMessage(MSG* message) override;
    // Does nothing.
    bool OnIdle() override { return false; }

    // DialogBase.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // For the tests and the frame.
    const DialogRecord& GetDialogRecord() const { return record_; }
    const std::vector<std::unique_ptr<NativeControl>>& GetControls() const { return controls_; }
    NativeControl* GetCancelControl() const { return cancelControl_; }
    DialogFrame* GetFrame() const { return frame_.get(); }
    NativeAccelerator& GetAccelerators() { return accelerators_; }
    DialogTooltips& GetTooltips() { return tooltips_; }
    bool IsTrackingDiskSpace() const { return tracking_; }
    int GetReloadSuppression() const { return reloadSuppression_; }
    // Replaces the free-space query of the disk-space watch.
    void SetFreeSpaceQuery(FreeSpaceQuery query) { freeSpace_ = std::move(query); }
    // The factory's creator lookup for this dialog and the dialogs it spawns
    // (the program's creators by default).
    void SetCreatorLookup(ControlCreatorLookup creators) { creators_ = creators; }
    // The tooltip text of the entry at index (GetTooltip of its control).
    std::wstring GetTooltipText(size_t index);

protected:
    const EventId* GetEventIds() const override;

private:
    // The dispatch stages.
    bool ProcessOwnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    bool ProcessDefaultButtonMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    LRESULT OnInitDialog();
    LRESULT OnShowDialog(const wchar_t* name);
    void OnSpawnDialog(wchar_t* name);
    void OnEndDialog();
    void OnEnableCancel(bool enable);
    LRESULT OnMessageBox(const MessageBoxRequest* request);
    void OnQuit(int exitCode);
    void OnDestroy();
    void OnCancel();
    bool OnSetCursor(HWND window, LPARAM lParam, LRESULT& result);
    bool OnCtlColor(HDC dc, HWND control, LRESULT& result);
    void OnWindowPosChanging(WINDOWPOS* position);
    void OnResizeRequest(const Event& event);
    void OnRecenterRequest(const Event& event);
    void CenterOverOwner();

    // Building.
    NativeControl* CreateControl(ControlRecord* record, NativeControl* parent);
    void CreateChildren(NativeControl* control);
    void ReleaseControls();
    void DestroyControls();
    void GiveFocus(bool& defaultGetsFocus);
    void ElectDefault(NativeControl* start, bool takeFocus);

    // Keyboard.
    bool IsFocusOnButton(HWND focus) const;
    bool ShouldClickDefaultOnEnter(HWND focus) const;

    // Disk space.
    void StartDiskSpaceTracking();
    void StopDiskSpaceTracking();
    void OnDiskSpaceTimer();

    // Publishing helpers.
    void PublishWindowEvent(EventId id, const std::wstring& arg1);

    EventDispatcher* dispatcher_;
    MsiDbSupport* dbSupport_;
    NativeUI* owner_;
    std::unique_ptr<DialogFrame> frame_;
    std::unique_ptr<CollapsibleGroups> groups_;
    DialogTooltips tooltips_;
    NativeAccelerator accelerators_;
    DialogRecord record_;
    std::unique_ptr<ControlTableReader> reader_;
    std::vector<std::unique_ptr<ControlTableReader>> extraReaders_;
    bool spawned_ = false;
    bool filterRegistered_ = false;
    std::vector<VolumeInfo> volumes_;
    bool tracking_ = false;
    bool recenter_ = false;
    int reloadSuppression_ = -1;
    std::atomic<bool> busy_{false};
    bool sizeChangeAllowed_ = false;
    std::vector<std::unique_ptr<NativeControl>> controls_;
    NativeControl* cancelControl_ = nullptr;
    NativeControl* defaultControl_ = nullptr;
    BackgroundBrushCache brushes_;
    std::vector<HWND> checkBoxes_;
    FreeSpaceQuery freeSpace_;
    ControlCreatorLookup creators_ = &GetControlCreator;
};
