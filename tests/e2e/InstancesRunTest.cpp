// The real setup.exe on payloads whose package takes the instance step from
// the command line: a static instance through its embedded transform and the
// payload's name template installs beside the first and is maintained and
// reinstalled later; unnamed dynamic instances get numbered names and new
// product codes.
#include "stubs/setup/eventsystem/TransformWriter.h"
#include "tests/e2e/InstancesRunPayload.h"
#include "tests/e2e/SetupRunSupport.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/WineCheck.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <msi.h>
#include <algorithm>
#include <memory>
#include <string>

namespace {

using instancesrun::PayloadFolder;
using instancesrun::RunOutcome;

const wchar_t kMainCode[] = L"{7C3E5A10-4B2D-4E6F-8A19-2B3C4D5E6F70}";
const wchar_t kSecondCode[] = L"{7C3E5A11-4B2D-4E6F-8A19-2B3C4D5E6F71}";
const wchar_t kStaticUpgradeCode[] = L"{7C3E5A1F-4B2D-4E6F-8A19-2B3C4D5E6F7F}";
const wchar_t kDynamicCode[] = L"{8D4F6B20-5C3E-4F70-9B2A-3C4D5E6F7081}";
const wchar_t kDynamicUpgradeCode[] = L"{8D4F6B2F-5C3E-4F70-9B2A-3C4D5E6F708F}";
const wchar_t kStaticPayload[] = L"C5A30000000000000000000000000221";
const wchar_t kDynamicPayload[] = L"C5A30000000000000000000000000222";
const wchar_t kStaticFullPayload[] = L"C5A30000000000000000000000000224";
// Quiet runs hand the chosen instance to msiexec.exe.
const char kQuiet[] = "Options=q\\r\\nMainAppCmdLine=/qn\\r\\n";

void ExpectRunEnds(const RunOutcome& run, DWORD exitCode) {
    ASSERT_TRUE(run.process.started);
    ASSERT_FALSE(run.process.timedOut);
    EXPECT_EQ(exitCode, run.process.exitCode) << setuprun::Printable(run.log);
}

class InstancesRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        setup_ = BuildFile(L"setup.exe");
        if (GetFileAttributesW(setup_.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "setup.exe is not built";
        folder_.reset(new PayloadFolder(setup_));
        RemoveAll();
    }
    void TearDown() override { RemoveAll(); }

    void RemoveAll() {
        for (const wchar_t* upgradeCode : {kStaticUpgradeCode, kDynamicUpgradeCode})
            for (const std::wstring& code : instancesrun::RelatedProducts(upgradeCode))
                instancesrun::RemoveProduct(code);
        for (const wchar_t* code : {kMainCode, kSecondCode, kDynamicCode})
            instancesrun::RemoveProduct(code);
        RegDeleteKeyW(HKEY_CURRENT_USER, instancesrun::kRegistryKey);
        for (const wchar_t* id : {kStaticPayload, kDynamicPayload, kStaticFullPayload})
            setuprun::RemoveTree(setuprun::ExtractionFolder(id));
    }

    // An external-UI package whose BootstrapperUISequence takes the instance
    // step; its component writes [ProductName] under the name [ProductCode].
    // Static: the MultipleInstances tables name INST1 with kSecondCode, and
    // embedded names the transform stored as ":INST1.mst".
    void BuildPackage(const std::wstring& file, const std::wstring& productCode, bool dynamic,
                      const std::wstring& embedded = std::wstring()) {
        TestPackageBuilder b(folder_->File(file));
        EXPECT_TRUE(b.AddMinimalPackage(productCode));
        EXPECT_TRUE(b.SetProperty(L"TW_LSTMSI", L"1"));
        EXPECT_TRUE(b.SetProperty(L"ProductName", dynamic ? L"Tw Dynamic Product" : L"Tw Instances Product"));
        EXPECT_TRUE(b.SetProperty(L"UpgradeCode", dynamic ? kDynamicUpgradeCode : kStaticUpgradeCode));
        EXPECT_TRUE(b.AddRegistryValue(instancesrun::kRegistryKey, L"[ProductCode]", L"[ProductName]"));
        EXPECT_TRUE(b.Execute(L"CREATE TABLE `BootstrapperUISequence` (`Action` CHAR(72) NOT NULL, "
                              L"`Condition` CHAR(255), `Sequence` SHORT PRIMARY KEY `Action`)"));
        EXPECT_TRUE(b.Insert(L"BootstrapperUISequence", {L"Action", L"Sequence"}, {L"ProcessInstances", 10}));
        if (dynamic) {
            EXPECT_TRUE(b.SetProperty(L"TW_DynInstances", L"1"));
        } else {
            EXPECT_TRUE(b.Execute(L"CREATE TABLE `MultipleInstances` (`InstKey` CHAR(72) NOT NULL, "
                                  L"`InstancesId` CHAR(72), `Order` SHORT PRIMARY KEY `InstKey`)"));
            EXPECT_TRUE(b.Execute(L"CREATE TABLE `MultipleInstancesProps` (`Instance` CHAR(72) NOT NULL, "
                                  L"`PropertyName` CHAR(72) NOT NULL, `PropertyValue` CHAR(255) "
                                  L"PRIMARY KEY `Instance`, `PropertyName`)"));
            EXPECT_TRUE(b.Insert(L"MultipleInstances", {L"InstKey", L"InstancesId", L"Order"}, {L"I1", L"INST1", 1}));
            EXPECT_TRUE(b.Insert(L"MultipleInstancesProps", {L"Instance", L"PropertyName", L"PropertyValue"},
                                 {L"I1", L"ProductCode", kSecondCode}));
        }
        if (!embedded.empty()) {
            EXPECT_TRUE(b.AddEmbeddedTransform(L"INST1.mst", embedded));
        }
        EXPECT_TRUE(b.Finish());
    }

    // setup-<name>.exe over static.msi, which embeds the transform from the
    // template to the INST1 package, with the template in the payload.
    std::wstring WriteStaticPayload(const std::string& name, const wchar_t* payloadId, const char* options) {
        BuildPackage(L"static-template.msi", kMainCode, false);
        BuildPackage(L"static-inst1.msi", kSecondCode, false);
        const std::wstring transform = folder_->File(L"INST1.mst");
        EXPECT_EQ(static_cast<UINT>(ERROR_SUCCESS),
                  TransformWriter::Write(folder_->File(L"static-template.msi"), folder_->File(L"static-inst1.msi"),
                                         transform, 0, 0));
        BuildPackage(L"static.msi", kMainCode, false, transform);
        return folder_->Write(name, payloadId, options, "static.msi", folder_->TemplateEntry("static-template.msi"));
    }

    std::wstring setup_;
    std::unique_ptr<PayloadFolder> folder_;
};

// "/newinst INST1 /instname" installs the second product under the given
// name, the plain run the first beside it; "/selinst" maintains the second
// and "/upgrdinst" reinstalls it ("vomus"), rewriting what it had written.
// Wine's msi.dll supports no new instance of an installed product: with the
// first installed, the instance transform and MSINEWINSTANCE=1 go to the
// installed product again (measured: nothing new installed). Here the
// instance comes first, so the order differs from Windows' usual one.
TEST_F(InstancesRunTest, StaticInstanceInstallsBesideTheFirstAndIsMaintained) {
    const std::wstring exe = WriteStaticPayload("static", kStaticPayload, kQuiet);

    const RunOutcome second = folder_->Run(exe, L"/newinst INST1 /instname \"Second Copy\"", L"newinst.log");
    ExpectRunEnds(second, 0);
    ASSERT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kSecondCode)) << setuprun::Printable(second.log);
    EXPECT_EQ(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kMainCode));
    EXPECT_EQ(L"Second Copy", instancesrun::UninstallDisplayName(kSecondCode));
    EXPECT_EQ(L"Second Copy", instancesrun::ReadTestValue(kSecondCode));

    ExpectRunEnds(folder_->Run(exe, L"", L"first.log"), 0);
    EXPECT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kMainCode));
    EXPECT_EQ(L"Tw Instances Product", instancesrun::UninstallDisplayName(kMainCode));
    EXPECT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kSecondCode));

    const RunOutcome maintain = folder_->Run(exe, std::wstring(L"/selinst ") + kSecondCode, L"selinst.log");
    ExpectRunEnds(maintain, 0);
    EXPECT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kSecondCode));
    EXPECT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kMainCode));

    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyValueW(HKEY_CURRENT_USER, instancesrun::kRegistryKey, kSecondCode));
    const RunOutcome upgrade = folder_->Run(exe, std::wstring(L"/upgrdinst ") + kSecondCode, L"upgrdinst.log");
    ExpectRunEnds(upgrade, 0);
    EXPECT_EQ(L"Second Copy", instancesrun::UninstallDisplayName(kSecondCode));
    EXPECT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kMainCode));
    // Wine's reinstall rewrites nothing, msiexec.exe's own
    // "/i <code> REINSTALL=ALL REINSTALLMODE=vomus" neither (measured).
    if (!RunningUnderWine()) EXPECT_EQ(L"Second Copy", instancesrun::ReadTestValue(kSecondCode));
}

