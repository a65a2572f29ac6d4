// End to end: one progress bar for the whole run. The built setup.exe
// installs "progress.msi" (built with wixl and msibuild) with its modeless
// progress dialog; the package's last action, "Dump", runs windowdump on that
// dialog from inside the installation and holds it there while the test
// pictures it. The dump shows the global bar at the hand-derived estimate,
// the SetProgress bar, and the text and data logs of the run.
#include <windows.h>
#include <commctrl.h>
#include <msi.h>
#include <shlobj.h>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/NativeDialogsRun.h"
#include "tests/e2e/ProgressRunPackage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"
#include "tests/support/WineCheck.h"

namespace {

using nativedialogs::NativeDialogsRun;

constexpr DWORD kDumpLimit = 180000;
constexpr DWORD kExitLimit = 120000;

// The estimate for this package, by hand from the built-in action costs
// (default cost D = 10,000 an action, 10 a counted row inside the script;
// one Component, one Feature, one Registry row, three File rows of 7,144
// bytes in all, all being installed). Walked: ExecuteAction (the only
// InstallUISequence row above 1280), then wixl's execute sequence and Dump:
constexpr uint64_t kBeforeScript =
    10000                   // ValidateProductID: no cost row, D
    + (20 * 1 + 10000)      // CostInitialize: 20 a Component row, + D
    + (20 * 3 + 10000)      // FileCost: 20 a File row
    + (20 * 1 + 10000)      // CostFinalize: 20 a Component row
    + (800 * 1 + 10000)     // InstallValidate: 800 a Component row
    + (200000 + 10000);     // InstallInitialize: fixed 200,000
// Between InstallInitialize and InstallFinalize the script is written:
// 10 a counted row, + D.
constexpr uint64_t kWhileScripting =
    (10 * 1 + 10000)        // ProcessComponents: Component
    + (10 * 1 + 10000)      // UnpublishFeatures: Feature
    + (10 * 1 + 10000)      // RemoveRegistryValues: Registry (RemoveRegistry absent)
    + (10 * 3 + 10000)      // RemoveFiles: File (RemoveFile empty)
    + (10 * 3 + 10000)      // InstallFiles: File
    + (10 * 1 + 10000)      // WriteRegistryValues: Registry
    + 10000 + 10000         // RegisterUser, RegisterProduct: D
    + (10 * 1 + 10000)      // PublishFeatures: Feature
    + 10000;                // PublishProduct: D
// InstallFinalize runs the script: copies of InstallInitialize ...
// PublishProduct, priced outside the script and without D, plus its own.
constexpr uint64_t kInstallFinalize =
    200000                  // InstallInitialize
    + 3000 * 1              // ProcessComponents: 3,000 a Component row
    + 3000 * 1              // UnpublishFeatures: 3,000 a Feature row
    + 0 + 0                 // RemoveRegistryValues, RemoveFiles: nothing is removed
    + 10 * (7144 / 1024)    // InstallFiles: 10 a KiB of the files installed
    + 6000 * 1              // WriteRegistryValues: 6,000 a Registry row installed
    + 0 + 0                 // RegisterUser, RegisterProduct: no cost row
    + 15000 * 1             // PublishFeatures: 15,000 a Feature row
    + 0                     // PublishProduct
    + (100000 + 10000);     // InstallFinalize itself: fixed 100,000, + D
constexpr uint64_t kDumpCost = 10000;  // a custom action without a cost row: D
constexpr uint64_t kExpectedTotal = kBeforeScript + kWhileScripting + kInstallFinalize + kDumpCost;
static_assert(kExpectedTotal == 708070, "the sum as written out above");

std::string N(const std::wstring& text) { return WindowTree::Narrow(text); }

// One line of windowdump's output.
struct DumpedWindow {
    int depth = 0;
    std::wstring className;
    DWORD style = 0;
    RECT rect = {};  // in the parent's client area
    bool isProgress = false;
    int rangeLow = 0;
    int rangeHigh = 0;
    int position = 0;
    std::wstring text;
};

std::vector<std::wstring> Split(const std::wstring& text, const std::wstring& separator) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::wstring::npos; start = at + separator.size())
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

