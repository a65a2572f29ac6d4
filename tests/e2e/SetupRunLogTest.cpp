// What the setup run writes to its log before it does any work: the command
// lines it was given, with no password value in them.
#include "platform/core/Holders.h"
#include "tests/support/ScratchFolder.h"
#include "tests/e2e/SetupRunSupport.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>

using namespace setuprun;

TEST(SetupRunLog, PasswordValuesAreMaskedAlsoWhereTheyBelongToTheMsiexecPart) {
    const std::wstring id = L"C5A00000000000000000000000000001";
    RunScope scope(id);
    // Another copy holds the payload: the run ends after the log lines.
    ScopedHandle first(CreateEventW(nullptr, FALSE, FALSE, (L"Tarnwik_" + id).c_str()));
    ASSERT_TRUE(first);
    ScratchFolder scratch;
    const std::wstring log = scratch.File(L"setup.log");

    // "/qn" ends the setup's switches: the rest is the msiexec part.
    const ProcessResult r = RunSetup(Fixture(L"run-msi-quiet"), L"/exelog \"" + log + L"\" /aespassword SECRET1" +
                                                                    L" /qn /password SECRET2 /proxypassword:\"SECRET 3\"");
    EXPECT_EQ(0u, r.exitCode);
    const std::wstring text = ReadLog(log);
    ExpectInOrder(text, {
                            L"Full command line:/exelog \"" + log +
                                L"\" /aespassword *** /qn /password *** /proxypassword:***\r\n",
                            L"Command line to pass to MSI:/qn /password *** /proxypassword:***\r\n",
                            L"Another instance of setup is already running.",
                        });
    EXPECT_EQ(std::wstring::npos, text.find(L"SECRET")) << Printable(text);
}