// Full UI: the execute process installs, and it must open the package with
// the instance transform already applied (Wine's msi.dll keeps the product
// code read at the open: a transform applied to the open session installed
// the first product again, renamed). The instance comes first, as above.
TEST_F(InstancesRunTest, FullUiStaticInstanceInstallsBesideTheFirst) {
    const std::wstring exe = WriteStaticPayload("static-full", kStaticFullPayload, "");

    const RunOutcome second = folder_->Run(exe, L"/newinst INST1 /instname \"Second Copy\"", L"newinst-full.log");
    ExpectRunEnds(second, 0);
    ASSERT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kSecondCode)) << setuprun::Printable(second.log);
    EXPECT_EQ(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kMainCode));
    EXPECT_EQ(L"Second Copy", instancesrun::UninstallDisplayName(kSecondCode));
    EXPECT_EQ(L"Second Copy", instancesrun::ReadTestValue(kSecondCode));

    const RunOutcome first = folder_->Run(exe, L"", L"first-full.log");
    ExpectRunEnds(first, 0);
    ASSERT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kMainCode)) << setuprun::Printable(first.log);
    EXPECT_EQ(L"Tw Instances Product", instancesrun::UninstallDisplayName(kMainCode));
    EXPECT_EQ(L"Tw Instances Product", instancesrun::ReadTestValue(kMainCode));
    EXPECT_EQ(L"Second Copy", instancesrun::UninstallDisplayName(kSecondCode));
}

