// Costs of the whole-run progress, each next to the least the same work can
// cost, measured in one run:
//   progress_bench.exe WORKFOLDER
// 1. 1,000,000 installer ticks published through the install monitor (every
//    tick moves the 64-bit position, so each one publishes 5042 to a
//    subscriber that does nothing) against the same ticks published to a
//    subscriber that does nothing;
// 2. the monitor's estimate over a package of 20,000 File rows against one
//    scan of the File table plus a component-state query per row;
// 3. 20,000 data lines through the install-log generator (which republishes
//    the whole data log after each) against 20,000 copies of its final log.
// Prints each pair of times (for the short ones the best of several runs, the
// two sides in turns) and their ratio; beside the first, what passing each
// tick on as one 5042 costs (the floor of any per-tick publication).
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventSubscriber.h"
#include "stubs/setup/eventsystem/InstallLogGenerator.h"
#include "stubs/setup/eventsystem/InstallMonitor.h"
#include "stubs/setup/eventsystem/MsiTableReader.h"
#include "stubs/setup/eventsystem/ProgressRangeNode.h"

#include <windows.h>
#include <msi.h>
#include <msiquery.h>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Both the number of ticks sent and the total announced in the monitor's reset event. The report
// label in wmain spells the number out as text, so a change here needs one there.
constexpr int kTicks = 1000000;
// File.Sequence is a SHORT column filled with 1 to kFileRows, so this must stay at or below 32767.
// The Media row's LastSequence and a report label repeat 20000 as literals and have to change with
// it.
constexpr int kFileRows = 20000;
constexpr int kDataLines = 20000;

// The counts become doubles before the division, so fractions survive: 2,500,000 counts at
// 10,000,000 per second give 0.25, not 0. Callers pass Now() as the second argument, so the end is
// already taken when the frequency is asked for.
double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER Now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t;
}

// The shortest of a few runs: the least disturbed by the rest of the machine.
template <typename Body>
double Best(Body body, int runs = 3) {
    // The first run sets the starting value, so the body runs once even when runs is 0 or 1. It
    // returns its own seconds, which keeps its setup and cleanup out of the figure.
    double best = body();
    for (int i = 1; i < runs; ++i) {
        const double again = body();
        if (again < best)
            best = again;
    }
    return best;
}

// Both bodies in turns, so that both see the same load; the best of each.
template <typename First, typename Second>
void BestInTurns(First first, Second second, int rounds, double& bestFirst, double& bestSecond) {
    // The two minimums are kept apart and may come from different rounds: pairs (1.0, 3.0) and
    // (1.2, 2.8) give 1.0 and 2.8. One round runs in any case.
    bestFirst = first();
    bestSecond = second();
    for (int i = 1; i < rounds; ++i) {
        const double a = first();
        const double b = second();
        if (a < bestFirst)
            bestFirst = a;
        if (b < bestSecond)
            bestSecond = b;
    }
}

// A ratio above the target only adds OVER to the line; the exit code does not change. For example,
// 0.300 s against 0.120 s is 2.50, within a target of 3. A baseline of 0 gives ratio 0 instead of
// a division by zero. Targets print without decimals, so they should be whole numbers.
void Report(const char* what, double measured, double baseline, double target) {
    const double ratio = baseline > 0 ? measured / baseline : 0;
    printf("%-34s %8.3f s  baseline %8.3f s  ratio %5.2f  (target <= %.0f)%s\n", what, measured, baseline, ratio,
           target, ratio > target ? "  OVER" : "");
}

// Answers nothing and keeps nothing: the cheapest subscriber there is.
class NullSubscriber : public EventSubscriber {
public:
    // GetEventIds hands out a bare pointer with no length, so the list needs the closing 0 added
    // here. The vector is not changed afterwards, which keeps that pointer valid as long as the
    // object lives.
    explicit NullSubscriber(std::vector<EventId> ids) : ids_(std::move(ids)) { ids_.push_back(0); }
    bool OnEvent(const Event&) override { return false; }
    std::wstring GetName() const override { return L"NullSubscriber"; }

protected:
    const EventId* GetEventIds() const override { return ids_.data(); }

private:
    std::vector<EventId> ids_;
};

