/*
 * Turns an msiexec-style command line into settings and starts the installation they describe. Run
 * splits the text, keeps the list in the manager, resets the switches through Init and calls
 * Execute. Execute parses the list, lets AppendMoreCommandLine fetch further arguments over a pipe
 * when the run serves a UI process, and then picks RunAction on this thread or RunWithUiThread.
 * These steps share the settings, which point to the argument list; the list is parsed again from
 * its start after it grows. A failed parse leaves the settings partly filled, and the quiet test
 * works with what was read until then.
 */
#include "stubs/setup/ExternalUiManager.h"
#include "platform/core/CommandLine.h"
#include "platform/core/ResourceModule.h"
#include "platform/core/ResourceTexts.h"
#include "platform/core/StringUtil.h"
#include "resources/resource.h"
#include "stubs/setup/bootstrapper/IBootstrapper.h"
#include "stubs/setup/eventsystem/InstallerUiSeams.h"
#include <msi.h>
#include <cwchar>

// Only the address is kept, so changes the caller makes to the list are seen by the next parse.
// Init replaces the pointer, and Run makes it point to the manager's own list.
ExternalUiManager::ExternalUiManager(std::deque<std::wstring>& arguments) {
    settings_.arguments = &arguments;
}

// The handles close in reverse order of declaration: the events, then the
// worker thread's handle.
ExternalUiManager::~ExternalUiManager() = default;

namespace {

// The top bit is set, so the int32_t results of Execute and Run carry this code as -536870911; a
// cast back to uint32_t restores it for FormatErrorText.
constexpr uint32_t kBadCommandLine = 0xE0000001;

// The low three bits of uiLevel hold the base level and the higher bits its flags: "/qb+!" is
// 0xA3, that is 0x80 + 0x20 + 0x03.
struct UiLevelOption {
    const wchar_t* option;
    int32_t uiLevel;
};

// INSTALLUILEVEL values with their flag bits (0x20 hide cancel, 0x40 progress
// only, 0x80 end dialog).
const UiLevelOption kUiLevelOptions[] = {
    {L"/qn", 0x02},   {L"/q", 0x02},    {L"/qb", 0x03},   {L"/qb!", 0x23},  {L"/qr", 0x04},
    {L"/qf", 0x85},   {L"/qn+", 0x82},  {L"/qb+", 0x83},  {L"/qb+!", 0xA3}, {L"/qb!+", 0xA3},
    {L"/qb-", 0x43},  {L"/qb-!", 0x63}, {L"/qb!-", 0x63},
};

struct RepairLetter {
    wchar_t letter;
    uint32_t bit;
};

// The letters are lower case and the search for them is exact, so the parser lowers the argument
// first. Neither '/' nor 'f' is listed, which lets ParseRepairFlags scan the whole switch without
// skipping its start.
const RepairLetter kRepairLetters[] = {
    {L'p', RepairModeMissingFile},   {L'o', RepairModeOlderVersion},     {L'e', RepairModeEqualVersion},
    {L'd', RepairModeDifferentVersion}, {L'c', RepairModeChecksum},      {L'a', RepairModeAllFiles},
    {L'u', RepairModeUserRegistry},  {L'm', RepairModeMachineRegistry},  {L's', RepairModeShortcuts},
    {L'v', RepairModeCachePackage},
};

bool Is(const std::wstring& argument, const wchar_t* option) {
    return _wcsicmp(argument.c_str(), option) == 0;
}

// The whole argument has to match, ignoring case, so "/qb" never catches "/qb!" and the order of
// the table does not matter.
const UiLevelOption* FindUiLevel(const std::wstring& argument) {
    for (const UiLevelOption& entry : kUiLevelOptions) {
        if (Is(argument, entry.option))
            return &entry;
    }
    return nullptr;
}

// Exactly two characters are compared, so prefix must be two characters long. What follows them is
// left to the caller, as with the "*v" of "/l*v".
bool HasPrefix(const std::wstring& argument, const wchar_t* prefix, bool ignoreCase) {
    if (argument.size() < 2)
        return false;
    return ignoreCase ? _wcsnicmp(argument.c_str(), prefix, 2) == 0 : argument.compare(0, 2, prefix) == 0;
}

// "/i" and "/x" name either an installed product (a GUID) or a package.
void SetTarget(SessionSettings& settings, const std::wstring& value) {
    if (IsGuid(value))
        settings.productCode = value;
    else
        settings.packagePath = value;
}

}  // namespace

