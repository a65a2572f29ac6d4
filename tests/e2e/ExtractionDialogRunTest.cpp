// The real setup.exe with the user interface on, extracting 60 MB of
// application files: the progress dialog (template 216) with the preparing
// window's title, the install step's text and a moving bar; Cancel ends the
// run as cancelled with nothing installed and nothing left.
#include "tests/e2e/ExtractionDialogRunPayload.h"
#include "tests/e2e/ExtractionDialogRunWatch.h"
#include "tests/e2e/HostPackageBuild.h"
#include "tests/e2e/NativeDialogsRun.h"
#include "tests/e2e/SetupRunSupport.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>

namespace {

using namespace extractionrun;
using setuprun::Printable;

// Many small files: 60 MiB in large ones come out here in a fraction of a
// second, too fast to watch the dialog.
constexpr int kFiles = 2000;
constexpr int kSources = 8;
constexpr uint64_t kFileSize = 30 << 10;  // 2000 x 30 KiB: 61 MB
constexpr DWORD kRunLimitMs = 180000;

std::string DataName(int index) { return "data\\blob" + std::to_string(index) + ".bin"; }

class ExtractionDialogRun : public ::testing::Test {
protected:
    // The data files, and entries that put them below the extraction
    // folder's "data" folder (group 7: the application files).
    std::string WriteDataEntries() {
        for (int i = 0; i < kSources; ++i)
            EXPECT_TRUE(payload_.WriteNoise(Source(i), kFileSize, static_cast<uint32_t>(i + 1)));
        std::string entries;
        for (int i = 0; i < kFiles; ++i)
            entries += FileEntry(DataName(i), 7, 11, payload_.HostPath(payload_.File(Source(i))));
        return entries;
    }
    static std::wstring Source(int file) { return L"source" + std::to_wstring(file % kSources) + L".bin"; }

    static std::string Settings(const std::wstring& id, const std::string& more) {
        const std::string narrowId(id.begin(), id.end());
        return "[GeneralOptions]\r\n" + more +
               "DefaultProdCode={6C3F1D52-7A43-4E0B-9F0E-2D5B8C1A9E10}\r\n"
               "ExtractionFolder=[TempFolder]tw-run-" + narrowId + "\\\r\n";
    }

    PayloadWriter payload_;
};

bool SameBytes(const std::wstring& a, const std::wstring& b) {
    const std::string left = hostbuild::ReadBytes(a);
    return !left.empty() && left == hostbuild::ReadBytes(b);
}

// For failure messages: how the run ended and its log.
std::wstring Ended(nativedialogs::NativeDialogsRun& run, const std::wstring& log) {
    DWORD code = 0;
    const bool ended = run.WaitForExit(kRunLimitMs, code);
    return L"\nexit " + (ended ? std::to_wstring(static_cast<int>(code)) : std::wstring(L"(running)")) + L"\n" +
           setuprun::ReadLog(log);
}

}  // namespace

// An installation with the UI: the application files come out with the
// package (FileExtractFirst) in the dialog, under the setup's title and the
// install step's own text (it replaces the per-file "Extracting file to"),
// with a moving bar; every file arrives whole and the product installs.
TEST_F(ExtractionDialogRun, InstallExtractsInTheDialogWithAMovingBar) {
    const std::wstring id = L"E7D10000000000000000000000000001";
    setuprun::RunScope scope(id);
    const std::wstring setup = payload_.Write(
        "install", id, 0x202,
        Settings(id, "MainAppCmdLine=/qn\r\nKeepFiles=complete\r\nFileExtractFirst=product.msi\r\n"),
        FileEntry("product.msi", 1, 0, payload_.HostPath(RunPackage())) + WriteDataEntries());
    const std::wstring log = payload_.File(L"install.log");
    nativedialogs::NativeDialogsRun run(setup, L"/exelog \"" + log + L"\"");
    ASSERT_TRUE(run.Started());

    const DialogWatch watch = WatchProgressDialog(run, L"extraction\\install-60mb", false);
    ASSERT_TRUE(watch.found) << Printable(run.Dump()) << Printable(Ended(run, log));
    SCOPED_TRACE(std::to_string(watch.firstPosition) + " then " + std::to_string(watch.laterPosition) + " of " +
                 std::to_string(watch.range));
    EXPECT_EQ(SetupTitle(setup), watch.title);
    EXPECT_EQ(L"Extracting the main application files...", watch.text);
    EXPECT_LT(0u, watch.firstPosition);
    EXPECT_LT(watch.firstPosition, watch.laterPosition);
    EXPECT_LT(watch.laterPosition, watch.range);
    EXPECT_LE(watch.range, kFiles * kFileSize + 65536) << "the bar counts bytes";
    EXPECT_FALSE(watch.shot.empty());

    DWORD code = 1;
    ASSERT_TRUE(run.WaitForExit(kRunLimitMs, code));
    EXPECT_EQ(0u, code) << Printable(setuprun::ReadLog(log));
    EXPECT_TRUE(setuprun::IsInstalled());
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = DataName(i);
        ASSERT_TRUE(SameBytes(payload_.File(Source(i)), scope.Folder() + std::wstring(name.begin(), name.end())))
            << name;
    }
}

// Cancel in the middle of that extraction gives -1, no product and no
// extraction folder.
TEST_F(ExtractionDialogRun, CancelDuringTheInstallExtractionLeavesNothing) {
    const std::wstring id = L"E7D10000000000000000000000000002";
    setuprun::RunScope scope(id);
    const std::wstring setup = payload_.Write(
        "cancel", id, 0x202, Settings(id, "MainAppCmdLine=/qn\r\nKeepFiles=complete\r\nFileExtractFirst=product.msi\r\n"),
        FileEntry("product.msi", 1, 0, payload_.HostPath(RunPackage())) + WriteDataEntries());
    const std::wstring log = payload_.File(L"install.log");
    nativedialogs::NativeDialogsRun run(setup, L"/exelog \"" + log + L"\"");
    ASSERT_TRUE(run.Started());

    const DialogWatch watch = WatchProgressDialog(run, L"extraction\\install-cancel", true);
    ASSERT_TRUE(watch.found) << Printable(run.Dump()) << Printable(Ended(run, log));
    EXPECT_EQ(SetupTitle(setup), watch.title);
    // The install step replaces the per-file text with its own.
    EXPECT_EQ(L"Extracting the main application files...", watch.text);
    EXPECT_LT(watch.firstPosition, watch.laterPosition);
    EXPECT_LT(watch.laterPosition, watch.range);
    EXPECT_TRUE(watch.cancelPressed);

    DWORD code = 0;
    ASSERT_TRUE(run.WaitForExit(kRunLimitMs, code));
    EXPECT_EQ(static_cast<DWORD>(-1), code);
    EXPECT_FALSE(setuprun::IsInstalled());
    EXPECT_FALSE(PathExists(scope.Folder())) << Printable(scope.Folder());
}