// Passes every tick on as one position event: the least a subscriber that
// publishes per tick can cost.
class RepublishingSubscriber : public EventSubscriber {
public:
    // Only a reference is kept, so the dispatcher has to outlive this object; TicksRepublished
    // declares it first for that reason.
    explicit RepublishingSubscriber(EventDispatcher& dispatcher) : dispatcher_(dispatcher) {}
    bool OnEvent(const Event& event) override {
        // Published from inside the delivery of the tick, on the same dispatcher. The position id
        // is not in this class's own list, so the nested call does not come back here.
        Event position(EventIds::GlobalProgressPosition);
        // Counts up from 1, so successive ticks carry different positions, as a real progress bar
        // would receive them.
        position.Param2 = ++count_;
        dispatcher_.Publish(position);
        return true;
    }
    std::wstring GetName() const override { return L"RepublishingSubscriber"; }

protected:
    const EventId* GetEventIds() const override {
        // Static, because the caller gets a pointer that must stay valid after the return; the 0
        // ends the list.
        static const EventId kIds[] = {EventIds::TwProgressReport, 0};
        return kIds;
    }

private:
    EventDispatcher& dispatcher_;
    int32_t count_ = 0;
};

Event Ticks(int32_t count) {
    Event event(EventIds::TwProgressReport);
    event.Param1 = count;
    return event;
}

// The range tree is made by hand and adopted, so no package or session is needed. Estimate,
// subscription, action start and reset all come before the clock starts; only the publishing loop
// is timed, as in the two functions it is compared with.
double TicksThroughMonitor() {
    EventDispatcher dispatcher;
    NullSubscriber bar({EventIds::GlobalProgressTotal, EventIds::GlobalProgressPosition, EventIds::GlobalProgressEnd});
    bar.Subscribe(&dispatcher);
    InstallMonitor monitor(0, &dispatcher, 1280);
    // One action whose range is far above the tick count.
    auto root = std::make_unique<ProgressRangeNode>(L"INSTALL");
    // The range of 10^12 needs 64 bits. Spread over 1,000,000 ticks it leaves 1,000,000 units for
    // each, so no tick is too small to move the position.
    root->SetFirstChild(std::make_unique<ProgressRangeNode>(L"ExecuteAction"))->AddRange(1000000000000ull, true);
    monitor.AdoptEstimate(std::move(root));
    monitor.Subscribe(&dispatcher);
    // Names the same action as the node that was given the range above; the two strings must stay
    // equal.
    dispatcher.Publish(Event(EventIds::ActionStarted, L"ExecuteAction"));
    Event reset(EventIds::TwResetProgress);
    // Announces as many ticks as the loop sends one by one, so the last tick just reaches the
    // total and none goes beyond it.
    reset.Param1 = kTicks;
    reset.Param2 = 0;
    dispatcher.Publish(reset);

    // Built once, outside the loop, so that the cost of making the event is not counted as
    // publishing cost.
    const Event tick = Ticks(1);
    const LARGE_INTEGER start = Now();
    for (int i = 0; i < kTicks; ++i)
        dispatcher.Publish(tick);
    // Read before the unsubscribing, which is not part of the measured work. Both subscribers
    // leave while the dispatcher still exists.
    const double seconds = Seconds(start, Now());
    monitor.Unsubscribe(&dispatcher);
    bar.Unsubscribe(&dispatcher);
    return seconds;
}

// The baseline for the ticks: the same event and the same loop, with a single delivery that does
// no work. What remains is the dispatcher's own cost.
double TicksToNullSubscriber() {
    EventDispatcher dispatcher;
    NullSubscriber subscriber({EventIds::TwProgressReport});
    subscriber.Subscribe(&dispatcher);
    const Event tick = Ticks(1);
    const LARGE_INTEGER start = Now();
    for (int i = 0; i < kTicks; ++i)
        dispatcher.Publish(tick);
    const double seconds = Seconds(start, Now());
    subscriber.Unsubscribe(&dispatcher);
    return seconds;
}

