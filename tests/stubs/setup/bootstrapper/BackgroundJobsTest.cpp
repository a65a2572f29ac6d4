/*
 * Runs the bootstrapper's background jobs by calling Execute directly and checks what they leave
 * behind: output variables, End reports, messages, files and log lines. The payload tests work on
 * fixture files, while the AppX tests swap the jobs' seams for fakes that take their answers from
 * globals and note their calls there. Scoped objects install these fakes, reset some of the
 * globals and put the former seams back, so a test builds them first, sets its answers next and
 * executes the job last. The maintenance test installs a small package with msiexec.
 */
#include "stubs/setup/bootstrapper/AppxCheckJob.h"
#include "stubs/setup/bootstrapper/AppxInstallJob.h"
#include "stubs/setup/bootstrapper/CleanupJob.h"
#include "stubs/setup/bootstrapper/MaintenanceModeJob.h"
#include "stubs/setup/bootstrapper/Md5CheckJob.h"
#include "stubs/setup/bootstrapper/UpdateCheckJob.h"

#include "platform/core/SetupLog.h"
#include "platform/core/UserMessageSeams.h"
#include "platform/core/UserMessages.h"
#include "stubs/setup/bootstrapper/GeneralOptions.h"
#include "stubs/setup/bootstrapper/PackageQueries.h"
#include "stubs/setup/bootstrapper/PayloadExtractor.h"
#include "tests/stubs/setup/bootstrapper/PayloadTestSupport.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Works on whole 16-bit units, so an odd last byte is dropped, and strips a leading byte order
// mark. The bytes FF FE 41 00 become two units, of which only "A" is returned.
std::wstring ReadUtf16File(const std::wstring& path) {
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    std::wstring text(bytes.size() / 2, L'\0');
    // An empty file has no first character to copy to.
    if (!text.empty())
        memcpy(&text[0], bytes.data(), text.size() * 2);
    return !text.empty() && text[0] == 0xFEFF ? text.substr(1) : text;
}

// Replaces an existing file. The ASSERT needs a function returning void and leaves only this
// helper: the calling test goes on after a failure here.
void WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// The messages for the user: without UI they go to the debugger output.
std::vector<std::wstring> g_messages;
// A null text is recorded as an empty string, so the call still counts when a test compares the
// whole list.
void WINAPI RecordMessage(LPCWSTR text) { g_messages.push_back(text ? text : L""); }

class MessageRecorder {
public:
    // The former UI state is read before the body switches it off, and the destructor sets it
    // again. Clearing the list lets a test build a new recorder per case and see only that case's
    // messages.
    MessageRecorder() : seams_(Seams()), uiShown_(IsUiShown()) {
        g_messages.clear();
        SetUiShown(false);
    }
    ~MessageRecorder() { SetUiShown(uiShown_); }

private:
    // Starting from the real seams changes just the one function and leaves the others as they
    // are.
    static UserMessageSeams Seams() {
        UserMessageSeams seams = RealUserMessageSeams();
        seams.outputDebugString = RecordMessage;
        return seams;
    }
    ScopedUserMessageSeams seams_;
    bool uiShown_;
};

// Counts what a job reports.
class RecordingSink : public IBootstrapperProgress {
public:
    // Keeps both arguments of every call, so a test can check the number of reports as well as
    // their values.
    void End(int ok, int reserved) override { ends.push_back({ok, reserved}); }
    std::vector<std::pair<int, int>> ends;
};

// The process log's text written from the time of construction on.
class LogWatch {
public:
    // The log is shared by the whole process, so its path is set only while it is not open yet;
    // otherwise the watch follows the file already in use.
    explicit LogWatch(const ScratchFolder& scratch) {
        SetupLog& log = SetupLog::Instance();
        if (!log.IsOpen())
            log.SetPath(scratch.File(L"jobs.log").c_str());
        log.Write(L"-- watch --");
        // Measured after the marker line is written, in characters without the byte order mark.
        // Text() reads through the same helper, so the offset fits there and earlier tests' lines
        // are cut off.
        start_ = ReadUtf16File(log.GetPath().Std()).size();
        SetLoggingOn(true);
    }
    ~LogWatch() { SetLoggingOn(false); }
    std::wstring Text() const { return ReadUtf16File(SetupLog::Instance().GetPath().Std()).substr(start_); }

private:
    size_t start_ = 0;
};

