// window.external on a real package: its method table, the argument rules,
// what each method answers, and that only local documents reach it.
#include "stubs/setup/controls/ExternalDispatch.h"

#include "stubs/setup/eventsystem/EventId.h"
#include "stubs/setup/eventsystem/EventSubscriber.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace controls_test;

namespace {

// Keeps the low byte of each wide character, which is enough for the ASCII texts that the tests
// compare and print.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Script-order arguments of one call.
struct Args {
    std::vector<VARIANT> values;  // last first, as DISPPARAMS holds them
    Args() = default;
    // Callers write arguments as a script would, and the reversal puts the last one at index 0:
    // {Int(1314), Text(L"x")} is held as text, then number. The VARIANTs are copied bitwise, so
    // the list takes over their strings, and the temporaries free nothing because a plain VARIANT
    // has no destructor.
    Args(std::initializer_list<VARIANT> script) : values(script.begin(), script.end()) {
        std::reverse(values.begin(), values.end());
    }
    // The caller of Invoke keeps ownership of its arguments, so their strings are released here,
    // after the call. A copy of an Args would hold the same BSTR pointers and free them twice.
    ~Args() {
        for (auto& v : values) VariantClear(&v);
    }
};

// The returned VARIANT owns a fresh BSTR; whoever receives it has to clear it, which Args does for
// its values.
VARIANT Text(const wchar_t* text) {
    VARIANT v;
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(text);
    return v;
}

VARIANT Int(int32_t value) {
    VARIANT v;
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return v;
}

// Notes SetProperty events and answers them handled.
class PropertyRecorder : public EventSubscriber {
public:
    bool OnEvent(const Event& event) override {
        seen.push_back(event.Arg1 + L"=" + event.Arg2);
        return true;
    }
    std::wstring GetName() const override { return L"PropertyRecorder"; }
    std::vector<std::wstring> seen;
};

class ExternalDispatchTest : public PackageControlsTest {
protected:
    // The tables and properties are written before OpenPackage, and the dispatch object comes last
    // because it takes the database that the opened package supplies.
    void SetUp() override {
        PackageControlsTest::SetUp();
        ASSERT_TRUE(package_->Execute(L"CREATE TABLE `Error` (`Error` SHORT NOT NULL, `Message` LONGCHAR "
                                      L"LOCALIZABLE PRIMARY KEY `Error`)"));
        // Field [1] is the error number and [2] the first text after it, so 1314 with C:\x gives
        // "The path C:\x is not valid."
        ASSERT_TRUE(package_->Insert(L"Error", {L"Error", L"Message"}, {1314, L"The path [2] is not valid."}));
        ASSERT_TRUE(package_->SetProperty(L"ProductName", L"Demo"));
        // The value counts units of 512 bytes: 3072 * 512 = 1572864 bytes, which is the 1.50 MB
        // expected below.
        ASSERT_TRUE(package_->SetProperty(L"Bytes", L"3072"));
        // Holds the name of a Binary row, not its data, so that the indirect path lookup has a
        // property to go through.
        ASSERT_TRUE(package_->SetProperty(L"LogoName", L"ExtLogo"));
        ASSERT_TRUE(InsertBinary(*package_, L"ExtLogo", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}));
        ASSERT_TRUE(InsertDialog(*package_, L"Ext", 200, 100, L"Page"));
        ASSERT_TRUE(InsertControl(*package_, L"Ext", L"Page", L"Text", 0, 0, 100, 20, 0x3, nullptr, L"x"));
        OpenPackage(L"Ext");
        // The callback reads location_ each time it is called, so a test can change the page's
        // address without building a new object.
        external_ = std::make_unique<ExternalDispatch>(nullptr, package_->Db(), &dispatcher_,
                                                       [this] { return location_; });
    }
    // Invokes the named method; the HRESULT of Invoke, the result in result.
    HRESULT Call(const wchar_t* name, Args& args, VARIANT& result) {
        DISPID id = 0;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        // A failed lookup is recorded but does not stop the helper; id then stays 0, which Invoke
        // answers with E_NOTIMPL.
        EXPECT_EQ(S_OK, external_->GetIDsOfNames(IID_NULL, names, 1, 0, &id)) << Narrow(name);
        DISPPARAMS parameters = {args.values.data(), nullptr, static_cast<UINT>(args.values.size()), 0};
        // Callers pass an uninitialised VARIANT, so it gets a valid empty state first. They own
        // whatever Invoke stores in it and clear it themselves.
        VariantInit(&result);
        return external_->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &parameters, &result, nullptr, nullptr);
    }
    std::wstring location_ = L"file://Z:\\tmp\\page.html";
    std::unique_ptr<ExternalDispatch> external_;
};

