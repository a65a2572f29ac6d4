// MsiBaseInstaller: the hand-over of a run to msiexec.exe and the FASTOEM test.
#include "stubs/setup/eventsystem/MsiBaseInstaller.h"

#include <msiquery.h>
#include <cwctype>

#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/eventsystem/InstallerQueries.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/MsiWrappers.h"
#include "stubs/setup/eventsystem/MsiexecLaunch.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"
#include "stubs/setup/eventsystem/TableRowVisitor.h"
#include "stubs/setup/eventsystem/UiPipeChannel.h"
#include "stubs/setup/eventsystem/WiCallBackHandler.h"

#include <algorithm>

namespace {

// Passed as the message type to the callback's OnTerminate when a terminating run is handed over.
constexpr uint32_t kTerminateMessage = 0x0D000000;
// Lowest GetMsiDllVersion result that CanUseFastOem accepts: 449 is refused, 450 passes.
constexpr int kFirstFastOemMsiVersion = 450;

// Windows Installer treats a property as public when its name holds no lowercase letter, and only
// public properties can be set on the command line. Digits and underscores pass, so ADDSOURCE is
// accepted and TwPreferFastOem is not. An empty name is refused.
bool IsPublicPropertyName(const std::wstring& name) {
    if (name.empty()) return false;
    for (wchar_t c : name) {
        if (iswlower(c)) return false;
    }
    return true;
}

// Collects NAME="value" for every public property of the Property table
// whose session value differs from the package's default.
class ChangedPropertyCollector : public TableRowVisitor {
public:
    ChangedPropertyCollector(MSIHANDLE session, std::vector<std::wstring>& out) : session_(session), out_(out) {}

    // Expects the name in values[0] and the package's default in values[1], the order of the
    // column list in RunMsiexec. It answers true on every path, so one skipped row does not end
    // the table read.
    bool OnRow(const std::vector<std::wstring>& values) override {
        if (values.size() < 2 || !IsPublicPropertyName(values[0])) return true;
        const std::wstring current = GetInstallerProperty(session_, values[0]);
        // A property that was emptied in the session also differs from its default. It goes out as
        // NAME="" so that the default does not come back in the new process.
        if (current == values[1]) return true;
        std::wstring quoted;
        // Inside a quoted property value msiexec.exe reads two quotation marks as one literal
        // mark. The value a"b therefore travels as NAME="a""b"; a single mark would end the value
        // early.
        for (wchar_t c : current) {
            quoted += c;
            if (c == L'"') quoted += L'"';
        }
        out_.push_back(values[0] + L"=\"" + quoted + L"\"");
        return true;
    }

private:
    MSIHANDLE session_;
    std::vector<std::wstring>& out_;
};

// Tells whether a component named in the visited rows is about to be installed. The answer lives
// in the visitor because ReadTable's own result only says whether rows were read.
class IsolatedComponentCheck : public TableRowVisitor {
public:
    explicit IsolatedComponentCheck(MSIHANDLE session) : session_(session) {}

    bool OnRow(const std::vector<std::wstring>& values) override {
        for (const std::wstring& component : values) {
            INSTALLSTATE installed = INSTALLSTATE_UNKNOWN;
            INSTALLSTATE action = INSTALLSTATE_UNKNOWN;
            // The comparison relies on the order of INSTALLSTATE: unknown is -1 and absent is 2,
            // while local, source and default are 3 to 5. Only a component that will be present
            // after the run counts. A name the session does not know fails the call and is passed
            // over.
            if (MsiGetComponentStateW(session_, component.c_str(), &installed, &action) == ERROR_SUCCESS &&
                action > INSTALLSTATE_ABSENT) {
                installing_ = true;
                // One hit settles the question, so false stops the table read.
                return false;
            }
        }
        return true;
    }
    bool IsInstalling() const { return installing_; }

private:
    MSIHANDLE session_;
    bool installing_ = false;
};

// Writes text to the installer log as an information message.
void LogInfo(MSIHANDLE session, const wchar_t* text) {
    // The text goes into field 0, which the installer uses as the format string of the message.
    // Square brackets in it would be taken as references to fields or properties.
    ScopedMsiHandle record(MsiCreateRecord(2));
    if (!record) return;
    MsiRecordSetStringW(record.Get(), 0, text);
    MsiProcessMessage(session, INSTALLMESSAGE_INFO, record.Get());
}

}  // namespace

// Answers true when msiexec.exe has taken the run over, now or in an earlier call, and false when
// this process has to carry on itself. A repeated call starts nothing.
bool MsiBaseInstaller::HandOverToMsiexec(bool terminating, bool force) {
    if (handedToMsiexec_) return true;
    if (terminating) {
        if (callback_) {
            // The UI query is detached before the terminate message is delivered.
            callback_->SetUiQuery(nullptr);
            callback_->OnTerminate(kTerminateMessage, std::wstring(), 0);
        }
        RunMsiexec();
        return true;
    }
    const int32_t uiLevel = settings_->uiLevel;
    // Of the levels above 3, those without bit 0x2 stay in this process unless an instance is set:
    // 4 and 5 return here, while 6 and 7 go on. Level 3 and below also go on to the tests that
    // follow.
    if (uiLevel > 3 && !(uiLevel & 0x2) && !settings_->instance) return false;
    const bool uiProcess = !settings_->HasClientProcessId();
    // Tested before force, so a UI process with listed product codes switches to the reduced UI
    // and keeps the run even when force is set.
    if (uiProcess && !settings_->setupProductCodes.empty()) {
        settings_->setupReducedUi = true;
        return false;
    }
    // Only a UI process needs force. An execute process, recognised by its client process id, gets
    // past this line either way.
    if (uiProcess && !force) return false;
    // The resume-after-reboot registration of the setup does not exist yet,
    // so there is nothing to remove before msiexec.exe takes over.
    RunMsiexec();
    return true;
}

