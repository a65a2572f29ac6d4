/*
 * Builds setup applications whose settings come from a text in the test, and watches the log that
 * setup steps write. The settings text is parsed into an IniDocument and loaded after the
 * fixture's own settings. The log watch notes the log's length when it is constructed and later
 * drops everything before that point, so tests can share one open log file.
 */
#include "tests/stubs/setup/bootstrapper/PrerequisiteTestSupport.h"

#include "platform/core/SetupLog.h"
#include "stubs/setup/bootstrapper/IniDocument.h"
#include "tests/stubs/setup/bootstrapper/PayloadTestSupport.h"
#include <gtest/gtest.h>
#include <cstdio>

namespace {

std::wstring ReadLogText(const std::wstring& path) {
    std::wstring text;
    // Binary mode keeps the CR LF pairs that Entries splits on. A file that does not open reads as
    // an empty text.
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return text;
    wchar_t ch = 0;
    while (fread(&ch, sizeof ch, 1, file) == 1)
        text += ch;
    fclose(file);
    return text;
}

}  // namespace

PrerequisiteLogWatch::PrerequisiteLogWatch(const std::wstring& folder) : wasOn_(IsLoggingOn()) {
    SetupLog& log = SetupLog::Instance();
    if (!log.IsOpen())
        log.SetPath((folder + L"\\prerequisites.log").c_str());
    log.Write(L"-- watch --");
    // Counted in characters after the marker is written, so the marker is not among the entries.
    start_ = ReadLogText(log.GetPath().Std()).size();
    SetLoggingOn(true);
}

PrerequisiteLogWatch::~PrerequisiteLogWatch() {
    SetLoggingOn(wasOn_);
}

std::vector<std::wstring> PrerequisiteLogWatch::Entries() const {
    // The log may only grow while a watch lives: substr throws when start_ lies past the end of
    // the text.
    const std::wstring text = ReadLogText(SetupLog::Instance().GetPath().Std()).substr(start_);
    // Each entry is "YYYY-MM-DD hh-mm-ss-" followed by its text and CR LF.
    const size_t stampLength = 20;
    std::vector<std::wstring> entries;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find(L"\r\n", begin);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring line = text.substr(begin, end - begin);
        entries.push_back(line.size() >= stampLength ? line.substr(stampLength) : line);
        // Skips CR LF. After a last line without one, begin passes the end of the text and the
        // loop stops.
        begin = end + 2;
    }
    return entries;
}

std::wstring ThreePrerequisitesSettings(const std::wstring& missingOptions) {
    // Search type 13 looks at nothing and holds; type 0 finds nothing here.
    return L"[GeneralOptions]\r\nDefaultProdCode={12345678-1234-1234-1234-123456789ABC}\r\n"
           L"[PREREQUISITES]\r\nApp1=Found\r\nApp2=Missing\r\nApp3=Site\r\n"
           L"[App1]\r\nSetupFile=found.exe\r\nSearchType1=13\r\nSearchString1=anything\r\n"
           L"[App2]\r\nSetupFile=missing.exe\r\nRetValPropName=MISSING_RV\r\nOptions=" +
           missingOptions +
           L"\r\nSearchType1=0\r\nSearchString1=C:\\tw-not-there\\missing.exe\r\n"
           L"[App3]\r\nOpenSite=http://localhost/tw-site\r\nSearchType1=0\r\n"
           L"SearchString1=C:\\tw-not-there\\site.exe\r\n";
}

std::unique_ptr<SetupApplication> MakeSetupWithSettings(const wchar_t* commandLine, const std::wstring& fixture,
                                                        const std::wstring& settingsText) {
    auto setup = std::make_unique<SetupApplication>(commandLine, nullptr);
    setup->Init();
    setup->SetSetupPath(PayloadFixture(fixture).c_str());
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
    EXPECT_TRUE(setup->LoadSettings()) << fixture;
    IniDocument document;
    document.Parse(settingsText.c_str(), settingsText.size());
    setup->GetSetupOptions()->LoadSettings(document);
    return setup;
}
