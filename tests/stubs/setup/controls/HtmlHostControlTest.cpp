// HtmlHost rows built through the factory on a real package: the host
// window and its styles, the error page of a refused start page, and the
// page functions the control calls (through a stand-in script object: no
// page script runs under Wine).
#include "stubs/setup/controls/HtmlHostControl.h"

#include "platform/core/TempFolder.h"
#include "platform/ui/GdiScopes.h"
#include "stubs/setup/eventsystem/EventId.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace controls_test;

namespace {

// Fills a package with two HtmlHost controls, builds them through the fixture and checks the
// result from outside: window classes and styles, the error page written to the temp folder, and
// the script calls each control method causes. The script calls go to a local IDispatch object
// that turns every call into a text such as "LoadPage()", so a whole sequence compares as one
// list. That object is put in place after the controls are built, so only later calls are listed.
// The percent calculation is tested separately, without a window.
const wchar_t kMissingPage[] = L"file:///C:/missing & <x>.html";
const wchar_t kErrorTemplate[] = L"<html><body>Cannot open [1]</body></html>";

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// Records the calls of the page functions it knows.
class StandInScript : public IDispatch {
public:
    // Hands out itself without counting, in line with AddRef and Release, which return fixed
    // numbers. The object lives on the test's stack, so no release may ever delete it.
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (iid != IID_IUnknown && iid != IID_IDispatch) return E_NOINTERFACE;
        *object = this;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
        // The id is the position plus one, and Invoke subtracts the one again: "SetProgress" at
        // index 4 gets id 5. Names are compared exactly, and one that is not in known_ gets
        // DISP_E_UNKNOWNNAME.
        for (size_t i = 0; i < known_.size(); ++i)
            if (known_[i] == names[0]) {
                ids[0] = static_cast<DISPID>(i + 1);
                return S_OK;
            }
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        // Expects an id that GetIDsOfNames gave out; the index is not checked.
        std::wstring call = known_[id - 1] + L"(";
        // Arguments are joined in rgvarg order, which is the reverse of the call order, with no
        // separator. That is unambiguous for the calls tested here, which pass one argument at
        // most.
        for (UINT i = 0; i < parameters->cArgs; ++i) {
            const VARIANT& a = parameters->rgvarg[i];
            // A float is written as hundredths, cut to an integer, so two decimals take part in
            // the comparison: 25.0 becomes "2500%%". Both percent signs are literal, as no format
            // function reads the text.
            if (V_VT(&a) == VT_R4)
                call += std::to_wstring(static_cast<int>(V_R4(&a) * 100)) + L"%%";
            else if (V_VT(&a) == VT_BSTR)
                call += V_BSTR(&a);
            else
                call += L"?";
        }
        calls.push_back(call + L")");
        return S_OK;
    }
    std::vector<std::wstring> calls;

private:
    std::vector<std::wstring> known_{L"LoadPage",  L"SavePage",    L"ResetPage", L"MsiPropertyChanged",
                                     L"SetProgress", L"ActionText"};
};

class HtmlHostTest : public PackageControlsTest {
protected:
    // Must run before OpenPackage. The two controls name each other as the next one, which closes
    // the tab order. A failed ASSERT here leaves only this helper, not the test that called it.
    void AddHosts() {
        ASSERT_TRUE(package_->Execute(L"CREATE TABLE `UIText` (`Key` CHAR(72) NOT NULL, `Text` CHAR(255) "
                                      L"LOCALIZABLE PRIMARY KEY `Key`)"));
        ASSERT_TRUE(package_->Insert(L"UIText", {L"Key", L"Text"}, {L"HtmlHostNavError", kErrorTemplate}));
        ASSERT_TRUE(InsertDialog(*package_, L"Pages", 320, 240, L"Bordered"));
        ASSERT_TRUE(InsertControl(*package_, L"Pages", L"Bordered", L"HtmlHost", 10, 10, 300, 100, 0x3, nullptr,
                                  kMissingPage, L"Plain"));
        ASSERT_TRUE(InsertControl(*package_, L"Pages", L"Plain", L"HtmlHost", 10, 120, 300, 100, 0x3, nullptr,
                                  L"about:blank", L"Bordered"));
        // Only "Plain" gets an extended row. Its attributes account for the difference the first
        // test expects: no border and both scroll bars, against a border and no scroll bars for
        // "Bordered".
        ASSERT_TRUE(package_->Insert(L"TW_ControlEx",
                                     {L"Dialog_", L"Control", L"Type", L"Parent", L"Attributes", L"Data"},
                                     {L"Pages", L"Plain", L"HtmlHost", UiValue::MakeNull(), 0x302,
                                      UiValue::MakeNull()}));
    }
    // Null with a failure when no control has the name, but null without one when the control is
    // of another type, so callers still assert the result.
    HtmlHostControl* Host(const wchar_t* name) {
        for (auto& control : controls_)
            if (control->GetRecord() && control->GetRecord()->GetName() == name)
                return dynamic_cast<HtmlHostControl*>(control.get());
        ADD_FAILURE() << "no control";
        return nullptr;
    }

    ScopedComInit com_;
};

