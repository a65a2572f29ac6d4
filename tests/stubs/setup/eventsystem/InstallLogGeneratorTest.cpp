/*
 * Checks how a stream of installer events (action start, text, data, end) becomes two logs: a text
 * log with a line per reported action, and a data log that adds the data lines below it. The
 * fixture fills a fake session database with rows and properties, makes a generator over it,
 * publishes events through a recording dispatcher and compares the last published logs or the
 * generator's own copies. Settings are read while the generator is made, so a test sets its
 * properties first and calls MakeGenerator afterwards. The last test takes the same path over a
 * real package, where the session's handler makes the generator.
 */
#include "stubs/setup/eventsystem/InstallLogGenerator.h"

#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stubs/setup/eventsystem/MsiDbSupportImpl.h"
#include "stubs/setup/eventsystem/MsiEventHandler.h"
#include "tests/stubs/setup/eventsystem/FakeSessionDb.h"
#include "tests/stubs/setup/eventsystem/RecordingDispatcher.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"

namespace {

const wchar_t kProductCode[] = L"{5B1C2E10-7A3D-4F21-9C55-0E1D2A3B4C51}";
// The file texts have the shape of the InstallFiles Template in the fixture with its fields filled
// in: here [1] is a.bin, [9] is INSTALLDIR and [6] is 2048. kRegistry does the same for
// WriteRegistryValues.
const wchar_t kFileA[] = L"File: a.bin,  Directory: INSTALLDIR,  Size: 2048";
const wchar_t kFileB[] = L"File: b.bin,  Directory: INSTALLDIR,  Size: 4096";
const wchar_t kRegistry[] = L"Key: Software\\Tw, Name: Probe, Value: 1";

// The recorded messages of a run, as the session publishes them.
Event Start(const wchar_t* action) { return Event(EventIds::ActionStarted, action); }
Event End(const wchar_t* action) { return Event(EventIds::ActionEnded, action); }
Event Text(const wchar_t* text) { return Event(EventIds::ActionText, text); }
Event Data(const std::wstring& data) { return Event(EventIds::ActionData, data); }

class LogSessionDb : public FakeSessionDb {
public:
    // A key without an entry gives an empty string, so a test that sets no UI text runs without
    // prefixes and suffixes.
    std::wstring GetUiText(const std::wstring& key) override {
        const auto found = uiTexts.find(key);
        return found == uiTexts.end() ? std::wstring() : found->second;
    }
    std::map<std::wstring, std::wstring> uiTexts;
};

class InstallLogGeneratorTest : public ::testing::Test {
protected:
    // The descriptions are the same strings the tests send as ActionText events, so a text can be
    // matched to its action's row. An empty Template means that the action has no pattern for its
    // data.
    InstallLogGeneratorTest() {
        AddActionText(L"InstallValidate", L"Validating install", L"");
        AddActionText(L"InstallFiles", L"Copying new files", L"File: [1],  Directory: [9],  Size: [6]");
        AddActionText(L"WriteRegistryValues", L"Writing system registry values", L"Key: [1], Name: [2], Value: [3]");
        AddActionText(L"ProcessComponents", L"Updating component registration", L"");
        AddActionText(L"RemoveFiles", L"Removing files", L"File: [1], Directory: [9]");
        AddActionText(L"InstallFinalize", L"Finalizing", L"");
        AddActionText(L"AppSearch", L"Searching for installed applications", L"");
        AddActionText(L"A", L"Doing A", L"");
        AddActionText(L"ProbeCustom", L"Running the probe", L"");
        AddActionText(L"TW_ProcessAccounts", L"Processing accounts", L"");
        // These two rows make the actions custom ones; the other names have no CustomAction row
        // and count as standard actions.
        db_.tables[L"CustomAction"].push_back({{L"Action", L"ProbeCustom"}});
        db_.tables[L"CustomAction"].push_back({{L"Action", L"TW_ProcessAccounts"}});
        db_.properties[L"ProductCode"] = kProductCode;
        db_.properties[L"ProductName"] = L"ProbeApp";
        db_.properties[L"ProductVersion"] = L"1.0.0";
    }
    ~InstallLogGeneratorTest() override {
        // The generator is taken off the dispatcher while both still exist. The members are
        // destroyed only after this body, in reverse order of declaration: generator, recorder,
        // dispatcher, database.
        if (generator_) generator_->Unsubscribe(&dispatcher_);
    }