// One table drives six jobs through the common SetupJob interface. The check, maintenance and MD5
// jobs share one flag, whose value is of no interest here.
TEST(BackgroundJobs, OnlyTheUpdateCheckCanBeSkippedAndTheAppxJobsReportNothing) {
    ScratchFolder scratch;
    PayloadExtractor extractor;
    bool flag = false;
    RcString text;
    GeneralOptions settings;
    AppxCheckJob check(&flag, &text, L"");
    AppxInstallJob remove(true, L"", L"", &extractor, L"");
    UpdateCheckJob update(nullptr, L"1.0.0", L"");
    MaintenanceModeJob maintenance(settings, flag, text);
    Md5CheckJob md5(extractor, flag);
    CleanupJob cleanup(extractor);
    // The last column is the number of End calls expected from one Execute: none from the two AppX
    // jobs and one from the others.
    const struct {
        SetupJob* job;
        bool canSkip;
        size_t ends;
    } cases[] = {
        {&check, false, 0}, {&remove, false, 0}, {&update, true, 1},
        {&maintenance, false, 1}, {&md5, false, 1}, {&cleanup, false, 1},
    };
    MessageRecorder messages;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        RecordingSink sink;
        EXPECT_EQ(0, cases[i].job->Execute(&sink, nullptr)) << i;
        EXPECT_EQ(cases[i].canSkip, cases[i].job->CanSkip()) << i;
        // Has to stop the test on a mismatch, because ends[0] is read next and would not exist in
        // an empty list.
        ASSERT_EQ(cases[i].ends, sink.ends.size()) << i;
        if (cases[i].ends) {
            EXPECT_EQ(std::make_pair(0, 0), sink.ends[0]) << i;
        }
        // The sink is optional for all six jobs, so each has to run through without one.
        EXPECT_EQ(0, cases[i].job->Execute(nullptr, nullptr)) << i << " without a sink";
    }
    EXPECT_EQ(0, update.GetResult());
}

// ---- integrity ----

struct OpenedPayload {
    // Uses EXPECT because ASSERT cannot return from a constructor. A payload that does not open is
    // therefore reported, but the test carries on with it. The path has to be given before Open.
    explicit OpenedPayload(const std::wstring& path) {
        EXPECT_EQ(0, extractor.GetPackagePath(path.c_str()));
        EXPECT_EQ(0, extractor.Open()) << path;
    }
    PayloadExtractor extractor;
};

TEST(Md5CheckJob, DigestEndsAtTheFooterSoAppendedBytesDoNotBreakIt) {
    const std::vector<uint8_t> original = ReadWholeFile(PayloadFixture(L"footer-md5"));
    // Keeps the damaged bytes inside the digested part. With more than 5000 bytes and a tail of
    // 74, both the middle byte and byte 100 lie well before the footer.
    ASSERT_GT(original.size(), 5000u);
    std::vector<uint8_t> signedCopy = original;
    // The cast keeps the low eight bits: i = 37 gives 259, stored as 3.
    for (int i = 0; i < 3000; ++i)
        signedCopy.push_back(static_cast<uint8_t>(i * 7));
    std::vector<uint8_t> flipped = original;
    flipped[original.size() / 2] ^= 0x01;
    std::vector<uint8_t> flippedSigned = signedCopy;
    flippedSigned[100] ^= 0x80;

    // The tail is what lies behind the digested part: 74 bytes as built and 74 + 3000 = 3074 with
    // the appended ones. The digest must ignore them, yet still notice a changed byte in front of
    // them.
    const struct {
        const wchar_t* name;
        const std::vector<uint8_t>* bytes;
        bool corrupted;
        uint64_t tail;
    } cases[] = {
        {L"as built", &original, false, 74},
        {L"signature appended", &signedCopy, false, 74 + 3000},
        {L"byte flipped", &flipped, true, 74},
        {L"byte flipped, signature appended", &flippedSigned, true, 74 + 3000},
    };
    ScratchFolder scratch;
    for (const auto& c : cases) {
        const std::wstring path = scratch.File(std::wstring(c.name) + L".exe");
        WriteBytes(path, *c.bytes);
        OpenedPayload payload(path);
        EXPECT_EQ(c.tail, Md5CheckJob::TailBytes(payload.extractor)) << c.name;
        MessageRecorder messages;
        // Starts as the opposite of the expected result, so the test fails if the job does not
        // write the flag.
        bool corrupted = !c.corrupted;
        Md5CheckJob job(payload.extractor, corrupted);
        job.Execute(nullptr, nullptr);
        EXPECT_EQ(c.corrupted, corrupted) << c.name;
        const std::vector<std::wstring> expected =
            c.corrupted ? std::vector<std::wstring>{L"This archive is corrupted."} : std::vector<std::wstring>{};
        // Compares the whole list: a corrupted file gives exactly one message, an intact one gives
        // none.
        EXPECT_EQ(expected, g_messages) << c.name;
    }
}

