/*
 * Stores a command that Windows runs at logon, as a Task Scheduler work item or as a Run value of
 * the current user, and removes it again. ScheduleAtLogon chooses by Windows version and falls
 * back to the Run value when the work item fails. Version, service and work item calls go through
 * the shared seams, but registry calls are made directly, so swapped seams do not shield the Run
 * key. Both entry names derive from the path alone, so removal needs the same path that was
 * scheduled.
 */
#include "stubs/setup/bootstrapper/ScheduleAtLogon.h"

#include "platform/core/Holders.h"
#include "platform/core/OsVersion.h"

#include <mstask.h>
#include <objbase.h>

namespace {

// Windows leaves values under Run in place after running them, unlike RunOnce, so the command
// starts at every logon until the value is deleted.
const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr int kRunValueNameChars = 79;
// In bytes, not characters: 200 bytes hold 99 UTF-16 characters and the terminator.
constexpr DWORD kKeptRunValueBytes = 200;
// Hidden, run only when the user is logged on, and bit 0x8000.
constexpr DWORD kWorkItemFlags = 0xA200;
constexpr WORD kIdleDeadlineMinutes = 10;
constexpr DWORD kServiceStartPollMs = 100;
// With 100 ms between polls this waits about 5 seconds at most.
constexpr int kServiceStartPolls = 50;

const wchar_t* const kSecretOptions[] = {L"/password", L"/proxypassword", L"/aespassword"};

static_assert(sizeof(TASK_TRIGGER) == 48, "the Task Scheduler reads a 48-byte trigger");

// One reference to a COM object.
template <typename T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() { Reset(); }
    // A copy would release the same reference twice.
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    void Reset() {
        if (ptr_)
            ptr_->Release();
        ptr_ = nullptr;
    }
    T* Get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    // Drops the held reference before handing out the address, so the same object can take the
    // result of a second call, as when NewWorkItem follows a failed Activate.
    T** Receive() {
        Reset();
        return &ptr_;
    }
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

private:
    T* ptr_ = nullptr;
};

bool IsBlank(wchar_t ch) { return ch == L' ' || ch == L'\t'; }

// Matches the whole option name or the name followed by "=" or ":". "/Password" is a match whose
// value is the next token, "/password:abc" one with its value attached, and "/passwordfile" none.
// valueAttached is written only when the result is true.
bool IsSecretOption(const RcString& quotedToken, bool* valueAttached) {
    // The command-line splitter drops quotes, so "/password" and
    // /pass"word" name the option too.
    RcString token = quotedToken;
    token.Remove(L'"');
    for (const wchar_t* option : kSecretOptions) {
        int length = static_cast<int>(wcslen(option));
        if (token.GetLength() < length || token.Left(length).CompareNoCase(option) != 0)
            continue;
        if (token.GetLength() == length) {
            *valueAttached = false;
            return true;
        }
        if (token[length] == L'=' || token[length] == L':') {
            *valueAttached = true;
            return true;
        }
    }
    return false;
}

HRESULT CreateScheduler(ComRef<ITaskScheduler>& scheduler) {
    return CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                            scheduler.ReceiveVoid());
}

// Changes only the task in memory; CreateTaskWorkItem saves it afterwards.
HRESULT SetTrigger(ITask* task, const TaskTriggerSpec& spec, WORD startHour, WORD startMinute) {
    WORD count = 0;
    HRESULT hr = task->GetTriggerCount(&count);
    if (FAILED(hr))
        return hr;
    ComRef<ITaskTrigger> trigger;
    // An opened work item may already have a trigger. Trigger 0 is then reused, so scheduling the
    // same path again does not pile up triggers.
    if (count > 0) {
        hr = task->GetTrigger(0, trigger.Receive());
    } else {
        WORD index = 0;
        hr = task->CreateTrigger(&index, trigger.Receive());
    }
    if (FAILED(hr))
        return hr;
    SYSTEMTIME today = {};
    GetLocalTime(&today);
    TASK_TRIGGER data;
    if (!FillTaskTrigger(spec, today, startHour, startMinute, &data))
        return E_INVALIDARG;
    // TASK_TRIGGER has no field for the idle time, so it is set on the task itself.
    if (spec.kind == 7) {
        hr = task->SetIdleWait(static_cast<WORD>(spec.parameter1), kIdleDeadlineMinutes);
        if (FAILED(hr))
            return hr;
    }
    return trigger->SetTrigger(&data);
}