// Each tick here costs two publications, the tick and the nested position, plus the building of
// one Event. The position has a subscriber too, so its delivery is paid for as well.
double TicksRepublished() {
    EventDispatcher dispatcher;
    NullSubscriber bar({EventIds::GlobalProgressPosition});
    bar.Subscribe(&dispatcher);
    RepublishingSubscriber subscriber(dispatcher);
    subscriber.Subscribe(&dispatcher);
    const Event tick = Ticks(1);
    const LARGE_INTEGER start = Now();
    for (int i = 0; i < kTicks; ++i)
        dispatcher.Publish(tick);
    const double seconds = Seconds(start, Now());
    subscriber.Unsubscribe(&dispatcher);
    bar.Unsubscribe(&dispatcher);
    return seconds;
}

// Prepares, executes and closes one statement. The record's fields, counted from 1, fill the ?
// markers in order; 0 suits a statement without markers. A failed prepare leaves no view to close,
// while a failed execute still closes it. Both print the statement and return false.
bool Run(MSIHANDLE database, const wchar_t* sql, MSIHANDLE record = 0) {
    MSIHANDLE view = 0;
    if (MsiDatabaseOpenViewW(database, sql, &view) != ERROR_SUCCESS) {
        fwprintf(stderr, L"cannot prepare: %ls\n", sql);
        return false;
    }
    const bool ok = MsiViewExecute(view, record) == ERROR_SUCCESS;
    MsiCloseHandle(view);
    if (!ok)
        fwprintf(stderr, L"cannot run: %ls\n", sql);
    return ok;
}

// Needs one text per ? marker, in the same order, as the record gets exactly that many fields.
// Numbers are passed as text too. The pointers are used only during the call, so a caller may pass
// c_str() of a temporary string.
bool InsertRow(MSIHANDLE database, const wchar_t* sql, std::initializer_list<const wchar_t*> texts) {
    MSIHANDLE record = MsiCreateRecord(static_cast<UINT>(texts.size()));
    UINT field = 1;
    for (const wchar_t* text : texts)
        MsiRecordSetStringW(record, field++, text);
    const bool ok = Run(database, sql, record);
    MsiCloseHandle(record);
    return ok;
}

