/*
 * Runs packages that carry a Quillmeter.dll and judges from a log file what the library was told.
 * The log's path is given in an environment variable, so it must be set before a library is
 * loaded. Initialize on the installer extracts and loads the library, the message callback chains
 * to it, and destroying the installer shuts it down and removes its file. The log and the
 * extracted path are therefore examined after the installer is gone.
 */
#include "stubs/setup/eventsystem/EmbeddedUiLibrary.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/MsiBaseInstaller.h"
#include "stubs/setup/eventsystem/MsiDbSupportImpl.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"
#include "stubs/setup/eventsystem/WiCallBackHandler.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/TestPaths.h"

namespace {

class TestInstaller : public MsiBaseInstaller {
public:
    explicit TestInstaller(SessionSettings* settings) : MsiBaseInstaller(settings, nullptr, nullptr, nullptr) {}
    int32_t Run() override { return 0; }
};

// A missing file gives an empty vector, which MakePackage reports as targets that were not built.
std::vector<uint8_t> ReadAll(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A log that was never created gives no lines, which is what the test for an unloaded library
// expects.
std::vector<std::string> ReadLines(const std::wstring& path) {
    std::ifstream in(path.c_str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class QuillmeterFeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        log_ = folder_.File(L"qm.log");
        SetEnvironmentVariableW(L"TW_QM_LOG", log_.c_str());
    }
    // The variable belongs to the whole process, so it is removed before other tests run.
    void TearDown() override { SetEnvironmentVariableW(L"TW_QM_LOG", nullptr); }

    // A package with the library (or none), switched on or not.
    std::wstring MakePackage(const std::wstring& library, bool switchedOn) {
        // The counter gives each package of a test its own file, qm1.msi, qm2.msi and so on.
        const std::wstring path = folder_.File(L"qm" + std::to_wstring(++packages_) + L".msi");
        TestPackageBuilder builder(path);
        EXPECT_TRUE(builder.AddMinimalPackage());
        // Having this property is what switches the library on; without it the embedded file is
        // ignored.
        if (switchedOn) {
            EXPECT_TRUE(builder.SetProperty(L"TW_QM_APPLICATION_ID", L"app-7"));
        }
        EXPECT_TRUE(builder.Execute(L"CREATE TABLE `CustomAction` (`Action` CHAR(72) NOT NULL, `Type` SHORT NOT "
                                    L"NULL, `Source` CHAR(72), `Target` CHAR(255) PRIMARY KEY `Action`)"));
        // Type 51 only sets a property, so the action changes nothing on the machine but still
        // yields the messages of an action.
        EXPECT_TRUE(builder.Insert(L"CustomAction", {L"Action", L"Type", L"Source", L"Target"},
                                   {L"MarkIt", 51, L"Marked", L"1"}));
        if (!library.empty()) {
            const std::vector<uint8_t> bytes = ReadAll(BuildFile(L"tools\\quillmeter\\" + library));
            EXPECT_FALSE(bytes.empty()) << "the quillmeter targets are not built";
            // Stored under the same name whichever build is used, so the installer finds either
            // one.
            EXPECT_TRUE(builder.AddBinary(L"Quillmeter.dll", bytes));
        }
        EXPECT_TRUE(builder.Finish());
        return path;
    }

    // Opens the package as the run does, runs one action with the run's
    // callback registered, and ends with the end-of-installation record.
    // Returns the library's file as it was while loaded.
    std::wstring RunOnce(const std::wstring& package) {
        // Declared before the installer, which is given its address, and so destroyed after it.
        SessionSettings settings;
        settings.packagePath = package;
        settings.uiLevel = INSTALLUILEVEL_NONE;
        std::wstring path;
        TestInstaller installer(&settings);
        EXPECT_TRUE(installer.Initialize(false));
        EventDispatcher dispatcher;
        {
            // The database support and the callback use the installer's session, so their scope
            // ends while the installer still exists.
            MsiDbSupportImpl db(installer.GetSession(), MsiGetActiveDatabase(installer.GetSession()));
            WiCallBackHandler callback(&dispatcher, nullptr);
            callback.SetSessionSettings(&settings);
            callback.SetDbSupport(&db);
            // Links the library behind the callback, so that the messages of MarkIt reach it.
            callback.SetChainedCallback(installer.GetEmbeddedUi());
            EXPECT_TRUE(callback.Register(450));
            EXPECT_EQ(0u, MsiDoActionW(installer.GetSession(), L"MarkIt"));
            ScopedMsiHandle end(MsiCreateRecord(3));
            MsiRecordSetStringW(end.Get(), 3, L"1");
            // Only a single action is run, so the end record is handed to the library directly.
            // Its third field, "1", is what the log shows as "InstallEnd 1".
            installer.GetEmbeddedUi()->Feed(0x1B000000, end.Get());
        }
        path = installer.GetEmbeddedUi()->GetPath();
        if (!path.empty()) {
            // The file has to exist here, while the library is loaded; otherwise the later check
            // that it was removed would prove nothing.
            EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
        }
        return path;
    }

    ScratchFolder folder_;
    std::wstring log_;
    int packages_ = 0;
};

}  // namespace

TEST_F(QuillmeterFeedTest, LibraryIsInitialisedFedAndShutDownThenRemoved) {
    const std::wstring extracted = RunOnce(MakePackage(L"quillmeter.dll", true));
    ASSERT_FALSE(extracted.empty());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(extracted.c_str())) << "left behind";
    const std::vector<std::string> lines = ReadLines(log_);
    // At least the initialisation, one message, the end record and the shutdown.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ("Initialize", lines.front());
    EXPECT_EQ("Shutdown", lines.back());
    EXPECT_EQ("InstallEnd 1", lines[lines.size() - 2]);
    // The action's start reaches the library with the type as received.
    int actionStarts = 0;
    // The type is logged in hexadecimal, and an action start is 0x08000000, so its line begins
    // with "Message 08".
    for (const std::string& line : lines)
        if (line.rfind("Message 08", 0) == 0)
            ++actionStarts;
    EXPECT_GE(actionStarts, 1);
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "Initialize"));
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "Shutdown"));
}

