// NativeUI's requests and events with the real UI running on its own thread
// (through the bridge), a real session and a recording subscriber: message
// boxes, the no-stack window, spawned dialogs and the folder picker that
// stands in for a browse dialog.
#include <windows.h>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Holders.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventId.h"
#include "stubs/setup/nativeui/NativeDialog.h"
#include "stubs/setup/nativeui/NativeUI.h"
#include "stubs/setup/nativeui/NativeUiBridge.h"
#include "tests/stubs/setup/nativeui/NativeUiTestRig.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/nativeui/ImageTestSupport.h"

namespace {

using nativeui_test::Recorder;
using nativeui_test::Seen;

constexpr DWORD kLimit = 20000;

// Gives a pointer or window handle the 32-bit form it has in an event's Value. Window handles have
// 32 significant bits on 64-bit Windows too, so they survive this; an ordinary address may lose
// its upper half.
int32_t ValueOf(const void* pointer) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(pointer)); }

// The running UI of a bridge on its own thread, showing Welcome.
class NativeUiRunning : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(nativeui_test::AddBrowseRows(package_) && package_.Open());
        dispatcher_.LoadEventNames();
        recorder_ = std::make_unique<Recorder>(&dispatcher_);
        bridge_ = std::make_unique<NativeUiBridge>(&dispatcher_, package_.Db());
        bridge_->Subscribe(&dispatcher_);
        // GetUi is read straight after this, so the publish must not return before the UI is up.
        ASSERT_TRUE(dispatcher_.Publish(Event(EventIds::ShowDialog, L"Welcome")));
        ui_ = bridge_->GetUi();
        ASSERT_NE(nullptr, ui_);
        host_ = ui_->GetHostDialog().GetWindow();
        ASSERT_TRUE(IsWindow(host_));
        uiThread_ = GetWindowThreadProcessId(host_, nullptr);
    }
    // Runs after a failed SetUp as well, hence the null check. TwStopUI reaches the bridge through
    // the dispatcher, so it has to be published before Unsubscribe, and the recorder outlives the
    // bridge to take events sent while it ends.
    void TearDown() override {
        if (bridge_) {
            dispatcher_.Publish(Event(EventIds::TwStopUI));
            bridge_->Unsubscribe(&dispatcher_);
        }
        bridge_.reset();
        recorder_.reset();
    }

    bool Publish(EventId id, const std::wstring& arg1 = std::wstring(), const std::wstring& arg2 = std::wstring(),
                 int32_t value = 0, int32_t param1 = 0) {
        Event event(id, arg1, arg2);
        event.Value = value;
        event.Param1 = param1;
        return dispatcher_.Publish(event);
    }

    UiTestPackage package_;
    EventDispatcher dispatcher_;
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<NativeUiBridge> bridge_;
    NativeUI* ui_ = nullptr;
    HWND host_ = nullptr;
    DWORD uiThread_ = 0;
};

struct OwnedSearch {
    HWND owner;
    HWND found;
};