// Unnamed dynamic instances: "<name> #1", then "#2", each under a product
// code of its own.
// Windows only: each needs the package's own product installed first, which
// Wine's msi.dll then maintains instead (see above).
TEST_F(InstancesRunTest, UnnamedDynamicInstancesAreNumbered) {
    if (RunningUnderWine()) GTEST_SKIP() << "Wine's msi.dll installs no new instance of an installed product";
    BuildPackage(L"dynamic.msi", kDynamicCode, true);
    const std::wstring exe =
        folder_->Write("dynamic", kDynamicPayload, kQuiet, "dynamic.msi", folder_->TemplateEntry("dynamic.msi"));
    ExpectRunEnds(folder_->Run(exe, L"", L"first.log"), 0);
    ASSERT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kDynamicCode));

    std::vector<std::wstring> seen = {kDynamicCode};
    for (const wchar_t* expected : {L"Tw Dynamic Product #1", L"Tw Dynamic Product #2"}) {
        SCOPED_TRACE(setuprun::Printable(expected));
        RunOutcome run = folder_->Run(exe, L"/newinst NEW", L"dynamic.log");
        ExpectRunEnds(run, 0);
        const std::vector<std::wstring> now = instancesrun::RelatedProducts(kDynamicUpgradeCode);
        ASSERT_EQ(seen.size() + 1, now.size()) << setuprun::Printable(run.log);
        std::wstring added;
        for (const std::wstring& code : now)
            if (std::find(seen.begin(), seen.end(), code) == seen.end()) added = code;
        ASSERT_FALSE(added.empty());
        EXPECT_EQ(expected, instancesrun::UninstallDisplayName(added));
        EXPECT_EQ(expected, instancesrun::ReadTestValue(added));
        seen.push_back(added);
    }
    EXPECT_EQ(L"Tw Dynamic Product", instancesrun::UninstallDisplayName(kDynamicCode));
}

}  // namespace
