/*
 * Checks how MsiBaseInstaller gets a package ready: a local file is copied or a URL downloaded to
 * the temporary folder, transforms are applied to that copy, and a session is opened on it.
 * SessionSettings carries the state both ways, with the path and properties going in and the copy,
 * the original path and the source folder coming out. Fakes replace the download and the thread of
 * the preparing window, so neither network nor UI is needed. A test that makes a copy must pass
 * its settings to Remember, or the copy stays behind in the temporary folder.
 */
#include "stubs/setup/eventsystem/MsiBaseInstaller.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/PathUtil.h"
#include "platform/core/TempFolder.h"
#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/bootstrapper/PreparingDialog.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventId.h"
#include "stubs/setup/eventsystem/PreparingJob.h"
#include "stubs/setup/eventsystem/InstallerQueries.h"
#include "stubs/setup/eventsystem/PackageDownloader.h"
#include "stubs/setup/eventsystem/TransformWriter.h"
#include "stubs/setup/prerequisites/IBootstrapperProgress.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/TestPaths.h"

namespace {

// Run does nothing, so a test can call the preparing steps one by one without an installation
// following them.
class TestInstaller : public MsiBaseInstaller {
public:
    explicit TestInstaller(SessionSettings* settings, PreparingDialog* preparing = nullptr)
        : MsiBaseInstaller(settings, nullptr, nullptr, preparing) {}
    int32_t Run() override { return 0; }
};

// Plays the native UI (5066) and the thread that shows the preparing window
// (5064: runs the job it is handed).
class PreparingHost : public EventSubscriber {
public:
    explicit PreparingHost(bool uiRunning) : uiRunning_(uiRunning) {}
    bool OnEvent(const Event& event) override {
        // Answering true means that a UI is already running, and the installer then does not ask
        // for the preparing window.
        if (event.Id == EventIds::SessionOpened)
            return uiRunning_;
        // The event carries the job as an integer that holds its address. The job runs here,
        // before OnEvent returns, so its work is done on the calling thread and needs no waiting.
        auto* job = reinterpret_cast<PreparingJob*>(static_cast<intptr_t>(event.Value));
        texts.push_back(job->GetText());
        job->Execute(nullptr, nullptr);
        return true;
    }
    std::wstring GetName() const override { return L"PreparingHost"; }
    std::vector<std::wstring> texts;

protected:
    const EventId* GetEventIds() const override {
        // The list ends at 0, and it is static because the returned pointer is used after this
        // method has ended.
        static const EventId ids[] = {EventIds::SessionOpened, EventIds::ShowPreparingDialog, 0};
        return ids;
    }

private:
    bool uiRunning_;
};

// A file that cannot be opened reads as empty.
std::vector<char> ReadAll(const std::wstring& path) {
    std::ifstream in(PathUtil::StripLongPathPrefix(path).c_str(), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The deferred deletion must not start scripts from a test; the test
// removes the copies itself.
void IgnoreLaunch(const std::wstring&, const std::wstring&, bool) {}

// GetLauncher returns a reference to the shared launcher, so assigning to it changes it for the
// whole process. The old one is kept and put back when the object goes.
class ScopedNoDeferredDelete {
public:
    ScopedNoDeferredDelete() : saved_(DeferredDeleteScript::GetLauncher()) {
        DeferredDeleteScript::GetLauncher() = &IgnoreLaunch;
    }
    ~ScopedNoDeferredDelete() { DeferredDeleteScript::GetLauncher() = saved_; }

private:
    DeferredDeleteScript::Launcher saved_;
};

// Files of the temporary folder whose names begin with prefix.
std::vector<std::wstring> TempFilesNamed(const std::wstring& prefix) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((GetTempDir() + L"\\" + prefix + L"*").c_str(), &data);
    // A search without a match also ends here, giving an empty list.
    if (find == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileW has already filled in the first name, so it is stored before the next one is
    // asked for.
    do {
        names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

class PreparePackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t current[MAX_PATH] = {};
        // The current directory belongs to the process and some tests change it; TearDown puts it
        // back for the tests that follow.
        GetCurrentDirectoryW(MAX_PATH, current);
        savedDirectory_ = current;
        package_ = folder_.File(L"given.msi");
        TestPackageBuilder builder(package_);
        ASSERT_TRUE(builder.AddMinimalPackage());
        ASSERT_TRUE(builder.Finish());
    }
    void TearDown() override {
        SetCurrentDirectoryW(savedDirectory_.c_str());
        for (const std::wstring& copy : copies_)
            DeleteFileW(copy.c_str());
    }
    // A package like the given one plus a Property row, and the transform
    // from the given package to it.
    void MakeTransform(const std::wstring& name, const std::wstring& property, const std::wstring& value) {
        const std::wstring target = folder_.File(name + L".msi");
        {
            // The inner scope ends the builder before the transform is made from the finished
            // file.
            TestPackageBuilder builder(target);
            ASSERT_TRUE(builder.AddMinimalPackage());
            ASSERT_TRUE(builder.SetProperty(property, value));
            ASSERT_TRUE(builder.Finish());
        }
        ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS),
                  TransformWriter::Write(package_, target, folder_.File(name + L".mst"), 0x3F, 0));
    }
    // The copy is removed at TearDown, not by a script.
    void Remember(SessionSettings& settings) {
        // Without a copy packagePath still names the given package, which must not be put on the
        // list of files to delete.
        if (settings.packageCopied)
            copies_.push_back(settings.packagePath);
        settings.deferredDelete.SetPath(RcString());
    }

    ScratchFolder folder_;
    // As a fixture member it outlives the settings objects in the test bodies, so the replaced
    // launcher is still in place when they are destroyed.
    ScopedNoDeferredDelete noScripts_;
    std::wstring package_;
    std::wstring savedDirectory_;
    std::vector<std::wstring> copies_;
};

// Serves a local file in place of the network. Result 0 copies the source to the target; another
// result is returned without touching the target, as for a failed download.
class FakeDownloader : public PackageDownloader {
public:
    FakeDownloader(std::wstring source, int32_t result) : source_(std::move(source)), result_(result) {}
    int32_t Download(const std::wstring& url, const std::wstring& target, IBootstrapperProgress* progress) override {
        urls.push_back(url);
        // True only if a progress object was passed and it did not report a cancel; a later call
        // overwrites the value.
        cancelProbed = progress && !progress->IsCancelled();
        // FALSE lets the copy replace a target file that already exists.
        if (result_ == 0)
            CopyFileW(source_.c_str(), target.c_str(), FALSE);
        return result_;
    }
    std::vector<std::wstring> urls;
    bool cancelProbed = false;

private:
    std::wstring source_;
    int32_t result_;
};

}  // namespace

