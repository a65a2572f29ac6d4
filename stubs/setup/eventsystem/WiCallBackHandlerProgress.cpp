// WiCallBackHandler: progress, action-start, action-data and common-data
// messages, and the log-line events that follow chained actions.
#include "stubs/setup/eventsystem/WiCallBackHandler.h"

#include <msiquery.h>

#include "platform/core/Printf.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/InstallerMessages.h"
#include "stubs/setup/eventsystem/InstallerUiSeams.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/MsiTableReader.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"

// Text that does not parse still goes out as SetProgress; the events made from its fields follow.
// The result is what WaitForModal returns, after the publishing is done.
int WiCallBackHandler::OnProgress(const std::wstring& text) {
    if (!text.empty()) Publish(Event(EventIds::SetProgress, text));
    PublishProgress(text);
    return WaitForModal();
}

// The first field picks the kind of message and the others are its values. For example, fields 2
// and 25 add 25 to the done count, publish a progress report with Param1 25 and then refresh the
// time estimate. A text that does not parse or an unknown kind publishes nothing here.
void WiCallBackHandler::PublishProgress(const std::wstring& text) {
    int32_t fields[4] = {};
    if (!ParseProgressFields(text, fields)) return;
    switch (fields[0]) {
    case 0: {
        // The estimate restarts with the new total and the current time before listeners hear of
        // the reset.
        progress_.Reset(static_cast<uint32_t>(fields[1]), GetInstallerUiSeams().currentTime());
        Event reset(EventIds::TwResetProgress);
        reset.Param1 = fields[1];
        reset.Param2 = fields[2];
        reset.Param3 = fields[3];
        Publish(reset);
        break;
    }
    case 1: {
        Event info(EventIds::TwActionInfo);
        info.Param1 = fields[1];
        info.Param2 = fields[2];
        Publish(info);
        break;
    }
    case 2: {
        // Counted before UpdateTimeRemaining below, so the estimate includes this step.
        progress_.AddDone(static_cast<uint32_t>(fields[1]));
        Event report(EventIds::TwProgressReport);
        report.Param1 = fields[1];
        Publish(report);
        UpdateTimeRemaining();
        break;
    }
    case 3: {
        // Only the total grows here; the remaining time is published again with the next report of
        // kind 2.
        progress_.AddTotal(static_cast<uint32_t>(fields[1]));
        Event addition(EventIds::TwProgressAddition);
        addition.Param1 = fields[1];
        Publish(addition);
        break;
    }
    default:
        break;
    }
}

void WiCallBackHandler::UpdateTimeRemaining() {
    uint32_t seconds = 0;
    // False means there is no estimate to show, so the last published time stays.
    if (!progress_.Update(GetInstallerUiSeams().currentTime(), seconds)) return;
    Publish(Event(EventIds::TimeRemaining, WFormat(L"%u", seconds)));
}

int WiCallBackHandler::OnActionStart(uint32_t type, const std::wstring& text, uint32_t flags) {
    // An empty product name marks the texts as not yet read. They must be there before
    // ParseLogLine below, which does nothing while its prefixes are empty.
    if (productName_.empty() && dbSupport_) ReadRunTexts();
    actionStarted_ = true;

    std::wstring name;
    std::wstring description;
    ParseActionStart(text, name, description);
    ParseLogLine(text, true);
    Publish(Event(EventIds::ActionText, description));
    // Sent without text, so the data of the previous action does not stand beside the new
    // description.
    Publish(Event(EventIds::ActionData));
    // Both properties were read at the first action, but actions can set properties since then, so
    // they are read again here.
    if (name == L"CostFinalize") ReadRebootProperties();
    return WaitForModal();
}

// The texts of the run that need the session: read once, at the first action.
void WiCallBackHandler::ReadRunTexts() {
    productName_ = dbSupport_->GetProperty(L"ProductName");
    ScopedMsiHandle record(MsiCreateRecord(2));
    MsiTableReader reader(dbSupport_->GetSessionHandle());
    // Field 2 stays set for both questions below: each puts its own template in field 0, and
    // formatting replaces [2] with the product name.
    MsiRecordSetStringW(record.Get(), 2, productName_.c_str());
    // Without its Error row a record formats as "1:  2: <name>": the
    // question gets the standard text, and no user message is taken for it.
    const std::wstring question = reader.GetErrorText(1703);
    if (question.empty()) {
        rebootText_ = GetStandardRebootText();
    } else {
        MsiRecordSetStringW(record.Get(), 0, question.c_str());
        rebootText_ = dbSupport_->FormatRecord(record.Get());
    }
    const std::wstring alternative = reader.GetErrorText(1702);
    // Cleared first, so a missing row leaves no older text behind.
    rebootTextAlt_.clear();
    if (!alternative.empty()) {
        MsiRecordSetStringW(record.Get(), 0, alternative.c_str());
        rebootTextAlt_ = dbSupport_->FormatRecord(record.Get());
    }
    ReadRebootProperties();
    // ParseLogLine needs all three prefixes; if one of these rows gives none, no log-line events
    // are published.
    actionPrefix_ = GetTemplatePrefix(reader.GetErrorText(8));
    actionStartPrefix_ = GetTemplatePrefix(reader.GetErrorText(14));
    actionEndPrefix_ = GetTemplatePrefix(reader.GetErrorText(15));
}

