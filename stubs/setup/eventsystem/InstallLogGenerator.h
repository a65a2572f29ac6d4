#pragma once
// The readable account of the installation, built from the installer's
// action messages as they arrive: the text log (one line per significant
// action) and the data log (those lines with the files, registry values ...
// each action touched). After every change the whole text is republished as
// TwInstallTextLog (5057) and/or TwInstallDataLog (5058). All events arrive on
// the installer thread; the generator keeps no lock.
#include <map>
#include <string>
#include <vector>

#include "stubs/setup/eventsystem/EventSubscriber.h"

class EventDispatcher;
class MsiDbSupport;

class InstallLogGenerator : public EventSubscriber {
public:
    // db and dispatcher are borrowed and must outlive the generator (either
    // may be null: nothing is read, nothing published); textOutput switches
    // on the text log, otherwise the data log. All texts start empty.
    InstallLogGenerator(MsiDbSupport* db, EventDispatcher* dispatcher, bool textOutput);
    ~InstallLogGenerator() override = default;
    InstallLogGenerator(const InstallLogGenerator&) = delete;
    InstallLogGenerator& operator=(const InstallLogGenerator&) = delete;

    // 5038 action start, 5039 action end, 3003 ActionText, 3004 ActionData:
    // true. Anything else (5040): false.
    bool OnEvent(const Event& event) override;
    std::wstring GetName() const override { return L"InstallLogGenerator"; }

    // Reads, once after creation: the ignored summary and data actions
    // ("TwIgnoredSummaryActions", "TwIgnoredDataFromActions"), the seven
    // prefix and suffix settings (the property, else the UIText row of that
    // name) and the ActionText rows. Missing tables or properties give empty
    // values.
    void ReadSettings();
    // Publishes the whole text log (5057) when the text output is on and the
    // whole data log (5058) when the data output is on, in Arg1.
    void PublishLogs();

    // Switches on one more output (both may be on).
    void EnableOutput(bool textOutput);
    bool HasTextOutput() const { return textOutput_; }
    bool HasDataOutput() const { return dataOutput_; }
    const std::wstring& GetTextLog() const { return textLog_; }
    const std::wstring& GetDataLog() const { return dataLog_; }

protected:
    // 5038, 5039, 5040, 3003, 3004.
    const EventId* GetEventIds() const override;

private:
    struct ActionTextRow {
        std::wstring action;
        std::wstring description;
        std::wstring templateText;
    };
    enum class LineTiming { WriteNow, Wait, Neither };
    enum Setting {
        ActionDataPrefix,
        ActionTextPrefix,
        ActionDataSuffix,
        ActionTextSuffix,
        ActionDataDoneSuffix,
        ActionTextDoneSuffix,
        SubActionPrefix,
        SettingCount
    };

    void OnActionStarted(const std::wstring& action);
    bool OnActionEnded(const std::wstring& action);
    void OnActionText(const std::wstring& text);
    void OnActionData(const std::wstring& data);
    LineTiming WaitsForData();
    bool IsCustomAction(const std::wstring& action);
    void StartSummaryLine(const std::wstring& text);
    void AddDataLine(const std::wstring& data);
    // Closes the log's last line: suffix (unless the line ends with it), then "\r\n".
    static void AppendDoneSuffix(std::wstring& log, const std::wstring& suffix);
    std::wstring FormatDataText(const std::wstring& data);
    // The display text of a braced product code; empty when none.
    std::wstring GetProductText(const std::wstring& code);
    bool RepeatsPendingText(const std::wstring& data) const;
    const std::wstring& GetSetting(Setting setting) const { return settings_[setting]; }

    MsiDbSupport* db_;
    EventDispatcher* dispatcher_;
    bool dataOutput_ = false;
    bool textOutput_ = false;
    std::wstring currentAction_;
    std::wstring currentText_;
    std::wstring currentTemplate_;
    std::wstring pendingText_;
    bool lineOpen_ = false;
    bool dataSeen_ = false;
    std::vector<std::wstring> ignoredSummaryActions_;
    std::vector<std::wstring> ignoredDataActions_;
    std::wstring settings_[SettingCount];
    std::wstring textLog_;
    std::wstring dataLog_;
    bool hasData_ = false;
    bool actionStarted_ = false;
    std::wstring lastLineText_;
    std::wstring lastDataText_;
    int nesting_ = 0;
    bool actionEnded_ = false;
    std::vector<ActionTextRow> actionTexts_;
    std::map<std::wstring, std::wstring> productNames_;
};