TEST_F(QuillmeterFeedTest, HandlerOnlyLibraryIsFedWithoutInitOrShutdown) {
    RunOnce(MakePackage(L"quillmeter_handler.dll", true));
    const std::vector<std::string> lines = ReadLines(log_);
    ASSERT_FALSE(lines.empty());
    // With no shutdown call to log, the end record is the last line.
    EXPECT_EQ("InstallEnd 1", lines.back());
    for (const std::string& line : lines)
        EXPECT_TRUE(line.rfind("Message ", 0) == 0 || line.rfind("InstallEnd ", 0) == 0) << line;
}

TEST_F(QuillmeterFeedTest, NothingIsLoadedWhenNotAskedFor) {
    const struct {
        const char* name;
        bool switchedOn;
        bool executeProcess;
    } cases[] = {
        {"no application id", false, false},
        {"execute process", true, true},
    };
    for (const auto& c : cases) {
        SessionSettings settings;
        settings.packagePath = MakePackage(L"quillmeter.dll", c.switchedOn);
        if (c.executeProcess)
            settings.SetProperty(L"CLIENTPROCESSID", L"1");
        {
            TestInstaller installer(&settings);
            ASSERT_TRUE(installer.Initialize(false)) << c.name;
            EXPECT_TRUE(installer.GetEmbeddedUi()->GetPath().empty()) << c.name;
        }
        // Read after the installer is destroyed, so a late shutdown line would be noticed too.
        // Both cases share one log, which must stay empty throughout.
        EXPECT_TRUE(ReadLines(log_).empty()) << c.name;
    }
}
