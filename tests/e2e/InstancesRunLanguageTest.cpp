// The language the setup chose reaches the installation after the language
// step re-opened the session: TW_BOOTSTRAPPERLANG in the new session and in
// what the installation is given, full and quiet, and also when the package
// is in that language already.
#include "stubs/setup/eventsystem/TransformWriter.h"
#include "tests/e2e/HostPackageBuild.h"
#include "tests/e2e/InstancesRunPayload.h"
#include "tests/e2e/SetupRunSupport.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <msi.h>
#include <memory>
#include <string>

namespace {

using instancesrun::PayloadFolder;
using instancesrun::RunOutcome;

// Both language packages carry this one product code, so Clean removes whichever of them a run
// installed.
const wchar_t kProductCode[] = L"{9E507C30-6D4F-4081-AC3B-4D5E6F708192}";
const wchar_t kPayloadId[] = L"C5A30000000000000000000000000223";

class InstancesRunLanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        setup_ = BuildFile(L"setup.exe");
        if (GetFileAttributesW(setup_.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "setup.exe is not built";
        folder_.reset(new PayloadFolder(setup_));
        Clean();
    }
    // GoogleTest calls TearDown even after a skip in SetUp, when folder_ is still null; Clean must
    // therefore not use folder_.
    void TearDown() override { Clean(); }
    void Clean() {
        instancesrun::RemoveProduct(kProductCode);
        RegDeleteKeyW(HKEY_CURRENT_USER, instancesrun::kRegistryKey);
        setuprun::RemoveTree(setuprun::ExtractionFolder(kPayloadId));
    }

    // lang-<id>.msi in language id, taking the setup's language; its
    // component writes Lang ([ProductLanguage]) and Chosen
    // ([TW_BOOTSTRAPPERLANG]).
    void BuildPackage(const std::wstring& id, const std::wstring& transform) {
        // The name depends on id alone, so a second call with the same id builds under the same
        // file name.
        TestPackageBuilder b(folder_->File(L"lang-" + id + L".msi"));
        EXPECT_TRUE(b.AddMinimalPackage(kProductCode));
        EXPECT_TRUE(b.SetProperty(L"TW_LSTMSI", L"1"));
        EXPECT_TRUE(b.SetProperty(L"ProductLanguage", id));
        EXPECT_TRUE(b.SetProperty(L"UpgradeCode", L"{9E507C3F-6D4F-4081-AC3B-4D5E6F70819F}"));
        EXPECT_TRUE(b.SetProperty(L"TW_BOOTSTRAPPERLANGS", L"1033;1031"));
        EXPECT_TRUE(b.SetProperty(L"TW_BOOTSTRAPPERORIGINALLANG", L"1033"));
        // The installer expands the brackets during installation, so Lang shows the language of
        // the package as it was really applied: from lang-1033.msi it can read 1031 only if the
        // transform took effect.
        EXPECT_TRUE(b.AddRegistryValue(instancesrun::kRegistryKey, L"Lang", L"[ProductLanguage]"));
        EXPECT_TRUE(b.AddRegistryValue(instancesrun::kRegistryKey, L"Chosen", L"[TW_BOOTSTRAPPERLANG]"));
        EXPECT_TRUE(b.Execute(L"CREATE TABLE `BootstrapperUISequence` (`Action` CHAR(72) NOT NULL, "
                              L"`Condition` CHAR(255), `Sequence` SHORT PRIMARY KEY `Action`)"));
        EXPECT_TRUE(b.Insert(L"BootstrapperUISequence", {L"Action", L"Sequence"}, {L"PrepareSelectLang", 10}));
        // The condition holds while TW_SKIPBOOTSTRAPPERLANG is unset; setting that property leaves
        // the action out.
        EXPECT_TRUE(b.Insert(L"BootstrapperUISequence", {L"Action", L"Condition", L"Sequence"},
                             {L"SelectLang", L"NOT TW_SKIPBOOTSTRAPPERLANG", 20}));
        if (!transform.empty()) {
            EXPECT_TRUE(b.AddEmbeddedTransform(L"1031", transform));
        }
        EXPECT_TRUE(b.Finish());
    }

    std::wstring setup_;
    std::unique_ptr<PayloadFolder> folder_;
};

TEST_F(InstancesRunLanguageTest, ChosenLanguageSurvivesTheReopen) {
    struct Case {
        const char* name;
        const char* options;
        const char* package;
    };
    // "same": the package is in 1031 already, nothing re-opens.
    const Case cases[] = {
        {"full", "", "lang-1033.msi"},
        {"quiet", "Options=q\\r\\nMainAppCmdLine=/qn\\r\\n", "lang-1033.msi"},
        {"same", "", "lang-1031.msi"},
    };
    // The order matters. The transform is the difference between the two plain packages, so both
    // must exist first; lang-1033.msi is then built again with that transform embedded as 1031,
    // while lang-1031.msi stays plain.
    BuildPackage(L"1031", L"");
    BuildPackage(L"1033", L"");
    const std::wstring transform = folder_->File(L"1031.mst");
    ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), TransformWriter::Write(folder_->File(L"lang-1033.msi"),
                                                                       folder_->File(L"lang-1031.msi"), transform,
                                                                       0, 0));
    BuildPackage(L"1033", transform);
    // The payload is put together by a script on the host, so the library is named by its host
    // path. The entry starts with a comma because Write appends it to a JSON list that already has
    // members.
    const std::string library = hostbuild::UnixPath(BuildFile(L"fixtures\\languages\\1031.dll"));
    const std::string libraryEntry =
        ",{\"name\": \"1031.dll\", \"group\": 5, \"kind\": 12, \"file\": \"" + library + "\"}";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring exe = folder_->Write(c.name, kPayloadId, c.options, c.package, libraryEntry);
        // Each case has its own log, such as quiet.log. Widening the name char by char is enough
        // because the names are ASCII.
        const RunOutcome run = folder_->Run(exe, L"/exelang 1031", std::wstring(c.name, c.name + strlen(c.name)) +
                                                                      L".log");
        ASSERT_TRUE(run.process.started);
        ASSERT_FALSE(run.process.timedOut);
        EXPECT_EQ(0u, run.process.exitCode) << setuprun::Printable(run.log);
        // In the "same" case Lang would be 1031 whatever the setup passed on, so there Chosen is
        // the value that proves the choice arrived.
        EXPECT_EQ(L"1031", instancesrun::ReadTestValue(L"Lang"));
        EXPECT_EQ(L"1031", instancesrun::ReadTestValue(L"Chosen"));
        // The cases share one product code and registry key; without this, a later case could pass
        // on values left by an earlier one. A failed ASSERT leaves the test before this line, and
        // TearDown then does the work.
        Clean();
    }
}

}  // namespace
