#include "stubs/setup/bootstrapper/PowerShellRunner.h"

#include "tests/stubs/setup/bootstrapper/PayloadTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Two bytes make one character, so a trailing odd byte is dropped: 5 bytes give 2 characters. A
// byte-order mark is kept as the first character, and callers have to deal with it.
std::wstring ReadUtf16File(const std::wstring& path) {
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    std::wstring text(bytes.size() / 2, L'\0');
    // An empty vector may return a null data(), which must not be passed to memcpy even for zero
    // bytes.
    if (!text.empty())
        memcpy(&text[0], bytes.data(), text.size() * 2);
    return text;
}

// Replaces the whole file and writes the bytes as they are, so a caller who needs a byte-order
// mark must supply it. The assertion leaves only this helper; the calling test runs on after a
// failure.
void WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// Wine's console helper of the child holds an inherited copy of the output
// handle for a moment after the child ended; the file, deleted while it is
// open, goes when that copy closes.
bool GoneSoon(const std::wstring& path) {
    // Up to 100 checks 20 ms apart, so the wait ends after about two seconds at the latest and at
    // once when the path is already gone.
    for (int i = 0; i < 100 && PathExists(path); ++i)
        Sleep(20);
    return !PathExists(path);
}

// The stand-in program as powershell.exe in a scratch folder of its own; it
// records its arguments beside itself and acts as behaviour.txt says.
class PowerShellDouble {
public:
    // A constructor cannot use the ASSERT macros, so a failed copy is recorded with EXPECT and the
    // test goes on.
    PowerShellDouble() : exe_(scratch_.File(L"powershell.exe")) {
        EXPECT_TRUE(CopyFileW(BuildFile(L"tools\\psdouble.exe").c_str(), exe_.c_str(), FALSE));
    }
    const std::wstring& Exe() const { return exe_; }
    void Behave(const std::string& lines) { WriteBytes(scratch_.File(L"behaviour.txt"), lines); }
    bool Ran() const { return PathExists(scratch_.File(L"cmdline.txt")); }
    std::wstring CommandLine() const { return ReadUtf16File(scratch_.File(L"cmdline.txt")); }
    std::wstring FileArgument() const { return ReadUtf16File(scratch_.File(L"file-arg.txt")); }
    // The script it was given, without its byte-order mark.
    std::wstring Script() const {
        const std::wstring text = ReadUtf16File(scratch_.File(L"script.ps1"));
        // A missing mark becomes a visible prefix, so comparing with the expected script fails and
        // the failure message shows why.
        return !text.empty() && text[0] == 0xFEFF ? text.substr(1) : std::wstring(L"(no mark) ") + text;
    }

private:
    // Must stay declared before exe_, whose initialiser asks this folder for a path.
    ScratchFolder scratch_;
    std::wstring exe_;
};