std::wstring Unescape(const std::wstring& text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const wchar_t next = text[++i];
        out += next == L'r' ? L'\r' : next == L'n' ? L'\n' : next == L't' ? L'\t' : next;
    }
    return out;
}

std::vector<DumpedWindow> ParseDump(const std::wstring& dump) {
    std::vector<DumpedWindow> windows;
    for (const std::wstring& line : Split(dump, L"\n")) {
        const std::vector<std::wstring> f = Split(line, L"\t");
        if (f.size() != 9)
            continue;
        DumpedWindow w;
        w.depth = _wtoi(f[0].c_str());
        w.className = f[1];
        w.style = wcstoul(f[3].c_str(), nullptr, 16);
        long x = 0, y = 0, width = 0, height = 0;
        swscanf(f[4].c_str(), L"%ld,%ld,%ld,%ld", &x, &y, &width, &height);
        w.rect = {x, y, x + width, y + height};
        w.isProgress = f[5] != L"-";
        w.rangeLow = _wtoi(f[5].c_str());
        w.rangeHigh = _wtoi(f[6].c_str());
        w.position = _wtoi(f[7].c_str());
        w.text = Unescape(f[8]);
        windows.push_back(w);
    }
    return windows;
}

std::wstring ReadUtf8File(const std::wstring& path) {
    std::string bytes;
    if (FILE* file = _wfopen(path.c_str(), L"rb")) {
        char buffer[4096];
        for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.append(buffer, got);
        fclose(file);
    }
    std::wstring text(bytes.size(), L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0],
                                           static_cast<int>(text.size()));
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return text;
}

size_t CountOf(const std::wstring& text, const std::wstring& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::wstring RegistryText() {
    wchar_t buffer[64] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, progressrun::kRegistryKey, progressrun::kRegistryValue, RRF_RT_REG_SZ,
                     nullptr, buffer, &size) != ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

uint64_t InstalledFileSize(const wchar_t* name) {
    wchar_t programFiles[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, programFiles);
    const std::wstring path = std::wstring(programFiles) + L"\\" + progressrun::kFolderName + L"\\" + name;
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

class ProgressRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        setup_ = BuildFile(L"setup.exe");
        tool_ = BuildFile(L"tools\\windowdump\\windowdump.exe");
        ASSERT_TRUE(PathExists(setup_)) << "setup.exe is not built";
        ASSERT_TRUE(PathExists(tool_)) << "windowdump.exe is not built";
        Clean();
    }
    void TearDown() override { Clean(); }

    static void Clean() {
        if (MsiQueryProductStateW(progressrun::kProductCode) != INSTALLSTATE_UNKNOWN) {
            MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
            EXPECT_EQ(static_cast<UINT>(ERROR_SUCCESS),
                      MsiConfigureProductExW(progressrun::kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT,
                                             nullptr));
        }
        RegDeleteKeyW(HKEY_CURRENT_USER, progressrun::kRegistryKey);
    }

    ScratchFolder folder_;
    std::wstring setup_;
    std::wstring tool_;
};

