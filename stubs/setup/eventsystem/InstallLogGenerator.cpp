/*
 * Turns installer action messages into two growing texts, a summary and a summary with data lines.
 * An ActionText message is mapped back to its action name, which decides whether its line is
 * written at once, held in pendingText_ until data arrives, or dropped. ActionData messages
 * release a held line and add their own lines below it; start and end messages keep the nesting
 * depth that selects the prefixes. ReadSettings has to run before the first event, since without
 * the ActionText rows no text can be mapped to an action and the ignore lists have no effect.
 */
#include "stubs/setup/eventsystem/InstallLogGenerator.h"

#include <windows.h>
#include <msi.h>
#include <algorithm>
#include <cwctype>
#include <set>

#include "platform/core/StringUtil.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/InstallLogActionLists.h"
#include "stubs/setup/eventsystem/InstallLogText.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/TableRowVisitor.h"

namespace {

// Handed out as a bare pointer without a count, so the closing 0 has to stay last.
const EventId kLogEventIds[] = {
    EventIds::ActionStarted, EventIds::ActionEnded, EventIds::ActionStartMessage,
    EventIds::ActionText,    EventIds::ActionData,  0,
};

// In the order of InstallLogGenerator::Setting.
const wchar_t* const kSettingNames[] = {
    L"ActionDataPrefix",     L"ActionTextPrefix",     L"ActionDataSuffix", L"ActionTextSuffix",
    L"ActionDataDoneSuffix", L"ActionTextDoneSuffix", L"SubActionPrefix",
};

const wchar_t kExecuteAction[] = L"ExecuteAction";
const wchar_t kInstall[] = L"INSTALL";

template <size_t N>
bool IsListed(const wchar_t* const (&list)[N], const std::wstring& name) {
    return std::any_of(list, list + N, [&name](const wchar_t* entry) { return name == entry; });
}

bool IsListed(const std::vector<std::wstring>& list, const std::wstring& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": only such parts can name a product.
bool LooksLikeProductCode(const std::wstring& text) {
    // 38 characters: braces at 0 and 37, dashes at 9, 14, 19 and 24, hexadecimal digits in all
    // other places.
    if (text.size() != 38 || text.front() != L'{' || text.back() != L'}') return false;
    for (size_t i = 1; i < 37; ++i) {
        const wchar_t c = text[i];
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (c != L'-') return false;
        } else if (!iswxdigit(c)) {
            return false;
        }
    }
    return true;
}

// Asks twice: first for the length, then for the text. The length excludes the terminating null,
// so "Tool" reports 4, the buffer gets 5, and the final resize cuts it back to 4. Any failure
// gives an empty text.
std::wstring GetProductInfo(const std::wstring& code, const wchar_t* property) {
    DWORD size = 0;
    wchar_t empty[1] = L"";
    UINT result = MsiGetProductInfoW(code.c_str(), property, empty, &size);
    if (result != ERROR_MORE_DATA && result != ERROR_SUCCESS) return {};
    if (size == 0) return {};
    std::wstring value(size + 1, L'\0');
    DWORD length = size + 1;
    if (MsiGetProductInfoW(code.c_str(), property, &value[0], &length) != ERROR_SUCCESS) return {};
    value.resize(length);
    return value;
}

class ActionTextCollector : public TableRowVisitor {
public:
    using Row = std::vector<std::wstring>;
    bool OnRow(const Row& values) override {
        // ReadSettings indexes row[0] to row[2] without a check, so shorter rows must not get in.
        if (values.size() == 3) rows.push_back(values);
        return true;
    }
    std::vector<Row> rows;
};

// Ends the walk at the first match, so a later row cannot reset found. Keeps only a reference to
// the name, which must outlive the finder.
class ActionNameFinder : public TableRowVisitor {
public:
    explicit ActionNameFinder(const std::wstring& name) : name_(name) {}
    bool OnRow(const std::vector<std::wstring>& values) override {
        found = !values.empty() && values[0] == name_;
        return !found;
    }
    bool found = false;

private:
    const std::wstring& name_;
};

}  // namespace

InstallLogGenerator::InstallLogGenerator(MsiDbSupport* db, EventDispatcher* dispatcher, bool textOutput)
    : db_(db), dispatcher_(dispatcher) {
    EnableOutput(textOutput);
}

