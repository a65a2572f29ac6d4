// The real setup.exe with basic UI whose UpdatesUrl names an update file on
// the loopback HTTP server: a newer applying version is offered in box 256,
// downloaded in the download dialog into the Downloads folder and started
// with "/exenoupdates" (the run then ends with 0 and installs nothing); every
// refusal or failure lets the setup install its own product.
#include "tests/e2e/HostPackageBuild.h"
#include "tests/e2e/SetupRunSupport.h"
#include "tests/e2e/UpdateRunProxy.h"
#include "tests/e2e/UpdateRunWindows.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/WineCheck.h"
#include "tests/support/net/NetFixtures.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <knownfolders.h>
#include <msi.h>
#include <shlobj.h>
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

using updaterun::Describe;
using updaterun::UpdateRunProxy;
using updaterun::UpdateRunWindows;

// The built package, Uninstall and the install checks share this code, so a product left over from
// an earlier case would falsify the next one's result.
const wchar_t kProductCode[] = L"{8D2B6E41-3C5A-4F17-9B20-6A7E1C4D5F38}";
// Goes into the payload's description and its ExtractionFolder setting, and SetUp and TearDown
// clear the folder derived from it; change it in this one place.
const wchar_t kPayloadId[] = L"C5A00000000000000000000000000258";
constexpr DWORD kRunLimitMs = 180000;