TEST(Md5CheckJob, WithoutTheFlagNothingIsChecked) {
    // footer-end carries an id that is no digest of the file and no flag 0x4.
    OpenedPayload payload(PayloadFixture(L"footer-end"));
    // A precondition of the test: with this flag set in the fixture, the digest would be checked
    // and the case would show nothing.
    ASSERT_EQ(0u, payload.extractor.GetFlags() & 0x4);
    MessageRecorder messages;
    // Skipping the check still has to clear the flag, and the job still reports its end once.
    bool corrupted = true;
    RecordingSink sink;
    Md5CheckJob(payload.extractor, corrupted).Execute(&sink, nullptr);
    EXPECT_FALSE(corrupted);
    EXPECT_TRUE(g_messages.empty());
    EXPECT_EQ(1u, sink.ends.size());
}

// ---- clean-up ----

TEST(CleanupJob, RemovesWhatWasExtracted) {
    ScratchFolder scratch;
    OpenedPayload payload(PayloadFixture(L"footer-end"));
    payload.extractor.SetExtractionFolder((scratch.Path() + L"\\out\\").c_str());
    ASSERT_EQ(0, payload.extractor.ExtractEntry(1, nullptr));
    const std::wstring extracted = scratch.File(L"out\\pkg.msi");
    // Without this check the test would also pass if the extraction had written nothing.
    ASSERT_TRUE(PathExists(extracted));
    CleanupJob(payload.extractor).Execute(nullptr, nullptr);
    EXPECT_FALSE(PathExists(extracted));
    EXPECT_TRUE(payload.extractor.IsCleaned());
}

// ---- AppX ----

struct PackageQuery {
    std::wstring name, version, architecture, publisher, resourceId, publisherId;
};
std::vector<PackageQuery> g_queries;
std::vector<std::wstring> g_installedArchitectures;
bool g_folderExists = true;

// Answers with a path if the asked architecture is in g_installedArchitectures, and with an error
// otherwise, leaving the result untouched. The query is noted first, so failed attempts are
// counted too.
LONG FakePackagePath(const wchar_t* name, const VersionNumber& version, const wchar_t* architecture,
                     const wchar_t* publisher, const wchar_t* resourceId, const wchar_t* publisherId,
                     RcString& result) {
    g_queries.push_back({name, version.ToString(), architecture, publisher, resourceId, publisherId});
    for (const std::wstring& installed : g_installedArchitectures) {
        if (installed == architecture) {
            result = RcString(L"C:\\Program Files\\WindowsApps\\") + name + L"_" + architecture;
            return 0;
        }
    }
    return 1168;  // ERROR_NOT_FOUND
}

// Replaces the seams shared by all AppxCheckJob objects and restores the saved copy at the end.
// The constructor sets g_folderExists back to true but leaves g_installedArchitectures alone, so a
// test assigns both after building this object.
class ScopedAppxCheckSeams {
public:
    ScopedAppxCheckSeams() : saved_(AppxCheckJob::GetSeams()) {
        g_queries.clear();
        g_folderExists = true;
        AppxCheckJob::GetSeams().getPackagePath = FakePackagePath;
        AppxCheckJob::GetSeams().folderExists = [](const RcString&) { return g_folderExists; };
    }
    ~ScopedAppxCheckSeams() { AppxCheckJob::GetSeams() = saved_; }

private:
    AppxCheckJob::Seams saved_;
};