// Each step runs only when the ones before it succeeded, so the result is the HRESULT of the first
// failure.
HRESULT SetWorkItemFields(ITask* task, const RcString& application, const RcString& workingFolder,
                          const RcString& parameters, const RcString& account, const RcString& comment) {
    HRESULT hr = task->SetApplicationName(application);
    if (SUCCEEDED(hr))
        hr = task->SetWorkingDirectory(workingFolder);
    if (SUCCEEDED(hr))
        hr = task->SetParameters(StripSecretOptions(parameters));
    // A user account without a password needs the run-only-when-logged-on
    // flag, so the flags go before the account.
    if (SUCCEEDED(hr))
        hr = task->SetFlags(kWorkItemFlags);
    if (SUCCEEDED(hr)) {
        // The Task Scheduler takes an empty name as the local system account; a null password
        // means none is stored.
        const wchar_t* name = (account.IsEmpty() || account.CompareNoCase(L"SYSTEM") == 0) ? L"" : account.GetString();
        hr = task->SetAccountInformation(name, nullptr);
    }
    if (SUCCEEDED(hr))
        hr = task->SetComment(comment);
    if (SUCCEEDED(hr))
        hr = task->SetMaxRunTime(INFINITE);
    return hr;
}

bool IsVistaOrLaterReal() { return IsWindowsVistaOrLater(); }

// Removal passes create as false, so looking for a value does not leave a new empty key behind.
// key is touched only on success.
bool OpenRunKey(ScopedRegKey& key, bool create) {
    HKEY raw = nullptr;
    LONG rc = create ? RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                                       nullptr, &raw, nullptr)
                     : RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &raw);
    if (rc != ERROR_SUCCESS)
        return false;
    key.Reset(raw);
    return true;
}

