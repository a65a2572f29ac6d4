#pragma once
// The program's external user-interface handler for Windows Installer. Every
// message of the session arrives here on the installer thread; it is answered
// with the code the installer expects and turned into published events for
// the user interface and the progress monitor. The same object subscribes to
// the control events that steer the dialog sequence.
//
// Answers: 1 by default; 5 for out-of-disk-space; 0 for message types not
// handled; -1 for every message after the first action start while no
// MsiDbSupport is attached; 1 for every message after the terminate message.
#include <windows.h>
#include <msi.h>
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/core/Holders.h"
#include "stubs/setup/eventsystem/DialogStack.h"
#include "stubs/setup/eventsystem/EventSubscriber.h"
#include "stubs/setup/eventsystem/InstallMessageType.h"
#include "stubs/setup/eventsystem/ThreadNestingLimit.h"
#include "stubs/setup/eventsystem/TimeRemainingEstimator.h"

class EmbeddedUiLibrary;
class EventDispatcher;
class IBootstrapper;
class MsiDbSupport;
class UiPipeChannel;
struct SessionSettings;

class WiCallBackHandler : public EventSubscriber {
public:
    // Creates the four process-named events (signalled). dispatcher is not
    // owned and must outlive the handler; pipe may be null.
    WiCallBackHandler(EventDispatcher* dispatcher, UiPipeChannel* pipe);
    // Restores the handlers that were registered before this one.
    ~WiCallBackHandler() override;
    WiCallBackHandler(const WiCallBackHandler&) = delete;
    WiCallBackHandler& operator=(const WiCallBackHandler&) = delete;

    // Registers this object with msi.dll as the context of its callbacks:
    // with msiDllVersion 310 or later the string handler for show-dialog
    // messages only (0x4000) and the record handler for the rest (0x2003FFF);
    // before that the string handler alone (0x2007FFF). Keeps the previous
    // handlers for the destructor. False when a registration failed.
    bool Register(int msiDllVersion);

    static int WINAPI StringCallback(LPVOID context, UINT type, LPCWSTR text);
    static int WINAPI RecordCallback(LPVOID context, UINT type, MSIHANDLE record);

    // Callback interface.
    int OnMessage(uint32_t type, const wchar_t* text);
    int OnRecordMessage(uint32_t type, MSIHANDLE record);
    void SetSessionSettings(SessionSettings* settings) { settings_ = settings; }
    int OnActionStart(uint32_t type, const std::wstring& text, uint32_t flags);
    int OnActionData(uint32_t type, const std::wstring& text, uint32_t flags);
    int OnCommonData(uint32_t type, const std::wstring& text, uint32_t flags);
    int OnInitialize(uint32_t type, const std::wstring& text, uint32_t flags);
    int OnTerminate(uint32_t type, const std::wstring& text, uint32_t flags);
    // Shows a dialog of the package and answers the dialog step's result.
    int OnShowDialog(uint32_t type, const std::wstring& dialog, uint32_t flags);
    void OnRunEnd() { ++runEndCount_; }
    void SetChainedCallback(EmbeddedUiLibrary* library) { chainedCallback_ = library; }
    void SetUiQuery(IBootstrapper* bootstrapper) { uiQuery_ = bootstrapper; }

    // Members set by the run.
    void SetDbSupport(MsiDbSupport* dbSupport) { dbSupport_ = dbSupport; }
    // An event signalled once the native UI's run has ended (not owned; null:
    // none). Every wait of the handler ends on it too, so a UI that is gone
    // never holds the installer thread or a publisher thread: a dialog step
    // then fails (kStepFailed), a waiting control event answers false. Set it
    // back to null before the handle is closed, while nothing waits.
    void SetUiEndedEvent(HANDLE uiEnded) { uiEnded_ = uiEnded; }
    void SetPreviousHandlers(INSTALLUI_HANDLERW stringHandler, INSTALLUI_HANDLER_RECORD recordHandler);

    // EventSubscriber.
    bool OnEvent(const Event& event) override;
    std::wstring GetName() const override { return L"WiCallBackHandler"; }

    // The answer of a dialog step that cannot be done (nobody shows the
    // dialog, or the UI ended meanwhile): MsiDoActionW of the dialog then
    // fails with 1603 instead of going on as if the user had confirmed it.
    static constexpr int kStepFailed = IDABORT;

    // Blocks until no modal dialog step is in progress; answers result
    // (kStepFailed when the UI ended first).
    int WaitForModal();
    // The end of the run (also at the terminate message): from now on no
    // control event waits for the installer thread or a dialog any more, and
    // the waits going on ("_sho_evt", "_edlg_evt", "_mdl_evt", "_ddlg_evt")
    // are released; the released control events answer false, so that the
    // publisher threads can end. May be called more than once.
    void ReleaseWaits();
    // CheckTargetPath (2021): true when the path or one of its parent folders
    // exists (long-path prefixed when needed), else whether the path as given
    // is a UNC path.
    static bool CheckTargetPath(const std::wstring& path);
    // REBOOT starting with "F" requests a restart; true when one is requested
    // and REBOOT does not start with "S" or "R".
    bool IsRebootRequired();
    // Asked once at the end of a successful run: true means restart now.
    // Never true in the execute process or in a quiet run.
    bool AskReboot();
    // The session settles the restart question itself: no request is left
    // and nothing is asked any more.
    void SuppressReboot();
    int GetResult() const { return result_; }
    bool IsRebootRequested() const { return rebootRequested_; }
    const TimeRemainingEstimator& GetProgress() const { return progress_; }

protected:
    const EventId* GetEventIds() const override;

private:
    int RouteMessage(InstallMessageType type, const std::wstring& text, uint32_t flags);
    int RouteRecordMessage(InstallMessageType type, MSIHANDLE record, uint32_t flags);
    int ForwardToUiProcess(uint32_t type, const std::wstring& text, MSIHANDLE record, bool& handled);
    int OnUser(const std::wstring& text, uint32_t flags);
    int OnInfo(const std::wstring& text, uint32_t flags);
    int ShowError(const std::wstring& text, uint32_t flags);
    int OnFilesInUse(const std::wstring& text);
    int OnRmFilesInUse(const std::wstring& text);

