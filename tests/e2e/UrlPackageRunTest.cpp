// The real setup.exe given a package as an http URL on the loopback server:
// the "Preparing..." window shows "Downloading <name>" with its Cancel button
// while the throttled download runs (not in a quiet run), the product
// installs, the run ends with 0 and no downloaded copy is left in the
// temporary folder; Cancel stops the download (0xE0000008, nothing installed,
// nothing left). A local package over 50 MiB with TRANSFORMS shows
// "Preparing..." while they are applied.
#include "stubs/setup/eventsystem/TransformWriter.h"
#include "tests/e2e/HostPackageBuild.h"
#include "tests/e2e/UrlPackageRunWatch.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"
#include "tests/support/WineCheck.h"
#include "tests/support/net/NetFixtures.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <msi.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

using urlpackagerun::PreparingWatch;

const wchar_t kProductCode[] = L"{6A3F1D27-4B8C-4E59-A1D0-7C2E9B5F3A14}";
const wchar_t kRegistryKey[] = L"Software\\TwTests\\UrlPackageRunTest";
constexpr DWORD kRunLimitMs = 180000;

void Uninstall() {
    if (MsiQueryProductStateW(kProductCode) == INSTALLSTATE_UNKNOWN) return;
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    MsiConfigureProductW(kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
}

std::wstring ReadTestValue(const std::wstring& name) {
    wchar_t buffer[256] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, kRegistryKey, name.c_str(), RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

// A host path as a query value ('/' kept, so the URL's last segment is the
// file's name).
std::wstring QueryValue(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::wstring out;
    for (unsigned char c : text) {
        if (isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
            out += static_cast<wchar_t>(c);
        } else {
            out += L'%';
            out += static_cast<wchar_t>(kHex[c >> 4]);
            out += static_cast<wchar_t>(kHex[c & 15]);
        }
    }
    return out;
}

// The installer's copies (TWE*) in the temporary folder, partial files too.
std::vector<std::wstring> TempCopies() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((std::wstring(temp) + L"TWE*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

uint64_t FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool EndsWithNoCase(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() && _wcsicmp(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}

class UrlPackageRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        setup_ = BuildFile(L"setup.exe");
        if (!PathExists(setup_)) GTEST_SKIP() << "setup.exe is not built";
        if (!RunningUnderWine()) GTEST_SKIP() << "the server reads the package through its host path";
        TW_REQUIRE_NET_SERVERS();
        Uninstall();
        copiesBefore_ = TempCopies();
    }
    void TearDown() override {
        Uninstall();
        RegDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
    }

    // The package records PropA in the registry; extraBytes of Binary data
    // make it large.
    std::wstring BuildPackage(const std::wstring& path, const std::wstring& propA, size_t extraBytes = 0) {
        TestPackageBuilder builder(path);
        EXPECT_TRUE(builder.AddMinimalPackage(kProductCode));
        EXPECT_TRUE(builder.SetProperty(L"PropA", propA));
        EXPECT_TRUE(builder.AddRegistryValue(kRegistryKey, L"PropA", L"[PropA]"));
        if (extraBytes) {
            std::vector<uint8_t> bytes(extraBytes);
            for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 131) >> 7);
            EXPECT_TRUE(builder.AddBinary(L"Filler", std::move(bytes)));
        }
        EXPECT_TRUE(builder.Finish());
        return path;
    }

    // Waits until the setup's temporary copies are the ones found at the start.
    void ExpectNoCopyLeft() {
        EXPECT_TRUE(UiDriver::WaitUntil([&] { return TempCopies() == copiesBefore_; }, 30000, 200))
            << TempCopies().size() - copiesBefore_.size() << " copies left";
    }

    std::wstring setup_;
    ScratchFolder folder_;
    std::vector<std::wstring> copiesBefore_;
};

}  // namespace