// The quotes keep a returned text apart from a boolean: the string false reads 'false', a refusal
// reads false.
std::wstring Answer(const VARIANT& v) {
    if (V_VT(&v) == VT_BOOL) return V_BOOL(&v) ? L"true" : L"false";
    if (V_VT(&v) == VT_BSTR) return L"'" + std::wstring(V_BSTR(&v)) + L"'";
    return L"type " + std::to_wstring(V_VT(&v));
}

TEST_F(ExternalDispatchTest, NamesTheElevenMethodsInOrderAndNothingElse) {
    const wchar_t* names[] = {L"MsiSetProperty",       L"MsiGetProperty",         L"MsiEvaluateCondition",
                              L"MsiResolveFormatted",  L"MsiGetBinaryPath",       L"MsiGetBinaryPathIndirect",
                              L"MsiPublishEvents",     L"MessageBox",             L"MsiGetBytesCountText",
                              L"MsiGetFormattedError", L"GetFontHeight"};
    for (size_t i = 0; i < ARRAYSIZE(names); ++i) {
        DISPID id = 0;
        LPOLESTR name[] = {const_cast<LPOLESTR>(names[i])};
        EXPECT_EQ(S_OK, external_->GetIDsOfNames(IID_NULL, name, 1, 0, &id));
        // The ids follow the order of the table, from 100000 for MsiSetProperty to 100010 for
        // GetFontHeight, so inserting a name in the middle shifts all later ids.
        EXPECT_EQ(static_cast<DISPID>(100000 + i), id) << Narrow(names[i]);
    }
    DISPID id = 0;
    LPOLESTR lower[] = {const_cast<LPOLESTR>(L"msisetproperty")};
    // Names match by case, and an unknown one gives E_NOTIMPL, not the usual DISP_E_UNKNOWNNAME.
    EXPECT_EQ(E_NOTIMPL, external_->GetIDsOfNames(IID_NULL, lower, 1, 0, &id));
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // The ids just below and just above the range, and 0, which COM reserves for an object's
    // default member.
    for (DISPID unknown : {99999, 100011, 0})
        EXPECT_EQ(E_NOTIMPL, external_->Invoke(unknown, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr,
                                               nullptr)) << unknown;
}

