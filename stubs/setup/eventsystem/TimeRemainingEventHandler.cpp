/*
 * Converts an event's seconds into localized text and passes it to the control under the same
 * event id. Without a database helper or a format text the control still gets the event, with
 * empty text.
 */
#include "stubs/setup/eventsystem/TimeRemainingEventHandler.h"

#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"
#include "stubs/setup/nativeui/NativeControl.h"
#include <cwchar>

std::wstring TimeRemainingEventHandler::FormatSeconds(uint32_t seconds) {
    if (!dbSupport_)
        return std::wstring();
    const std::wstring format = dbSupport_->GetUiText(L"TimeRemaining");
    // An empty field 0 would make the installer list the fields instead.
    if (format.empty())
        return std::wstring();
    ScopedMsiHandle record(MsiCreateRecord(2));
    if (!record.Get())
        return std::wstring();
    MsiRecordSetStringW(record.Get(), 0, format.c_str());
    // Fields not set stay null: 45 gives only seconds 45, 150 gives 2 and 30, and 200 gives only
    // minutes 3.
    if (seconds > 60)
        MsiRecordSetInteger(record.Get(), 1, static_cast<int>(seconds / 60));
    if (seconds < 180)
        MsiRecordSetInteger(record.Get(), 2, static_cast<int>(seconds % 60));
    return dbSupport_->FormatRecord(record.Get());
}

bool TimeRemainingEventHandler::OnEvent(const Event& event) {
    if (!control_)
        return true;
    // Text that does not start with a number counts as 0 seconds.
    const uint32_t seconds = static_cast<uint32_t>(std::wcstoul(event.Arg1.c_str(), nullptr, 10));
    control_->OnMappedEvent(Event(event.Id, FormatSeconds(seconds)));
    return true;
}