TEST_F(ProgressRunTest, OneBarCoversTheWholeRunAndTheLogsSummarizeIt) {
    const std::wstring dumpFile = folder_.File(L"dump.txt");
    const std::wstring releaseName =
        L"TwProgressRunRelease_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(GetTickCount());
    ScopedHandle release(CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str()));
    ASSERT_TRUE(release);
    const std::wstring package =
        progressrun::BuildProgressRunPackage(folder_.Path(), {tool_, dumpFile, releaseName});
    ASSERT_FALSE(package.empty());

    NativeDialogsRun run(setup_, L"/i \"" + package + L"\" /no_ini");
    ASSERT_TRUE(run.Started());
    // Dump holds the installation until the release: the dialog keeps the
    // state it dumped while it is pictured.
    const bool dumped = UiDriver::WaitUntil([&] { return PathExists(dumpFile) || !run.Running(); }, kDumpLimit, 50);
    HWND dialog = run.FindWindow(L"", progressrun::kDialogTitle);
    if (dialog) {
        EXPECT_FALSE(UiDriver::SaveShot(dialog, L"progressrun\\progressdlg").empty());
    }
    SetEvent(release.Get());
    DWORD exitCode = 1;
    ASSERT_TRUE(run.WaitForExit(kExitLimit, exitCode)) << N(run.Dump());
    EXPECT_EQ(0u, exitCode);
    ASSERT_TRUE(dumped && PathExists(dumpFile)) << "Dump did not run; the run ended with " << exitCode;
    EXPECT_EQ(L"1", RegistryText());
    EXPECT_EQ(2048u, InstalledFileSize(L"a.bin"));

    const std::wstring dump = ReadUtf8File(dumpFile);
    // Kept beside the picture for a look at what the dialog showed.
    CopyFileW(dumpFile.c_str(), (UiDriver::ShotFolder() + L"\\progressrun\\dump.txt").c_str(), FALSE);
    const std::vector<DumpedWindow> windows = ParseDump(dump);
    std::vector<DumpedWindow> bars;
    std::vector<DumpedWindow> texts;
    for (const DumpedWindow& w : windows) {
        if (w.depth != 1)
            continue;
        if (w.isProgress)
            bars.push_back(w);
        else if (_wcsicmp(w.className.c_str(), L"Static") == 0)
            texts.push_back(w);
    }
    // Bar lies above Bar32.
    ASSERT_EQ(2u, bars.size()) << N(dump);
    std::sort(bars.begin(), bars.end(), [](const DumpedWindow& a, const DumpedWindow& b) {
        return a.rect.top < b.rect.top;
    });
    const DumpedWindow& bar = bars[0];
    const DumpedWindow& bar32 = bars[1];

    EXPECT_EQ(L"msctls_progress32", bar.className);
    EXPECT_NE(0u, bar.style & PBS_SMOOTH) << N(dump);
    EXPECT_EQ(0, bar.rangeLow);
    EXPECT_EQ(static_cast<int>(kExpectedTotal), bar.rangeHigh) << N(dump);
    // Everything before Dump is done; Dump itself is running. Wine
    // difference: Wine's InstallFinalize runs the script's actions again,
    // and the tracking passes through their copies below it to get here.
    EXPECT_EQ(static_cast<int>(kExpectedTotal - kDumpCost), bar.position) << N(dump);

    // Wine difference: one progress reset for the whole run, its ticks all
    // inside InstallFinalize, so the SetProgress bar ends clamped at its
    // maximum (Windows resets it per action).
    EXPECT_NE(0u, bar32.style & PBS_SMOOTH) << N(dump);
    EXPECT_GT(bar32.rangeHigh, 0) << N(dump);
    EXPECT_EQ(bar32.rangeHigh, bar32.position) << N(dump);

    // The two logs are the lowest texts, the text log on the left.
    ASSERT_GE(texts.size(), 2u) << N(dump);
    std::sort(texts.begin(), texts.end(), [](const DumpedWindow& a, const DumpedWindow& b) {
        return a.rect.top != b.rect.top ? a.rect.top > b.rect.top : a.rect.left < b.rect.left;
    });
    const std::wstring& textLog = texts[0].text;
    const std::wstring& dataLog = texts[1].text;
    EXPECT_EQ(1u, CountOf(textLog, L"Copying new files")) << N(textLog);
    // What the data lines of this run begin with: none is in the text log.
    for (const wchar_t* data : {L"File: ", L"Key: ", L"Feature: ", L"ProbeApp 1.0.0"})
        EXPECT_EQ(std::wstring::npos, textLog.find(data)) << N(data) << " in\n" << N(textLog);

    const std::vector<std::wstring> lines = Split(dataLog, L"\r\n");
    const auto copying = std::find(lines.begin(), lines.end(), L"Copying new files");
    ASSERT_NE(lines.end(), copying) << N(dataLog);
    ASSERT_NE(lines.end(), copying + 1) << N(dataLog);
    // Wine difference: Wine's InstallFiles gives the Directory key as [9],
    // Windows the folder's path.
    EXPECT_EQ(L"File: a.bin,  Directory: INSTALLDIR,  Size: 2048", *(copying + 1)) << N(dataLog);
    // The product code in a data line reads as the product's name and version.
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), L"ProbeApp 1.0.0")) << N(dataLog);
    EXPECT_EQ(std::wstring::npos, dataLog.find(progressrun::kProductCode)) << N(dataLog);
}

}  // namespace
