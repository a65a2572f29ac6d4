// The real setup.exe on payloads whose package drives the setup's steps from
// its BootstrapperUISequence: the language step re-opens the session through
// the language transform; a found prerequisite reaches the installation in
// TW_FOUND_PREREQS; a missing mandatory one ends a quiet run with 1603 and
// nothing installed.
#include "stubs/setup/eventsystem/TransformWriter.h"
#include "tests/e2e/HostPackageBuild.h"
#include "tests/e2e/SetupRunSupport.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestPackageBuilder.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <msi.h>
#include <string>

namespace {

// Shared by product.msi and both language packages, so one Uninstall covers whichever a test
// installed.
const wchar_t kProductCode[] = L"{4A1C7E20-2B3D-4C5E-9F60-71829304A5B6}";
// Goes into the payload's id and its ExtractionFolder setting, and the tests derive the folder
// they clean up from it. These uses must agree, or leftovers of an earlier run stay in place.
const wchar_t kPayloadId[] = L"C5A0000000000000000000000000022E";
const wchar_t kRegistryKey[] = L"Software\\TwTests\\BootstrapperStepsE2E";
constexpr DWORD kRunLimitMs = 180000;

// Does nothing when the product is not known to Windows Installer, so it can be called before,
// between and after runs. The UI level is set to none so that the removal shows no dialog.
void Uninstall() {
    if (MsiQueryProductStateW(kProductCode) == INSTALLSTATE_UNKNOWN) return;
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    MsiConfigureProductW(kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
}

std::wstring ReadTestValue(const wchar_t* name) {
    wchar_t buffer[256] = {};
    // RegGetValueW takes the size in bytes, not characters.
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, kRegistryKey, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

class BootstrapperStepsRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        setup_ = BuildFile(L"setup.exe");
        // Checked before anything on the machine is touched. The skip also leaves SetUp, and the
        // test body does not run.
        if (GetFileAttributesW(setup_.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "setup.exe is not built";
        // An aborted earlier run may have left the product or its values behind, and either would
        // falsify the checks. The product goes first, since its removal still works on the values
        // below the key.
        Uninstall();
        RegDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
    }
    void TearDown() override {
        Uninstall();
        RegDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
    }

    // product.msi: an external-UI package whose BootstrapperUISequence runs
    // the four prerequisite steps; its component writes Found and Missing.
    void BuildPackage() {
        TestPackageBuilder b(folder_.File(L"product.msi"));
        EXPECT_TRUE(b.AddMinimalPackage(kProductCode));
        EXPECT_TRUE(b.SetProperty(L"TW_LSTMSI", L"1"));
        // Windows Installer expands the bracketed property when it writes the value. The registry
        // therefore shows what the installation itself received, not just what the setup's session
        // held.
        EXPECT_TRUE(b.AddRegistryValue(kRegistryKey, L"Found", L"[TW_FOUND_PREREQS]"));
        EXPECT_TRUE(b.AddRegistryValue(kRegistryKey, L"Missing", L"[TW_MISSING_PREREQS]"));
        // Action is the primary key, so a step can appear only once in the table.
        EXPECT_TRUE(b.Execute(L"CREATE TABLE `BootstrapperUISequence` (`Action` CHAR(72) NOT NULL, "
                              L"`Condition` CHAR(255), `Sequence` SHORT PRIMARY KEY `Action`)"));
        const wchar_t* const steps[] = {L"SearchPrereq", L"FinishPrereqSearch", L"ProcessPrereq",
                                        L"FinishPrereqInstall"};
        int sequence = 0;
        // The sequence grows inside the initializer, which gives the four steps 10, 20, 30 and 40
        // in array order.
        for (const wchar_t* step : steps)
            EXPECT_TRUE(b.Insert(L"BootstrapperUISequence", {L"Action", L"Sequence"}, {step, sequence += 10}));
        EXPECT_TRUE(b.Finish());
    }

    // lang-<id>.msi: an external-UI package in language id (1033 or 1031)
    // whose BootstrapperUISequence takes the setup's language; ":1031"
    // (embedded) turns 1033 into 1031. The component writes Lang.
    void BuildLanguagePackage(const std::wstring& id, const std::wstring& transform) {
        // The name depends on the id alone, so building the same language again targets the same
        // file. The language test relies on this to replace its plain 1033 package with one that
        // carries the transform.
        TestPackageBuilder b(folder_.File(L"lang-" + id + L".msi"));
        EXPECT_TRUE(b.AddMinimalPackage(kProductCode));
        EXPECT_TRUE(b.SetProperty(L"TW_LSTMSI", L"1"));
        EXPECT_TRUE(b.SetProperty(L"ProductLanguage", id));
        EXPECT_TRUE(b.SetProperty(L"TW_BOOTSTRAPPERLANGS", L"1033;1031"));
        EXPECT_TRUE(b.SetProperty(L"TW_BOOTSTRAPPERORIGINALLANG", L"1033"));
        // Records the language the installation ran in, which is how the test tells whether the
        // transform took effect.
        EXPECT_TRUE(b.AddRegistryValue(kRegistryKey, L"Lang", L"[ProductLanguage]"));
        EXPECT_TRUE(b.Execute(L"CREATE TABLE `BootstrapperUISequence` (`Action` CHAR(72) NOT NULL, "
                              L"`Condition` CHAR(255), `Sequence` SHORT PRIMARY KEY `Action`)"));
        EXPECT_TRUE(b.Insert(L"BootstrapperUISequence", {L"Action", L"Sequence"}, {L"PrepareSelectLang", 10}));
        // The condition turns the step off once TW_SKIPBOOTSTRAPPERLANG is set; PrepareSelectLang
        // at 10 has no condition.
        EXPECT_TRUE(b.Insert(L"BootstrapperUISequence", {L"Action", L"Condition", L"Sequence"},
                             {L"SelectLang", L"NOT TW_SKIPBOOTSTRAPPERLANG", 20}));
        // Empty for the plain packages, which have to exist before a transform between them can be
        // made.
        if (!transform.empty()) {
            EXPECT_TRUE(b.AddEmbeddedTransform(L"1031", transform));
        }
        EXPECT_TRUE(b.Finish());
    }

    // setup-<name>.exe: the built setup with settings (prerequisites in the
    // settings' escaped text) and product.msi.
    std::wstring WritePayload(const std::string& name, const std::string& options, const std::string& prerequisites,
                              const std::string& package = "product.msi", const std::string& extraEntries = "") {
        // The script runs in a Unix shell on the host, so each path it uses is converted from its
        // Windows form first.
        const std::string unixFolder = hostbuild::UnixPath(folder_.Path());
        const std::string unixSource = hostbuild::UnixPath(SourceDir());
        const std::string unixSetup = hostbuild::UnixPath(setup_);
        EXPECT_FALSE(unixFolder.empty() || unixSource.empty() || unixSetup.empty()) << "no host paths";
        // The text passes through two levels of escaping: C++ turns "\\r\\n" into \r\n, which the
        // JSON reader turns into a line break. The folder's "\\\\\\r\\n" thus ends as one
        // backslash followed by a line break. Text passed in as options or prerequisites must be
        // escaped the same way.
        const std::string settings = "[GeneralOptions]\\r\\n" + options +
                                     "DefaultProdCode={12345678-1234-1234-1234-123456789ABC}\\r\\n"
                                     "ExtractionFolder=[TempFolder]tw-run-" +
                                     hostbuild::Utf8(kPayloadId) + "\\\\\\r\\n" + prerequisites;
        // extraEntries is pasted straight after the last entry, so it has to start with its own
        // comma.
        const std::string description =
            "{\"id\": \"" + hostbuild::Utf8(kPayloadId) + "\", \"flags\": 514, \"entries\": [" +
            "{\"name\": \"settings.ini\", \"group\": 0, \"kind\": 3, \"text16\": \"" + settings + "\"}," +
            "{\"name\": \"product.msi\", \"group\": 1, \"kind\": 0, \"file\": \"" + package + "\"}" +
            extraEntries + "]}";
        // The exit code is written under a temporary name and then renamed, so payload.status does
        // not appear before its content is complete. It is the code of the whole && chain, and the
        // tool's output goes to payload.log for the failure message.
        const std::string script = "cd '" + unixFolder + "' && rm -f payload.status && python3 '" + unixSource +
                                   "/tools/payload/write_payload.py' --desc " + name + ".json --exe '" +
                                   unixSetup + "' --out setup-" + name + ".exe > payload.log 2>&1\n"
                                   "echo $? > payload.status.partial && mv payload.status.partial payload.status\n";
        const std::wstring status = folder_.File(L"payload.status");
        // A test writes several payloads into one folder. The status of the previous one must be
        // gone before the script starts, or its "0" could be taken for this run's result.
        DeleteFileW(status.c_str());
        // Widens character by character, which is right for ASCII names only.
        const std::wstring wideName(name.begin(), name.end());
        EXPECT_TRUE(hostbuild::WriteBytes(folder_.File(wideName + L".json"), description));
        EXPECT_TRUE(hostbuild::WriteBytes(folder_.File(L"payload.sh"), script));
        EXPECT_TRUE(hostbuild::RunHostScript(unixFolder + "/payload.sh", status));
        // echo ends its output with a newline, so success reads as "0" plus that newline.
        EXPECT_EQ("0\n", hostbuild::ReadBytes(status)) << hostbuild::ReadBytes(folder_.File(L"payload.log"));
        return folder_.File(L"setup-" + wideName + L".exe");
    }

    std::wstring setup_;
    // Holds the packages, payloads, scripts and logs of one test.
    ScratchFolder folder_;
};

TEST_F(BootstrapperStepsRunTest, PrerequisiteStepsReachThePackage) {
    // In the second case App1 is found but App2, marked Options=m, is not. The run must then end
    // with ERROR_INSTALL_FAILURE, which is 1603, and leave no trace of App1 either.
    struct Case {
        const char* name;
        const char* options;  // the settings' UI letters and command line
        const char* prerequisites;
        DWORD exitCode;
        const wchar_t* found;  // the Found value; null: nothing installed
    };
    // Search type 13 looks at nothing and holds; type 0 finds no such file.
    const Case cases[] = {
        // A quiet run would go to msiexec.exe, which gets the package's own
        // properties only: this one walks the (empty) UI sequence itself.
        {"found", "",
         "[PREREQUISITES]\\r\\nApp1=Tool\\r\\n[App1]\\r\\nSetupFile=tool.exe\\r\\nSearchType1=13\\r\\n"
         "SearchString1=anything\\r\\n",
         0, L"Tool"},
        {"missing", "Options=q\\r\\nMainAppCmdLine=/qn\\r\\n",
         "[PREREQUISITES]\\r\\nApp1=Tool\\r\\nApp2=Needed\\r\\n[App1]\\r\\nSetupFile=tool.exe\\r\\n"
         "SearchType1=13\\r\\nSearchString1=anything\\r\\n[App2]\\r\\nSetupFile=needed.exe\\r\\nOptions=m\\r\\n"
         "SearchType1=0\\r\\nSearchString1=C:\\\\tw-not-there\\\\needed.exe\\r\\n",
         ERROR_INSTALL_FAILURE, nullptr},
    };
    // Built once: the cases differ only in their settings, and each payload takes in the same
    // product.msi.
    BuildPackage();
    const std::wstring extracted = setuprun::ExtractionFolder(kPayloadId);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files left from an earlier payload with the same id would otherwise lie in the folder
        // this run extracts to.
        setuprun::RemoveTree(extracted);
        const std::wstring exe = WritePayload(c.name, c.options, c.prerequisites);
        const std::wstring log = folder_.File(L"setup-" + std::wstring(c.name, c.name + strlen(c.name)) + L".log");
        const ProcessResult run = RunProcess(exe, L"/exelog \"" + log + L"\"", kRunLimitMs);
        // Without a finished process the exit code means nothing, so the test stops here. TearDown
        // still removes the product.
        ASSERT_TRUE(run.started);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(c.exitCode, run.exitCode) << setuprun::Printable(setuprun::ReadLog(log));
        if (c.found) {
            EXPECT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));
            // "Tool" is the name given to App1 in the settings, so this value shows that the found
            // prerequisite travelled from the search into the installation.
            EXPECT_EQ(c.found, ReadTestValue(L"Found"));
        } else {
            EXPECT_EQ(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));
            EXPECT_EQ(L"<none>", ReadTestValue(L"Found"));
        }
        Uninstall();
    }
    setuprun::RemoveTree(extracted);
}