TEST(AppxCheckJob, TriesOwnArchitectureThenNeutralX86X64) {
    const wchar_t kFullName[] = L"Contoso.App_1.2.3.4_x64__8wekyb3d8bbwe";
    // The order asked is x64 from the name, then neutral, x86 and x64. With neutral and x86
    // installed, the second query hits and x86 is never asked for. In the last row the package is
    // registered but its folder is missing, which counts as not found, so the job goes through all
    // four.
    const struct {
        std::vector<std::wstring> installed;
        bool folderExists;
        bool found;
        const wchar_t* architecture;
        size_t queries;
    } cases[] = {
        {{L"x64"}, true, true, L"x64", 1},
        {{L"neutral", L"x86"}, true, true, L"neutral", 2},
        {{L"x86"}, true, true, L"x86", 3},
        {{}, true, false, L"(unchanged)", 4},
        {{L"x64"}, false, false, L"(unchanged)", 4},
    };
    for (const auto& c : cases) {
        ScopedAppxCheckSeams seams;
        g_installedArchitectures = c.installed;
        g_folderExists = c.folderExists;
        bool found = !c.found;
        // The architecture is written only on success; a miss has to leave this text in place.
        RcString architecture = L"(unchanged)";
        AppxCheckJob(&found, &architecture, kFullName).Execute(nullptr, nullptr);
        EXPECT_EQ(c.found, found) << c.architecture;
        EXPECT_EQ(RcString(c.architecture), architecture);
        ASSERT_EQ(c.queries, g_queries.size()) << c.architecture;
        // The first query shows how the full name is split at its underscores: name, version,
        // architecture, resource id and publisher id. The double underscore encloses an empty
        // resource id.
        const PackageQuery& q = g_queries[0];
        EXPECT_EQ(L"Contoso.App", q.name);
        EXPECT_EQ(L"1.2.3.4", q.version);
        EXPECT_EQ(L"x64", q.architecture);
        EXPECT_EQ(L"", q.publisher);
        EXPECT_EQ(L"", q.resourceId);
        EXPECT_EQ(L"8wekyb3d8bbwe", q.publisherId);
    }
}

TEST(AppxCheckJob, NameOfAnotherShapeIsNotFoundWithoutAsking) {
    // A full name has exactly five parts between underscores. The second name has three and the
    // third has six.
    for (const wchar_t* name : {L"", L"Contoso.App_1.0.0.0_x64", L"a_b_c_d_e_f"}) {
        ScopedAppxCheckSeams seams;
        // Every architecture would be found, so a false result can only come from the name.
        g_installedArchitectures = {L"x64", L"neutral", L"x86"};
        bool found = true;
        RcString architecture;
        AppxCheckJob(&found, &architecture, name).Execute(nullptr, nullptr);
        EXPECT_FALSE(found) << name;
        EXPECT_TRUE(g_queries.empty()) << name;
    }
}

// powershell.exe is the recording stand-in; the network answers as told.
std::wstring g_powerShell;
bool g_urlAnswers = true;
std::vector<std::wstring> g_downloads;

// Works like ScopedAppxCheckSeams for the install job. g_urlAnswers is set back to true here, so a
// test that wants a dead address clears it after building this object.
class ScopedAppxInstallSeams {
public:
    explicit ScopedAppxInstallSeams(const std::wstring& powerShell) : saved_(AppxInstallJob::GetSeams()) {
        g_powerShell = powerShell;
        g_urlAnswers = true;
        g_downloads.clear();
        AppxInstallJob::Seams& seams = AppxInstallJob::GetSeams();
        seams.findPowerShell = [] { return RcString(g_powerShell); };
        seams.urlExists = [](const wchar_t*) { return g_urlAnswers; };
        seams.download = [](const wchar_t* url, const wchar_t* path) {
            g_downloads.push_back(std::wstring(url) + L" -> " + path);
            WriteBytes(path, {'P', 'K'});
            return true;
        };
    }
    ~ScopedAppxInstallSeams() { AppxInstallJob::GetSeams() = saved_; }

private:
    AppxInstallJob::Seams saved_;
};

// Each test gets a fresh tools folder holding psdouble.exe under the name powershell.exe. The
// double leaves its records next to itself and takes its instructions from behaviour.txt there, so
// nothing carries over from one test to the next.
class AppxInstallJobTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CopyFileW(BuildFile(L"tools\\psdouble.exe").c_str(), Exe().c_str(), FALSE));
    }
    std::wstring Exe() const { return tools_.File(L"powershell.exe"); }
    std::wstring Script() const { return ReadUtf16File(tools_.File(L"script.ps1")); }
    // The recorded command line exists only once the double has been started.
    bool Ran() const { return PathExists(tools_.File(L"cmdline.txt")); }
    void Behave(const std::string& text) {
        WriteBytes(tools_.File(L"behaviour.txt"), std::vector<uint8_t>(text.begin(), text.end()));
    }

    ScratchFolder tools_;
    ScratchFolder scratch_;
    MessageRecorder messages_;
};

