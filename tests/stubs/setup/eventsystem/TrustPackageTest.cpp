/*
 * Checks which packages MsiBaseInstaller agrees to serve, using real signatures. The suite has the
 * host's openssl and osslsigncode sign an executable and a package with two different keys; each
 * fixture test then replaces the executable path and the Windows version through the seams and
 * leaves the other seams real. The replacements read their values from globals, so a test whose
 * result depends on the executable sets g_executable first. The outcome is read from
 * IsPackageTrusted directly, or from Initialize together with the error the installer reports.
 */
#include "stubs/setup/eventsystem/MsiBaseInstaller.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/PathUtil.h"
#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/eventsystem/PackageTrustSeams.h"
#include "stubs/setup/eventsystem/SignerCertificate.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiDriver.h"

namespace {

const wchar_t kProductCode[] = L"{7E3A5C21-90B4-4D6E-8F12-3A4B5C6D7E8F}";
// DER 0A 05: the installer reports the bytes as stored, 05 0A.
const char kSerial[] = "0x0A05";
// Each byte is written in hex without padding, so 05 0A gives "5" and "a", not "050a".
const wchar_t kSerialText[] = L"5a";

// Run does nothing, as the tests call the opening and trust methods themselves.
class TestInstaller : public MsiBaseInstaller {
public:
    explicit TestInstaller(SessionSettings* settings) : MsiBaseInstaller(settings, nullptr, nullptr, nullptr) {}
    int32_t Run() override { return 0; }
};

// SetUp puts g_windows7 back to true for each fixture test, but g_executable keeps the value the
// last test gave it.
std::wstring g_executable;
bool g_windows7 = true;
std::wstring FakeExecutable() { return g_executable; }
bool FakeIsWindows7OrLater() { return g_windows7; }

// The function is an export of Wine's kernel32 alone. On real Windows the lookup finds nothing and
// the result is empty, as it is for a path Wine cannot map.
std::string UnixPath(const std::wstring& path) {
    using Converter = char*(CDECL*)(const wchar_t*);
    const auto convert = reinterpret_cast<Converter>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert)
        return std::string();
    char* unix = convert(path.c_str());
    if (!unix)
        return std::string();
    std::string result = unix;
    // Wine allocates the name on the process heap and leaves freeing it to the caller.
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

// Wine starts a host program by its Windows path but gives no exit code: the
// script reports its end in a file.
bool RunHostScript(const std::wstring& script, const std::string& text, const std::wstring& status) {
    // The status file must not exist before the call, since its mere presence counts as the end of
    // the script. A script that stops early never writes it, and the wait then runs out.
    HANDLE file = CreateFileW(script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    const std::string unixScript = UnixPath(script);
    // Drive Z: is Wine's usual mapping of the host's root, so this starts the host's own shell.
    // The path is widened character by character, which holds for ASCII paths only. CreateProcessW
    // may write into the command line, hence the non-const buffer.
    std::wstring commandLine = L"Z:\\bin\\sh \"" + std::wstring(unixScript.begin(), unixScript.end()) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    if (info.hThread)
        CloseHandle(info.hThread);
    if (info.hProcess)
        CloseHandle(info.hProcess);
    return UiDriver::WaitUntil([&] { return GetFileAttributesW(status.c_str()) != INVALID_FILE_ATTRIBUTES; }, 120000,
                               100);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

int g_fatalErrorNumber = 0;
// The high byte of the type is the message kind and the rest carries button and icon flags, so it
// is masked before comparing. Field 1 of the record is the error number.
int WINAPI RecordFatalExit(LPVOID, UINT type, MSIHANDLE record) {
    if ((type & 0xFF000000u) == INSTALLMESSAGE_FATALEXIT && record)
        g_fatalErrorNumber = MsiRecordGetInteger(record, 1);
    return IDOK;
}

// Two keys whose self-signed certificates share subject, issuer and serial;
// an executable and a package signed with each, made once for the suite.
class TrustPackageTest : public ::testing::Test {
protected:
    // Generating keys and signing is slow, so it happens once and the files are shared; tests must
    // not change them.
    static void SetUpTestSuite() {
        folder_ = new ScratchFolder;
        const std::wstring plainMsi = folder_->File(L"plain.msi");
        {
            TestPackageBuilder builder(plainMsi);
            ASSERT_TRUE(builder.AddMinimalPackage(kProductCode));
            ASSERT_TRUE(builder.Finish());
        }
        // Any executable will do as the file to sign, so the running test program stands in when
        // keepalive.exe was not built.
        std::wstring program = BuildFile(L"keepalive.exe");
        if (!Exists(program))
            program = PathUtil::GetModulePath();
        ASSERT_TRUE(CopyFileW(program.c_str(), folder_->File(L"plain.exe").c_str(), FALSE));
        // If the folder cannot be entered, the script ends without a status file, and
        // RunHostScript reports failure.
        std::string script = "cd '" + UnixPath(folder_->Path()) + "' || exit 1\n";
        // Subject and serial are the same in both rounds, and a self-signed certificate's issuer
        // is its subject, so only the key tells "a" from "b".
        for (const char* key : {"a", "b"}) {
            const std::string k = key;
            script += "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + k + ".key -out " + k +
                      ".crt -subj '/CN=Tarnwick Test Signer' -days 3 -set_serial " + kSerial + " 2>>log\n";
            script += "osslsigncode sign -certs " + k + ".crt -key " + k + ".key -in plain.exe -out exe-" + k +
                      ".exe >>log 2>&1\n";
            script += "osslsigncode sign -certs " + k + ".crt -key " + k + ".key -in plain.msi -out msi-" + k +
                      ".msi >>log 2>&1\n";
        }
        // Written whether or not the tools succeeded, so the signed files are looked for one by
        // one afterwards.
        script += "echo done > status\n";
        ASSERT_TRUE(RunHostScript(folder_->File(L"sign.sh"), script, folder_->File(L"status")));
        for (const wchar_t* made : {L"exe-a.exe", L"exe-b.exe", L"msi-a.msi", L"msi-b.msi"})
            ASSERT_TRUE(Exists(folder_->File(made))) << made << ": openssl or osslsigncode missing? see log";
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override {
        // Starts from the real seams and replaces two of them, so the signature checks work on the
        // files made above.
        PackageTrustSeams seams = RealPackageTrustSeams();
        seams.executablePath = &FakeExecutable;
        seams.isWindows7OrLater = &FakeIsWindows7OrLater;
        seams_ = std::make_unique<ScopedPackageTrustSeams>(seams);
        g_windows7 = true;
    }
    void TearDown() override { seams_.reset(); }

    static ScratchFolder* folder_;
    std::unique_ptr<ScopedPackageTrustSeams> seams_;
};

ScratchFolder* TrustPackageTest::folder_ = nullptr;

}  // namespace

TEST(TrustSerialTextTest, BytesInOrderLowerCaseWithoutLeadingZeros) {
    // 0A FF gives "a" and "ff"; 00 01 gives "0" and "1", so a zero byte still leaves one digit.
    const struct {
        std::vector<uint8_t> bytes;
        const wchar_t* text;
    } cases[] = {
        {{0x0A, 0xFF}, L"aff"}, {{0x00, 0x01}, L"01"}, {{0x10, 0xAB, 0x05}, L"10ab5"}, {{}, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, FormatSerialText(c.bytes));
}

TEST_F(TrustPackageTest, SignerSerialIsReportedInTheCertificatesOrder) {
    // The 0x77 put in beforehand must still be there: the serial is appended to the vector and
    // does not replace its contents.
    std::vector<uint8_t> bytes = {0x77};
    EXPECT_EQ(S_OK, GetSignerSerialNumber(folder_->File(L"msi-a.msi"), bytes));
    EXPECT_EQ((std::vector<uint8_t>{0x77, 0x05, 0x0A}), bytes);
    // Wine: an unsigned file answers TRUST_E_NOSIGNATURE and adds nothing.
    bytes.clear();
    EXPECT_NE(S_OK, GetSignerSerialNumber(folder_->File(L"plain.msi"), bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST_F(TrustPackageTest, ExecuteProcessServesOnlyPackagesSignedLikeItself) {
    // With empty msiCertData the package's signer must match the executable's, and an unsigned
    // executable sets no demand. With a serial given, the package's serial decides instead, so
    // msi-b.msi passes beside exe-a.exe although the key differs. "a05" is the same number in the
    // other byte order and is refused, as is an unsigned package.
    const struct {
        const wchar_t* executable;
        const wchar_t* package;
        const wchar_t* msiCertData;
        bool trusted;
    } cases[] = {
        {L"plain.exe", L"msi-b.msi", L"", true},
        {L"exe-a.exe", L"msi-a.msi", L"", true},
        // Same subject, issuer and serial, another key.
        {L"exe-a.exe", L"msi-b.msi", L"", false},
        {L"exe-a.exe", L"plain.msi", L"", false},
        {L"exe-a.exe", L"msi-b.msi", kSerialText, true},
        {L"exe-a.exe", L"msi-b.msi", L"a05", false},
        {L"exe-a.exe", L"plain.msi", kSerialText, false},
    };
    // Without the internal UI no dialog can stop the test; the external handler still gets the
    // fatal message and records its number.
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    INSTALLUI_HANDLER_RECORD previous = nullptr;
    MsiSetExternalUIRecord(&RecordFatalExit, INSTALLLOGMODE_FATALEXIT, nullptr, &previous);
    for (const auto& c : cases) {
        g_executable = folder_->File(c.executable);
        // Reset for each case, so that an error from the case before is not taken for this one's.
        g_fatalErrorNumber = 0;
        SessionSettings settings;
        settings.packagePath = folder_->File(c.package);
        settings.msiCertData = c.msiCertData;
        settings.SetProperty(L"CLIENTPROCESSID", L"1");
        TestInstaller installer(&settings);
        EXPECT_EQ(c.trusted, installer.Initialize(false)) << c.executable << " " << c.package << " " << c.msiCertData;
        // A refusal must show in both places: as the open result and as error 4189 sent to the
        // handler.
        EXPECT_EQ(c.trusted ? 0 : kPackageNotTrusted, installer.GetOpenResult());
        EXPECT_EQ(c.trusted ? 0 : 4189, g_fatalErrorNumber);
    }
    MsiSetExternalUIRecord(previous, 0, nullptr, nullptr);
}

TEST_F(TrustPackageTest, ProductCodeMustBeOneOfTheSetups) {
    // The unsigned executable keeps signatures out of the result, so the list of codes alone
    // decides. Entries are separated by blanks, and an empty list refuses the package too.
    g_executable = folder_->File(L"plain.exe");
    const struct {
        const wchar_t* setupProductCodes;
        bool trusted;
    } cases[] = {
        {L"", false},
        {L" {00000000-0000-0000-0000-000000000001}", false},
        {L" {00000000-0000-0000-0000-000000000001} {7E3A5C21-90B4-4D6E-8F12-3A4B5C6D7E8F}", true},
    };
    for (const auto& c : cases) {
        SessionSettings settings;
        settings.productCode = kProductCode;
        settings.setupProductCodes = c.setupProductCodes;
        TestInstaller installer(&settings);
        EXPECT_EQ(c.trusted, installer.IsPackageTrusted()) << c.setupProductCodes;
    }
}

TEST_F(TrustPackageTest, WindowsFolderPackageIsTrustedOnlyBeforeWindows7) {
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    const std::wstring inWindows = std::wstring(windows) + L"\\temp\\tw-trust-plain.msi";
    // The copy lies outside the scratch folder, so the test deletes it at the end. FALSE lets it
    // overwrite a copy that is already there.
    ASSERT_TRUE(CopyFileW(folder_->File(L"plain.msi").c_str(), inWindows.c_str(), FALSE));
    g_executable = folder_->File(L"exe-a.exe");
    // The executable is signed and the package is not, so the signature check would refuse it. The
    // third case shows that the older Windows version alone is not enough: the file has to lie in
    // the Windows folder as well.
    const struct {
        std::wstring package;
        bool windows7;
        bool trusted;
    } cases[] = {
        {inWindows, false, true},
        {inWindows, true, false},
        {folder_->File(L"plain.msi"), false, false},
    };
    for (const auto& c : cases) {
        g_windows7 = c.windows7;
        SessionSettings settings;
        settings.packagePath = c.package;
        TestInstaller installer(&settings);
        // The trust question is asked after a successful open, so a refusal below cannot come from
        // a package that failed to open.
        ASSERT_EQ(0, installer.OpenPackage());
        ASSERT_EQ(0, installer.GetOpenResult());
        EXPECT_EQ(c.trusted, installer.IsPackageTrusted()) << c.package << " " << c.windows7;
    }
    DeleteFileW(inWindows.c_str());
}