// The order of the tests matters. "/log" also begins with "/l" and "/forcerestart" with "/f", so
// the exact options must be tested before those prefixes, or they would be read as log modes or
// repair letters and swallow the next argument. The '=' test follows the prefixes, so a log or
// repair switch that contains '=' is not taken for a property.
uint32_t ExternalUiManager::ParseCommandLine() {
    if (!settings_.arguments || settings_.arguments->empty())
        return kBadCommandLine;
    const std::deque<std::wstring>& args = *settings_.arguments;
    SessionSettings& s = settings_;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::wstring& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // Moves i onto the value, so the loop does not read it as an option of its own. The
        // reference a was bound earlier and still names the option afterwards. The value is taken
        // as it stands, even if it looks like a switch.
        auto takeValue = [&](std::wstring& value) {
            if (!hasValue)
                return false;
            value = args[++i];
            return true;
        };
        std::wstring value;

        if (Is(a, L"/i") || Is(a, L"/package")) {
            if (!takeValue(value))
                return kBadCommandLine;
            s.action = InstallActionInstall;
            SetTarget(s, value);
        } else if (Is(a, L"/a")) {
            if (!takeValue(value))
                return kBadCommandLine;
            s.action = InstallActionAdmin;
            s.packagePath = value;
        } else if (Is(a, L"/n")) {
            // The action is left alone here; it comes from another switch such as "/i".
            if (!takeValue(value))
                return kBadCommandLine;
            s.productCode = value;
            s.instance = true;
        } else if (HasPrefix(a, L"/j", false)) {
            if (!takeValue(value))
                return kBadCommandLine;
            s.action = InstallActionAdvertise;
            s.packagePath = value;
            // Unlike the other switches, "/j" is matched with its case. A plain "/j" or another
            // suffix still advertises but sets neither flag.
            if (a == L"/ju")
                s.advertisePerUser = true;
            else if (a == L"/jm")
                s.advertisePerMachine = true;
        } else if (Is(a, L"/t")) {
            if (!takeValue(value))
                return kBadCommandLine;
            SplitTransforms(value);
        } else if (Is(a, L"/x") || Is(a, L"/uninstall")) {
            if (!takeValue(value))
                return kBadCommandLine;
            s.action = InstallActionUninstall;
            SetTarget(s, value);
        } else if (Is(a, L"/quiet")) {
            s.quiet = true;
        } else if (Is(a, L"/passive")) {
            s.passive = true;
        } else if (const UiLevelOption* level = FindUiLevel(a)) {
            // The level is assigned, not combined, so the last such switch on the line wins.
            s.uiLevel = level->uiLevel;
        } else if (Is(a, L"/norestart")) {
            s.noRestart = true;
        } else if (Is(a, L"/promptrestart")) {
            s.promptRestart = true;
        } else if (Is(a, L"/forcerestart")) {
            s.forceRestart = true;
        } else if (Is(a, L"/log")) {
            if (!takeValue(value))
                return kBadCommandLine;
            s.logFile = ResolveLogPath(value);
        } else if (HasPrefix(a, L"/l", true)) {
            if (!takeValue(value))
                return kBadCommandLine;
            ParseLogModes(StringUtil::ToLower(a), s.logModes);
            s.logFile = ResolveLogPath(value);
        } else if (HasPrefix(a, L"/f", true)) {
            if (!takeValue(value))
                return kBadCommandLine;
            ParseRepairFlags(StringUtil::ToLower(a));
            s.action = InstallActionRepair;
            s.packagePath = value;
        } else if (a.find(L'=') != std::wstring::npos) {
            // The split is at the first '=', so the value may contain more of them: "path=a=b"
            // sets PATH to "a=b". Nothing after the '=' gives an empty value.
            size_t equals = a.find(L'=');
            s.SetProperty(StringUtil::ToUpper(a.substr(0, equals)), a.substr(equals + 1));
        } else if (Is(a, L"/uithread")) {
            s.uiThread = true;
        } else if (Is(a, L"/no_ini")) {
            s.noIni = true;
        } else {
            return kBadCommandLine;
        }
    }
    return 0;
}