// Leaves at once when the product is unknown to the installer, so it can be called before, between
// and after cases whether or not one installed. The internal UI is turned off first so that no
// dialog of the test's own process waits for a user.
void Uninstall() {
    if (MsiQueryProductStateW(kProductCode) == INSTALLSTATE_UNKNOWN) return;
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    MsiConfigureProductW(kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
}

// Escapes what the settings text needs inside a JSON string: a backslash or quote gets a backslash
// before it, and CR and LF become \r and \n. Other control characters pass through unchanged, so
// the text must not hold them.
std::string JsonText(const std::wstring& text) {
    std::string out;
    for (char c : hostbuild::Utf8(text)) {
        if (c == '\\' || c == '"') out += '\\', out += c;
        else if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

// A host path as a query value.
std::wstring QueryValue(const std::string& text) {
    // Bytes outside the kept set become % and two hex digits: a space is 0x20, so c >> 4 gives 2
    // and c & 15 gives 0, and "/a b" turns into "/a%20b".
    static const char kHex[] = "0123456789ABCDEF";
    std::wstring out;
    // unsigned char keeps bytes above 127 positive, as isalnum requires and as the index into kHex
    // needs to stay within 0 to 15.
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


// Empty when the lookup fails, which SetUp turns into a failure. The flags ask for the default
// location and do not require the folder to exist.
std::wstring DownloadsFolder() {
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_DEFAULT_PATH | KF_FLAG_DONT_VERIFY, nullptr,
                                       &path)))
        folder = path;
    // The buffer must be freed whether or not the call succeeded; CoTaskMemFree accepts null.
    CoTaskMemFree(path);
    return folder;
}

class UpdateRunTest : public ::testing::Test {
protected:
    // The skips come before anything is touched. An early leave here does not stop TearDown, which
    // then works with empty ownNames_ and so deletes no downloads.
    void SetUp() override {
        setup_ = BuildFile(L"setup.exe");
        newSetup_ = BuildFile(L"tools\\newsetup\\newsetup.exe");
        if (!PathExists(setup_) || !PathExists(newSetup_)) GTEST_SKIP() << "setup.exe or newsetup.exe is not built";
        if (!RunningUnderWine()) GTEST_SKIP() << "the payload and the served files are made by host scripts";
        downloads_ = DownloadsFolder();
        ASSERT_FALSE(downloads_.empty());
        ASSERT_TRUE(proxy_.IsSet());
        Uninstall();
        CleanDownloads();
        setuprun::RemoveTree(setuprun::ExtractionFolder(kPayloadId));
    }
    void TearDown() override {
        Uninstall();
        CleanDownloads();
        setuprun::RemoveTree(setuprun::ExtractionFolder(kPayloadId));
    }

    // Wine links Downloads to the host's home folder, which every prefix
    // shares: each test downloads under names of its own and removes only
    // those.
    void UseNames(const std::vector<std::wstring>& names) {
        // The cleaning follows the assignment because CleanDownloads goes by ownNames_; files left
        // by an aborted run would otherwise pass for results of this one.
        ownNames_ = names;
        CleanDownloads();
    }
    void CleanDownloads() {
        for (const std::wstring& name : ownNames_)
            for (const wchar_t* suffix : {L"", L".part", L".calls.txt"})
                DeleteFileW((downloads_ + L"\\" + name + suffix).c_str());
    }
    // What the new setup stand-in recorded when it ran as name.
    std::wstring CallsOf(const std::wstring& name) const { return downloads_ + L"\\" + name + L".calls.txt"; }

    // The update file's address on the server: it serves update.twu of the
    // scratch folder, which each case writes.
    std::wstring UpdatesUrl() const {
        // The address is fixed for the life of the fixture, since it is built into the payload.
        // Cases therefore rewrite update.twu behind it and need no new setup.
        return netfixtures::HttpUrl(L"/updates.twu?file=" + QueryValue(hostbuild::UnixPath(TwuPath())) + L"&tok=" +
                                    updatesToken_);
    }
    std::wstring TwuPath() const { return folder_.File(L"update.twu"); }

    // The new setup stand-in over HTTP; behaviour holds more of the query.
    std::wstring NewSetupUrl(const std::wstring& token, const std::wstring& behaviour) const {
        // behaviour is appended as it stands, so it has to be empty or begin with "&", as in
        // "&throttle=2000".
        return netfixtures::HttpUrl(L"/new.exe?file=" + QueryValue(hostbuild::UnixPath(newSetup_)) + L"&tok=" + token +
                                    behaviour);
    }
    // Takes the low 32 bits of the size, so the file must stay under 4 GiB.
    std::wstring NewSetupSize() const {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        EXPECT_TRUE(GetFileAttributesExW(newSetup_.c_str(), GetFileExInfoStandard, &data));
        return std::to_wstring(data.nFileSizeLow);
    }

    // UTF-16 with its byte-order mark, as the update file is published.
    void WriteTwu(const std::wstring& text) {
        // Each character is written low byte first to match the FF FE mark: ';' (0x003B) becomes
        // 3B 00.
        std::string bytes("\xFF\xFE", 2);
        for (wchar_t c : text) bytes += static_cast<char>(c & 0xFF), bytes += static_cast<char>(c >> 8);
        ASSERT_TRUE(hostbuild::WriteBytes(TwuPath(), bytes));
    }

    // A payload with basic UI, version 1.4.9.0 and the update address.
    std::wstring WritePayload() {
        {
            // The inner scope destroys the builder, and with it its hold on product.msi, before
            // the host script reads that file.
            TestPackageBuilder b(folder_.File(L"product.msi"));
            EXPECT_TRUE(b.AddMinimalPackage(kProductCode));
            EXPECT_TRUE(b.Finish());
        }
        const std::wstring settings = L"[GeneralOptions]\r\nOptions=b\r\nMainAppCmdLine=/qb\r\nProductVersion=1.4.9.0\r\n"
                                      L"UpdatesUrl=" + UpdatesUrl() +
                                      L"\r\nExtractionFolder=[TempFolder]tw-run-" + std::wstring(kPayloadId) + L"\\\r\n";
        const std::string description =
            "{\"id\": \"" + hostbuild::Utf8(kPayloadId) + "\", \"flags\": 514, \"entries\": [" +
            "{\"name\": \"settings.ini\", \"group\": 0, \"kind\": 3, \"text16\": \"" + JsonText(settings) + "\"}," +
            "{\"name\": \"product.msi\", \"group\": 1, \"kind\": 0, \"file\": \"product.msi\"}]}";
        const std::string unixFolder = hostbuild::UnixPath(folder_.Path());
        // The exit code goes to a partial file that is then renamed, so whoever waits for
        // payload.status never finds it half written. The tool's output is kept in payload.log for
        // the failure message.
        const std::string script = "cd '" + unixFolder + "' && rm -f payload.status && python3 '" +
                                   hostbuild::UnixPath(SourceDir()) +
                                   "/tools/payload/write_payload.py' --desc payload.json --exe '" +
                                   hostbuild::UnixPath(setup_) + "' --out setup-update.exe > payload.log 2>&1\n"
                                   "echo $? > payload.status.partial && mv payload.status.partial payload.status\n";
        const std::wstring status = folder_.File(L"payload.status");
        // An old status would end the wait before the script has run.
        DeleteFileW(status.c_str());
        EXPECT_TRUE(hostbuild::WriteBytes(folder_.File(L"payload.json"), description));
        EXPECT_TRUE(hostbuild::WriteBytes(folder_.File(L"payload.sh"), script));
        EXPECT_TRUE(hostbuild::RunHostScript(unixFolder + "/payload.sh", status));
        // The echo adds a newline, so success reads "0\n" and not "0".
        EXPECT_EQ("0\n", hostbuild::ReadBytes(status)) << hostbuild::ReadBytes(folder_.File(L"payload.log"));
        return folder_.File(L"setup-update.exe");
    }

    // Runs the setup with a log; the log's text.
    std::wstring Run(const std::wstring& exe, DWORD expectedExitCode) {
        // A fixed name is used for each run, so the old log goes first; otherwise a setup that
        // wrote none would be judged by the previous run's text.
        const std::wstring log = folder_.File(L"setup.log");
        DeleteFileW(log.c_str());
        // Blocks until the setup ends or three minutes pass. The checks are EXPECTs because the
        // method returns a value, so a failed run still hands its log to the caller.
        const ProcessResult run = RunProcess(exe, L"/exelog \"" + log + L"\"", kRunLimitMs);
        EXPECT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        const std::wstring text = setuprun::ReadLog(log);
        EXPECT_EQ(expectedExitCode, run.exitCode) << setuprun::Printable(text);
        // Each run fetches the update file once.
        const std::string requests = netfixtures::Log(updatesToken_);
        // The server's log under updatesToken_ grows over the whole fixture, so the expected count
        // grows with it: the second run of a test must find 2 requests. Calling the setup other
        // than through Run would upset this count.
        EXPECT_EQ(++updateRequests_, netfixtures::RequestCount(requests)) << requests;
        return text;
    }

    // product.msi is the payload's package, so its presence in the extraction folder shows that
    // the setup went on to its own installation.
    bool ExtractedAnything() const {
        return PathExists(setuprun::ExtractionFolder(kPayloadId) + L"product.msi");
    }

    std::wstring setup_;
    std::wstring newSetup_;
    std::wstring downloads_;
    std::vector<std::wstring> ownNames_;
    // Made with the fixture, before SetUp checks it, and destroyed after TearDown, so the proxy
    // settings cover the whole test.
    UpdateRunProxy proxy_;
    // The update file's requests are logged under it.
    const std::wstring updatesToken_ = netfixtures::NewToken();
    size_t updateRequests_ = 0;
    ScratchFolder folder_;
};

const wchar_t kFound[] = L"Found a newer version on server. Version found:2.0.0.0";
const wchar_t kRefused[] = L"User refused to install a newer version.";
// Ends at the colon because the log puts the reason directly behind it, without a space; the size
// check below joins the two in that form.
const wchar_t kFailed[] = L"Failed to download a newer version. Error:";

// Advances by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
size_t Count(const std::wstring& text, const std::wstring& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

// Sections for 1.0.0.0 (older), 3.0.0.0 without Size (skipped) and 2.0.0.0
// for "<1.5;=2.0": 2.0.0.0 is offered. Yes downloads and starts it in the
// Downloads folder; No installs the product.
TEST_F(UpdateRunTest, NewerVersionIsOfferedDownloadedAndStarted) {
    TW_REQUIRE_NET_SERVERS();
    UseNames({L"new.exe"});
    // One payload serves both answers; what changes between them is the update file and the token.
    const std::wstring exe = WritePayload();
    const std::wstring size = NewSetupSize();
    struct Case {
        const char* name;
        int answer;
    } cases[] = {{"yes", IDYES}, {"no", IDNO}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CleanDownloads();
        // A fresh token per case starts the request count at zero, so a download made by the
        // previous case cannot be taken for this one.
        const std::wstring token = netfixtures::NewToken();
        // Slowed to about a second, so the download dialog is seen.
        const std::wstring url = NewSetupUrl(token, L"&throttle=12000");
        WriteTwu(L";twu;\r\n[Old]\r\nProductVersion=1.0.0.0\r\nURL=" + url + L"\r\nSize=" + size +
                 L"\r\nServerFileName=new.exe\r\n[Unsized]\r\nProductVersion=3.0.0.0\r\nURL=" + url +
                 L"\r\nServerFileName=new.exe\r\n[New]\r\nProductVersion=2.0.0.0\r\n"
                 L"UpdatedApplicationVersions=<1.5;=2.0\r\nURL=" + url + L"\r\nSize=" + size +
                 L"\r\nServerFileName=new.exe\r\n");
        std::wstring log;
        std::vector<UpdateRunWindows::Box> boxes;
        std::vector<std::wstring> texts;
        {
            // The watcher has to be there before the setup starts, since Run blocks and something
            // must answer the box meanwhile. The results are copied out before the scope ends and
            // destroys it.
            UpdateRunWindows windows({c.answer}, false, std::string("offer-") + c.name);
            log = Run(exe, 0);
            boxes = windows.Boxes();
            texts = windows.DownloadTexts();
        }
        EXPECT_NE(std::wstring::npos, log.find(kFound)) << setuprun::Printable(log);
        // Must be an ASSERT: the next checks index boxes[0].
        ASSERT_EQ(1u, boxes.size()) << Describe(boxes) << setuprun::Printable(log) << netfixtures::Log(token);
        EXPECT_NE(std::wstring::npos, boxes[0].text.find(L"There is a newer version of ")) << setuprun::Printable(boxes[0].text);
        EXPECT_NE(std::wstring::npos, boxes[0].text.find(L" (2.0.0.0).\r\nWould you like to download and install it?"))
            << setuprun::Printable(boxes[0].text);
        const std::wstring calls = CallsOf(L"new.exe");
        if (c.answer == IDYES) {
            EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), L"Downloading new.exe"))
                << (texts.empty() ? std::string("no dialog") : setuprun::Printable(texts.back()));
            // Started without waiting: it may write after the setup ended.
            ASSERT_TRUE(setuprun::WaitFor([&] { return PathExists(calls); }, 20000));
            const std::string seen = hostbuild::ReadBytes(calls);
            // The record holds the command line, which must end with the switch, and then the
            // Downloads folder on a line of its own.
            EXPECT_NE(std::string::npos, seen.find("new.exe\" /exenoupdates\r\n")) << seen;
            EXPECT_NE(std::string::npos, seen.find("\r\n" + hostbuild::Utf8(downloads_) + "\r\n")) << seen;
            EXPECT_EQ(1u, netfixtures::RequestCount(netfixtures::Log(token)));
            EXPECT_EQ(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));
            EXPECT_FALSE(ExtractedAnything());
        } else {
            EXPECT_NE(std::wstring::npos, log.find(kRefused)) << setuprun::Printable(log);
            EXPECT_TRUE(texts.empty());
            EXPECT_FALSE(PathExists(calls));
            // The update file is requested under another token, so zero here means that the offer
            // alone fetched nothing of the new setup.
            EXPECT_EQ(0u, netfixtures::RequestCount(netfixtures::Log(token)));
            EXPECT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));
        }
        // The "no" case needs a machine without the product, and so does whatever runs next; after
        // "yes" this returns at once.
        Uninstall();
    }
}