// "/exelang 1031" (the payload carries 1031.dll) on a package in 1033: the
// session re-opens through the embedded ":1031"; a package already in 1031
// re-opens nothing. Both end in time with 0.
TEST_F(BootstrapperStepsRunTest, LanguageStepInstallsThroughTheLanguageTransform) {
    // package is the language the package is built in, and the setup is asked for 1031 each time.
    // The two 1033 rows need the transform, once with the settings' quiet options and once
    // without; the 1031 row already matches.
    struct Case {
        const char* name;
        const char* options;
        const wchar_t* package;
    };
    const Case cases[] = {
        {"lang-full", "", L"1033"},
        {"lang-quiet", "Options=q\\r\\nMainAppCmdLine=/qn\\r\\n", L"1033"},
        {"lang-same", "Options=q\\r\\nMainAppCmdLine=/qn\\r\\n", L"1031"},
    };
    // The order matters. The transform is made from two plain packages that differ in their
    // language, and only then is the 1033 package built again with the result embedded. The 1031
    // package stays plain and serves the last case.
    BuildLanguagePackage(L"1031", L"");
    const std::wstring transform = folder_.File(L"1031.mst");
    BuildLanguagePackage(L"1033", L"");
    // Fatal on failure, because the rebuild below needs the transform file.
    ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS),
              TransformWriter::Write(folder_.File(L"lang-1033.msi"), folder_.File(L"lang-1031.msi"), transform, 0, 0));
    BuildLanguagePackage(L"1033", transform);
    const std::string library = hostbuild::UnixPath(BuildFile(L"fixtures\\languages\\1031.dll"));
    // Starts with a comma because WritePayload appends it to an existing list of entries.
    const std::string libraryEntry =
        ",{\"name\": \"1031.dll\", \"group\": 5, \"kind\": 12, \"file\": \"" + library + "\"}";

    const std::wstring extracted = setuprun::ExtractionFolder(kPayloadId);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setuprun::RemoveTree(extracted);
        // Picks lang-1033.msi or lang-1031.msi as the source file; inside the payload it is still
        // called product.msi.
        const std::wstring exe = WritePayload(c.name, c.options, "", "lang-" + hostbuild::Utf8(c.package) + ".msi",
                                              libraryEntry);
        const std::wstring log = folder_.File(std::wstring(c.name, c.name + strlen(c.name)) + L".log");
        const ProcessResult run = RunProcess(exe, L"/exelang 1031 /exelog \"" + log + L"\"", kRunLimitMs);
        ASSERT_TRUE(run.started);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(0u, run.exitCode) << setuprun::Printable(setuprun::ReadLog(log));
        EXPECT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));
        // A package built in 1033 writes "1031" here only if the transform was applied to the
        // installation. For the 1031 package the value confirms that its own language was kept.
        EXPECT_EQ(L"1031", ReadTestValue(L"Lang"));
        Uninstall();
        // Every case expects the same value, so a "1031" left from the previous run would let a
        // later case pass without having written anything.
        RegDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
    }
    setuprun::RemoveTree(extracted);
}

}  // namespace