const EventId* InstallLogGenerator::GetEventIds() const { return kLogEventIds; }

void InstallLogGenerator::EnableOutput(bool textOutput) {
    if (textOutput)
        textOutput_ = true;
    else
        dataOutput_ = true;
}

void InstallLogGenerator::ReadSettings() {
    if (!db_) return;
    ignoredSummaryActions_ = InstallLogText::SplitNames(db_->GetProperty(L"TwIgnoredSummaryActions"));
    ignoredDataActions_ = InstallLogText::SplitNames(db_->GetProperty(L"TwIgnoredDataFromActions"));
    for (int i = 0; i < SettingCount; ++i) {
        std::wstring value = db_->GetProperty(kSettingNames[i]);
        // A property that is set but empty counts as missing and falls back to the UI text too.
        if (value.empty()) value = db_->GetUiText(kSettingNames[i]);
        settings_[i] = std::move(value);
    }
    static const wchar_t* const kColumns[] = {L"Action", L"Description", L"Template", nullptr};
    ActionTextCollector collector;
    db_->ReadTable(L"ActionText", kColumns, nullptr, nullptr, &collector);
    actionTexts_.clear();
    for (auto& row : collector.rows) actionTexts_.push_back({row[0], row[1], row[2]});
}

bool InstallLogGenerator::OnEvent(const Event& event) {
    switch (event.Id) {
    case EventIds::ActionStarted:
        OnActionStarted(event.Arg1);
        return true;
    case EventIds::ActionEnded:
        return OnActionEnded(event.Arg1);
    case EventIds::ActionText:
        actionEnded_ = false;
        OnActionText(event.Arg1);
        return true;
    case EventIds::ActionData:
        OnActionData(event.Arg1);
        return true;
    default:
        return false;
    }
}

void InstallLogGenerator::PublishLogs() {
    if (!dispatcher_) return;
    if (textOutput_) dispatcher_->Publish(Event(EventIds::TwInstallTextLog, textLog_));
    if (dataOutput_) dispatcher_->Publish(Event(EventIds::TwInstallDataLog, dataLog_));
}

// Tracks the depth: ExecuteAction leaves it alone, INSTALL only lifts 1 to 2, and any other action
// adds one. An action started inside INSTALL at depth 2 therefore runs at 3. OnActionEnded undoes
// the same steps.
void InstallLogGenerator::OnActionStarted(const std::wstring& action) {
    if (action == kInstall) {
        if (nesting_ == 1) nesting_ = 2;
    } else if (action != kExecuteAction) {
        ++nesting_;
    }
    currentText_.clear();
}

bool InstallLogGenerator::OnActionEnded(const std::wstring& action) {
    // An end without a matching start must not take the depth below zero.
    if (nesting_ > 0) {
        if (action != kExecuteAction && action != kInstall)
            --nesting_;
        else if (action == kInstall && nesting_ == 2)
            nesting_ = 1;
    }
    if (lineOpen_) {
        AppendDoneSuffix(dataLog_, GetSetting(hasData_ ? ActionDataDoneSuffix : ActionTextDoneSuffix));
        // With data below it, the text log's line stays open here; the next StartSummaryLine
        // closes it.
        if (!hasData_) AppendDoneSuffix(textLog_, GetSetting(ActionTextDoneSuffix));
        hasData_ = false;
    }
    // Suffixes added at the end of other actions go out with the next publication.
    if (action == kExecuteAction) PublishLogs();
    actionStarted_ = false;
    currentAction_.clear();
    actionEnded_ = true;
    return true;
}