TEST_F(ExternalDispatchTest, AnswersLocalPagesAndRefusesWrongArguments) {
    // Each row holds a factory instead of an Args, since copying a row's arguments would leave two
    // owners for one BSTR. The arguments are built when the row runs.
    const struct {
        const wchar_t* method;
        std::function<Args*()> args;
        std::wstring answer;  // '' around texts
    } cases[] = {
        {L"MsiGetProperty", [] { return new Args{Text(L"ProductName")}; }, L"'Demo'"},
        {L"MsiGetProperty", [] { return new Args{}; }, L"false"},
        {L"MsiGetProperty", [] { return new Args{Int(1)}; }, L"false"},
        {L"MsiResolveFormatted", [] { return new Args{Text(L"[ProductName] Setup")}; }, L"'Demo Setup'"},
        {L"MsiResolveFormatted", [] { return new Args{Text(L"")}; }, L"''"},
        {L"MsiEvaluateCondition", [] { return new Args{Text(L"")}; }, L"true"},
        {L"MsiEvaluateCondition", [] { return new Args{Text(L"ProductName=\"Other\"")}; }, L"false"},
        {L"MsiSetProperty", [] { return new Args{Text(L"P")}; }, L"false"},
        {L"MsiGetBytesCountText", [] { return new Args{Text(L"Bytes")}; }, L"'1.50 MB'"},
        {L"MsiGetFormattedError", [] { return new Args{Int(1314), Text(L"C:\\x")}; },
         L"'The path C:\\x is not valid.'"},
        {L"MsiGetFormattedError", [] { return new Args{Int(1314)}; }, L"false"},
        {L"MsiGetFormattedError", [] { return new Args{Text(L"1314"), Text(L"x")}; }, L"false"},
        {L"MsiGetBinaryPath", [] { return new Args{Text(L"not an id!")}; }, L"''"},
        {L"MessageBox", [] { return new Args{Text(L"a"), Text(L"b")}; }, L"false"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<Args> args(c.args());
        VARIANT result;
        // A wrong count or type of arguments does not fail the call: Invoke still returns S_OK and
        // the refusal is the boolean false in the result.
        EXPECT_EQ(S_OK, Call(c.method, *args, result));
        EXPECT_EQ(Narrow(c.answer), Narrow(Answer(result))) << Narrow(c.method);
        VariantClear(&result);
    }
}

TEST_F(ExternalDispatchTest, ReachesBinaryFilesFontHeightAndPublishesSetProperty) {
    Args logo{Text(L"ExtLogo")}, indirect{Text(L"LogoName")}, none{};
    VARIANT path, indirectPath, height;
    Call(L"MsiGetBinaryPath", logo, path);
    Call(L"MsiGetBinaryPathIndirect", indirect, indirectPath);
    ASSERT_EQ(VT_BSTR, V_VT(&path));
    // The indirect call reads LogoName, finds ExtLogo there and must end at the same file as the
    // direct call.
    EXPECT_EQ(std::wstring(V_BSTR(&path)), std::wstring(V_BSTR(&indirectPath)));
    std::ifstream file(V_BSTR(&path), std::ios::binary);
    char head[6] = {};
    file.read(head, 6);
    EXPECT_EQ("GIF89a", std::string(head, 6));
    Call(L"GetFontHeight", none, height);
    HDC screen = GetDC(nullptr);
    // Sixteen pixels at 96 dots per inch, scaled to the display: 96 gives 16, 120 gives 20. The
    // answer is a string, not a number.
    EXPECT_EQ(std::to_wstring(MulDiv(16, GetDeviceCaps(screen, LOGPIXELSY), 96)), V_BSTR(&height));
    ReleaseDC(nullptr, screen);

    PropertyRecorder recorder;
    // The recorder is a local that the dispatcher knows by pointer, so it is unsubscribed right
    // after the call, before any check and before it is destroyed.
    dispatcher_.Subscribe(EventIds::SetProperty, &recorder);
    Args set{Text(L"P"), Text(L"1")};
    VARIANT handled;
    Call(L"MsiSetProperty", set, handled);
    dispatcher_.Unsubscribe(EventIds::SetProperty, &recorder);
    // The recorder returned true for the event, and the script sees that as the method's answer.
    EXPECT_EQ(L"true", Answer(handled));
    EXPECT_EQ(std::vector<std::wstring>{L"P=1"}, recorder.seen);
    for (VARIANT* v : {&path, &indirectPath, &height, &handled}) VariantClear(v);
}

TEST_F(ExternalDispatchTest, EveryMethodAnswersFalseForPagesThatAreNotLocal) {
    // The refused rows show that a local address further along a URL does not count, that a file
    // URL needs a drive and not a server, and that about:blank must match whole.
    const struct {
        std::wstring url;
        bool local;
    } cases[] = {
        {L"file://Z:\\tmp\\page.html", true},   // Wine's form
        {L"file:///C:/page.html", true},
        {L"about:blank", true},
        {L"C:\\page.html", true},
        {L"http://example.test/", false},
        {L"https://example.test/file:///C:/x", false},
        {L"file://server/share/page.html", false},
        {L"about:blank#x", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.local, ExternalDispatch::IsLocalDocument(c.url)) << Narrow(c.url);
        // One dispatch object serves all rows, so this also checks that the address is judged anew
        // at each call and not remembered from the first.
        location_ = c.url;
        Args args{Text(L"ProductName")};
        VARIANT result;
        EXPECT_EQ(S_OK, Call(L"MsiGetProperty", args, result));
        EXPECT_EQ(c.local ? "'Demo'" : "false", Narrow(Answer(result))) << Narrow(c.url);
        VariantClear(&result);
    }
}

}  // namespace