// The owner is excluded and ownership is compared, so another dialog of the thread that belongs to
// a different window does not match. FALSE stops the enumeration at the first hit, TRUE goes on.
BOOL CALLBACK MatchOwnedDialog(HWND window, LPARAM lParam) {
    auto* search = reinterpret_cast<OwnedSearch*>(lParam);
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (window != search->owner && std::wstring(name) == L"#32770" && IsWindowVisible(window) &&
        GetWindow(window, GW_OWNER) == search->owner) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// A visible "#32770" window of the thread owned by owner.
HWND FindOwnedDialog(DWORD thread, HWND owner, DWORD timeout) {
    // Polls because the window is made by another thread at an unknown moment. Returns null once
    // the timeout has passed, so callers check the result.
    OwnedSearch search = {owner, nullptr};
    const ULONGLONG end = GetTickCount64() + timeout;
    while (!search.found && GetTickCount64() < end) {
        EnumThreadWindows(thread, &MatchOwnedDialog, reinterpret_cast<LPARAM>(&search));
        if (!search.found)
            Sleep(20);  // this thread owns no window
    }
    return search.found;
}

std::wstring TextOf(HWND window) {
    // For a window of this process the call sends WM_GETTEXT, so it waits until the UI thread
    // serves messages. Text beyond 255 characters is cut off.
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

TEST_F(NativeUiRunning, MessageBoxGoesToTheHostForNoWindowOrADeadOne) {
    // Created and destroyed at once to get a handle value that no longer names a window.
    HWND dead = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(dead);
    DestroyWindow(dead);
    struct Case {
        const char* name;
        int32_t value;
        int button;
    };
    const Case cases[] = {{"Value 0", 0, IDCANCEL}, {"a window that is gone", ValueOf(dead), IDOK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_->Clear();
        std::atomic<bool> handled{false};
        // The publish does not return until the box is closed, so it runs on its own thread while
        // this one finds the box and presses a button. Until the join the checks are EXPECT: an
        // ASSERT would leave the function with a joinable std::thread, which terminates the
        // process.
        std::thread publisher([&] {
            handled = Publish(EventIds::TwMsgBox, L"Disk C: is full.", L"Probe Box", c.value, MB_OKCANCEL);
        });
        const HWND box = FindOwnedDialog(uiThread_, host_, kLimit);
        EXPECT_TRUE(box) << "no box over the host";
        if (box) {
            EXPECT_EQ(L"Probe Box", TextOf(box));
            if (c.value == 0)
                nativeui_test::SnapOtherThreadWindow(box, L"nativeui_message_box");
            // Posts the command a button click would give. For the first case that is IDCANCEL
            // (2), and the TwSetWIRetCode event must then carry 2.
            PostMessageW(box, WM_COMMAND, c.button, 0);
        }
        publisher.join();
        EXPECT_TRUE(handled.load());
        const auto answers = recorder_->Of(EventIds::TwSetWIRetCode);
        ASSERT_EQ(1u, answers.size());
        EXPECT_EQ(c.button, answers[0].value);
    }
}

TEST_F(NativeUiRunning, NoStackEventGetsTheHostWindow) {
    recorder_->Clear();
    // Value carries the id of the event to publish. The answer is a TwDdxLoad on this same thread
    // with the host's handle as its Value; the loop filters by id because the request is recorded
    // too.
    EXPECT_TRUE(Publish(EventIds::TwEventNoStackHwnd, L"", L"", EventIds::TwDdxLoad));
    std::vector<Seen> loads;
    for (const Seen& s : recorder_->OnThread(GetCurrentThreadId()))
        if (s.id == EventIds::TwDdxLoad)
            loads.push_back(s);
    EXPECT_EQ((std::vector<Seen>{Seen{EventIds::TwDdxLoad, L"", L"", ValueOf(host_), 0}}), loads);
}

// Holds the UI thread inside a sent message until released.
struct HeldPicker {
    ScopedHandle entered{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ScopedHandle release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// HoldingPicker captures nothing and finds its events through this pointer. It must stay set until
// the picker has returned, so the test clears it after joining the browse thread.
HeldPicker* g_heldPicker = nullptr;

std::wstring HoldingPicker(const std::wstring&, HWND, const std::wstring&, const std::wstring&, const std::wstring&,
                           const std::wstring&, bool) {
    SetEvent(g_heldPicker->entered.Get());
    // The wait is bounded, so a test that fails before the release does not hold the UI thread for
    // good. The empty string returned afterwards means cancelled.
    WaitForSingleObject(g_heldPicker->release.Get(), kLimit);
    return std::wstring();
}

// The spawned dialog reads its name only when the UI thread gets to the
// posted request; a ShowDialog sent meanwhile is served before it and must
// not change that name.
TEST_F(NativeUiRunning, SpawnedDialogKeepsItsNameAndEndsOnTwDestroyModal) {
    HeldPicker held;
    g_heldPicker = &held;
    ui_->SetPicker(&HoldingPicker);
    // This publish stays blocked while the picker holds the UI thread; the entered event tells
    // when that state is reached.
    std::thread browse([this] { Publish(EventIds::TwBrowseDialog, L"INSTALLDIR"); });
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(held.entered.Get(), kLimit));
    // Cleared once the picker is open, which drops the host's first TwDialogCreated and the one
    // announcing the picker. Otherwise createdOrder below would hold more than the two dialogs of
    // interest.
    recorder_->Clear();
    // Returns true although the UI thread is held, so the spawn request is posted and not waited
    // for. ShowDialog waits, hence its own thread. On release Windows delivers the sent message
    // before the posted one.
    EXPECT_TRUE(Publish(EventIds::TwCreateSpawnDialog, L"Second"));
    std::thread show([this] { Publish(EventIds::ShowDialog, L"Welcome"); });
    Sleep(300);  // the ShowDialog is queued behind the held message by now
    SetEvent(held.release.Get());
    browse.join();
    show.join();
    g_heldPicker = nullptr;

    HWND spawned = FindOwnedDialog(uiThread_, host_, kLimit);
    ASSERT_TRUE(spawned) << "no spawned dialog over the host";
    std::vector<std::wstring> spawnedNames;
    const ULONGLONG end = GetTickCount64() + kLimit;
    // The window can be found before its TwDialogCreated is recorded, so this polls for the event
    // whose Value is the spawned window's handle.
    while (spawnedNames.empty() && GetTickCount64() < end) {
        for (const Seen& s : recorder_->Of(EventIds::TwDialogCreated))
            if (s.value == ValueOf(spawned))
                spawnedNames.push_back(s.arg1);
        if (spawnedNames.empty())
            Sleep(20);
    }
    EXPECT_EQ(std::vector<std::wstring>{L"Second"}, spawnedNames);
    // The host showed Welcome first: the name was requested anew before the
    // spawned dialog read its own.
    std::vector<int32_t> createdOrder;
    for (const Seen& s : recorder_->Of(EventIds::TwDialogCreated))
        createdOrder.push_back(s.value);
    EXPECT_EQ((std::vector<int32_t>{ValueOf(host_), ValueOf(spawned)}), createdOrder);
    nativeui_test::SnapOtherThreadWindow(spawned, L"nativeui_spawned_second");

    // Closes recorded earlier are counted first, so that the wait below is for one more and not
    // for an old one.
    const size_t closedBefore = recorder_->Of(EventIds::ModalDialogClosed).size();
    EXPECT_TRUE(Publish(EventIds::TwDestroyModal, L"", L"", ValueOf(spawned)));
    ASSERT_TRUE(recorder_->WaitFor(EventIds::ModalDialogClosed, closedBefore + 1, kLimit));
    const ULONGLONG gone = GetTickCount64() + kLimit;
    // The closing event may be seen before the window is destroyed, so its end is polled for
    // separately.
    while (IsWindow(spawned) && GetTickCount64() < gone)
        Sleep(20);
    EXPECT_FALSE(IsWindow(spawned));
    EXPECT_TRUE(IsWindow(host_));
}

// What the stand-in picker was asked, and what it answers.
struct PickerCall {
    int calls = 0;
    DWORD thread = 0;
    std::wstring start;
    HWND owner = nullptr;
    std::vector<std::wstring> texts;
    bool hidePinnedPlaces = false;
    std::wstring answer;
    // Runs inside the picker, on the UI thread.
    std::function<void()> whileOpen;
};

// One record shared by the test thread and the UI thread without a lock. That works because the
// test fills it before publishing and reads it after the publish has returned, when the picker is
// over.
PickerCall& Picker() {
    static PickerCall call;
    return call;
}

std::wstring StandInPicker(const std::wstring& start, HWND owner, const std::wstring& title, const std::wstring& ok,
                           const std::wstring& nameLabel, const std::wstring& cancel, bool hidePinnedPlaces) {
    PickerCall& call = Picker();
    ++call.calls;
    call.thread = GetCurrentThreadId();
    call.start = start;
    call.owner = owner;
    call.texts = {title, ok, nameLabel, cancel};
    call.hidePinnedPlaces = hidePinnedPlaces;
    // Called after the arguments are stored and before the answer is given, so whatever it starts
    // happens while the picker counts as open.
    if (call.whileOpen)
        call.whileOpen();
    return call.answer;
}

TEST_F(NativeUiRunning, PickerRunsOnTheUiThreadAndPublishesLikeASpawnedDialog) {
    ui_->SetPicker(&StandInPicker);
    // A chosen folder gives, in order: TwPredefOpen announced with 1, INSTALLDIR set to C:\Picked,
    // SetTargetPath, EndDialog Return, TwDdxLoad with the host's handle, and _BrowseProperty
    // emptied. A cancel leaves out the two folder events; a spawned BrowseDlg then has a Reset of
    // 0 in their place, TwBrowseDialog nothing.
    const Seen created{EventIds::TwDialogCreated, L"TwPredefOpen", L"", 1, 0};
    const Seen chosen{EventIds::SetPropertyVerbatim, L"INSTALLDIR", L"C:\\Picked", 0, 0};
    const Seen ended{EventIds::EndDialog, L"Return", L"TwPredefOpen", 1, 0};
    const Seen reload{EventIds::TwDdxLoad, L"", L"", ValueOf(host_), 0};
    const Seen emptied{EventIds::SetPropertyVerbatim, L"_BrowseProperty", L"", 0, 0};
    struct Case {
        const char* name;
        EventId request;
        std::wstring arg1;
        std::wstring browseProperty;  // the session's _BrowseProperty
        std::wstring answer;
        std::vector<Seen> expected;
        bool showWhileOpen;  // the installer thread asks for Welcome meanwhile
    };
    const std::vector<Case> cases = {
        // BrowseDlg's default button rows, its EndDialog left out.
        {"BrowseDlg spawned, a folder chosen", EventIds::TwCreateSpawnDialog, L"BrowseDlg", L"INSTALLDIR",
         L"C:\\Picked",
         {created, chosen, Seen{EventIds::SetTargetPath, L"INSTALLDIR", L"", 0, 0}, ended, reload, emptied}, false},
        // Still BrowseDlg's rows, not those of the dialog asked for meanwhile.
        {"BrowseDlg spawned, a ShowDialog while the picker is open", EventIds::TwCreateSpawnDialog, L"BrowseDlg",
         L"INSTALLDIR", L"C:\\Picked",
         {created, chosen, Seen{EventIds::SetTargetPath, L"INSTALLDIR", L"", 0, 0}, ended, reload, emptied}, true},
        {"BrowseDlg spawned, cancelled", EventIds::TwCreateSpawnDialog, L"BrowseDlg", L"INSTALLDIR", L"",
         {created, Seen{EventIds::Reset, L"0", L"", 0, 0}, ended, reload, emptied}, false},
        // No Dialog row TwPredefOpen: the property's target path is set.
        {"TwBrowseDialog, a folder chosen", EventIds::TwBrowseDialog, L"INSTALLDIR", L"", L"C:\\Picked",
         {created, chosen, Seen{EventIds::SetTargetPath, L"INSTALLDIR", L"", 0, 0}, ended, reload, emptied}, false},
        {"TwBrowseDialog, cancelled", EventIds::TwBrowseDialog, L"INSTALLDIR", L"", L"",
         {created, ended, reload, emptied}, false},
    };
    // The rows' events succeed, as the session answers them.
    for (EventId id : {EventIds::SetTargetPath, EventIds::Reset, EventIds::EndDialog})
        recorder_->Answer(id, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A spawned BrowseDlg takes the property to set from here. For TwBrowseDialog it is empty,
        // as the request's first argument names the property.
        package_.Db()->SetProperty(L"_BrowseProperty", c.browseProperty);
        // A fresh record sets the call count to zero and drops the whileOpen of the case before,
        // whose captured thread object is gone.
        Picker() = PickerCall();
        Picker().answer = c.answer;
        std::thread installer;
        if (c.showWhileOpen) {
            Picker().whileOpen = [this, &installer] {
                // Served only after the picker: it names the dialog at once
                // and then waits for the UI thread.
                installer = std::thread([this] { ui_->ShowDialog(L"Welcome"); });
                Sleep(300);
            };
        }
        recorder_->Clear();

        EXPECT_TRUE(Publish(c.request, c.arg1));
        // Joined here and not inside the picker: ShowDialog waits for the UI thread, which is busy
        // until the picker returns, so a join there would deadlock.
        if (installer.joinable())
            installer.join();
        EXPECT_EQ(1, Picker().calls);
        EXPECT_EQ(uiThread_, Picker().thread);
        EXPECT_EQ(host_, Picker().owner);
        EXPECT_EQ(L"C:\\Start", Picker().start);
        EXPECT_EQ((std::vector<std::wstring>{L"Where?", L"Select Folder", L"Folder name:", L"Abort"}),
                  Picker().texts);
        EXPECT_TRUE(Picker().hidePinnedPlaces) << "DirectoryCombo without 0x40000";
        // What this (the publishing) thread published in answer, in order.
        std::vector<Seen> published;
        // The request itself was recorded on this thread and is skipped. Events of the installer
        // thread and the UI thread are left out by OnThread, so the order compared is that of one
        // thread.
        for (const Seen& s : recorder_->OnThread(GetCurrentThreadId()))
            if (s.id != c.request)
                published.push_back(s);
        EXPECT_EQ(c.expected, published);
    }
}

struct ChildSearch {
    const wchar_t* className;
    const wchar_t* text;
    HWND found;
};

BOOL CALLBACK MatchChild(HWND window, LPARAM lParam) {
    auto* search = reinterpret_cast<ChildSearch*>(lParam);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    // Class names are compared without regard to case, as Windows does. A null text matches
    // whatever the window holds, which is how the picker's name box is found.
    if (_wcsicmp(name, search->className) == 0 && (!search->text || TextOf(window) == search->text)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// A descendant window of that class (and text, unless null).
HWND FindChild(HWND parent, const wchar_t* className, const wchar_t* text) {
    ChildSearch search = {className, text, nullptr};
    // EnumChildWindows also visits windows nested deeper, so controls inside the picker's inner
    // containers are reached.
    EnumChildWindows(parent, &MatchChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The real picker over the host: a spawned BrowseDlg with `_BrowseProperty`
// opens it on the UI thread with the package's texts; its buttons end it.
TEST_F(NativeUiRunning, RealPickerOpensOverTheHostWithThePackageTexts) {
    ScratchFolder scratch;
    const std::wstring apps = scratch.File(L"Apps");
    ASSERT_TRUE(CreateDirectoryW(apps.c_str(), nullptr));
    struct Case {
        const char* name;
        const wchar_t* button;
        const wchar_t* typed;
        std::wstring chosen;  // empty: cancelled
    };
    const Case cases[] = {
        {"Abort", L"Abort", nullptr, L""},
        {"a name typed, Select Folder", L"Select Folder", L"Picked", apps + L"\\Picked"},
    };
    recorder_->Answer(EventIds::SetTargetPath, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Just Apps is created on disk, not Product. Typing Picked must give Apps\Picked, which
        // shows that the picker opened in the parent of INSTALLDIR's last part.
        package_.Db()->SetProperty(L"INSTALLDIR", apps + L"\\Product");
        package_.Db()->SetProperty(L"_BrowseProperty", L"INSTALLDIR");
        recorder_->Clear();
        std::atomic<bool> done{false};
        std::thread publisher([&] {
            Publish(EventIds::TwCreateSpawnDialog, L"BrowseDlg");
            done = true;
        });
        HWND picker = FindOwnedDialog(uiThread_, host_, kLimit);
        EXPECT_TRUE(picker) << "no picker owned by the host";
        HWND button = nullptr;
        if (picker) {
            EXPECT_EQ(L"Where?", TextOf(picker));
            const ULONGLONG end = GetTickCount64() + kLimit;
            // The picker can be visible before its buttons exist or have their texts, so the
            // button is polled for.
            while (!(button = FindChild(picker, L"Button", c.button)) && GetTickCount64() < end)
                Sleep(20);
            EXPECT_TRUE(FindChild(picker, L"Button", L"Select Folder"));
            EXPECT_TRUE(FindChild(picker, L"Button", L"Abort"));
            if (c.typed) {
                HWND nameBox = FindChild(picker, L"Edit", nullptr);
                EXPECT_TRUE(nameBox);
                if (nameBox)
                    SetWindowTextW(nameBox, c.typed);
            } else {
                nativeui_test::SnapOtherThreadWindow(picker, L"nativeui_real_picker");
            }
        }
        // Posted, so this thread does not wait for the picker to end inside the click. If the
        // button was not found, WM_CLOSE ends the picker instead; without it the publisher would
        // stay blocked and the join would hang.
        if (button)
            PostMessageW(button, BM_CLICK, 0, 0);
        else if (picker)
            PostMessageW(picker, WM_CLOSE, 0, 0);
        publisher.join();
        EXPECT_TRUE(done.load());
        std::vector<std::wstring> chosen;
        // _BrowseProperty is emptied with the same event id, so the list is narrowed to
        // INSTALLDIR. After a cancel it must be empty.
        for (const Seen& s : recorder_->Of(EventIds::SetPropertyVerbatim))
            if (s.arg1 == L"INSTALLDIR")
                chosen.push_back(s.arg2);
        EXPECT_EQ(c.chosen.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.chosen}, chosen);
        // Holds for both cases: a cancelled picker publishes its EndDialog just as one with a
        // chosen folder does.
        EXPECT_EQ(1u, recorder_->Of(EventIds::EndDialog).size());
    }
}

}  // namespace