TEST_F(AppxInstallJobTest, RemovalNamesTheArchitectureTheCheckFound) {
    ScopedAppxInstallSeams seams(Exe());
    // The name says x64, but the check found neutral. The removal has to put the found
    // architecture into the full name, or it would ask for a package that is not installed.
    AppxInstallJob job(true, L"", L"Contoso.App_1.2.3.4_x64__8wekyb3d8bbwe", nullptr, L"neutral");
    EXPECT_EQ(279u, job.GetTextId());
    job.Execute(nullptr, nullptr);
    EXPECT_TRUE(job.Succeeded());
    // The script ends with the number of PowerShell errors as its exit code, so zero stands for
    // success.
    EXPECT_EQ(L"Remove-AppxPackage 'Contoso.App_1.2.3.4_neutral__8wekyb3d8bbwe' \n exit $error.count\n", Script());
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(AppxInstallJobTest, PackageFromThePayloadIsInstalledByItsPlainPath) {
    ScopedAppxInstallSeams seams(Exe());
    OpenedPayload payload(PayloadFixture(L"extract-groups"));
    // A folder whose name would change an unquoted or double-quoted command.
    const std::wstring folder = scratch_.File(L"it's $env:x `n");
    payload.extractor.SetExtractionFolder((folder + L"\\").c_str());
    AppxInstallJob job(false, L"", L"Contoso.App_1.2.3.4_x64__8wekyb3d8bbwe", &payload.extractor, L"");
    EXPECT_EQ(278u, job.GetTextId());
    job.Execute(nullptr, nullptr);
    EXPECT_TRUE(job.Succeeded());
    EXPECT_TRUE(PathExists(folder + L"\\app.appx"));
    // Inside single quotes PowerShell takes $ and the backtick literally, and only the quote
    // itself has to be doubled: it's becomes it''s. The file on disk keeps the plain name, as the
    // check above shows.
    EXPECT_EQ(L"Add-AppxPackage -Path '" + scratch_.File(L"it''s $env:x `n") + L"\\app.appx' \n exit $error.count\n",
              Script());
}

TEST_F(AppxInstallJobTest, DownloadedPackageIsInstalledAndRemovedAfterwards) {
    ScopedAppxInstallSeams seams(Exe());
    // The package comes from the address, so no extractor is needed.
    AppxInstallJob job(false, L"http://example.invalid/app.appx", L"Contoso.App_1.2.3.4_x64__8wekyb3d8bbwe", nullptr,
                       L"");
    job.Execute(nullptr, nullptr);
    ASSERT_EQ(1u, g_downloads.size());
    const std::wstring prefix = L"http://example.invalid/app.appx -> ";
    // Makes sure the entry is long enough before the path is cut off behind the prefix; substr
    // throws if it starts past the end.
    ASSERT_EQ(prefix, g_downloads[0].substr(0, prefix.size()));
    const std::wstring path = g_downloads[0].substr(prefix.size());
    EXPECT_EQ(L"Add-AppxPackage -Path '" + path + L"' \n exit $error.count\n", Script());
    // The fake download did create this file, so its absence shows that the job removed it after
    // the script ran.
    EXPECT_FALSE(PathExists(path));
}

TEST_F(AppxInstallJobTest, FailuresAreShownWithTheirText) {
    {
        ScopedAppxInstallSeams seams(Exe());
        g_urlAnswers = false;
        AppxInstallJob(false, L"http://example.invalid/app.appx", L"A_1_x86__p", nullptr, L"").Execute(nullptr, nullptr);
        EXPECT_EQ(std::vector<std::wstring>{L"Cannot access URL: http://example.invalid/app.appx"}, g_messages);
        EXPECT_TRUE(g_downloads.empty());
        // Can only be checked in this first block, since the next one starts the double in the
        // same folder.
        EXPECT_FALSE(Ran());
    }
    {
        // The fixture holds a single recorder for the whole test, so the messages of the previous
        // block have to be dropped by hand.
        g_messages.clear();
        ScopedAppxInstallSeams seams(Exe());
        // The double fails with exit code 1 and writes an error text. The job has to report
        // failure and show that text as its message.
        Behave("exit=1\nstderr-bom=Remove-AppxPackage : Package was not found.\n");
        AppxInstallJob job(true, L"", L"A_1_x86__p", nullptr, L"x86");
        job.Execute(nullptr, nullptr);
        EXPECT_FALSE(job.Succeeded());
        EXPECT_EQ(std::vector<std::wstring>{L"Remove-AppxPackage : Package was not found."}, g_messages);
    }
    {
        g_messages.clear();
        ScopedAppxInstallSeams seams(L"");
        AppxInstallJob(true, L"", L"A_1_x86__p", nullptr, L"x86").Execute(nullptr, nullptr);
        EXPECT_EQ(std::vector<std::wstring>{L"Unable to find file "}, g_messages);
    }
}

// ---- maintenance mode ----

std::wstring SystemFile(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\" + name;
}

// Runs the job three times with the same variables: before the installation, after it, and with
// another upgrade code. The package really is installed on the machine for the middle run.
TEST(MaintenanceModeJob, TrueOnlyOnceTheSamePackageIsInstalled) {
    const wchar_t kProduct[] = L"{7D3E1A52-4C11-4B9E-8F3A-2A61C0B5D701}";
    const wchar_t kUpgrade[] = L"{7D3E1A52-4C11-4B9E-8F3A-2A61C0B5D702}";
    const wchar_t kPackage[] = L"{7D3E1A52-4C11-4B9E-8F3A-2A61C0B5D703}";
    ScratchFolder scratch;
    const std::wstring msi = scratch.File(L"maintenance.msi");
    {
        TestPackageBuilder builder(msi);
        ASSERT_TRUE(builder.AddMinimalPackage(kProduct));
        ASSERT_TRUE(builder.SetProperty(L"UpgradeCode", kUpgrade));
        ASSERT_TRUE(builder.SetSummary(L"Intel;1033", kPackage));
        ASSERT_TRUE(builder.Finish());
    }
    GeneralOptions settings;
    settings.PackageCode = kPackage;
    settings.UpgradeCode = kUpgrade;
    LogWatch log(scratch);
    bool maintenance = true;
    RcString product = L"(none)";
    MaintenanceModeJob(settings, maintenance, product).Execute(nullptr, nullptr);
    EXPECT_FALSE(maintenance);
    // Without a match the product code is left as it was.
    EXPECT_EQ(RcString(L"(none)"), product);

    const ProcessResult installed = RunProcess(SystemFile(L"msiexec.exe"), L"/i \"" + msi + L"\" /qn");
    ASSERT_TRUE(installed.started);
    ASSERT_EQ(0u, installed.exitCode);
    // Removes the product when the test ends, also when a later ASSERT leaves early. It is created
    // only after the installation succeeded, so there is something to remove.
    struct Uninstall {
        const wchar_t* code;
        ~Uninstall() { RunProcess(SystemFile(L"msiexec.exe"), std::wstring(L"/x ") + code + L" /qn"); }
    } uninstall{kProduct};

    MaintenanceModeJob(settings, maintenance, product).Execute(nullptr, nullptr);
    EXPECT_TRUE(maintenance);
    EXPECT_EQ(RcString(kProduct), product);
    const std::wstring text = log.Text();
    const size_t falseAt = text.find(L"Maintenance mode:false");
    const size_t trueAt = text.find(L"Maintenance mode:true");
    EXPECT_NE(std::wstring::npos, falseAt) << text;
    // Needed besides the comparison below: npos is the largest size_t, so a missing "true" line
    // would pass as coming later.
    EXPECT_NE(std::wstring::npos, trueAt) << text;
    EXPECT_LT(falseAt, trueAt);

    // Another build of the product (its package code differs, here only in
    // letter case) is no maintenance run.
    std::wstring lower = kPackage;
    for (wchar_t& ch : lower)
        ch = static_cast<wchar_t>(towlower(ch));
    EXPECT_FALSE(FindRelatedProductByPackageCode(lower.c_str(), kUpgrade, nullptr));
    // Only the end of the upgrade code differs, 02 against FF, while the package code still
    // matches. The product is then not related, and the flag left true by the previous run has to
    // become false.
    settings.UpgradeCode = L"{7D3E1A52-4C11-4B9E-8F3A-2A61C0B5D7FF}";
    MaintenanceModeJob(settings, maintenance, product).Execute(nullptr, nullptr);
    EXPECT_FALSE(maintenance);
}

}  // namespace