// An installable package whose one component holds kFileRows files: the
// actions of a plain installation with InstallFiles.
bool BuildFilePackage(const std::wstring& path) {
    // Each later step is guarded by ok, so the first failure skips the remaining work and still
    // reaches the closing of the handles. Nothing is kept in the file until the commit at the end.
    MSIHANDLE database = 0;
    if (MsiOpenDatabaseW(path.c_str(), MSIDBOPEN_CREATE, &database) != ERROR_SUCCESS)
        return false;
    // The && chain stops at the first table that cannot be created. In Windows Installer SQL the
    // PRIMARY KEY clause follows the last column without a comma, and the backticks keep column
    // names from being read as key words.
    bool ok =
        Run(database, L"CREATE TABLE `Property` (`Property` CHAR(72) NOT NULL, `Value` LONGCHAR NOT NULL PRIMARY KEY "
                      L"`Property`)") &&
        Run(database, L"CREATE TABLE `Directory` (`Directory` CHAR(72) NOT NULL, `Directory_Parent` CHAR(72), "
                      L"`DefaultDir` CHAR(255) NOT NULL PRIMARY KEY `Directory`)") &&
        Run(database, L"CREATE TABLE `Feature` (`Feature` CHAR(38) NOT NULL, `Feature_Parent` CHAR(38), `Title` "
                      L"CHAR(64), `Description` CHAR(255), `Display` SHORT, `Level` SHORT NOT NULL, `Directory_` "
                      L"CHAR(72), `Attributes` SHORT NOT NULL PRIMARY KEY `Feature`)") &&
        Run(database, L"CREATE TABLE `Component` (`Component` CHAR(72) NOT NULL, `ComponentId` CHAR(38), "
                      L"`Directory_` CHAR(72) NOT NULL, `Attributes` SHORT NOT NULL, `Condition` CHAR(255), "
                      L"`KeyPath` CHAR(72) PRIMARY KEY `Component`)") &&
        Run(database, L"CREATE TABLE `FeatureComponents` (`Feature_` CHAR(38) NOT NULL, `Component_` CHAR(72) NOT "
                      L"NULL PRIMARY KEY `Feature_`, `Component_`)") &&
        Run(database, L"CREATE TABLE `File` (`File` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL, `FileName` "
                      L"CHAR(255) NOT NULL, `FileSize` LONG NOT NULL, `Version` CHAR(72), `Language` CHAR(20), "
                      L"`Attributes` SHORT, `Sequence` SHORT NOT NULL PRIMARY KEY `File`)") &&
        Run(database, L"CREATE TABLE `Media` (`DiskId` SHORT NOT NULL, `LastSequence` SHORT NOT NULL, `DiskPrompt` "
                      L"CHAR(64), `Cabinet` CHAR(255), `VolumeLabel` CHAR(32), `Source` CHAR(72) PRIMARY KEY "
                      L"`DiskId`)") &&
        Run(database, L"CREATE TABLE `InstallExecuteSequence` (`Action` CHAR(72) NOT NULL, `Condition` CHAR(255), "
                      L"`Sequence` SHORT PRIMARY KEY `Action`)") &&
        Run(database, L"CREATE TABLE `InstallUISequence` (`Action` CHAR(72) NOT NULL, `Condition` CHAR(255), "
                      L"`Sequence` SHORT PRIMARY KEY `Action`)");
    // These five properties are the ones Windows Installer requires of every package.
    const wchar_t kProperty[] = L"INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)";
    ok = ok && InsertRow(database, kProperty, {L"ProductCode", L"{6A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}"}) &&
         InsertRow(database, kProperty, {L"ProductName", L"Bench"}) &&
         InsertRow(database, kProperty, {L"ProductVersion", L"1.0.0"}) &&
         InsertRow(database, kProperty, {L"Manufacturer", L"Bench"}) &&
         InsertRow(database, kProperty, {L"ProductLanguage", L"1033"});
    const wchar_t kDirectory[] =
        L"INSERT INTO `Directory` (`Directory`, `Directory_Parent`, `DefaultDir`) VALUES (?, ?, ?)";
    // TARGETDIR is the root, so its insert leaves the parent out and null; the other folders hang
    // below it. Feature level 1 is within the default INSTALLLEVEL of 1, so Main is selected, and
    // the FeatureComponents row passes that on to MainComp. Without that link the component would
    // not be installed.
    ok = ok && InsertRow(database, L"INSERT INTO `Directory` (`Directory`, `DefaultDir`) VALUES (?, ?)",
                         {L"TARGETDIR", L"SourceDir"}) &&
         InsertRow(database, kDirectory, {L"ProgramFilesFolder", L"TARGETDIR", L"."}) &&
         InsertRow(database, kDirectory, {L"INSTALLDIR", L"ProgramFilesFolder", L"TwBench"}) &&
         Run(database, L"INSERT INTO `Feature` (`Feature`, `Level`, `Attributes`) VALUES ('Main', 1, 0)") &&
         Run(database, L"INSERT INTO `Component` (`Component`, `ComponentId`, `Directory_`, `Attributes`) VALUES "
                       L"('MainComp', '{7B2C3D4E-5F6A-4B7C-9D8E-0F1A2B3C4D5E}', 'INSTALLDIR', 0)") &&
         Run(database, L"INSERT INTO `FeatureComponents` (`Feature_`, `Component_`) VALUES ('Main', 'MainComp')") &&
         Run(database, L"INSERT INTO `Media` (`DiskId`, `LastSequence`) VALUES (1, 20000)");

    // Windows Installer runs the rows by Sequence number, not by their order here. The costing
    // actions must precede InstallValidate, and the actions that change the system lie between
    // InstallInitialize and InstallFinalize.
    const std::pair<const wchar_t*, int> kExecute[] = {
        {L"CostInitialize", 800},     {L"FileCost", 900},          {L"CostFinalize", 1000},
        {L"InstallValidate", 1400},   {L"InstallInitialize", 1500}, {L"ProcessComponents", 1600},
        {L"InstallFiles", 4000},      {L"RegisterProduct", 6100},  {L"PublishFeatures", 6300},
        {L"PublishProduct", 6400},    {L"InstallFinalize", 6600},
    };
    // The temporary from to_wstring lives until the end of the whole expression, so its c_str() is
    // still valid while InsertRow copies it into the record.
    for (const auto& action : kExecute)
        ok = ok && InsertRow(database, L"INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES (?, ?)",
                             {action.first, std::to_wstring(action.second).c_str()});
    // The UI sequence does its own costing, then ExecuteAction starts the execute sequence above.
    const std::pair<const wchar_t*, int> kUi[] = {
        {L"CostInitialize", 800}, {L"FileCost", 900}, {L"CostFinalize", 1000}, {L"ExecuteAction", 1300}};
    for (const auto& action : kUi)
        ok = ok && InsertRow(database, L"INSERT INTO `InstallUISequence` (`Action`, `Sequence`) VALUES (?, ?)",
                             {action.first, std::to_wstring(action.second).c_str()});

    // One prepared insert for all file rows.
    MSIHANDLE view = 0;
    // The component is a literal, so the four markers are File, FileName, FileSize and Sequence,
    // matching fields 1 to 4 below. If the view cannot be opened it stays 0, and both the loop and
    // the closing are skipped.
    ok = ok && MsiDatabaseOpenViewW(database,
                                    L"INSERT INTO `File` (`File`, `Component_`, `FileName`, `FileSize`, `Sequence`) "
                                    L"VALUES (?, 'MainComp', ?, ?, ?)",
                                    &view) == ERROR_SUCCESS;
    for (int i = 1; ok && i <= kFileRows; ++i) {
        const std::wstring key = L"f" + std::to_wstring(i);
        MSIHANDLE record = MsiCreateRecord(4);
        MsiRecordSetStringW(record, 1, key.c_str());
        MsiRecordSetStringW(record, 2, (key + L".bin").c_str());
        // Sizes run from 1000 to 5999 and then repeat: row 1 gets 1001, row 4999 gets 5999, row
        // 5000 gets 1000.
        MsiRecordSetInteger(record, 3, 1000 + i % 5000);
        MsiRecordSetInteger(record, 4, i);
        // A failed insert clears ok and ends the loop, but only after this row's record is closed.
        ok = MsiViewExecute(view, record) == ERROR_SUCCESS;
        MsiCloseHandle(record);
    }
    if (view)
        MsiCloseHandle(view);
    // Summary property ids: template 7, revision 9, page count 14, word count 15.
    MSIHANDLE summary = 0;
    FILETIME none = {};
    // The 20 is the most properties that may be changed; it must not be 0, or the summary would be
    // opened for reading only. The template's language 1033 agrees with ProductLanguage. Persist
    // has to come before the database commit, or the summary would not be part of what is
    // committed.
    ok = ok && MsiGetSummaryInformationW(database, nullptr, 20, &summary) == ERROR_SUCCESS &&
         MsiSummaryInfoSetPropertyW(summary, 7, VT_LPSTR, 0, &none, L"Intel;1033") == ERROR_SUCCESS &&
         MsiSummaryInfoSetPropertyW(summary, 9, VT_LPSTR, 0, &none, L"{8C3D4E5F-6A7B-4C8D-0E9F-1A2B3C4D5E6F}") ==
             ERROR_SUCCESS &&
         MsiSummaryInfoSetPropertyW(summary, 14, VT_I4, 200, &none, nullptr) == ERROR_SUCCESS &&
         MsiSummaryInfoSetPropertyW(summary, 15, VT_I4, 0, &none, nullptr) == ERROR_SUCCESS &&
         MsiSummaryInfoPersist(summary) == ERROR_SUCCESS;
    if (summary)
        MsiCloseHandle(summary);
    // Closing the handle without a commit would discard all tables and rows. After a failure the
    // commit is skipped, so a half-filled package is not written.
    ok = ok && MsiDatabaseCommit(database) == ERROR_SUCCESS;
    MsiCloseHandle(database);
    return ok;
}