// What does not end in a started setup lets the product install: a file
// without the marker, a name from the server that leaves the folder, a
// download short of its Size (box 258 once, retried once), a Cancel in the
// download dialog.
TEST_F(UpdateRunTest, FailedOrRefusedUpdatesInstallTheProduct) {
    TW_REQUIRE_NET_SERVERS();
    UseNames({L"failing.exe", L"short.exe", L"x.exe"});
    const std::wstring exe = WritePayload();
    const std::wstring size = NewSetupSize();
    // Appears in both the retry box and the log line, so the two checks share it.
    const std::wstring sizeReason = L"Downloaded file does not have expected size";
    struct Case {
        const char* name;
        const wchar_t* marker;
        const wchar_t* serverFileName;
        bool shortFile;  // 999 bytes without Content-Length where 1000 are due
        const wchar_t* behaviour;
        // Used in order, one per box. {IDYES, IDRETRY} accepts the offer and then asks for a
        // second try at the box reporting the failure.
        std::vector<int> answers;
        bool cancel;
        // The short case expects 2 and 2: the offer plus one failure box, and the first download
        // plus one retry. The second failure shows no box, so the count stays at 2.
        size_t boxes;
        size_t requests;
        std::vector<const wchar_t*> logged;
        std::vector<const wchar_t*> notLogged;
    } cases[] = {
        {"no marker", L"; updates", L"failing.exe", false, L"", {}, false, 0, 0, {}, {kFound, kRefused}},
        {"name leaves the folder", L";twu;", L"..\\x.exe", false, L"", {}, false, 0, 0,
         {L"No newer version found."}, {kFound}},
        {"short, retried", L";twu;", L"short.exe", true, L"", {IDYES, IDRETRY}, false, 2, 2, {kFound, kFailed}, {}},
        // The worker holds the ".part" open without sharing: had the dialog
        // gone before it returned, the deletion after it would fail.
        {"cancelled while throttled", L";twu;", L"failing.exe", false, L"&throttle=2000", {IDYES}, true, 1, 1,
         {kFound, L"User accepted to install a newer version."}, {kFailed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CleanDownloads();
        const std::wstring token = netfixtures::NewToken();
        // The short file comes from its own address, 999 bytes long with no length announced, so
        // the setup can notice the shortfall against the Size of 1000 written below and not from
        // the response header.
        const std::wstring url = c.shortFile ? netfixtures::HttpUrl(L"/short.exe?size=999&nolength=1&tok=" + token)
                                             : NewSetupUrl(token, c.behaviour);
        // The marker is the first line and the section is otherwise valid, so in the "no marker"
        // case the missing marker alone explains why nothing is offered.
        WriteTwu(std::wstring(c.marker) + L"\r\n[New]\r\nProductVersion=2.0.0.0\r\nUpdatedApplicationVersions=<1.5;=2.0\r\n"
                 L"URL=" + url + L"\r\nSize=" + (c.shortFile ? std::wstring(L"1000") : size) +
                 L"\r\nServerFileName=" + c.serverFileName + L"\r\n");
        std::wstring log;
        std::vector<UpdateRunWindows::Box> boxes;
        bool cancelled = false;
        bool barMoved = false;
        {
            // Spaces and commas of the case name become hyphens for the shot's file name: "short,
            // retried" gives "failed-short--retried".
            std::string shot = std::string("failed-") + c.name;
            for (char& ch : shot)
                if (ch == ' ' || ch == ',') ch = '-';
            UpdateRunWindows windows(c.answers, c.cancel, shot);
            // Exit code 0 is expected throughout: a failed, refused or cancelled update must not
            // make the setup itself fail.
            log = Run(exe, 0);
            boxes = windows.Boxes();
            cancelled = windows.Cancelled();
            barMoved = windows.BarMoved();
        }
        // Cancel is pressed once the bar moved.
        EXPECT_EQ(c.cancel, cancelled && barMoved);
        // Stops the test here on a mismatch, because boxes[1] is read below.
        ASSERT_EQ(c.boxes, boxes.size()) << Describe(boxes);
        if (c.boxes == 2) {
            EXPECT_EQ(L"Failed to download newer version (Error: " + sizeReason +
                          L"). Would you like to retry or proceed and install current version?",
                      boxes[1].text)
                << setuprun::Printable(boxes[1].text);
            // The second failure is logged, never asked again.
            EXPECT_EQ(1u, Count(log, std::wstring(kFailed) + sizeReason)) << setuprun::Printable(log);
        }
        for (const wchar_t* line : c.logged) EXPECT_NE(std::wstring::npos, log.find(line)) << setuprun::Printable(log);
        for (const wchar_t* line : c.notLogged) EXPECT_EQ(std::wstring::npos, log.find(line)) << setuprun::Printable(line);
        // Zero requests for the first two cases show that they are turned down before any
        // download; the cancelled one had already sent its single request.
        EXPECT_EQ(c.requests, netfixtures::RequestCount(netfixtures::Log(token))) << netfixtures::Log(token);
        // Neither a finished file, a partial one nor a record of a start may remain under the
        // test's names, whichever way the update failed.
        for (const std::wstring& name : ownNames_)
            for (const wchar_t* suffix : {L"", L".part", L".calls.txt"})
                EXPECT_FALSE(PathExists(downloads_ + L"\\" + name + suffix)) << hostbuild::Utf8(name + suffix);
        EXPECT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));
        Uninstall();
    }
}

