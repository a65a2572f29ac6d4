#pragma once
// The installer of a full external-UI installation: walks the package's
// user-interface sequence itself, row by row, runs each action in the session,
// shows the final dialogs of the sequence, and at the end sends the
// end-of-installation and terminate messages and closes the session on a
// thread of its own within GetCloseTimeout.
//
// OnEvent runs on whichever thread publishes; the post-action queue, the
// remembered rows, the current dialog and the changed property names are
// guarded by one lock.
#include <windows.h>
#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/core/Holders.h"
#include "stubs/setup/eventsystem/ForwardingRowVisitor.h"
#include "stubs/setup/eventsystem/MsiBaseInstaller.h"
#include "stubs/setup/eventsystem/TableRowVisitor.h"

// Result of Run when ConfirmStart declined.
constexpr int32_t kStartDeclined = 50;

class MsiInstaller : public MsiBaseInstaller, public TableRowVisitor {
public:
    // sequenceTable: "InstallUISequence" or "AdminUISequence".
    MsiInstaller(SessionSettings* settings, std::wstring* extractionFolder, UiPipeChannel* channel,
                 PreparingDialog* preparingDialog, const std::wstring& sequenceTable);
    ~MsiInstaller() override;

    // TwPropertyChanged, TwPostAction, TwStopINST, TwIsFinalDialog,
    // TwIsElevationReq and the modal-dialog notice (5053).
    bool OnEvent(const Event& event) override;
    void Unsubscribe(EventDispatcher* dispatcher) override;
    void Subscribe(EventDispatcher* dispatcher) override;
    std::wstring GetName() const override { return L"MsiInstaller"; }

    // The result of the run: 0 success, 1602 user exit, 1603 fatal error,
    // 1626 (counts as success), the msiexec.exe exit code after a hand-over,
    // or 50 when ConfirmStart declined. Without an open session the open
    // result, at once.
    int32_t Run() override;
    // The forwarded properties, first source first: changed folders, the
    // execute properties, the names the UI changed, the well-known names, the
    // command line's, SecureCustomProperties, every name with a default, and
    // the setup's properties.
    void CollectForwardedProperties() override;
    // Whether the run may start; true here.
    virtual bool ConfirmStart() { return true; }
    // TW_UNINSTALLER="<uninstaller path>" when the uninstaller name is set and
    // passes IsPlainFileName, then the base's FASTOEM arguments.
    void AppendExecuteArguments(std::wstring& commandLine) override;
    // After the execute phase of a first installation that succeeded: copies
    // the SaveExtUIStub file from the package's folder (deleted afterwards),
    // or else this executable and its .INI companion, to the uninstaller
    // path. Nothing is copied when the uninstaller name is not a plain file
    // name (a log line tells why). Copy failures are ignored.
    void InstallUninstallerCopy() override;

    // "[CommonAppDataFolder]" when ALLUSERS = 1 holds in the session, else
    // "[LocalAppDataFolder]", formatted (ends with a backslash).
    std::wstring GetUninstallerDataFolder();
    // The data folder, "Halvorn\Tarnwick\", ProductCode, "\" and
    // TW_EXTERNALUIUNINSTALLERNAME. Empty (and a log line) when that name or
    // the product code is not a plain file name, or the name is empty.
    std::wstring GetUninstallerPath();
    // Runs "<system>\msiexec.exe /i <package> TW_CLEAR_TEMP=1 /qn" and waits
    // for it (serving sent messages): the installer's cached temporary
    // package is cleared. Nothing for an empty path or a start failure.
    void RunTempPackageCleanup(const std::wstring& packagePath);

    // One row of a sequence read: final-dialog rows are remembered, others
    // remembered and run. False stops the walk.
    bool OnSequenceRow(const SequenceRow& row);
    // Runs one action of the sequence; true when the walk may go on.
    bool DoAction(const std::wstring& name);
    // TW_CLOSE_TIMEOUT of the session (see ParseCloseTimeout).
    int GetCloseTimeout();
    // Runs the queued post actions in order; false when a queued DoAction
    // stopped the run.
    bool ProcessPostActions();

    // One BootstrapperUISequence row (also the two style actions of the UI
    // sequence): a setup step (language, prerequisites), an action or a
    // dialog. A dialog is shown as "BasicUIDlg" (modeless) or skipped
    // (modal) with basic UI, skipped in quiet runs. False stops the walk.
    bool OnControlEvent(const SequenceRow& row);
    // Closes the session for a setup step (BootstrapperStep), does the step
    // and opens the session again, with the saved properties set once more.
    // The result code becomes the failing re-open's; after a prerequisite
    // step it keeps the step's code. A path that closes nothing leaves the
    // result code alone. The current step is kStepNone afterwards, whatever
    // the path. An instance step the user declines (upgrade question) gives
    // 1602 and closes nothing; one that needs the argument list's second
    // element where there is none gives 1603.
    int32_t ReopenAfterBootstrapperStep(int32_t stepKind);
    // The forwarded properties, with TW_TempFile's names, TW_IE_Ver and
    // TWEXTERNALUI offered whatever their letter case.
    void SaveSessionProperties();
    // Sets the saved assignments in the (new) session and forgets them; the
    // result of TW_DpiContentScale there.
    int32_t RestoreSessionProperties();
    // The setup's six prerequisite stage texts from the package's UIText.
    void LoadPrereqStageTexts();
    // The setup's prerequisite results and found/missing lists as session
    // properties, kept for the execute phase too.
    void ApplySetupProperties();