// A missing key or value gives false, which lets RemoveScheduledRun report whether anything was
// really deleted.
bool DeleteRunValue(const RcString& path) {
    ScopedRegKey key;
    if (!OpenRunKey(key, false))
        return false;
    RcString name = GetRunValueName(path);
    if (RegQueryValueExW(key.Get(), name, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    return RegDeleteValueW(key.Get(), name) == ERROR_SUCCESS;
}

ScheduleAtLogonSeams g_seams = RealScheduleAtLogonSeams();

}  // namespace

ScheduleAtLogonSeams& GetScheduleAtLogonSeams() { return g_seams; }

ScheduleAtLogonSeams RealScheduleAtLogonSeams() {
    // The order must match the members of ScheduleAtLogonSeams, since the struct is filled by
    // position.
    return ScheduleAtLogonSeams{&IsVistaOrLaterReal, &EnsureScheduleService, &CreateTaskWorkItem,
                                &DeleteTaskWorkItem};
}

// parameter1 to parameter3 change meaning with kind: an interval, a day or a week, and masks of
// days or months. On false the trigger is only partly filled and must not be used.
bool FillTaskTrigger(const TaskTriggerSpec& spec, const SYSTEMTIME& today, WORD startHour, WORD startMinute,
                     TASK_TRIGGER* trigger) {
    *trigger = TASK_TRIGGER();
    trigger->cbTriggerSize = sizeof(TASK_TRIGGER);
    trigger->wBeginYear = today.wYear;
    trigger->wBeginMonth = today.wMonth;
    trigger->wBeginDay = today.wDay;
    trigger->wStartHour = startHour;
    trigger->wStartMinute = startMinute;
    trigger->MinutesDuration = spec.minutesDuration;
    trigger->MinutesInterval = spec.minutesInterval;
    trigger->rgFlags = spec.flags;
    switch (spec.kind) {
    case 2:
        trigger->TriggerType = TASK_TIME_TRIGGER_WEEKLY;
        trigger->Type.Weekly.WeeksInterval = static_cast<WORD>(spec.parameter1);
        trigger->Type.Weekly.rgfDaysOfTheWeek = static_cast<WORD>(spec.parameter3);
        break;
    case 3:
        // A day outside 1..31 would shift out of the mask.
        if (spec.parameter1 < 1 || spec.parameter1 > 31)
            return false;
        trigger->TriggerType = TASK_TIME_TRIGGER_MONTHLYDATE;
        // Bit 0 is day 1, so day 15 gives 1 << 14 = 0x4000.
        trigger->Type.MonthlyDate.rgfDays = 1u << (spec.parameter1 - 1);
        trigger->Type.MonthlyDate.rgfMonths = static_cast<WORD>(spec.parameter3);
        break;
    case 4:
        if (spec.parameter1 < 0 || spec.parameter1 > 6)
            return false;
        trigger->TriggerType = TASK_TIME_TRIGGER_MONTHLYDOW;
        trigger->Type.MonthlyDOW.wWhichWeek = static_cast<WORD>(spec.parameter2);
        // Bit 0 is Sunday, so parameter1 = 1 gives 0x2, Monday.
        trigger->Type.MonthlyDOW.rgfDaysOfTheWeek = static_cast<WORD>(1u << spec.parameter1);
        trigger->Type.MonthlyDOW.rgfMonths = static_cast<WORD>(spec.parameter3);
        break;
    case 5:
        trigger->TriggerType = TASK_EVENT_TRIGGER_AT_SYSTEMSTART;
        break;
    case 6:
        trigger->TriggerType = TASK_EVENT_TRIGGER_AT_LOGON;
        break;
    case 7:
        trigger->TriggerType = TASK_EVENT_TRIGGER_ON_IDLE;
        break;
    default:
        trigger->TriggerType = TASK_TIME_TRIGGER_DAILY;
        trigger->Type.Daily.DaysInterval = static_cast<WORD>(spec.parameter1);
        break;
    }
    return true;
}

// Walks the text token by token and copies the kept ones with the blanks before them. "/a
// /password x /b" becomes "/a /b": the option and "x" are skipped, and "/b" brings only the blank
// directly in front of it.
RcString StripSecretOptions(const RcString& arguments) {
    const std::wstring& text = arguments.Std();
    std::wstring out;
    bool anyKept = false;
    bool removed = false;
    bool dropNext = false;
    size_t previousEnd = 0;
    size_t pos = 0;
    for (;;) {
        size_t start = pos;
        while (start < text.size() && IsBlank(text[start]))
            ++start;
        if (start == text.size())
            break;
        // A token runs to the first blank outside double quotes.
        size_t end = start;
        bool quoted = false;
        // Quotes toggle, so a quoted value with blanks is dropped as one token. An unclosed quote
        // makes the token run to the end of the text.
        while (end < text.size() && (quoted || !IsBlank(text[end]))) {
            if (text[end] == L'"')
                quoted = !quoted;
            ++end;
        }
        bool valueAttached = false;
        // Tested before the option names: the token after a bare option is its value whatever it
        // looks like. In "/password /password x" the second token is the value and "x" stays.
        if (dropNext) {
            dropNext = false;
            removed = true;
        } else if (IsSecretOption(RcString(text.substr(start, end - start)), &valueAttached)) {
            // The value goes even when it looks like a switch: a secret must
            // never reach the stored command.
            dropNext = !valueAttached;
            removed = true;
        } else {
            // A kept token keeps the blanks in front of it; the first kept one
            // takes the text's leading blanks.
            size_t from = anyKept ? previousEnd : 0;
            if (!anyKept)
                out.append(text, 0, text.find_first_not_of(L" \t"));
            else
                out.append(text, from, start - from);
            out.append(text, start, end - start);
            anyKept = true;
        }
        // Moves past dropped tokens too, so the blanks in front of them are not copied with the
        // next kept token.
        previousEnd = end;
        pos = end;
    }
    // Without a removal the caller's text comes back untouched, trailing blanks included; after
    // one, trailing blanks are gone.
    return removed ? RcString(out) : arguments;
}

HRESULT CreateTaskWorkItem(const RcString& name, const RcString& application, const RcString& workingFolder,
                           const RcString& parameters, const RcString& account, const RcString& comment,
                           WORD startHour, WORD startMinute, const TaskTriggerSpec& trigger) {
    ComRef<ITaskScheduler> scheduler;
    HRESULT hr = CreateScheduler(scheduler);
    if (FAILED(hr))
        return hr;
    ComRef<ITask> task;
    // Opens an existing work item of this name, so that scheduling again updates it; only when
    // that fails is a new one made.
    hr = scheduler->Activate(name, IID_ITask, reinterpret_cast<IUnknown**>(task.Receive()));
    if (FAILED(hr))
        hr = scheduler->NewWorkItem(name, CLSID_CTask, IID_ITask, reinterpret_cast<IUnknown**>(task.Receive()));
    if (FAILED(hr))
        return hr;
    hr = SetWorkItemFields(task.Get(), application, workingFolder, parameters, account, comment);
    if (SUCCEEDED(hr))
        hr = SetTrigger(task.Get(), trigger, startHour, startMinute);
    if (FAILED(hr))
        return hr;
    ComRef<IPersistFile> file;
    // Settings made so far live only in memory. Saving through IPersistFile writes them to the
    // work item, and a null file name means its own file.
    hr = task->QueryInterface(IID_IPersistFile, file.ReceiveVoid());
    if (SUCCEEDED(hr))
        hr = file->Save(nullptr, TRUE);
    if (FAILED(hr)) {
        scheduler->Delete(name);
        return hr;
    }
    // The marker is positive, so SUCCEEDED holds for it, but it is not S_OK; callers must not
    // compare with S_OK alone.
    return kTaskWorkItemSaved;
}

HRESULT DeleteTaskWorkItem(const RcString& name) {
    ComRef<ITaskScheduler> scheduler;
    HRESULT hr = CreateScheduler(scheduler);
    if (FAILED(hr))
        return hr;
    return scheduler->Delete(name);
}

DWORD EnsureScheduleService() {
    ScopedServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager)
        return GetLastError();
    // Opening asks for the start right as well, so an account without it gets an error here even
    // when the service already runs.
    ScopedServiceHandle service(OpenServiceW(manager.Get(), L"Schedule", SERVICE_QUERY_STATUS | SERVICE_START));
    if (!service)
        return GetLastError();
    SERVICE_STATUS status = {};
    if (QueryServiceStatus(service.Get(), &status) && status.dwCurrentState == SERVICE_RUNNING)
        return 0;
    if (!StartServiceW(service.Get(), 0, nullptr)) {
        DWORD error = GetLastError();
        // Another process may have started the service since the query above, which counts as
        // success.
        return error == ERROR_SERVICE_ALREADY_RUNNING ? 0 : error;
    }
    // StartServiceW returns while the service is still starting; the Task
    // Scheduler calls that follow need it running (Wine starts it only now).
    for (int i = 0; i < kServiceStartPolls; ++i) {
        // The loop ends early once the service runs. When the time is up the function still
        // returns 0, so 0 means that the start was accepted, not that the service is ready.
        if (QueryServiceStatus(service.Get(), &status) && status.dwCurrentState == SERVICE_RUNNING)
            break;
        Sleep(kServiceStartPollMs);
    }
    return 0;
}