// A new monitor for each round, so no round profits from an earlier one's estimate. Its
// construction is outside the clock, and it is never subscribed: Estimate is called directly.
double EstimateOverFiles(MSIHANDLE session) {
    EventDispatcher dispatcher;
    InstallMonitor monitor(session, &dispatcher, 1280);
    const LARGE_INTEGER start = Now();
    monitor.Estimate();
    return Seconds(start, Now());
}

// The session must already be costed. The count starts again at 0 in each round and includes only
// rows whose state query succeeded, so the caller sees the last round's number. All rows name the
// same component, yet it is queried per row on purpose: the baseline is one query for each file.
double ScanWithStates(MSIHANDLE session, size_t& rows) {
    // The null pointer ends the column list, which is passed without a length.
    static const wchar_t* const kColumns[] = {L"Component_", L"FileSize", nullptr};
    const LARGE_INTEGER start = Now();
    MsiTableReader reader(session);
    reader.Query(L"File", kColumns, nullptr, nullptr);
    rows = 0;
    for (const MsiTableRow& row : reader.GetRows()) {
        INSTALLSTATE installed = INSTALLSTATE_UNKNOWN;
        INSTALLSTATE action = INSTALLSTATE_UNKNOWN;
        if (MsiGetComponentStateW(session, row.GetValue(L"Component_").c_str(), &installed, &action) ==
            ERROR_SUCCESS)
            ++rows;
    }
    return Seconds(start, Now());
}

