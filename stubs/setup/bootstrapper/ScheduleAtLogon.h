#pragma once
// Running a command at the user's next logon: a Task Scheduler 1.0 work item
// with a logon trigger (Windows Vista and later), else a value under
// HKCU\Software\Microsoft\Windows\CurrentVersion\Run. Failures are returned,
// never thrown. COM must be initialised on the calling thread.
//
// Stored commands never hold secrets: the values of "/password",
// "/proxypassword" and "/aespassword" are stripped from the arguments by
// every function here that stores them.
#include "platform/core/RcString.h"
#include <windows.h>
#include <mstask.h>
#include <cstdint>

// The schedule of a work item. kind: 1 daily (and any value outside 2..7),
// 2 weekly, 3 monthly by date, 4 monthly by day of week, 5 at system start,
// 6 at logon, 7 on idle (idle wait = first parameter in minutes).
struct TaskTriggerSpec {
    int kind = 6;
    int parameter1 = 1;
    int parameter2 = 1;
    int parameter3 = 1;
    uint32_t minutesDuration = 0;
    uint32_t minutesInterval = 0;
    uint32_t flags = 0;
};

// Fills trigger for spec: begin date today, start time startHour:startMinute,
// duration, interval and flags from spec, type and type data by kind (kind 7
// gives the idle trigger; the idle wait is set on the work item). False for a
// monthly day outside 1..31 or a day of the week outside 0..6.
bool FillTaskTrigger(const TaskTriggerSpec& spec, const SYSTEMTIME& today, WORD startHour, WORD startMinute,
                     TASK_TRIGGER* trigger);

// CreateTaskWorkItem's success marker.
constexpr HRESULT kTaskWorkItemSaved = 80;

// The Task Scheduler and version calls, swapped in tests with
// ScopedScheduleAtLogonSeams. They start as the real calls.
struct ScheduleAtLogonSeams {
    bool (*isWindowsVistaOrLater)();
    DWORD (*ensureScheduleService)();
    HRESULT (*createTaskWorkItem)(const RcString& name, const RcString& application, const RcString& workingFolder,
                                  const RcString& parameters, const RcString& account, const RcString& comment,
                                  WORD startHour, WORD startMinute, const TaskTriggerSpec& trigger);
    HRESULT (*deleteTaskWorkItem)(const RcString& name);
};
ScheduleAtLogonSeams& GetScheduleAtLogonSeams();
ScheduleAtLogonSeams RealScheduleAtLogonSeams();

class ScopedScheduleAtLogonSeams {
public:
    explicit ScopedScheduleAtLogonSeams(const ScheduleAtLogonSeams& seams) : saved_(GetScheduleAtLogonSeams()) {
        GetScheduleAtLogonSeams() = seams;
    }
    ~ScopedScheduleAtLogonSeams() { GetScheduleAtLogonSeams() = saved_; }
    ScopedScheduleAtLogonSeams(const ScopedScheduleAtLogonSeams&) = delete;
    ScopedScheduleAtLogonSeams& operator=(const ScopedScheduleAtLogonSeams&) = delete;

private:
    ScheduleAtLogonSeams saved_;
};

// Registers path with arguments to run at the next logon: a logon work item
// named GetTaskWorkItemName(path) for the current user (empty account when
// running as SYSTEM), falling back to AddRunAtLogonValue when the work item
// cannot be made or before Vista. True when one of them was stored.
bool ScheduleAtLogon(const RcString& path, const RcString& arguments);

// Deletes the work item of path (Vista and later) or, when that fails, the
// Run value of path. True when something was deleted.
bool RemoveScheduledRun(const RcString& path);

// Opens (or creates) the work item name and sets application, working
// folder, parameters (secrets stripped), account (empty or "SYSTEM": the
// system account, no password), comment, unlimited run time, hidden and
// run-only-when-logged-on flags, and trigger 0 from startHour:startMinute
// today (UTC) with trigger; then saves it. kTaskWorkItemSaved on success,
// else the HRESULT of the failing call (a failed save deletes the item).
HRESULT CreateTaskWorkItem(const RcString& name, const RcString& application, const RcString& workingFolder,
                           const RcString& parameters, const RcString& account, const RcString& comment,
                           WORD startHour, WORD startMinute, const TaskTriggerSpec& trigger);

// Deletes the work item name; S_OK or the Task Scheduler's HRESULT.
HRESULT DeleteTaskWorkItem(const RcString& name);

// Starts the "Schedule" service when it does not run. 0 when it runs (or was
// started), else the system error.
DWORD EnsureScheduleService();

// path with each of \ / : * ? " < > | replaced by "_", followed by ".job".
RcString GetTaskWorkItemName(const RcString& path);

// "Domain\User" from GetUserNameW and %UserDomain% (100 characters each at
// most).
RcString GetUserAccountName();

// The Run value name of path: path, or its last 79 characters.
RcString GetRunValueName(const RcString& path);

// The Run value data: path (in double quotes when it holds a blank and is
// not quoted yet), then, for non-empty arguments, a blank (unless they begin
// with one) and the arguments.
RcString MakeRunValueData(const RcString& path, const RcString& arguments);

// Writes the Run value of path with MakeRunValueData(path, stripped
// arguments), keeping an existing value of at most 200 bytes. False when the
// Run key cannot be opened or the value written.
bool AddRunAtLogonValue(const RcString& path, const RcString& arguments);

// arguments without the options "/password", "/proxypassword" and
// "/aespassword" (any case) and the value after each (also the forms
// "/password=value" and "/password:value"); the rest keeps its text and
// order, blanks between the removed pieces collapse.
RcString StripSecretOptions(const RcString& arguments);