// "C:\App\setup.exe" becomes "C__App_setup.exe.job". ScheduleAtLogon and RemoveScheduledRun both
// use this name, so a change here would orphan work items stored earlier.
RcString GetTaskWorkItemName(const RcString& path) {
    RcString name = path;
    for (const wchar_t* ch = L"\\/:*?\"<>|"; *ch; ++ch)
        name.Replace(*ch, L'_');
    return name + L".job";
}

RcString GetUserAccountName() {
    wchar_t user[101] = {};
    DWORD userLength = 101;
    if (!GetUserNameW(user, &userLength))
        user[0] = L'\0';
    wchar_t domain[101] = {};
    DWORD domainLength = GetEnvironmentVariableW(L"UserDomain", domain, 101);
    // For a value that does not fit, the call returns the size needed and leaves the buffer
    // undefined, so it is cleared. An unset variable returns 0 and leaves the name as "\User".
    if (domainLength >= 101)
        domain[0] = L'\0';
    return RcString(domain) + L"\\" + user;
}

// Keeps the end of a long path because that part holds the file name.
RcString GetRunValueName(const RcString& path) {
    return path.GetLength() > kRunValueNameChars ? path.Right(kRunValueNameChars) : path;
}

// The path C:\My App\s.exe with /q gives "C:\My App\s.exe" /q, where the quotes belong to the
// data.
RcString MakeRunValueData(const RcString& path, const RcString& arguments) {
    RcString data = path;
    // Quoted also without arguments: an unquoted path with a blank lets the
    // shell try a shorter program name first.
    if (path.Find(L' ') >= 0 && (path.IsEmpty() || path[0] != L'"'))
        data = RcString(L"\"") + path + L"\"";
    if (!arguments.IsEmpty()) {
        if (!IsBlank(arguments[0]))
            data += L' ';
        data += arguments;
    }
    return data;
}