    void AddActionText(const wchar_t* action, const wchar_t* description, const wchar_t* templateText) {
        db_.tables[L"ActionText"].push_back(
            {{L"Action", action}, {L"Description", description}, {L"Template", templateText}});
    }
    // Made as the session's handler makes it: outputs, settings, subscription.
    InstallLogGenerator& MakeGenerator(bool textOutput = true, bool dataOutput = true) {
        // A test may call this several times. The previous generator has to leave the dispatcher
        // before the next line destroys it, or later events would go to a dead object.
        if (generator_) generator_->Unsubscribe(&dispatcher_);
        generator_ = std::make_unique<InstallLogGenerator>(&db_, &dispatcher_, textOutput);
        // The argument picks the log and is not an on/off switch: false stands for the data log,
        // as true in the constructor stands for the text log. MakeGenerator(false, true) therefore
        // gives a data log only.
        if (dataOutput) generator_->EnableOutput(false);
        // Settings come before the subscription, so they are in place when the first event
        // arrives.
        generator_->ReadSettings();
        generator_->Subscribe(&dispatcher_);
        return *generator_;
    }
    // The generator keeps its state from one call to the next, so a test can stop in the middle of
    // an action, check the logs and play on.
    void Play(const std::vector<Event>& events) {
        for (const Event& event : events) dispatcher_.Publish(event);
    }
    // The last text published with the id; "<none>" when none was.
    std::wstring LastPublished(EventId id) const {
        // Each publication carries the whole log so far and not just the new line, so the newest
        // one with the id is enough.
        for (auto it = published_.events.rbegin(); it != published_.events.rend(); ++it)
            if (it->Id == id) return it->Arg1;
        return L"<none>";
    }
    std::wstring TextLog() const { return LastPublished(EventIds::TwInstallTextLog); }
    std::wstring DataLog() const { return LastPublished(EventIds::TwInstallDataLog); }

