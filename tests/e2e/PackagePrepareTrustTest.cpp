// The real execute process (setup.exe with CLIENTPROCESSID) serving only a
// package signed like itself; this test plays its UI process over the pipe.
#include "platform/core/Holders.h"
#include "platform/core/Printf.h"
#include "tests/e2e/HostPackageBuild.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <msi.h>

#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

// Signs a copy of the setup and two packages with a generated shell script, then runs the signed
// setup against each package. UiPeer owns a pipe named after this process's id, the same id the
// setup receives as CLIENTPROCESSID, and serves it on a second thread while the main thread waits
// for the run. The matching package must install; the other must end with exit code 12, stay
// uninstalled and produce a message containing 4189. The serving thread fills the list of received
// messages, so the test reads it only after joining that thread.
const wchar_t kProductCode[] = L"{5D7F9B12-3C4E-4A68-9B0D-7F1A3C5E7A9B}";
constexpr DWORD kRunLimitMs = 120000;

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The UI process's end of the pipe: answers every message with 1 and keeps
// the types and texts it was sent.
class UiPeer {
public:
    UiPeer() {
        // FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail if a pipe of this name still exists,
        // so the previous peer has to be finished before the next is constructed. The peer must
        // also exist before the setup starts, or there is no pipe to connect to.
        pipe_.Reset(CreateNamedPipeW(WFormat(L"\\\\.\\pipe\\ToServer%lu", GetCurrentProcessId()).c_str(),
                                     PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                     PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 1024, 1024, 0,
                                     nullptr));
    }
    bool IsValid() const { return pipe_.IsValid(); }
    void Serve() {
        // A client may connect between the pipe's creation and this call. That is reported as
        // ERROR_PIPE_CONNECTED and counts as success.
        if (!ConnectNamedPipe(pipe_.Get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
            return;
        std::wstring type;
        // Each exchange has four steps: the type arrives as decimal text, "CLOSE" answers it, the
        // message text arrives, and the result goes back. A type of "CLOSE" or a failed read ends
        // the loop.
        while (Read(type) && type != L"CLOSE") {
            Write(L"CLOSE");
            std::wstring text;
            if (!Read(text))
                break;
            received.push_back({static_cast<uint32_t>(wcstoul(type.c_str(), nullptr, 10)), text});
            // The mask keeps the top byte. Type text "218103808" is 0x0D000000 and is answered
            // with "CLOSE", while other types get "1".
            Write((received.back().type & 0xFF000000u) == 0x0D000000u ? L"CLOSE" : L"1");
        }
        pipe_.Reset();
    }
    struct Message {
        uint32_t type;
        std::wstring text;
    };
    std::vector<Message> received;

private:
    // Joins the pieces of one pipe message. Each read takes up to 1024 bytes, or 512 characters,
    // and ERROR_MORE_DATA means the rest is still waiting: a message of 2500 bytes arrives as
    // 1024, 1024 and 452.
    bool Read(std::wstring& text) {
        text.clear();
        wchar_t buffer[513];
        for (;;) {
            DWORD bytes = 0;
            const BOOL ok = ReadFile(pipe_.Get(), buffer, 1024, &bytes, nullptr);
            if (!ok && GetLastError() != ERROR_MORE_DATA)
                return false;
            text.append(buffer, bytes / sizeof(wchar_t));
            if (ok)
                break;
        }
        // Cuts the text at its first null, so a terminator sent along does not spoil the
        // comparison with "CLOSE".
        text = text.substr(0, wcslen(text.c_str()));
        return true;
    }
    void Write(const std::wstring& text) {
        DWORD written = 0;
        WriteFile(pipe_.Get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
    }

    ScopedHandle pipe_;
};

void Uninstall() {
    if (MsiQueryProductStateW(kProductCode) == INSTALLSTATE_UNKNOWN)
        return;
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    MsiConfigureProductW(kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
}

}  // namespace

// Two keys with self-signed certificates of one subject and one serial: the
// setup and one package signed with the first, another package with the
// second. Keys and signatures are made in the run (openssl, osslsigncode).
TEST(PackagePrepareTrustTest, ExecuteProcessRefusesAPackageSignedWithAnotherKey) {
    const std::wstring setup = BuildFile(L"setup.exe");
    if (!Exists(setup))
        GTEST_SKIP() << "setup.exe is not built";
    ScratchFolder folder;
    {
        // The surrounding braces end the builder's lifetime before the script reads plain.msi.
        TestPackageBuilder builder(folder.File(L"plain.msi"));
        ASSERT_TRUE(builder.AddMinimalPackage(kProductCode));
        ASSERT_TRUE(builder.SetProperty(L"TW_LSTMSI", L"1"));
        ASSERT_TRUE(builder.Finish());
    }
    ASSERT_TRUE(CopyFileW(setup.c_str(), folder.File(L"plain.exe").c_str(), FALSE));
    std::string script = "cd '" + hostbuild::UnixPath(folder.Path()) + "' || exit 1\n";
    for (const std::string k : {"a", "b"}) {
        // With -nodes the key is stored without a passphrase, so the signing steps do not stop to
        // ask for one.
        script += "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + k + ".key -out " + k +
                  ".crt -subj '/CN=Tarnwick Test Signer' -days 3 -set_serial 0x0A05 2>>log\n";
        script += "osslsigncode sign -certs " + k + ".crt -key " + k + ".key -in plain.msi -out msi-" + k +
                  ".msi >>log 2>&1\n";
    }
    script += "osslsigncode sign -certs a.crt -key a.key -in plain.exe -out setup-a.exe >>log 2>&1\n";
    // Written whether or not the tools succeeded. It only marks the script's end, which is why the
    // signed files are checked one by one afterwards.
    script += "echo done > status\n";
    const std::wstring scriptPath = folder.File(L"sign.sh");
    ASSERT_TRUE(hostbuild::WriteBytes(scriptPath, script));
    ASSERT_TRUE(hostbuild::RunHostScript(hostbuild::UnixPath(scriptPath), folder.File(L"status")));
    for (const wchar_t* made : {L"setup-a.exe", L"msi-a.msi", L"msi-b.msi"})
        ASSERT_TRUE(Exists(folder.File(made))) << "openssl or osslsigncode missing? see " << hostbuild::Utf8(folder.File(L"log"));

    const struct {
        const wchar_t* package;
        DWORD exitCode;
        bool installed;
    } cases[] = {
        {L"msi-a.msi", 0, true},
        {L"msi-b.msi", 12, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hostbuild::Utf8(c.package));
        Uninstall();
        UiPeer peer;
        ASSERT_TRUE(peer.IsValid());
        std::thread serving([&peer] { peer.Serve(); });
        const ProcessResult run =
            RunProcess(folder.File(L"setup-a.exe"),
                       L"/i \"" + folder.File(c.package) + WFormat(L"\" CLIENTPROCESSID=%lu", GetCurrentProcessId()),
                       kRunLimitMs);
        // The client closes as soon as it has connected, so the peer's first read fails and Serve
        // returns. Without it, the join below would wait forever.
        if (!run.started || run.timedOut) {
            // Nobody connected: end the peer's wait with a client of our own.
            ScopedHandle client(CreateFileW(WFormat(L"\\\\.\\pipe\\ToServer%lu", GetCurrentProcessId()).c_str(),
                                            GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        }
        // No fatal assertion may stand between the thread's start and this join, since destroying
        // a thread that is still joinable terminates the process.
        serving.join();
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(c.exitCode, run.exitCode);
        EXPECT_EQ(c.installed, MsiQueryProductStateW(kProductCode) != INSTALLSTATE_UNKNOWN);
        bool refused = false;
        for (const UiPeer::Message& m : peer.received)
            refused = refused || ((m.type & 0xFF000000u) == 0 && m.text.find(L"4189") != std::wstring::npos);
        EXPECT_EQ(!c.installed, refused) << peer.received.size() << " messages";
    }
    Uninstall();
}