// Gathers the property assignments while the session is still open, lets go of the session, starts
// msiexec.exe and keeps its exit code. The order matters: after CloseSession the changed values
// can no longer be read.
void MsiBaseInstaller::RunMsiexec() {
    // Without an open session nothing differs from the package's defaults:
    // the command line's own assignments travel in the argument list.
    std::vector<std::wstring> forwarded;
    if (session_ && dbSupport_) {
        static const wchar_t* const kColumns[] = {L"Property", L"Value", nullptr};
        static const wchar_t* const kOrder[] = {nullptr};
        ChangedPropertyCollector collector(session_, forwarded);
        dbSupport_->ReadTable(L"Property", kColumns, kOrder, nullptr, &collector);
    }
    // The setup's own properties (prerequisite lists and return values) are
    // in no Property table: they travel as they are.
    std::vector<std::pair<std::wstring, std::wstring>> setup(setupProperties_.begin(), setupProperties_.end());
    // Sorting by name makes the order on the command line independent of the order in which the
    // container yields its entries.
    std::sort(setup.begin(), setup.end());
    for (const auto& entry : setup) {
        const std::wstring prefix = entry.first + L"=";
        // A value already taken from the session wins over the setup's own. The prefix includes
        // the equals sign, so an entry for AB is not mistaken for one for ABC.
        if (std::any_of(forwarded.begin(), forwarded.end(),
                        [&](const std::wstring& given) { return given.compare(0, prefix.size(), prefix) == 0; }))
            continue;
        std::wstring quoted;
        for (wchar_t c : entry.second) {
            quoted += c;
            if (c == L'"') quoted += L'"';
        }
        forwarded.push_back(prefix + L"\"" + quoted + L"\"");
    }
    // Set before the launch, so even a failed start counts as handed over and HandOverToMsiexec
    // does not try a second time.
    handedToMsiexec_ = true;
    // msiexec.exe takes the product over: this process lets go of its session
    // and database first. Wine's msiexec.exe cannot remove a product whose
    // session another process holds open (1627).
    if (dbSupport_)
        dbSupport_->Attach(0);
    CloseSession();

    static const std::deque<std::wstring> kNoArguments;
    const std::deque<std::wstring>& arguments = settings_->arguments ? *settings_->arguments : kNoArguments;
    DWORD code = 0;
    // A start that fails with a code stores that code as the exit code. One that fails with code 0
    // leaves exitCode_ at its earlier value.
    if (RunMsiexecProcess(BuildMsiexecCommandLine(arguments, forwarded), code)) {
        WriteFastOemEstimatedSize(*settings_, code);
        exitCode_ = static_cast<int32_t>(code);
    } else if (code != 0) {
        exitCode_ = static_cast<int32_t>(code);
    }
    // An execute process reports msiexec.exe's result to its UI process now:
    // the terminate exchange.
    if (channel_ && channel_->HasPipe() && settings_->HasClientProcessId()) {
        channel_->SetFinalResult(static_cast<uint32_t>(exitCode_));
        channel_->Shutdown();
    }
}

// Runs through the conditions one by one and stops at the first that fails. The version and opt-in
// tests refuse silently; each later refusal leaves its reason in the installer log.
bool MsiBaseInstaller::CanUseFastOem() {
    if (GetMsiDllVersion() < kFirstFastOemMsiVersion) return false;
    auto property = [this](const wchar_t* name) { return GetInstallerProperty(session_, name); };
    if (property(L"TwPreferFastOem") != L"1") return false;
    if (property(L"ALLUSERS") != L"1") {
        LogInfo(session_, L"FASTOEM denied: Per User Installation");
        return false;
    }
    if (!IsFirstTimeInstall()) {
        LogInfo(session_, L"FASTOEM denied: Not FirstTime Install");
        return false;
    }
    const std::wstring appDir = property(L"APPDIR");
    const std::wstring extractionFolder = extractionFolder_ ? *extractionFolder_ : std::wstring();
    // The first three characters hold the drive, compared without regard to case: C:\App and
    // c:\Temp match, D:\App and C:\Temp do not. A shorter path, including the empty one used when
    // no extraction folder is set, is refused because it names no drive root.
    if (appDir.size() < 3 || extractionFolder.size() < 3 ||
        _wcsnicmp(appDir.c_str(), extractionFolder.c_str(), 3) != 0) {
        LogInfo(session_, L"FASTOEM denied: Install On other drive than extract drive");
        return false;
    }
    if (!property(L"ADDSOURCE").empty()) {
        LogInfo(session_, L"FASTOEM denied: Some features run from source");
        return false;
    }
    if (!property(L"ADVERTISE").empty()) {
        LogInfo(session_, L"FASTOEM denied: Some features are advertised");
        return false;
    }
    if (!property(L"REMOVE").empty()) {
        LogInfo(session_, L"FASTOEM denied: Some features are being removed");
        return false;
    }
    if (dbSupport_) {
        static const wchar_t* const kColumns[] = {L"Component_Shared", L"Component_Application", nullptr};
        static const wchar_t* const kOrder[] = {nullptr};
        IsolatedComponentCheck check(session_);
        // The visitor's answer counts here, not ReadTable's result. If the table yields no rows,
        // IsInstalling stays false and nothing is refused.
        dbSupport_->ReadTable(L"IsolatedComponent", kColumns, kOrder, nullptr, &check);
        if (check.IsInstalling()) {
            LogInfo(session_, L"FASTOEM denied: Some isolated components are being installed");
            return false;
        }
    }
    return true;
}