// The message carries only the display text, so the action is found by its description; of several
// rows with the same description the first one wins. An unknown text leaves the action empty and
// is written at once.
void InstallLogGenerator::OnActionText(const std::wstring& text) {
    const auto row = std::find_if(actionTexts_.begin(), actionTexts_.end(),
                                  [&text](const ActionTextRow& candidate) { return candidate.description == text; });
    currentAction_ = row != actionTexts_.end() ? row->action : std::wstring();
    currentTemplate_ = row != actionTexts_.end() ? row->templateText : std::wstring();
    currentText_ = text;
    pendingText_.clear();
    lineOpen_ = false;
    actionStarted_ = true;

    // Leaves lineOpen_ false and pendingText_ empty, which makes OnActionData drop this action's
    // data as well.
    if (!currentAction_.empty() && IsListed(ignoredSummaryActions_, currentAction_)) return;
    switch (WaitsForData()) {
    case LineTiming::Wait:
        pendingText_ = text;
        return;
    case LineTiming::Neither:
        // The fixed lists are consulted only here, so a "+" or "?" entry for AppSearch gets it a
        // line after all.
        if (IsListed(InstallLogActionLists::kNeverSummarized, currentAction_) ||
            IsListed(InstallLogActionLists::kAccountActions, currentAction_))
            return;
        break;
    case LineTiming::WriteNow:
        break;
    }
    lineOpen_ = true;
    StartSummaryLine(text);
    PublishLogs();
}

void InstallLogGenerator::OnActionData(const std::wstring& data) {
    if (data.empty() || (!lineOpen_ && pendingText_.empty())) return;
    // A message that merely echoes the action's text is no real data; the line goes on waiting.
    if (!pendingText_.empty() && RepeatsPendingText(data)) return;
    dataSeen_ = true;
    if (!pendingText_.empty()) {
        lineOpen_ = true;
        const std::wstring text = std::move(pendingText_);
        pendingText_.clear();
        // Has to come before AddDataLine: it resets lastDataText_ and hasData_ for the new line.
        StartSummaryLine(text);
    }
    // Deep inside a nested run, data after the action's end belongs to no line.
    if (!(actionEnded_ && nesting_ >= 3)) AddDataLine(data);
    PublishLogs();
}

// The order of the tests is the precedence: "+Name" forces the line at once, even for custom
// actions; then custom actions wait, except the account actions; then "?Name" or the fixed list
// makes an action wait. Neither still means an immediate line unless OnActionText finds the action
// in its fixed lists.
InstallLogGenerator::LineTiming InstallLogGenerator::WaitsForData() {
    if (currentAction_.empty()) return LineTiming::Neither;
    if (IsListed(ignoredSummaryActions_, L"+" + currentAction_)) return LineTiming::WriteNow;
    if (IsCustomAction(currentAction_))
        return IsListed(InstallLogActionLists::kAccountActions, currentAction_) ? LineTiming::Neither
                                                                                : LineTiming::Wait;
    if (IsListed(ignoredSummaryActions_, L"?" + currentAction_)) return LineTiming::Wait;
    if (IsListed(InstallLogActionLists::kWaitForData, currentAction_)) return LineTiming::Wait;
    return LineTiming::Neither;
}

bool InstallLogGenerator::IsCustomAction(const std::wstring& action) {
    if (!db_) return false;
    static const wchar_t* const kColumns[] = {L"Action", nullptr};
    ActionNameFinder finder(action);
    db_->ReadTable(L"CustomAction", kColumns, nullptr, L"`Action` = ?", &finder, QueryParameters{action});
    return finder.found;
}

void InstallLogGenerator::StartSummaryLine(const std::wstring& text) {
    // The same text twice in a row opens no second line; further data joins the existing one.
    if (text.empty() || text == lastLineText_) return;
    lastLineText_ = text;
    lastDataText_.clear();
    // Closes the previous line. hasData_ still describes that line here, so it may be reset only
    // at the end.
    AppendDoneSuffix(dataLog_, GetSetting(hasData_ ? ActionDataDoneSuffix : ActionTextDoneSuffix));
    AppendDoneSuffix(textLog_, GetSetting(ActionTextDoneSuffix));
    if (nesting_ < 2) {
        dataLog_ += GetSetting(ActionTextPrefix);
    } else {
        // The data log indents by depth, the text log by one step at most: depth 3 puts two
        // prefixes in the data log and one in the text log.
        for (int i = 1; i < nesting_; ++i) dataLog_ += GetSetting(SubActionPrefix);
    }
    dataLog_ += text;
    dataLog_ += GetSetting(ActionTextSuffix);
    textLog_ += GetSetting(nesting_ < 2 ? ActionTextPrefix : SubActionPrefix);
    textLog_ += text;
    textLog_ += GetSetting(ActionTextSuffix);
    hasData_ = false;
}