// Binary mode keeps the byte order mark and line ends as they are on disk. A file that cannot be
// opened gives an empty string.
std::string ReadBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::wstring> ErrorPages() {
    std::vector<std::wstring> pages;
    const std::wstring folder = GetNamedTempDir(L"UI");
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\twx*.html").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return pages;
    // FindFirstFileW has already delivered the first match, so the body runs before the next one
    // is asked for.
    do pages.push_back(folder + L"\\" + found.cFileName);
    while (FindNextFileW(find, &found));
    FindClose(find);
    return pages;
}

TEST_F(HtmlHostTest, HostsTheBrowserAndShowsTheErrorPageForAMissingStartPage) {
    AddHosts();
    OpenPackage(L"Pages");
    BuildAll(L"");
    const struct {
        const wchar_t* name;
        bool border;
        bool scrollBars;
    } rows[] = {
        {L"Bordered", true, false},
        {L"Plain", false, true},
    };
    for (const auto& row : rows) {
        HtmlHostControl* host = Host(row.name);
        ASSERT_NE(nullptr, host);
        HWND window = host->GetWindow();
        ASSERT_NE(nullptr, window);
        EXPECT_EQ(L"AtlAxWin140", ClassOf(window));
        EXPECT_EQ(dialog_.GetHwnd(), GetParent(window));
        // The child window of this class belongs to the browser control, so finding it shows that
        // the host really contains a browser and is not just an empty frame.
        EXPECT_NE(nullptr, FindWindowExW(window, nullptr, L"Shell Embedding", nullptr));
        const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
        EXPECT_EQ(static_cast<DWORD>(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_GROUP | WS_TABSTOP),
                  style & (WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_GROUP | WS_TABSTOP));
        EXPECT_EQ(row.border, (style & WS_BORDER) != 0);
        // True only when both scroll bar styles are set; a single one counts as none.
        EXPECT_EQ(row.scrollBars, (style & (WS_HSCROLL | WS_VSCROLL)) == (WS_HSCROLL | WS_VSCROLL));
    }
    const std::vector<std::wstring> pages = ErrorPages();
    // The search takes in every matching file in the folder, so a page left there from elsewhere
    // would count too. "Plain" starts at about:blank and adds none.
    ASSERT_EQ(1u, pages.size()) << "only the refused start page makes a file";
    const std::wstring expected = L"<html><body>Cannot open file:///C:/missing &amp; &lt;x&gt;.html</body></html>";
    // The file is UTF-16 little endian: the mark FF FE, then the text without a terminating null.
    // The ampersand and angle brackets of the address must arrive escaped, or they would be read
    // as markup.
    EXPECT_EQ(std::string("\xFF\xFE") +
                  std::string(reinterpret_cast<const char*>(expected.data()), expected.size() * sizeof(wchar_t)),
              ReadBytes(pages[0]));
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"html-hosts")));
}

TEST_F(HtmlHostTest, CallsThePageFunctionsOfDataExchangeEventsAndProgress) {
    AddHosts();
    OpenPackage(L"Pages");
    BuildAll(L"");
    HtmlHostControl* host = Host(L"Plain");
    ASSERT_NE(nullptr, host);
    StandInScript script;
    host->GetBrowserHost().SetScriptSource([&] { return ComPtr<IDispatch>(&script); });

    EXPECT_TRUE(host->DdxLoad());
    EXPECT_TRUE(host->DdxSave());
    EXPECT_TRUE(host->Reset());
    host->OnPropertyChanged(L"P");
    host->OnMappedEvent(Event(EventIds::ActionText, L"Copying"));
    host->OnMappedEvent(Event(EventIds::TwDdxLoad + 9999, L"unnamed"));  // no name: nothing
    // SetRange reports progress as well as SetPos, and the position survives a new range. 50 of
    // 200 gives 25 percent; a maximum of 0 gives 0; the kept 50 against a maximum of 10 is capped
    // at 100; against 2000000000 it is so small that it is written as 0; 1000000000 then gives 50.
    host->SetRange(0, 200);
    host->SetPos(50);
    host->SetRange(0, 0);
    host->SetRange(0, 10);
    host->SetRange(0, 2000000000);
    host->SetPos(1000000000);
    EXPECT_EQ((std::vector<std::wstring>{L"LoadPage()", L"SavePage()", L"ResetPage()", L"MsiPropertyChanged(P)",
                                         L"ActionText(Copying)", L"SetProgress(0%%)", L"SetProgress(2500%%)",
                                         L"SetProgress(0%%)", L"SetProgress(10000%%)", L"SetProgress(0%%)",
                                         L"SetProgress(5000%%)"}),
              script.calls);
    EXPECT_EQ(0, host->GetRange(true));
    EXPECT_EQ(2000000000, host->GetRange(false));
    EXPECT_EQ(1000000000, host->GetPos());
}

// 1000000000 times 100 does not fit in 32 bits, so the large row fails if the product is formed in
// int32_t. A maximum of 0 gives 0 instead of a division, and -1 read as unsigned is 4294967295,
// which is capped at 100.
TEST(HtmlHostPercentTest, ComputesWithoutOverflow) {
    const struct {
        int32_t position;
        int32_t maximum;
        float percent;
    } cases[] = {
        {50, 200, 25.0f},   {0, 0, 0.0f},         {7, 0, 0.0f},
        {300, 200, 100.0f}, {1000000000, 2000000000, 50.0f},
        {-1, 100, 100.0f},  // unsigned: above the maximum
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.percent, HtmlHostControl::ProgressPercent(c.position, c.maximum))
            << c.position << " of " << c.maximum;
}

}  // namespace