    // Progress, action and common-data messages (WiCallBackHandlerProgress.cpp).
    int OnProgress(const std::wstring& text);
    void PublishProgress(const std::wstring& text);
    void UpdateTimeRemaining();
    void PublishCommonData(const std::wstring& text);
    void ParseLogLine(const std::wstring& text, bool fromActionStart);
    void ReadRunTexts();
    void ReadRebootProperties();

    // The restart question (WiCallBackHandlerReboot.cpp).
    bool IsQuietRun() const;
    // The string resource's question with the product name.
    std::wstring GetStandardRebootText() const;

    // Dialog steps (WiCallBackHandlerDialogs.cpp).
    bool EndDialog(const std::wstring& mode, const std::wstring& dialog);
    // Whether the package has a Dialog row of the name; false without a
    // session adapter.
    bool HasDialogRow(const std::wstring& dialog) const;
    // SpawnDialog (2003): holds the dialog step while the dialog is up. A name
    // without a Dialog row, or a spawn nobody takes, leaves the step as it
    // was and answers false.
    bool OnSpawnDialogEvent(const Event& event);
    void CloseTopDialog();
    // Publishes TwCreateSpawnDialog for event's Arg1 over the top dialog;
    // true when somebody handled it.
    bool SpawnDialog(const Event& event);
    bool PublishToTopDialog(EventId id);

    // Control events that wait for the installer thread or for a dialog
    // (WiCallBackHandlerPostActions.cpp). They run on publisher threads.
    bool OnDoAction(const Event& event);
    // Hands a TwPostAction to the installer session and waits until the
    // dialog it was asked from is shown again; answers the post action's
    // result (TwSetPostActionRet). A DoAction while no dialog step is in
    // progress runs at once and answers true.
    bool QueuePostAction(const Event& post);
    bool SpawnWaitDialog(const Event& event);
    bool ResetDialog();
    // 5046: the rows of a control of the current dialog; at most
    // kMaxEventsControlDepth nested on one thread.
    bool RunControlEvents(const std::wstring& control);
    // 5054: spawns the dialog of Arg1 and waits until it ends; true when it
    // ended with "Exit".
    bool WaitForSpawnedDialog(const Event& event);
    // The rows of ErrorDlg's control "Y" after an error box.
    void RunErrorDialogRows();
    bool Publish(const Event& event);
    // Waits for event or the end of the UI: WAIT_OBJECT_0 for the event,
    // kUiEndedWake when the UI ended first, WAIT_TIMEOUT.
    DWORD WaitFor(HANDLE event, DWORD milliseconds);
    // Without limit but for the end of the UI: true when event was signalled.
    bool WaitWithoutLimit(HANDLE event, bool countAsWaited);

    static constexpr DWORD kUiEndedWake = WAIT_OBJECT_0 + 1;

    static constexpr int kMaxEventsControlDepth = 8;

    std::atomic<int> result_{1};
    EventDispatcher* dispatcher_;
    INSTALLUI_HANDLERW previousStringHandler_ = nullptr;
    INSTALLUI_HANDLER_RECORD previousRecordHandler_ = nullptr;
    bool registered_ = false;
    ScopedHandle modalEvent_;
    ScopedHandle showEvent_;
    ScopedHandle endDialogEvent_;
    ScopedHandle destroyedEvent_;
    DialogStack dialogs_;
    MsiDbSupport* dbSupport_ = nullptr;
    std::atomic<bool> actionStarted_{false};
    SessionSettings* settings_ = nullptr;
    std::atomic<bool> postActionResult_{false};
    std::atomic<bool> restartManagerRestart_{false};
    std::atomic<bool> rebootRequested_{false};
    std::atomic<bool> rebootAnswered_{false};
    std::atomic<bool> autoIgnoreFilesInUse_{false};
    TimeRemainingEstimator progress_;
    std::wstring productName_;
    std::wstring rebootText_;
    std::wstring rebootTextAlt_;
    std::wstring rebootPrompt_;
    std::wstring rebootMode_;
    std::wstring chainCaption_;
    wchar_t chainOperation_ = 0;
    std::atomic<uint32_t> chainThreadId_{0};
    std::atomic<int32_t> suppressCount_{0};
    int32_t runEndCount_ = 0;
    UiPipeChannel* pipe_;
    bool lastLogEventHandled_ = false;
    std::wstring actionStartPrefix_;
    std::wstring actionEndPrefix_;
    std::wstring actionPrefix_;
    EmbeddedUiLibrary* chainedCallback_ = nullptr;
    IBootstrapper* uiQuery_ = nullptr;
    std::atomic<bool> releasing_{false};
    std::atomic<HANDLE> uiEnded_{nullptr};
    ThreadNestingLimit eventsControlDepth_{kMaxEventsControlDepth};
};

// The text before the first "[", "]" or ":" of message (all of it when none).
std::wstring GetTemplatePrefix(const std::wstring& message);