// PowerShell expands nothing inside single quotes, so quotes are the only characters to double. A
// text that begins with a quote therefore begins with three in the literal: the opening one and
// the doubled one. The typographic quote U+2019 is doubled too, because PowerShell accepts it as a
// single quote.
TEST(PowerShellRunner, LiteralsDoubleEveryQuoteAndExpandNothing) {
    // The strings with \x2019 are split before the b, which would otherwise be read as another
    // hexadecimal digit of the escape.
    const struct {
        const wchar_t* text;
        const wchar_t* literal;
    } cases[] = {
        {L"C:\\plain\\app.appx", L"'C:\\plain\\app.appx'"},
        {L"", L"''"},
        {L"C:\\it's\\a.appx", L"'C:\\it''s\\a.appx'"},
        {L"C:\\a\x2019" L"b", L"'C:\\a\x2019\x2019" L"b'"},
        {L"C:\\$env:x `n\\a b", L"'C:\\$env:x `n\\a b'"},
        {L"'; Remove-Item C:\\ -Recurse; '", L"'''; Remove-Item C:\\ -Recurse; '''"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RcString(c.literal), QuotePowerShellLiteral(c.text)) << c.text;
}

TEST(PowerShellRunner, RunScriptHandsTheScriptOverWithFileAndCleansUp) {
    PowerShellDouble powerShell;
    PowerShellRunner runner(powerShell.Exe().c_str());
    // The accented letter shows whether the text survives the trip through the file, and the
    // quotes and the dollar sign whether it is left unexpanded.
    const RcString script = L"Write-Host 'h\x00e9llo'\n exit $error.count\n";
    ASSERT_TRUE(runner.RunScript(script)) << runner.GetErrorText().GetString();
    EXPECT_TRUE(runner.GetErrorText().IsEmpty());
    EXPECT_EQ(script.Std(), powerShell.Script());

    // The runner chooses the script's name itself, so the test learns it from the argument the
    // child recorded. The same path then serves to check the deletion and to rebuild the expected
    // command line.
    const std::wstring scriptPath = powerShell.FileArgument();
    EXPECT_EQ(L".ps1", scriptPath.substr(scriptPath.size() - 4));
    EXPECT_FALSE(PathExists(scriptPath));
    EXPECT_EQ(PowerShellRunner::BuildCommandLine(scriptPath.c_str()).Std(), powerShell.CommandLine());
    EXPECT_NE(std::wstring::npos, powerShell.CommandLine().find(L" -NonInteractive -NoLogo -ExecutionPolicy "
                                                                L"Unrestricted -WindowStyle Hidden -File \""));
}

// Each special character in the folder and file name would change the path if it were expanded or
// split on the way. Here the caller supplies the script file, and Run deletes that one as well.
TEST(PowerShellRunner, AScriptPathWithDollarBacktickBlankAndQuoteArrivesUnchanged) {
    PowerShellDouble powerShell;
    ScratchFolder scratch;
    const std::wstring folder = scratch.File(L"a $x `y it's");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring scriptPath = folder + L"\\s $(calc).ps1";
    // FF FE is the UTF-16 little-endian byte-order mark, so the script is marked but otherwise
    // empty.
    WriteBytes(scriptPath, "\xff\xfe");
    PowerShellRunner runner(powerShell.Exe().c_str());
    EXPECT_TRUE(runner.Run(scriptPath.c_str()));
    EXPECT_EQ(scriptPath, powerShell.FileArgument());
    EXPECT_FALSE(PathExists(scriptPath));
}

TEST(PowerShellRunner, FailuresCarryTheErrorOutputOrTheReason) {
    const struct {
        const char* behaviour;
        const wchar_t* error;  // expected errorText; a trailing '*' matches a prefix
    } cases[] = {
        {"exit=1\nstderr-bom=Add-AppxPackage : Deployment failed.", L"Add-AppxPackage : Deployment failed."},
        {"exit=3\nstderr-nobom=Remove-AppxPackage : not found", L"Remove-AppxPackage : not found"},
        {"exit=1\nstderr-oem=Add-AppxPackage : plain text", L"Add-AppxPackage : plain text"},
        {"exit=2", L"Unable to retrieve PowerShell output from file: *"},
    };
    // A new double for each case keeps the files of one run from being taken for those of the
    // next.
    for (const auto& c : cases) {
        PowerShellDouble powerShell;
        powerShell.Behave(c.behaviour);
        PowerShellRunner runner(powerShell.Exe().c_str());
        EXPECT_FALSE(runner.RunScript(L"exit 1\n")) << c.behaviour;
        const std::wstring expected = c.error;
        const std::wstring actual = runner.GetErrorText().Std();
        // The output file's name differs from run to run, so only the fixed start and the .txt
        // ending are compared. What follows the prefix is the path itself, which is then watched
        // until the file is gone.
        if (expected.back() == L'*') {
            const std::wstring prefix = expected.substr(0, expected.size() - 1);
            EXPECT_EQ(prefix, actual.substr(0, prefix.size())) << c.behaviour;
            EXPECT_EQ(L".txt", actual.substr(actual.size() - 4)) << c.behaviour;
            EXPECT_TRUE(GoneSoon(actual.substr(prefix.size()))) << "output file left behind";
        } else {
            EXPECT_EQ(expected, actual) << c.behaviour;
        }
    }
}

TEST(PowerShellRunner, MissingOrBrokenProgramIsReported) {
    // Without a program path the message ends after its blank, as there is no name to add. A path
    // that leads nowhere gets as far as process creation, and that message names it.
    PowerShellRunner none;
    EXPECT_FALSE(none.RunScript(L"exit 0\n"));
    EXPECT_EQ(RcString(L"Unable to find file "), none.GetErrorText());

    ScratchFolder scratch;
    const std::wstring missing = scratch.File(L"powershell.exe");
    PowerShellRunner broken(missing.c_str());
    EXPECT_FALSE(broken.RunScript(L"exit 0\n"));
    EXPECT_EQ(L"Unable to create process: " + missing, broken.GetErrorText().Std());
}

}  // namespace