void WiCallBackHandler::ReadRebootProperties() {
    // OnActionStart calls this without checking for a session; the old values then stay.
    if (!dbSupport_) return;
    rebootPrompt_ = dbSupport_->GetProperty(L"REBOOTPROMPT");
    rebootMode_ = dbSupport_->GetProperty(L"REBOOT");
}

int WiCallBackHandler::OnActionData(uint32_t type, const std::wstring& text, uint32_t flags) {
    Publish(Event(EventIds::ActionData, text));
    return WaitForModal();
}

int WiCallBackHandler::OnCommonData(uint32_t type, const std::wstring& text, uint32_t flags) {
    const bool onChainThread = chainThreadId_ != 0 && GetCurrentThreadId() == chainThreadId_;
    // On the chain thread a single letter I, U or R starts the next operation. With "I" and then
    // "U", the first only stores its letter, as no operation was open; the second first publishes
    // ActionEnded for the one before. The text still goes on to PublishCommonData.
    if (onChainThread && text.size() == 1 && (text[0] == L'I' || text[0] == L'U' || text[0] == L'R')) {
        if (chainOperation_ != 0) Publish(Event(EventIds::ActionEnded, L"TW_ChainProductsPseudo"));
        chainOperation_ = text[0];
    }
    PublishCommonData(text);
    return WaitForModal();
}

void WiCallBackHandler::PublishCommonData(const std::wstring& text) {
    int32_t fields[3] = {};
    std::wstring caption;
    if (!ParseCommonData(text, fields, caption)) return;
    switch (fields[0]) {
    case 0: {
        Event language(EventIds::TwCommonLanguage);
        language.Param1 = fields[1];
        language.Param2 = fields[2];
        Publish(language);
        break;
    }
    case 1: {
        if (caption.empty()) break;
        // Stored before the template is applied, so this is the bare caption. Captions from other
        // threads do not change it.
        if (chainThreadId_ != 0 && GetCurrentThreadId() == chainThreadId_) chainCaption_ = caption;
        // R and the state before any operation both take the ConfigurePackage text.
        const wchar_t* key = chainOperation_ == L'I'   ? L"InstallingPackage"
                             : chainOperation_ == L'U' ? L"UnInstallingPackage"
                                                       : L"ConfigurePackage";
        // Without a session or a template the caption is published as it came. A template that is
        // not empty also proves that dbSupport_ is set for the formatting below.
        const std::wstring templateText = dbSupport_ ? dbSupport_->GetUiText(key) : std::wstring();
        if (!templateText.empty()) {
            ScopedMsiHandle record(MsiCreateRecord(1));
            MsiRecordSetStringW(record.Get(), 0, templateText.c_str());
            MsiRecordSetStringW(record.Get(), 1, caption.c_str());
            caption = dbSupport_->FormatRecord(record.Get());
        }
        Publish(Event(EventIds::ActionText, caption));
        break;
    }
    case 2: {
        // The state goes in both fields: the UI side reads Value.
        Event cancel(EventIds::TwCancelShow, fields[1]);
        cancel.Param1 = fields[1];
        Publish(cancel);
        break;
    }
    default:
        break;
    }
}

void WiCallBackHandler::ParseLogLine(const std::wstring& text, bool fromActionStart) {
    // An empty prefix would match every text, so all three are required.
    if (actionPrefix_.empty() || actionStartPrefix_.empty() || actionEndPrefix_.empty()) return;
    auto startsWith = [&text](const std::wstring& prefix) { return text.compare(0, prefix.size(), prefix) == 0; };

    EventId id;
    size_t start;
    if (fromActionStart) {
        // An action start is published only if the last log event was handled. After an unhandled
        // one these are skipped until an ended or started line is handled again.
        if (!lastLogEventHandled_ || !startsWith(actionPrefix_)) return;
        id = EventIds::ActionStartMessage;
        start = actionPrefix_.size();
    } else if (startsWith(actionEndPrefix_)) {
        // _wtoi skips the space and stops at the dot, so " 2." reads as 2. Returning here leaves
        // lastLogEventHandled_ as it was.
        const size_t lastSpace = text.rfind(L' ');
        // "Return value 2." marks an action that was skipped.
        if (lastSpace != std::wstring::npos && _wtoi(text.c_str() + lastSpace) == 2) return;
        id = EventIds::ActionEnded;
        start = actionEndPrefix_.size();
    } else if (startsWith(actionStartPrefix_)) {
        id = EventIds::ActionStarted;
        start = actionStartPrefix_.size();
    } else {
        return;
    }

    // The word after the prefix is the time and is skipped. With the prefix "Action ended ", the
    // text "Action ended 10:15:02: InstallFiles. Return value 1." has its space at 22 and its dot
    // at 35, which gives the 12 characters "InstallFiles". Without a dot the name runs to the end.
    const size_t space = text.find(L' ', start);
    if (space == std::wstring::npos) return;
    const size_t dot = text.find(L'.', start);
    const std::wstring name =
        dot != std::wstring::npos && dot > space ? text.substr(space + 1, dot - space - 1) : text.substr(space + 1);
    if (name.empty()) return;
    lastLogEventHandled_ = Publish(Event(id, name));
}