TEST(PrepareIsUrlTest, TakesTheThreeSchemesInAnyCase) {
    const struct {
        const wchar_t* text;
        bool url;
    } cases[] = {
        {L"http://host/a.msi", true},  {L"HTTPS://host/a.msi", true}, {L"Ftp://host/a.msi", true},
        {L"file://host/a.msi", false}, {L"http:/host/a.msi", false},  {L"C:\\http://x", false},
        {L"http:", false},             {L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.url, IsUrl(c.text)) << c.text;
}

TEST_F(PreparePackageTest, CopyPointsBackToTheGivenPackage) {
    // The cases vary one thing each: a plain copy, an execute process with a read-only package,
    // and a source folder set beforehand.
    const struct {
        bool executeProcess;
        const wchar_t* sourceDir;
        bool readOnly;
    } cases[] = {
        {false, nullptr, false},
        {true, nullptr, true},
        {false, L"D:\\given\\", false},
    };
    for (const auto& c : cases) {
        SessionSettings settings;
        settings.packagePath = package_;
        // This property is what marks the settings as those of an execute process; only then is
        // OriginalDatabase expected to be filled.
        if (c.executeProcess)
            settings.SetProperty(L"CLIENTPROCESSID", L"1");
        if (c.sourceDir)
            settings.SetProperty(L"SourceDir", c.sourceDir);
        // Set before the copy, because CopyFile would carry the read-only bit over and the copy
        // could then be neither changed nor deleted.
        SetFileAttributesW(package_.c_str(), c.readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
        TestInstaller installer(&settings);
        ASSERT_TRUE(installer.CopyPackageToTemp());
        // Taken back at once, since Windows does not delete a read-only file.
        SetFileAttributesW(package_.c_str(), FILE_ATTRIBUTE_NORMAL);

        const std::wstring copy = settings.packagePath;
        // Position 0 means that the name begins with TWE; a name without it would give npos.
        EXPECT_EQ(0u, PathUtil::GetFileName(copy).find(L"TWE")) << copy;
        EXPECT_EQ(GetTempDir(), PathUtil::GetParent(copy));
        EXPECT_EQ(ReadAll(package_), ReadAll(copy));
        // Wine reports every plain file as FILE_ATTRIBUTE_ARCHIVE, also after
        // FILE_ATTRIBUTE_NORMAL was set: what matters is the lost read-only bit.
        EXPECT_EQ(0u, GetFileAttributesW(copy.c_str()) & FILE_ATTRIBUTE_READONLY) << c.readOnly;
        // The deletion is already registered when the copy exists, so it does not depend on a
        // later step.
        EXPECT_EQ(copy, std::wstring(settings.deferredDelete.GetLongPath().GetString()));
        EXPECT_EQ(package_, settings.originalPackagePath);
        EXPECT_EQ(c.executeProcess ? package_ : L"", settings.GetProperty(L"OriginalDatabase"));
        // A source folder that was set beforehand is kept. Otherwise it becomes the folder of the
        // given package with a closing backslash, not the temporary folder, so files beside the
        // package can still be found.
        EXPECT_EQ(c.sourceDir ? c.sourceDir : folder_.Path() + L"\\", settings.GetProperty(L"SourceDir"));

        // Once copied, the copy stays the package.
        EXPECT_TRUE(installer.CopyPackageToTemp());
        EXPECT_EQ(copy, settings.packagePath);
        // Has to happen within the loop, as the settings end with each pass.
        Remember(settings);
    }
}

TEST_F(PreparePackageTest, FailedCopyOrDownloadLeavesThePackageAsGiven) {
    // Taken before the first case and compared at the end, to show that a failure leaves no file
    // of that prefix behind.
    const std::vector<std::wstring> before = TempFilesNamed(L"TWE");
    const struct {
        const wchar_t* path;
        int32_t downloadResult;
        int32_t openResult;
    } cases[] = {
        {L"C:\\no such folder\\missing.msi", 0, 0},
        {L"https://example.invalid/pkg/missing.msi", 12007, 12007},
    };
    for (const auto& c : cases) {
        SessionSettings settings;
        settings.packagePath = c.path;
        FakeDownloader downloader(package_, c.downloadResult);
        TestInstaller installer(&settings);
        installer.SetPackageDownloader(&downloader);
        EXPECT_FALSE(installer.CopyPackageToTemp()) << c.path;
        EXPECT_EQ(c.path, settings.packagePath);
        EXPECT_FALSE(settings.packageCopied);
        // A failed download passes its code on, here 12007, while a failed local copy leaves the
        // open result at 0. The return value is therefore the only sign common to both.
        EXPECT_EQ(c.openResult, installer.GetOpenResult()) << c.path;
        EXPECT_TRUE(settings.GetProperty(L"SourceDir").empty());
    }
    EXPECT_EQ(before, TempFilesNamed(L"TWE"));
}

TEST_F(PreparePackageTest, UrlPackageIsDownloadedAndOpened) {
    SessionSettings settings;
    const std::wstring url = L"http://127.0.0.1:1/pkgs/given.msi";
    settings.packagePath = url;
    FakeDownloader downloader(package_, 0);
    TestInstaller installer(&settings);
    installer.SetPackageDownloader(&downloader);
    ASSERT_TRUE(installer.Initialize(false));
    Remember(settings);
    EXPECT_EQ(std::vector<std::wstring>{url}, downloader.urls);
    // The installer gave the downloader a progress object, through which a cancel could be
    // noticed.
    EXPECT_TRUE(downloader.cancelProbed);
    EXPECT_EQ(url, settings.originalPackagePath);
    // Reading the product code through the session proves that the downloaded file was really
    // opened, not just stored.
    EXPECT_EQ(L"{5B1C2E10-7A3D-4F21-9C55-0E1D2A3B4C51}", GetInstallerProperty(installer.GetSession(), L"ProductCode"));
}

TEST_F(PreparePackageTest, UrlPackageOpensBehindThePreparingWindowUnlessTheUiRuns) {
    // The download happens once in both cases; only the window differs. Its text takes the file
    // name from the end of the URL.
    const struct {
        bool uiRunning;
        std::vector<std::wstring> shownTexts;
    } cases[] = {
        {false, {L"Downloading given.msi"}},
        {true, {}},
    };
    for (const auto& c : cases) {
        SessionSettings settings;
        settings.packagePath = L"ftp://127.0.0.1:1/pkgs/given.msi";
        // The downloader, dialog and dispatcher are declared before the installer, which is given
        // their addresses, so they are destroyed after it.
        FakeDownloader downloader(package_, 0);
        PreparingDialog preparing;
        EventDispatcher dispatcher;
        PreparingHost host(c.uiRunning);
        host.Subscribe(&dispatcher);
        TestInstaller installer(&settings, &preparing);
        installer.SetDispatcher(&dispatcher);
        installer.SetPackageDownloader(&downloader);
        EXPECT_TRUE(installer.Initialize(false)) << c.uiRunning;
        // Done while both the host and the dispatcher still exist.
        host.Unsubscribe(&dispatcher);
        EXPECT_EQ(c.shownTexts, host.texts);
        EXPECT_EQ(1u, downloader.urls.size());
        EXPECT_EQ(L"{5B1C2E10-7A3D-4F21-9C55-0E1D2A3B4C51}",
                  GetInstallerProperty(installer.GetSession(), L"ProductCode"));
        Remember(settings);
    }
}

TEST_F(PreparePackageTest, TransformsGoToTheCopyFromThePackagesFolder) {
    MakeTransform(L"a", L"PropA", L"from a");
    MakeTransform(L"b", L"PropB", L"from b");
    // Read before the installer runs, to compare with the file afterwards.
    const std::vector<char> given = ReadAll(package_);
    // Relative names must not depend on where the process was started.
    ASSERT_TRUE(SetCurrentDirectoryW(GetTempDir().c_str()));

    SessionSettings settings;
    settings.packagePath = package_;
    // The empty entry between the two semicolons is skipped, and b.mst after it is still applied.
    settings.SetProperty(L"TRANSFORMS", L"a.mst;;b.mst");
    TestInstaller installer(&settings);
    ASSERT_TRUE(installer.Initialize(false));
    Remember(settings);

    EXPECT_TRUE(settings.packageCopied);
    EXPECT_NE(package_, settings.packagePath);
    // The given package has neither property, so each value can only come from its transform.
    EXPECT_EQ(L"from a", GetInstallerProperty(installer.GetSession(), L"PropA"));
    EXPECT_EQ(L"from b", GetInstallerProperty(installer.GetSession(), L"PropB"));
    // Byte for byte the same: the transforms touched the copy alone.
    EXPECT_EQ(given, ReadAll(package_));
    // The source folder still points to the given package although the session runs on the copy.
    EXPECT_EQ(folder_.Path() + L"\\", settings.GetProperty(L"SourceDir"));
}

// The execute process opens a copy that already carries the transforms:
// Wine's msi.dll keeps the product code it read at the open, so a transform
// applied to the open session installed under the old code.
TEST_F(PreparePackageTest, ExecuteProcessOpensATransformedCopy) {
    MakeTransform(L"a", L"PropA", L"from a");
    const std::vector<char> given = ReadAll(package_);
    SessionSettings settings;
    settings.packagePath = package_;
    settings.SetProperty(L"CLIENTPROCESSID", L"1");
    settings.SetProperty(L"TRANSFORMS", L"a.mst");
    ASSERT_TRUE(SetCurrentDirectoryW(GetTempDir().c_str()));
    TestInstaller installer(&settings);
    ASSERT_TRUE(installer.Initialize(false));
    Remember(settings);
    EXPECT_EQ(L"from a", GetInstallerProperty(installer.GetSession(), L"PropA"));
    EXPECT_TRUE(settings.packageCopied);
    // The copy was opened, yet OriginalDatabase names the given package, so later steps can still
    // find it.
    EXPECT_EQ(package_, settings.GetProperty(L"OriginalDatabase"));
    EXPECT_EQ(folder_.Path() + L"\\", settings.GetProperty(L"SourceDir"));

    installer.ApplyTransform(folder_.File(L"missing.mst"));
    // A transform that cannot be found does not turn the successful open into a failure: the
    // result stays 0.
    EXPECT_EQ(0, installer.GetOpenResult());
    EXPECT_EQ(given, ReadAll(package_));
}
