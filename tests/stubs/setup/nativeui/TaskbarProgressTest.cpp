// TaskbarProgress against a fake ITaskbarList3 handed out through the seam
// table (Wine's taskbar list accepts every call and shows nothing).
#include "platform/ui/GdiScopes.h"
#include "stubs/setup/nativeui/TaskbarProgress.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class FakeTaskbarList : public ITaskbarList3 {
public:
    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        *object = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ITaskbarList) || IsEqualIID(iid, IID_ITaskbarList2) ||
            IsEqualIID(iid, IID_ITaskbarList3)) {
            *object = static_cast<ITaskbarList3*>(this);
            // The pointer handed out carries its own reference, as COM requires, and the receiver
            // gives it back through Release.
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // Reaching zero deletes nothing, because the object is a local variable of the test; the count
    // is only there to be checked.
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    // ITaskbarList
    HRESULT STDMETHODCALLTYPE HrInit() override {
        calls.push_back(L"HrInit");
        return initResult;
    }
    HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return S_OK; }
    // ITaskbarList2
    HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, WINBOOL) override { return S_OK; }
    // ITaskbarList3
    HRESULT STDMETHODCALLTYPE SetProgressValue(HWND window, ULONGLONG completed, ULONGLONG total) override {
        // The window handle is written as a decimal number, so kWindow (0x1234) shows up as 4660.
        calls.push_back(L"SetProgressValue " + std::to_wstring(reinterpret_cast<UINT_PTR>(window)) + L" " +
                        std::to_wstring(completed) + L" " + std::to_wstring(total));
        // The call is logged before the result is chosen, so a failing call still appears in the
        // list.
        return valueResult;
    }
    HRESULT STDMETHODCALLTYPE SetProgressState(HWND window, TBPFLAG flags) override {
        calls.push_back(L"SetProgressState " + std::to_wstring(reinterpret_cast<UINT_PTR>(window)) + L" " +
                        std::to_wstring(flags));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return S_OK; }

    // Starts at 1 for the test's own hold on the object; a count back at 1 means TaskbarProgress
    // has released what it took.
    ULONG references = 1;
    // Set to a failure code to make HrInit fail; TaskbarProgress then has to behave as if there
    // were no interface.
    HRESULT initResult = S_OK;
    HRESULT valueResult = S_OK;
    // Holds one entry per recorded call, in call order, with the arguments separated by spaces.
    std::vector<std::wstring> calls;
};

using Calls = std::vector<std::wstring>;
const HWND kWindow = reinterpret_cast<HWND>(0x1234);

}  // namespace

TEST(TaskbarProgress, SetsTheValueAndClearsTheButtonAtTheEnd) {
    ScopedFakeSystem fake;
    FakeTaskbarList list;
    FakeSystem().taskbar = &list;
    {
        TaskbarProgress progress;
        EXPECT_TRUE(progress.HasInterface());
        EXPECT_TRUE(progress.IsActive());
        EXPECT_FALSE(progress.IsDisabled());
        progress.SetWindow(kWindow);
        progress.SetTotal(1000);
        EXPECT_TRUE(progress.SetValue(250));
        EXPECT_TRUE(progress.SetValue(-1));  // widened as a signed value
        // From here the fake refuses the value, and SetValue has to pass that failure on as false.
        list.valueResult = E_FAIL;
        EXPECT_FALSE(progress.SetValue(300));
        EXPECT_TRUE(progress.ClearState());
        // One reference belongs to the test and one to the live progress object.
        EXPECT_EQ(2u, list.references);
    }
    // -1 arrives as 2^64 - 1. The first state call with 0 (no progress) comes from ClearState, the
    // second from the destructor. SetWindow and SetTotal make no calls of their own.
    EXPECT_EQ((Calls{L"HrInit", L"SetProgressValue 4660 250 1000", L"SetProgressValue 4660 18446744073709551615 1000",
                     L"SetProgressValue 4660 300 1000", L"SetProgressState 4660 0", L"SetProgressState 4660 0"}),
              list.calls);
    EXPECT_EQ(1u, list.references);  // released
}

// Switching the object to inactive suppresses the state call its destructor would otherwise make,
// so HrInit stays the only entry.
TEST(TaskbarProgress, AnInactiveOneLeavesTheButtonAlone) {
    ScopedFakeSystem fake;
    FakeTaskbarList list;
    FakeSystem().taskbar = &list;
    {
        TaskbarProgress progress;
        progress.SetWindow(kWindow);
        progress.SetActive(false);
    }
    EXPECT_EQ((Calls{L"HrInit"}), list.calls);
}

TEST(TaskbarProgress, WithoutTheInterfaceEverythingSucceedsAndDoesNothing) {
    struct Case {
        const char* name;
        bool windows7;
        HRESULT creation;
        HRESULT init;
        // Number of times the seam is asked to create the taskbar list: none before Windows 7,
        // where the version check comes first, and one in the other cases even though they fail.
        int creations;
    } cases[] = {
        {"before Windows 7", false, S_OK, S_OK, 0},
        {"creation fails", true, REGDB_E_CLASSNOTREG, S_OK, 1},
        {"HrInit fails", true, S_OK, E_FAIL, 1},
    };
    for (const Case& c : cases) {
        ScopedFakeSystem fake;
        FakeTaskbarList list;
        list.initResult = c.init;
        FakeSystem().taskbar = &list;
        FakeSystem().windows7 = c.windows7;
        FakeSystem().taskbarResult = c.creation;
        {
            TaskbarProgress progress;
            EXPECT_FALSE(progress.HasInterface()) << c.name;
            progress.SetWindow(kWindow);
            progress.SetTotal(10);
            // With no interface there is nothing to do, and that counts as success, so callers
            // need no special case for older systems.
            EXPECT_TRUE(progress.SetValue(5)) << c.name;
        }
        EXPECT_EQ(c.creations, FakeSystem().taskbarCreations) << c.name;
        // Matters most when HrInit fails: the object had been obtained by then and has to be
        // released again.
        EXPECT_EQ(1u, list.references) << c.name;
        // The list is empty in the first two cases and holds a single HrInit in the third; a
        // progress call in any of them would be an error.
        for (const std::wstring& call : list.calls)
            EXPECT_EQ(L"HrInit", call) << c.name;
    }
}

TEST(TaskbarProgress, RealTaskbarListIsInertUnderWine) {
    // Wine's ITaskbarList3 answers S_OK and changes nothing: only that the
    // real path runs without failing is checked here.
    ScopedComInit com;
    HWND window = CreateWindowExW(0, L"STATIC", L"Progress", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    {
        TaskbarProgress progress;
        progress.SetWindow(window);
        progress.SetTotal(100);
        EXPECT_TRUE(progress.SetValue(40));
    }
    DestroyWindow(window);
}