void InstallLogGenerator::AddDataLine(const std::wstring& data) {
    // Compares the raw message, before formatting, and only with the last one written under this
    // line.
    if (!dataOutput_ || data.empty() || data == lastDataText_) return;
    // A "+Name" entry beats both the built-in exclusion and a plain "Name" entry. After an
    // action's end the name is empty, so neither exclusion applies.
    if (!IsListed(ignoredDataActions_, L"+" + currentAction_)) {
        if (currentAction_ == InstallLogActionLists::kDataLeftOut ||
            (!currentAction_.empty() && IsListed(ignoredDataActions_, currentAction_)))
            return;
    }
    if (!dataLog_.empty() && dataLog_.back() != L'\n') dataLog_ += L"\r\n";
    dataLog_ += GetSetting(ActionDataPrefix);
    dataLog_ += FormatDataText(data);
    dataLog_ += GetSetting(ActionDataSuffix);
    lastDataText_ = data;
    hasData_ = true;
}

// "Copying files" with suffix " done" becomes "Copying files done" plus a line end. A second call
// changes nothing, because the log then ends in "\n"; callers may therefore close a line twice. A
// log no longer than the suffix plus two characters gets the line end alone.
void InstallLogGenerator::AppendDoneSuffix(std::wstring& log, const std::wstring& suffix) {
    if (log.empty()) return;
    if (log.size() > suffix.size() + 2 && !InstallLogText::EndsWith(log, suffix + L"\r\n") && log.back() != L'\n')
        log += suffix;
    if (log.back() != L'\n') log += L"\r\n";
}

// Product codes are replaced before labels are stripped: if {P} resolves to "App 1.0", "1: {P} 2:
// 5" becomes "1: App 1.0 2: 5" and then "App 1.0 5". Parts that resolve to nothing stay as they
// are.
std::wstring InstallLogGenerator::FormatDataText(const std::wstring& data) {
    std::wstring result = data;
    if (data.find(L'{') != std::wstring::npos) {
        std::set<std::wstring> seen;
        for (const std::wstring& part : InstallLogText::FindBracedParts(data)) {
            if (!seen.insert(part).second) continue;
            const std::wstring product = GetProductText(part);
            if (!product.empty()) StringUtil::ReplaceAll(result, part, product);
        }
    }
    if (result.compare(0, 3, L"1: ") == 0) result = InstallLogText::StripFieldLabels(result);
    return result;
}

std::wstring InstallLogGenerator::GetProductText(const std::wstring& code) {
    const auto cached = productNames_.find(code);
    if (cached != productNames_.end()) return cached->second;
    std::wstring text;
    // The package being installed is described from its own properties, without asking for a
    // registered product.
    if (db_ && code == db_->GetProperty(L"ProductCode")) {
        text = db_->GetProperty(L"ProductName") + L" " + db_->GetProperty(L"ProductVersion");
    } else if (LooksLikeProductCode(code)) {
        const std::wstring name = GetProductInfo(code, INSTALLPROPERTY_INSTALLEDPRODUCTNAME);
        if (!name.empty()) text = name + L" " + GetProductInfo(code, INSTALLPROPERTY_VERSIONSTRING);
    }
    // Only hits are cached, so an unresolved code is looked up again with the next message that
    // holds it.
    if (!text.empty()) productNames_[code] = text;
    return text;
}

// With template "File: [1], Dir: [9]" and pending text "Copying files", both "File: Copying files,
// Dir: " and "File: , Dir: " count as repeats. Without a template the unformatted "1: Copying
// files" does, outer blanks ignored.
bool InstallLogGenerator::RepeatsPendingText(const std::wstring& data) const {
    if (!currentTemplate_.empty()) {
        const std::wstring repeated = InstallLogText::ExpandTemplate(currentTemplate_, pendingText_);
        return data == repeated || data == StringUtil::ReplaceAllCopy(repeated, pendingText_, L"");
    }
    static const wchar_t kBlanks[] = L" \t\r\n";
    const std::wstring& text = pendingText_.empty() ? currentText_ : pendingText_;
    return StringUtil::Trim(data, kBlanks) == StringUtil::Trim(L"1: " + text, kBlanks);
}