    const std::wstring& GetSuccessDialog() const { return successDialog_; }
    const std::wstring& GetUserExitDialog() const { return userExitDialog_; }
    const std::wstring& GetFatalErrorDialog() const { return fatalErrorDialog_; }
    std::unordered_set<std::wstring> GetChangedProperties() const;
    bool IsSuccess() const { return success_; }

protected:
    const EventId* GetEventIds() const override;
    // TableRowVisitor: values are Action, Condition, Sequence.
    bool OnRow(const std::vector<std::wstring>& values) override;

    bool RememberFinalDialog(const SequenceRow& row);
    bool RunSequenceRow(const SequenceRow& row);
    bool ReplayFromCurrentDialog();
    bool CheckBeforeAction(const std::wstring& name);
    bool AfterAction();
    bool RunFinalDialog(const std::wstring& dialog);
    void SetExternalUiProperties();
    void SetBrowserVersionProperties();
    void ReadSequence(const wchar_t* where, bool ordered);
    bool EnvironmentChanges();
    void CloseSessionWithin(MSIHANDLE endRecord, int timeout);
    std::wstring GetSessionProperty(const std::wstring& name);
    void SetSessionProperty(const std::wstring& name, const std::wstring& value);
    bool EvaluateCondition(const std::wstring& condition);
    bool HasClientProcessId() const;
    bool PublishEvent(const Event& event);
    // Reads table's rows (Action, Condition, Sequence; ordered by Sequence)
    // first, then hands each to OnControlEvent until one answers false.
    void ReadControlEventRows(const std::wstring& table, const wchar_t* where);
    bool RunBootstrapperDialogRow(const SequenceRow& row);
    void ReopenForLanguage();
    void PrepareForPrerequisites();
    // False when the step ends here (declined or failed, exitCode set).
    bool ReopenForInstance(bool& relaunch);

    std::wstring userExitDialog_;
    std::wstring successDialog_;
    std::wstring fatalErrorDialog_;
    std::wstring userExitCondition_;
    std::wstring successCondition_;
    std::wstring fatalErrorCondition_;
    std::wstring sequenceTable_;
    bool success_ = true;
    ScopedHandle stopEvent_;
    bool externalUiPackage_ = false;
    EventDispatcher* subscribedTo_ = nullptr;
    int closeTimeout_ = 0;

private:
    // The control-event part: its one row operation is OnControlEvent.
    class ControlEventRows : public TableRowVisitor {
    public:
        explicit ControlEventRows(MsiInstaller* owner) : owner_(owner) {}
        bool OnRow(const std::vector<std::wstring>& values) override;

    private:
        MsiInstaller* owner_;
    };

    ControlEventRows controlEventRows_{this};
    ForwardingRowVisitor controlEventForwarder_{&controlEventRows_};
    mutable CRITICAL_SECTION lock_;
    std::deque<Event> postActions_;
    std::unordered_set<std::wstring> changedProperties_;
};

// A name that stays inside the folder it is joined to: not empty after
// trimming blanks, and without "\\", "/", ":", "..", control characters or
// any of <>"|?*.
bool IsPlainFileName(const std::wstring& name);
// TW_CLOSE_TIMEOUT as milliseconds: "" 500, "-1" -1 (no limit), otherwise the
// leading decimal number (0 for text that is not a number).
int ParseCloseTimeout(const std::wstring& text);
// True when an assignment of the command line preselects features: one of the
// feature-selecting names (ADDLOCAL, REMOVE, ...) with a non-empty value.
bool IsPreselectingAssignment(const std::wstring& name, const std::wstring& value);

// A command-line argument that assigns TRANSFORMS: at least ten characters,
// beginning with "TRANSFORMS" (case-sensitive).
bool IsTransformsArgument(const std::wstring& text);
// The ";"-separated entries of a TRANSFORMS value that a language change
// keeps, in order: an entry equal to "<id>" or ":<id>" of one of languages
// (decimal) is dropped, every other kept. True when an entry was dropped.
bool FilterLanguageTransforms(const std::wstring& value, const std::vector<LANGID>& languages,
                              std::vector<std::wstring>& kept);
// languageTransform (when not empty) and the kept entries joined with ";",
// without a separator around an empty part.
std::wstring JoinTransforms(const std::wstring& languageTransform, const std::vector<std::wstring>& kept);
// A saved NAME="value" assignment as set again: split at the first "=", the
// value without the forwarder's one quote at each end, its doubled quotes
// single again and the backslash added before a closing quote taken off.
void ParseSavedAssignment(const std::wstring& assignment, std::wstring& name, std::wstring& value);
// The Error table number shown for a failed prerequisite step's code: 4155
// (size or digest), 4153 (mandatory missing), 4190, else 4187; 0 for 0.
int GetPrereqStepMessage(int32_t stepError);

// One piece of an instance's argument text.
struct InstanceArgument {
    std::wstring name;
    std::wstring value;
    bool assignment;  // NAME=value; else a bare argument (name == value)
};
// The text cut at blanks outside double quotes (empty pieces left out), each
// piece split at its first "=" with double quotes taken off both ends of name
// and value.
std::vector<InstanceArgument> SplitInstanceArguments(const std::wstring& text);
