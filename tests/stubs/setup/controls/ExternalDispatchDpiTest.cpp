// window.external's GetFontHeight on a display of 120 dots per inch. Wine
// reads the display's DPI once, when a process starts, so a child copy of
// this program does the check while the parent holds the setting.
#include "stubs/setup/controls/ExternalDispatch.h"

#include "platform/core/Holders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Names the event the child sets once it has read the DPI; only a child
// started by the parent test below has it.
const wchar_t kReadyVariable[] = L"TW_DPI_CHILD_READY";

// HKCU\Control Panel\Desktop LogPixels set for a while; the previous state
// (value or no value) comes back in Restore or the destructor.
class ScopedLogPixels {
public:
    explicit ScopedLogPixels(DWORD dpi) {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key_.Receive(), nullptr) != ERROR_SUCCESS)
            return;
        DWORD size = 0;
        had_ = RegQueryValueExW(key_.Get(), kName, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS;
        if (had_) {
            old_.resize(size);
            had_ = RegQueryValueExW(key_.Get(), kName, nullptr, &type_, old_.data(), &size) == ERROR_SUCCESS;
            if (!had_) return;  // unreadable: leave it alone
        }
        set_ = RegSetValueExW(key_.Get(), kName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof(dpi)) ==
               ERROR_SUCCESS;
    }
    ~ScopedLogPixels() { Restore(); }
    ScopedLogPixels(const ScopedLogPixels&) = delete;
    ScopedLogPixels& operator=(const ScopedLogPixels&) = delete;

    bool IsSet() const { return set_; }
    void Restore() {
        if (!set_) return;
        set_ = false;
        if (had_)
            RegSetValueExW(key_.Get(), kName, 0, type_, old_.data(), static_cast<DWORD>(old_.size()));
        else
            RegDeleteValueW(key_.Get(), kName);
    }

private:
    static constexpr const wchar_t* kName = L"LogPixels";
    ScopedRegKey key_;
    bool had_ = false;
    bool set_ = false;
    DWORD type_ = REG_DWORD;
    std::vector<BYTE> old_;
};

// An environment variable of this process set for a while (children inherit it).
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
        SetEnvironmentVariableW(name, value.c_str());
    }
    ~ScopedEnvironmentVariable() { SetEnvironmentVariableW(name_, nullptr); }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    const wchar_t* name_;
};

std::wstring FontHeight(ExternalDispatch& external) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"GetFontHeight")};
    if (external.GetIDsOfNames(IID_NULL, names, 1, 0, &id) != S_OK) return L"no such method";
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    if (external.Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr) != S_OK)
        return L"Invoke failed";
    const std::wstring text = V_VT(&result) == VT_BSTR ? V_BSTR(&result) : L"type " + std::to_wstring(V_VT(&result));
    VariantClear(&result);
    return text;
}

// The child's half: skipped in an ordinary run.
TEST(ExternalDispatchDpiChild, AnswersTheScaleOfTheDisplayDpi) {
    wchar_t readyName[64] = {};
    if (!GetEnvironmentVariableW(kReadyVariable, readyName, ARRAYSIZE(readyName)))
        GTEST_SKIP() << "runs as the child of ExternalDispatchDpi.AnswersTwentyAt120DotsPerInch";
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    ExternalDispatch external(nullptr, nullptr, nullptr, [] { return std::wstring(L"about:blank"); });
    const std::wstring height = FontHeight(external);
    // Both are read before the parent puts the setting back.
    ScopedHandle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, readyName));
    ASSERT_TRUE(ready.IsValid());
    SetEvent(ready.Get());
    EXPECT_EQ(120, dpi);
    EXPECT_EQ(L"20", height);
}

TEST(ExternalDispatchDpi, AnswersTwentyAt120DotsPerInch) {
    wchar_t self[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameW(nullptr, self, MAX_PATH));
    const std::wstring readyName = L"TwDpiChildReady" + std::to_wstring(GetCurrentProcessId());
    ScopedHandle ready(CreateEventW(nullptr, TRUE, FALSE, readyName.c_str()));
    ASSERT_TRUE(ready.IsValid());
    ScopedEnvironmentVariable mark(kReadyVariable, readyName);
    std::wstring commandLine = L"\"" + std::wstring(self) +
                               L"\" --gtest_filter=ExternalDispatchDpiChild.AnswersTheScaleOfTheDisplayDpi "
                               L"--gtest_color=no";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    ScopedHandle process, thread;
    DWORD waited = WAIT_FAILED;
    {
        ScopedLogPixels setting(120);
        ASSERT_TRUE(setting.IsSet());
        ASSERT_TRUE(CreateProcessW(self, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &info));
        process.Reset(info.hProcess);
        thread.Reset(info.hThread);
        const HANDLE waits[] = {ready.Get(), process.Get()};
        waited = WaitForMultipleObjects(2, waits, FALSE, 60000);
    }  // the setting is back before the child's verdict is awaited
    if (WaitForSingleObject(process.Get(), 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.Get(), 0xDEAD);
        FAIL() << "the child did not finish";
    }
    EXPECT_EQ(WAIT_OBJECT_0, waited) << "the child ended or hung before it read the DPI";
    DWORD code = 0;
    GetExitCodeProcess(process.Get(), &code);
    EXPECT_EQ(0u, code) << "the child's check failed (its output is above)";
}

}  // namespace