// Bits are only added, so the order and repetition of letters do not matter: "/fomus" sets the
// bits of o, m, u and s, and a plain "/f" sets none.
void ExternalUiManager::ParseRepairFlags(const std::wstring& text) {
    for (const RepairLetter& entry : kRepairLetters) {
        if (text.find(entry.letter) != std::wstring::npos)
            settings_.repairModes |= entry.bit;
    }
}

void ExternalUiManager::SplitTransforms(const std::wstring& text) {
    for (const std::wstring& transform : StringUtil::Split(text, L";"))
        settings_.transforms.push_back(transform);
}

// Parsing only turns switches on and adds repair bits. Without this reset before Execute, a second
// run on the same manager would inherit the switches of the first.
void ExternalUiManager::Init(PreparingDialog* preparingDialog, std::deque<std::wstring>& arguments) {
    SessionSettings& s = settings_;
    s.arguments = &arguments;
    s.preparingDialog = preparingDialog;
    // The setup's own values; without a setup the fields keep what they hold.
    if (bootstrapper_) {
        s.setupProductCodes = bootstrapper_->GetProductCode().Std();
        s.saveExtUiStub = bootstrapper_->GetSaveExtUiStub().Std();
        s.msiCertData = bootstrapper_->GetMsiCertData().Std();
        s.extractionFolder = bootstrapper_->GetExtractionFolder().Std();
    }
    s.uiLevel = 5;
    s.instance = s.packageCopied = s.advertisePerUser = s.advertisePerMachine = false;
    s.quiet = s.passive = s.noRestart = s.promptRestart = s.forceRestart = false;
    s.logModes = 0;
    s.repairModes = 0;
    s.uiThread = s.noIni = false;
}

// The parse has to come first because AppendMoreCommandLine reads CLIENTPROCESSID from the parsed
// properties. Where the pipe is in use, the final result is set before the channel is shut down.
int32_t ExternalUiManager::Execute() {
    const uint32_t parsed = ParseCommandLine();
    if (parsed != 0) {
        // An unattended run must never block on a box: a quiet switch read
        // before the faulty argument leaves only the exit code.
        if (!IsQuietRun())
            ShowErrorBox(FormatErrorText(parsed), std::wstring(), MB_ICONERROR);
        return static_cast<int32_t>(parsed);
    }
    const int32_t more = AppendMoreCommandLine();
    if (more != 0) {
        // The UI process learns why its execute process gave up.
        if (channel_.HasPipe())
            channel_.SetFinalResult(static_cast<uint32_t>(more));
        channel_.Shutdown();
        return more;
    }
    // Without a client process this run has to provide its own user interface, hence the second
    // thread unless "/uithread" was given. With one, the run stays on this thread.
    if (!settings_.HasClientProcessId()) {
        if (settings_.uiThread)
            return RunAction();
        return RunWithUiThread();
    }
    const int32_t result = RunAction();
    // A run that ended before it recorded a result (a package that could not
    // be opened, a variant without a session) still reports one.
    if (channel_.HasPipe() && !channel_.IsResultPending())
        channel_.SetFinalResult(static_cast<uint32_t>(result));
    channel_.Shutdown();
    return result;
}