// A setup signed with key a, new setups signed with a or b (self-signed
// certificates of one subject, made in the run) or signed with a and changed
// after: only a's starts; the others are refused and the product installs.
// Wine only: Windows does not trust the self-signed certificates.
TEST_F(UpdateRunTest, SignedSetupStartsOnlyANewSetupOfItsOwnSigner) {
    TW_REQUIRE_NET_SERVERS();
    UseNames({L"signed-new.exe"});
    // The payload is put in before signing, since the signature has to cover the finished file.
    const std::wstring plain = WritePayload();
    std::string script = "cd '" + hostbuild::UnixPath(folder_.Path()) + "' || exit 1\ncp '" +
                         hostbuild::UnixPath(newSetup_) + "' newsetup.exe\n";
    for (const std::string k : {"a", "b"}) {
        // Both certificates carry the same subject, so a setup that compared names alone would
        // accept b's file too and fail this test.
        script += "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + k + ".key -out " + k +
                  ".crt -subj '/CN=Tarnwick Test Signer' -days 3 2>>sign.log\n";
        script += "osslsigncode sign -certs " + k + ".crt -key " + k + ".key -in newsetup.exe -out new-" + k +
                  ".exe >>sign.log 2>&1\n";
    }
    script += "osslsigncode sign -certs a.crt -key a.key -in setup-update.exe -out signed-setup.exe >>sign.log 2>&1\n";
    // conv=notrunc keeps dd from cutting the file off after the byte it writes. The length stays
    // the same, so the changed copy passes the Size check and is left to the signature check.
    script += "cp new-a.exe changed-a.exe && printf X | dd of=changed-a.exe bs=1 seek=1100 conv=notrunc 2>>sign.log\n";
    // Written even if a signing command failed, so it says that the script ended and not that it
    // worked; the loop over the made files finds out the rest.
    script += "echo done > sign.status\n";
    ASSERT_TRUE(hostbuild::WriteBytes(folder_.File(L"sign.sh"), script));
    ASSERT_TRUE(hostbuild::RunHostScript(hostbuild::UnixPath(folder_.File(L"sign.sh")), folder_.File(L"sign.status")));
    for (const wchar_t* made : {L"new-a.exe", L"new-b.exe", L"changed-a.exe", L"signed-setup.exe"})
        ASSERT_TRUE(PathExists(folder_.File(made))) << "openssl or osslsigncode missing? "
                                                    << hostbuild::ReadBytes(folder_.File(L"sign.log"));
    const std::wstring exe = folder_.File(L"signed-setup.exe");
    // The file exists even if it is a mere copy, so this makes sure that signing changed it.
    ASSERT_NE(hostbuild::ReadBytes(plain), hostbuild::ReadBytes(exe));

    const struct {
        const wchar_t* newSetup;
        bool started;
    } cases[] = {{L"new-a.exe", true}, {L"new-b.exe", false}, {L"changed-a.exe", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(hostbuild::Utf8(c.newSetup));
        CleanDownloads();
        const std::wstring file = folder_.File(c.newSetup);
        WIN32_FILE_ATTRIBUTE_DATA data{};
        // Each file's own size is published, as signing changes it; a size mismatch would refuse
        // the file for the wrong reason.
        ASSERT_TRUE(GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data));
        const std::wstring token = netfixtures::NewToken();
        WriteTwu(L";twu;\r\n[New]\r\nProductVersion=2.0.0.0\r\nURL=" +
                 netfixtures::HttpUrl(L"/new.exe?file=" + QueryValue(hostbuild::UnixPath(file)) + L"&tok=" + token) +
                 L"\r\nSize=" + std::to_wstring(data.nFileSizeLow) + L"\r\nServerFileName=signed-new.exe\r\n");
        std::wstring log;
        {
            UpdateRunWindows windows({IDYES}, false, "signed");
            log = Run(exe, 0);
            // Just the offer is shown: a file refused for its signer brings up no retry box,
            // unlike a short download.
            EXPECT_EQ(1u, windows.Boxes().size());
        }
        const std::wstring calls = CallsOf(L"signed-new.exe");
        // Also holds for the refused files: they are fetched in full, then judged, and not fetched
        // again.
        EXPECT_EQ(1u, netfixtures::RequestCount(netfixtures::Log(token)));
        if (c.started) {
            // The new setup is not waited for by the old one, so its record may turn up after Run
            // has returned.
            EXPECT_TRUE(setuprun::WaitFor([&] { return PathExists(calls); }, 20000)) << setuprun::Printable(log);
            EXPECT_EQ(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));
        } else {
            EXPECT_NE(std::wstring::npos, log.find(kFailed)) << setuprun::Printable(log);
            EXPECT_FALSE(PathExists(calls));
            // The refusal falls back to the product of the running setup, just as a failed
            // download does.
            EXPECT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));
        }
        Uninstall();
    }
}