bool AddRunAtLogonValue(const RcString& path, const RcString& arguments) {
    ScopedRegKey key;
    if (!OpenRunKey(key, true))
        return false;
    RcString name = GetRunValueName(path);
    DWORD size = 0;
    // A call without a buffer returns just the size. A short existing value wins: the new
    // arguments are not written, and the result is still true. A longer one is overwritten.
    if (RegQueryValueExW(key.Get(), name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS &&
        size <= kKeptRunValueBytes)
        return true;
    RcString data = MakeRunValueData(path, StripSecretOptions(arguments));
    // REG_SZ data must count its terminator, hence the + 1.
    DWORD bytes = static_cast<DWORD>((data.GetLength() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.GetString()), bytes) ==
           ERROR_SUCCESS;
}

bool ScheduleAtLogon(const RcString& path, const RcString& arguments) {
    const ScheduleAtLogonSeams& seams = GetScheduleAtLogonSeams();
    if (!seams.isWindowsVistaOrLater())
        return AddRunAtLogonValue(path, arguments);
    RcString name = GetTaskWorkItemName(path);
    RcString application = path;
    // Quotes are added even without a blank in the path, unlike in MakeRunValueData.
    if (!application.IsEmpty() && application[0] != L'"')
        application = RcString(L"\"") + path + L"\"";
    // Task Scheduler 1.0 reads trigger times as local time.
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    // The defaults of the spec already describe a logon trigger (kind 6); the start time passed
    // below only sets when it becomes active.
    TaskTriggerSpec trigger;
    // The result is ignored on purpose: if the service is not usable, creating the work item fails
    // and the Run value takes over.
    seams.ensureScheduleService();
    RcString account = GetUserAccountName();
    // An empty account makes SetWorkItemFields choose the system account.
    if (account.Find(L"\\SYSTEM") >= 0 || account == L"SYSTEM")
        account.Empty();
    // Stripping happens before the seam, so a replacement function gets no secrets either.
    // SetWorkItemFields strips again, which changes nothing because no secret option was kept.
    HRESULT hr = seams.createTaskWorkItem(name, application, RcString(), StripSecretOptions(arguments), account,
                                          RcString(), now.wHour, now.wMinute, trigger);
    if (hr != S_OK && hr != kTaskWorkItemSaved)
        return AddRunAtLogonValue(path, arguments);
    return true;
}

bool RemoveScheduledRun(const RcString& path) {
    const ScheduleAtLogonSeams& seams = GetScheduleAtLogonSeams();
    bool removed = false;
    if (seams.isWindowsVistaOrLater()) {
        seams.ensureScheduleService();
        // A work item that does not exist gives a failure code and so counts as not removed.
        removed = SUCCEEDED(seams.deleteTaskWorkItem(GetTaskWorkItemName(path)));
    }
    // A Run value may be left from an earlier fallback even when a work item
    // existed: both go.
    bool runValueRemoved = DeleteRunValue(path);
    return removed || runValueRemoved;
}