// Data lines of one InstallFiles action, as the installer sends them.
double DataLinesThroughGenerator(std::wstring& finalLog) {
    // Events go straight to the generator's OnEvent, so their dispatch is not timed. The
    // dispatcher only carries what the generator publishes, and the subscriber gives the data log
    // a receiver.
    EventDispatcher dispatcher;
    NullSubscriber text({EventIds::TwInstallDataLog});
    text.Subscribe(&dispatcher);
    InstallLogGenerator generator(nullptr, &dispatcher, false);
    std::vector<Event> lines;
    lines.reserve(kDataLines);
    for (int i = 1; i <= kDataLines; ++i)
        lines.push_back(Event(EventIds::ActionData,
                              L"File: f" + std::to_wstring(i) + L".bin,  Directory: C:\\Program Files\\TwBench\\,  "
                                                                 L"Size: " + std::to_wstring(1000 + i % 5000)));
    const LARGE_INTEGER start = Now();
    // The lines are framed as in a real run: action start, its text, the data, action end.
    generator.OnEvent(Event(EventIds::ActionStarted, L"InstallFiles"));
    generator.OnEvent(Event(EventIds::ActionText, L"Copying new files"));
    for (const Event& line : lines)
        generator.OnEvent(line);
    generator.OnEvent(Event(EventIds::ActionEnded, L"InstallFiles"));
    const double seconds = Seconds(start, Now());
    // Fetched after the clock is read; it becomes the input of CopiesOfLog.
    finalLog = generator.GetDataLog();
    text.Unsubscribe(&dispatcher);
    return seconds;
}