int32_t ExternalUiManager::Run(const std::wstring& commandLine, PreparingDialog* preparingDialog) {
    std::deque<std::wstring> arguments;
    // A failure here returns before Init, so the quiet test sees the settings as they were before
    // this call. The box also needs a setup behind the run.
    if (!TokenizeCommandLine(commandLine, arguments)) {
        if (bootstrapper_ && !IsQuietRun())
            ShowErrorBox(LoadResString(IDS_INVALID_COMMAND_LINE), LoadResString(IDS_PRODUCT_NAME), MB_ICONERROR);
        return static_cast<int32_t>(kBadCommandLine);
    }
    // The list moves into a member before Init takes its address, since the settings keep that
    // pointer after this function has returned.
    runArguments_ = std::move(arguments);
    Init(preparingDialog, runArguments_);
    // The module is null only while Execute runs and is then put back, so the caller's later text
    // lookups use its own module again.
    const HMODULE previous = GetResourceModule();
    SetResourceModule(nullptr);
    const int32_t result = Execute();
    SetResourceModule(previous);
    return result;
}

int32_t ExternalUiManager::AppendMoreCommandLine() {
    const std::wstring clientProcessId = settings_.GetProperty(L"CLIENTPROCESSID");
    if (clientProcessId.empty())
        return 0;
    // An id that is no number names no process: no server can match it.
    DWORD uiProcessId = static_cast<DWORD>(wcstoul(clientProcessId.c_str(), nullptr, 10));
    if (uiProcessId == 0)
        uiProcessId = MAXDWORD;
    channel_.ExpectPeer(uiProcessId, nullptr);
    // Only a denied access ends the run here; after another failure to open, it goes on to the
    // next test. GetLastError must be read directly after Open, before another call can change it.
    if (!channel_.Open(false, clientProcessId) && GetLastError() == ERROR_ACCESS_DENIED)
        return ERROR_INSTALL_FAILURE;  // a server that is not our UI process
    if (settings_.GetProperty(L"TW_MORE_CMD_LINE").empty())
        return 0;
    const std::wstring more = channel_.RequestMoreData();
    if (channel_.LastReadFailed()) {
        // Without the held-back arguments the run would install something else.
        if (!IsQuietRun())
            ShowErrorBox(FormatErrorText(kBadCommandLine), std::wstring(), MB_ICONERROR);
        return static_cast<int32_t>(kBadCommandLine);
    }
    return AppendArguments(more);
}

// The new arguments go to the end, so where two switches set the same field, such as the UI level,
// the fetched one wins.
int32_t ExternalUiManager::AppendArguments(const std::wstring& text) {
    std::deque<std::wstring> more;
    SplitCommandLine(text, more);
    if (settings_.arguments)
        settings_.arguments->insert(settings_.arguments->end(), more.begin(), more.end());
    const uint32_t parsed = ParseCommandLine();
    if (parsed != 0 && !IsQuietRun())
        ShowErrorBox(FormatErrorText(parsed), std::wstring(), MB_ICONERROR);
    return static_cast<int32_t>(parsed);
}

std::wstring ExternalUiManager::FormatErrorText(uint32_t code) {
    switch (code) {
    case 0xE0000001: return LoadResString(IDS_INVALID_COMMAND_LINE);
    case 0xE0000002: return LoadResString(IDS_INIT_WINDOWS_APP_FAILED);
    case 0xE0000003: return LoadResString(IDS_INTERNAL_ERROR);
    default: return GetWindowsErrorText(code);
    }
}

bool ExternalUiManager::IsQuietRun() const {
    // The run's own level, or the setup that started the run, can make it quiet.
    if (bootstrapper_ && bootstrapper_->IsQuietUi())
        return true;
    // The mask drops the flag bits, so "/qn+" (0x82) still counts as quiet because 0x82 & 0x7 is
    // 2, while "/qb!" (0x23) gives 3 and does not. "/passive" alone does not silence the boxes.
    return settings_.quiet || (settings_.uiLevel & 0x7) == INSTALLUILEVEL_NONE;
}

void ExternalUiManager::ShowErrorBox(const std::wstring& text, const std::wstring& caption, UINT flags) const {
    // An empty caption is handed on as null; MessageBoxW shows its default title for a null
    // caption.
    GetInstallerUiSeams().messageBox(nullptr, text.c_str(), caption.empty() ? nullptr : caption.c_str(), flags);
}