TEST_F(UrlPackageRunTest, DownloadShowsThePreparingWindowAndInstalls) {
    const std::wstring package = BuildPackage(folder_.File(L"urlpkg.msi"), L"downloaded");
    const uint64_t size = FileSize(package);
    ASSERT_GT(size, 0u);
    // About 1.5 s on the wire.
    const uint64_t throttle = size * 2 / 3 + 1;
    // With and without the payload phase of the external-UI mode; a quiet
    // run shows no window.
    struct Case {
        const wchar_t* extra;
        bool window;
    };
    for (const Case& c : {Case{L"", true}, Case{L" /no_ini", true}, Case{L" /qn", false}}) {
        SCOPED_TRACE(WindowTree::Narrow(c.extra));
        Uninstall();
        RegDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
        const std::wstring url = netfixtures::HttpUrl(L"/urlpkg.msi?throttle=" + std::to_wstring(throttle) +
                                                      L"&tok=" + netfixtures::NewToken() +
                                                      L"&file=" + QueryValue(hostbuild::UnixPath(package)));
        ProcessResult run;
        {
            PreparingWatch watch(std::wstring(L"urlpackage\\downloading") + (*c.extra ? L"-no-ini" : L""));
            run = RunProcess(setup_, L"/i \"" + url + L"\"" + c.extra, kRunLimitMs, folder_.Path());
            watch.Stop();
            ASSERT_TRUE(run.started);
            ASSERT_FALSE(run.timedOut);
            EXPECT_TRUE(watch.Boxes().empty()) << watch.DescribeBoxes();
            EXPECT_EQ(c.window, watch.Seen());
            if (c.window) {
                EXPECT_EQ(L"Downloading urlpkg.msi", watch.Text());
                EXPECT_TRUE(EndsWithNoCase(watch.Title(), L"setup.exe Setup")) << WindowTree::Narrow(watch.Title());
                EXPECT_TRUE(watch.ButtonVisible());
                EXPECT_EQ(L"Cancel", watch.ButtonText());
                EXPECT_FALSE(watch.ShotPath().empty());
            }
        }
        EXPECT_EQ(0u, run.exitCode);
        EXPECT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));
        EXPECT_EQ(L"downloaded", ReadTestValue(L"PropA"));
        ExpectNoCopyLeft();
    }
}

TEST_F(UrlPackageRunTest, CancelStopsTheDownloadAndLeavesNothing) {
    const std::wstring package = BuildPackage(folder_.File(L"urlpkg.msi"), L"downloaded");
    const uint64_t size = FileSize(package);
    ASSERT_GT(size, 0u);
    // About 20 s on the wire: the cancel must not wait for it.
    const uint64_t throttle = size / 20 + 1;
    const std::wstring url = netfixtures::HttpUrl(L"/urlpkg.msi?throttle=" + std::to_wstring(throttle) + L"&tok=" +
                                                  netfixtures::NewToken() +
                                                  L"&file=" + QueryValue(hostbuild::UnixPath(package)));
    ProcessResult run;
    const DWORD start = GetTickCount();
    {
        PreparingWatch watch(L"urlpackage\\cancel", true);
        run = RunProcess(setup_, L"/i \"" + url + L"\"", kRunLimitMs, folder_.Path());
        watch.Stop();
        ASSERT_TRUE(run.started);
        ASSERT_FALSE(run.timedOut);
        EXPECT_TRUE(watch.Seen()) << "no preparing window";
        EXPECT_TRUE(watch.CancelPressed()) << WindowTree::Narrow(watch.Text()) << " " << watch.ShownMs() << " ms, shot "
                                           << WindowTree::Narrow(watch.ShotPath());
        EXPECT_TRUE(watch.Boxes().empty()) << watch.DescribeBoxes();
    }
    EXPECT_LT(GetTickCount() - start, 15000u) << "the download was not stopped";
    EXPECT_EQ(0xE0000008u, run.exitCode) << "the cancel result";
    EXPECT_EQ(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));
    ExpectNoCopyLeft();
}

TEST_F(UrlPackageRunTest, LargeLocalPackageShowsPreparingWhileTransformsApply) {
    // Over the 50 MiB (52,428,800 bytes) at which the transforms move to a worker.
    const std::wstring package = BuildPackage(folder_.File(L"large.msi"), L"given", 53u * 1024 * 1024);
    ASSERT_GT(FileSize(package), 52428800u);
    const std::wstring target = BuildPackage(folder_.File(L"target.msi"), L"transformed");
    ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS),
              TransformWriter::Write(package, target, folder_.File(L"t.mst"), 0x3F, 0));

    // The same transform again and again keeps the window up long enough
    // for a shot (once it takes about 70 ms here).
    std::wstring transforms = L"t.mst";
    for (int i = 0; i < 40; ++i) transforms += L";t.mst";

    ProcessResult run;
    {
        PreparingWatch watch(L"urlpackage\\large-transforms");
        run = RunProcess(setup_, L"/i \"" + package + L"\" TRANSFORMS=" + transforms, kRunLimitMs, folder_.Path());
        watch.Stop();
        ASSERT_TRUE(run.started);
        ASSERT_FALSE(run.timedOut);
        EXPECT_TRUE(watch.Boxes().empty()) << watch.DescribeBoxes();
        EXPECT_TRUE(watch.Seen()) << "no preparing window";
        EXPECT_EQ(L"Preparing...", watch.Text());
        EXPECT_FALSE(watch.ButtonVisible());
        EXPECT_FALSE(watch.ShotPath().empty()) << "shown for " << watch.ShownMs() << " ms";
    }
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ(L"transformed", ReadTestValue(L"PropA"));
    ExpectNoCopyLeft();
}