double CopiesOfLog(const std::wstring& log) {
    // Copies the complete log each time, while the generator's log is still growing. If it grows
    // evenly, line i publishes about i/20,000 of the final text, so those copies alone add up to
    // about half of this baseline.
    const LARGE_INTEGER start = Now();
    size_t sum = 0;
    for (int i = 0; i < kDataLines; ++i) {
        // Built as the generator's publication is: a fresh event holding a copy.
        const Event copy(EventIds::TwInstallDataLog, log);
        // Using each copy's length keeps the compiler from dropping the copies as unused work. A
        // sum of 0 means the log was empty and the time says nothing.
        sum += copy.Arg1.size();
    }
    const double seconds = Seconds(start, Now());
    if (sum == 0)
        printf("(empty log)\n");
    return seconds;
}

}  // namespace

// Returns 2 for a missing argument, 1 when the package or session cannot be prepared, and
// otherwise 0, even if a ratio is over its target. The tick figures come first because they need
// no package.
int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        fwprintf(stderr, L"usage: progress_bench WORKFOLDER\n");
        return 2;
    }
    const std::wstring work = argv[1];
    // The result is not checked, as the folder may already exist. If it cannot be used, building
    // the package fails below with a message.
    CreateDirectoryW(work.c_str(), nullptr);

    // A tenth of a second each: more runs, as a busy machine shows most here.
    double nullTicks = 0;
    double monitorTicks = 0;
    // The baseline goes first here, but Report takes the measured time first; swapping them would
    // turn the ratio upside down.
    BestInTurns(TicksToNullSubscriber, TicksThroughMonitor, 7, nullTicks, monitorTicks);
    Report("1,000,000 ticks through the monitor", monitorTicks, nullTicks, 3);
    // Not a target: one publication per tick costs this much already.
    const double republished = Best(TicksRepublished, 7);
    printf("(each tick passed on as one 5042: %.3f s, ratio %.2f)\n", republished, republished / nullTicks);

    const std::wstring package = work + L"\\files.msi";
    // Removes the package of an earlier run; that there is none is no error.
    DeleteFileW(package.c_str());
    if (!BuildFilePackage(package)) {
        fwprintf(stderr, L"cannot build %ls\n", package.c_str());
        return 1;
    }
    // Set before the package is opened, so that the session runs without any user interface.
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    MSIHANDLE session = 0;
    const UINT opened = MsiOpenPackageW(package.c_str(), &session);
    if (opened != ERROR_SUCCESS) {
        fwprintf(stderr, L"cannot open %ls: %u\n", package.c_str(), opened);
        return 1;
    }
    // The component states that both sides ask for exist after costing.
    for (const wchar_t* action : {L"CostInitialize", L"FileCost", L"CostFinalize"}) {
        // The order of the three is fixed: CostInitialize begins the costing, FileCost adds the
        // files, and CostFinalize completes it.
        if (MsiDoActionW(session, action) != ERROR_SUCCESS) {
            fwprintf(stderr, L"%ls failed\n", action);
            return 1;
        }
    }
    size_t rows = 0;
    double scan = 0;
    double estimate = 0;
    // The lambdas bind the session, as BestInTurns calls its bodies without arguments. The scan is
    // the baseline and goes first.
    BestInTurns([&] { return ScanWithStates(session, rows); }, [&] { return EstimateOverFiles(session); }, 3, scan,
                estimate);
    // A different count does not stop the run, but it warns that the baseline did not query what
    // it should have.
    if (rows != kFileRows)
        printf("(the scan saw %u rows with states)\n", static_cast<unsigned>(rows));
    Report("estimate over 20,000 File rows", estimate, scan, 4);
    MsiCloseHandle(session);

    std::wstring finalLog;
    // Seconds long each, dominated by copying megabytes: one run is steady.
    const double generator = DataLinesThroughGenerator(finalLog);
    // Cannot take turns with the generator, because it copies the log that the generator has just
    // produced.
    const double copies = CopiesOfLog(finalLog);
    Report("20,000 data lines through the log", generator, copies, 2);
    // The length gives the weight of the last pair: each copy moves this many wchar_t, two bytes
    // each on Windows.
    printf("(final data log: %u characters)\n", static_cast<unsigned>(finalLog.size()));
    return 0;
}