    LogSessionDb db_;
    RecordingDispatcher dispatcher_;
    // The recorder takes dispatcher_ in its initializer and must therefore be declared after it.
    EventIdRecorder published_{dispatcher_, {EventIds::TwInstallTextLog, EventIds::TwInstallDataLog}};
    std::unique_ptr<InstallLogGenerator> generator_;
};

size_t CountOf(const std::wstring& text, const std::wstring& part) {
    size_t count = 0;
    // The search moves on by one character, so overlapping matches count as well: "aa" is found
    // twice in "aaa".
    for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

TEST_F(InstallLogGeneratorTest, AnswersItsIdsAndTakesNothingElse) {
    InstallLogGenerator& generator = MakeGenerator();
    EXPECT_EQ(L"InstallLogGenerator", generator.GetName());
    for (EventId id : {EventIds::ActionStarted, EventIds::ActionEnded, EventIds::ActionStartMessage,
                       EventIds::ActionText, EventIds::ActionData})
        EXPECT_TRUE(dispatcher_.WasSubscribed(id, &generator)) << id;
    // ActionStartMessage is among the subscribed ids, yet OnEvent answers false for it, just as it
    // does for SetProgress.
    EXPECT_FALSE(generator.OnEvent(Event(EventIds::ActionStartMessage, L"InstallFiles")));
    EXPECT_FALSE(generator.OnEvent(Event(EventIds::SetProgress)));
    EXPECT_TRUE(generator.OnEvent(Start(L"InstallFiles")));
    EXPECT_TRUE(generator.OnEvent(End(L"InstallFiles")));
}

// As Windows reports it: InstallFiles announces itself while the script is
// written (no data, so no line) and again with its data while it runs inside
// InstallFinalize, without action starts of its own.
TEST_F(InstallLogGeneratorTest, ScriptRunGivesOneLineWithItsDataLines) {
    MakeGenerator();
    // The empty data messages release no line, so the first InstallFiles run and "Finalizing"
    // leave nothing behind. The second "Copying new files" gets its line when kFileA arrives.
    // kFileB is sent twice in a row and logged once.
    Play({Start(L"InstallValidate"), Text(L"Validating install"), Data(L""), End(L"InstallValidate"),
          Start(L"InstallFiles"), Text(L"Copying new files"), Data(L""), End(L"InstallFiles"),
          Start(L"InstallFinalize"), Text(L"Finalizing"), Data(L""),
          Text(L"Copying new files"), Data(L""), Data(kFileA), Data(kFileB), Data(kFileB),
          End(L"InstallFinalize")});

    EXPECT_EQ(L"Validating install\r\nCopying new files", TextLog());
    EXPECT_EQ(std::wstring(L"Validating install\r\nCopying new files\r\n") + kFileA + L"\r\n" + kFileB, DataLog());
    // These checks read the generator's current text, which may be ahead of the last publication.
    // The text log must name the action once and hold none of its data.
    EXPECT_EQ(1u, CountOf(generator_->GetTextLog(), L"Copying new files"));
    EXPECT_EQ(std::wstring::npos, generator_->GetTextLog().find(L"File:"));
    // The action's end closed the data line; it shows with the next publication.
    EXPECT_EQ(DataLog() + L"\r\n", generator_->GetDataLog());
}

// Wine runs the script's actions again inside InstallFinalize, each with its
// action start and end: their lines come at nesting 2.
TEST_F(InstallLogGeneratorTest, WineCopiesInsideInstallFinalizeComeAsSubActions) {
    // Each setting has its own look, so the expected logs show which one was applied. At nesting 2
    // SubActionPrefix takes the place of ActionTextPrefix and is not added to it.
    db_.properties[L"ActionTextPrefix"] = L"* ";
    db_.properties[L"SubActionPrefix"] = L"  - ";
    db_.properties[L"ActionDataPrefix"] = L"    ";
    db_.properties[L"ActionTextDoneSuffix"] = L" (done)";
    db_.properties[L"ActionDataDoneSuffix"] = L" (ok)";
    MakeGenerator();
    Play({Start(L"InstallValidate"), Text(L"Validating install"), End(L"InstallValidate"),
          Start(L"InstallFiles"), Text(L"Copying new files"), End(L"InstallFiles"),
          Start(L"WriteRegistryValues"), Text(L"Writing system registry values"), End(L"WriteRegistryValues"),
          Start(L"InstallFinalize"), Text(L"Finalizing"),
          Start(L"InstallFiles"), Text(L"Copying new files"), Data(kFileA), End(L"InstallFiles"),
          Start(L"WriteRegistryValues"), Text(L"Writing system registry values"), Data(kRegistry),
          End(L"WriteRegistryValues"), End(L"InstallFinalize"), Start(L"ExecuteAction"), End(L"ExecuteAction")});

    // A line with data lines is closed in the text log by the next line or
    // by the end of its parent action.
    EXPECT_EQ(L"* Validating install (done)\r\n  - Copying new files (done)\r\n"
              L"  - Writing system registry values (done)\r\n",
              TextLog());
    // In the data log an action with data does not get ActionTextDoneSuffix on its own line; its
    // data line gets ActionDataDoneSuffix instead. "Validating install" has no data and so keeps "
    // (done)".
    EXPECT_EQ(std::wstring(L"* Validating install (done)\r\n  - Copying new files\r\n    ") + kFileA +
                  L" (ok)\r\n  - Writing system registry values\r\n    " + kRegistry + L" (ok)\r\n",
              DataLog());
}

// INSTALL and ExecuteAction do not count as nesting; each further level adds
// one SubActionPrefix in the data log. Data after the action's end deep in a
// nested run belongs to no line.
TEST_F(InstallLogGeneratorTest, NestedActionsIndentAndLateDataIsDropped) {
    db_.properties[L"ActionTextPrefix"] = L"* ";
    db_.properties[L"SubActionPrefix"] = L">";
    MakeGenerator();
    // X, Y and Z are levels 1 to 3 and InstallFiles is level 4, which gives three prefixes, one
    // for each level below the first. kFileB comes after the end of InstallFiles and must not show
    // up in either log.
    Play({Start(L"INSTALL"), Start(L"ExecuteAction"), Start(L"X"), Start(L"Y"), Start(L"Z"),
          Start(L"InstallFiles"), Text(L"Copying new files"), Data(kFileA), End(L"InstallFiles"), Data(kFileB)});
    EXPECT_EQ(std::wstring(L">>>Copying new files\r\n") + kFileA + L"\r\n", DataLog());
    // Once X has ended only ExecuteAction is open, which does not count, so the next text is back
    // at the outer level and gets "* ".
    Play({End(L"Z"), End(L"Y"), End(L"X"), Text(L"Validating install"), End(L"ExecuteAction")});
    // The text log shows a single SubActionPrefix however deep the action was, where the data log
    // has three.
    EXPECT_EQ(L">Copying new files\r\n* Validating install\r\n", TextLog());
    EXPECT_EQ(std::wstring(L">>>Copying new files\r\n") + kFileA + L"\r\n* Validating install\r\n", DataLog());
}

TEST_F(InstallLogGeneratorTest, IgnoredSummaryActionsDropWriteAtOnceOrWaitForData) {
    // Comma, blank and semicolon all separate names here. A bare name drops the action, "+" writes
    // its line at once and "?" makes it wait for data.
    db_.properties[L"TwIgnoredSummaryActions"] = L"InstallFiles, +WriteRegistryValues;?A";
    MakeGenerator();
    Play({Start(L"InstallFiles"), Text(L"Copying new files"), Data(kFileA), End(L"InstallFiles")});
    // InstallFiles did send data, so only the setting can have kept its line out.
    EXPECT_EQ(L"<none>", TextLog());

    // "+": at once, before (and without) any data.
    Play({Start(L"WriteRegistryValues"), Text(L"Writing system registry values")});
    EXPECT_EQ(L"Writing system registry values", TextLog());
    Play({End(L"WriteRegistryValues")});

    // "?": a standard action outside the waiting list waits for its data.
    Play({Start(L"A"), Text(L"Doing A"), Data(L"")});
    // An empty data message does not end the wait, so the text log is still the one from before.
    EXPECT_EQ(L"Writing system registry values", TextLog());
    Play({Data(L"a datum"), End(L"A")});
    EXPECT_EQ(L"Writing system registry values\r\nDoing A", TextLog());
    EXPECT_EQ(L"Writing system registry values\r\nDoing A\r\na datum", DataLog());
}

TEST_F(InstallLogGeneratorTest, WhichActionsGetALine) {
    struct Case {
        const wchar_t* action;
        const wchar_t* text;
        const wchar_t* data;
        bool line;
    };
    // "1: Running the probe " is dropped because it equals the action's text once the field label
    // and the trailing blank are gone. TW_ProcessAccounts gets no line even with real data,
    // although it has a CustomAction row like ProbeCustom. InstallValidate and the unknown action
    // do not wait and get their line without data.
    const Case cases[] = {
        {L"RemoveFiles", L"Removing files", L"", false},  // waits, and no data comes
        {L"RemoveFiles", L"Removing files", L"File: x.dll, Directory: C:\\", true},
        // The data only repeats the text: the Template with [1] filled in.
        {L"RemoveFiles", L"Removing files", L"File: Removing files, Directory: ", false},
        {L"ProbeCustom", L"Running the probe", L"1: Running the probe ", false},  // no Template
        {L"ProbeCustom", L"Running the probe", L"probe output", true},
        {L"TW_ProcessAccounts", L"Processing accounts", L"account", false},
        {L"AppSearch", L"Searching for installed applications", L"", false},
        {L"InstallValidate", L"Validating install", L"", true},
        {L"Unknown", L"A text without an ActionText row", L"", true},
    };
    for (const Case& c : cases) {
        // LastPublished would otherwise find a publication of an earlier case and report a line
        // where this case gave none.
        published_.events.clear();
        MakeGenerator();
        Play({Start(c.action), Text(c.text), Data(L""), Data(c.data), End(c.action)});
        // The generator is new for each case, so a reported action must stand at the very start of
        // its log. A text that is not found gives npos, which is not 0 either.
        EXPECT_EQ(c.line, generator_->GetTextLog().find(c.text) == 0)
            << c.action << " / " << generator_->GetTextLog().c_str();
        EXPECT_EQ(c.line, TextLog() != L"<none>") << c.action;
    }
}

TEST_F(InstallLogGeneratorTest, ProcessComponentsDataOnlyWhenAskedForWithAPlus) {
    struct Case {
        const wchar_t* ignoredData;
        const wchar_t* action;
        const wchar_t* text;
        bool dataLine;
    };
    // With no setting at all, ProcessComponents loses its data while WriteRegistryValues keeps it.
    // Naming an action without a sign drops its data, which changes nothing for ProcessComponents;
    // only "+" brings its data in.
    const Case cases[] = {
        {L"", L"ProcessComponents", L"Updating component registration", false},
        {L"ProcessComponents", L"ProcessComponents", L"Updating component registration", false},
        {L"+ProcessComponents", L"ProcessComponents", L"Updating component registration", true},
        {L"", L"WriteRegistryValues", L"Writing system registry values", true},
        {L"X;WriteRegistryValues", L"WriteRegistryValues", L"Writing system registry values", false},
    };
    for (const Case& c : cases) {
        // The property has to be set before MakeGenerator, which reads the settings; a change made
        // later would not reach this generator.
        db_.properties[L"TwIgnoredDataFromActions"] = c.ignoredData;
        MakeGenerator();
        Play({Start(c.action), Text(c.text), Data(kRegistry), End(c.action)});
        // The line comes with the first data message either way.
        EXPECT_EQ(0u, generator_->GetTextLog().find(c.text)) << c.ignoredData;
        // The generator's own log is read here because published_ is not cleared between cases and
        // still holds their publications.
        EXPECT_EQ(c.dataLine, generator_->GetDataLog().find(kRegistry) != std::wstring::npos)
            << c.ignoredData << " / " << c.action;
    }
}

TEST_F(InstallLogGeneratorTest, APropertyWinsOverTheUiTextSetting) {
    db_.uiTexts[L"ActionTextPrefix"] = L"ui> ";
    db_.uiTexts[L"ActionDataPrefix"] = L"ui-data ";
    MakeGenerator();
    // A text without any action start before it still gets a line, with the outer prefix.
    Play({Text(L"Validating install")});
    EXPECT_EQ(L"ui> Validating install", TextLog());

    // Only one of the two prefixes gets a property. ActionDataPrefix still comes from the UI text
    // below, so the choice is made for each setting by itself.
    db_.properties[L"ActionTextPrefix"] = L"property> ";
    MakeGenerator();
    Play({Start(L"InstallFiles"), Text(L"Copying new files"), Data(kFileA)});
    EXPECT_EQ(L"property> Copying new files", TextLog());
    EXPECT_EQ(std::wstring(L"property> Copying new files\r\nui-data ") + kFileA, DataLog());
}

TEST_F(InstallLogGeneratorTest, DataTextsNameProductsAndLoseTheirFieldLabels) {
    struct Case {
        std::wstring data;
        std::wstring line;
    };
    const std::wstring unknown = L"{00000000-1111-2222-3333-444444444444}";
    // In the first row the message begins with "1: ", so that label and the later "2: " both go
    // and "x y" is left. The session's own product code becomes ProductName and ProductVersion
    // wherever it stands, twice in the third row. A code that is not the session's stays as it is.
    const Case cases[] = {
        {L"1: x 2: y", L"x y"},
        {std::wstring(L"Product: ") + kProductCode, L"Product: ProbeApp 1.0.0"},
        {std::wstring(L"1: ") + kProductCode + L" 2: again " + kProductCode, L"ProbeApp 1.0.0 again ProbeApp 1.0.0"},
        {L"Product: " + unknown, L"Product: " + unknown},
        {L"x 1: y", L"x 1: y"},  // labels are stripped only from a message that begins with one
    };
    MakeGenerator(false, true);
    // One custom action stays open for the whole table, so each message adds a line to the same
    // log. The first one also releases the action's own line.
    Play({Start(L"ProbeCustom"), Text(L"Running the probe")});
    for (const Case& c : cases) {
        Play({Data(c.data)});
        const std::wstring log = DataLog();
        // Only the part after the last line break is compared, which is the line of this case.
        // Without a break, npos + 1 would wrap to 0 and the whole log would be compared.
        EXPECT_EQ(c.line, log.substr(log.rfind(L'\n') + 1)) << c.data;
    }
    EXPECT_EQ(L"<none>", TextLog());  // the text output is off
}

TEST_F(InstallLogGeneratorTest, LongDataMessagePasses) {
    // The label takes 3 characters and each repeated piece 16, so the loop stops after 1875 pieces
    // at 30003 characters. Every piece has a brace, as a product code does, but holds no code and
    // must pass unchanged.
    std::wstring data = L"1: ";
    while (data.size() < 30000) data += std::wstring(L"{") + L"part} 2: value ";
    std::wstring expected = data.substr(3);
    // Builds the expected line by removing every "2: ", 1875 times 3 characters, which leaves
    // 24375 of the 30000. The trailing blank stays.
    for (size_t at; (at = expected.find(L"2: ")) != std::wstring::npos;) expected.erase(at, 3);
    MakeGenerator();
    Play({Start(L"ProbeCustom"), Text(L"Running the probe"), Data(data), End(L"ProbeCustom")});
    // The closing line break comes from the action's end, as in the script run above.
    EXPECT_EQ(L"Running the probe\r\n" + expected + L"\r\n", generator_->GetDataLog());
}

// The session's handler makes the generator for the mappings' 5045 and has it
// read a real package: UIText settings, the ActionText and CustomAction rows.
TEST(InstallLogGeneratorSessionTest, StartFeedReadsThePackagesSettings) {
    ScratchFolder folder;
    const std::wstring path = folder.File(L"log.msi");
    {
        TestPackageBuilder builder(path);
        ASSERT_TRUE(builder.AddMinimalPackage());
        // One prefix is stored as UI text and the other as a property, so a single run shows that
        // both places are read.
        ASSERT_TRUE(builder.AddUIText(L"ActionTextPrefix", L"> "));
        ASSERT_TRUE(builder.SetProperty(L"ActionDataPrefix", L"  "));
        ASSERT_TRUE(builder.Execute(L"CREATE TABLE `ActionText` (`Action` CHAR(72) NOT NULL, `Description` "
                                    L"CHAR(255) LOCALIZABLE, `Template` CHAR(255) LOCALIZABLE PRIMARY KEY `Action`)"));
        ASSERT_TRUE(builder.Insert(L"ActionText", {L"Action", L"Description", L"Template"},
                                   {L"InstallFiles", L"Copying new files", L"File: [1],  Directory: [9],  Size: [6]"}));
        // The apostrophe in the name would end a quoted literal in an MSI query, so the look-up of
        // this action has to cope with it. The Template is null here rather than empty.
        ASSERT_TRUE(builder.Insert(L"ActionText", {L"Action", L"Description", L"Template"},
                                   {L"Probe's", L"Running the probe", TestValue(static_cast<const wchar_t*>(nullptr))}));
        ASSERT_TRUE(builder.Execute(L"CREATE TABLE `CustomAction` (`Action` CHAR(72) NOT NULL, `Type` SHORT NOT "
                                    L"NULL, `Source` CHAR(72), `Target` CHAR(255) PRIMARY KEY `Action`)"));
        // The row is only there to mark the action as a custom one. The test publishes events by
        // hand and never runs the action.
        ASSERT_TRUE(builder.Insert(L"CustomAction", {L"Action", L"Type", L"Source", L"Target"},
                                   {L"Probe's", 51, L"PROBE", L"1"}));
        ASSERT_TRUE(builder.Finish());
    }
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    MSIHANDLE session = 0;
    ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiOpenPackageW(path.c_str(), &session));
    {
        MsiDbSupportImpl db(session, MsiGetActiveDatabase(session));
        RecordingDispatcher dispatcher;
        EventIdRecorder published(dispatcher, {EventIds::TwInstallDataLog});
        MsiEventHandler handler(&db, &dispatcher);
        // The handler has to be subscribed before the next line, since it is the one that answers
        // StartEventFeed and makes the generator. A feed nobody took would end the test there.
        handler.Subscribe(&dispatcher);
        ASSERT_TRUE(dispatcher.Publish(Event(EventIds::StartEventFeed, L"TwInstallDataLog")));

        // Both wait for data: InstallFiles by the list, the custom action by its row.
        for (const Event& event : {Start(L"InstallFiles"), Text(L"Copying new files"), End(L"InstallFiles"),
                                   Start(L"Probe's"), Text(L"Running the probe"), Data(L"1: Running the probe"),
                                   Data(kFileA), End(L"Probe's")})
            dispatcher.Publish(event);
        // Guards the back() call below, which is undefined on an empty list.
        ASSERT_FALSE(published.events.empty());
        // InstallFiles ended without data and left no line. The first message of Probe's only
        // repeats its text, so kFileA is what releases the line.
        EXPECT_EQ(std::wstring(L"> Running the probe\r\n  ") + kFileA, published.events.back().Arg1);
        // The handler leaves the dispatcher while both are alive; the block then destroys them
        // before the session is closed.
        handler.Unsubscribe(&dispatcher);
    }
    MsiCloseHandle(session);
}
