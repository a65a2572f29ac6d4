// A dialog step over the real native UI, wired as the run wires it: the
// bridge's run-ended event ends the installer thread's wait when the UI's run
// ends while the step is still up.
#include "stubs/setup/eventsystem/WiCallBackHandler.h"

#include <windows.h>
#include <msi.h>
#include <msiquery.h>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/GdiHolders.h"
#include "platform/core/Holders.h"
#include "platform/ui/GdiScopes.h"
#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/MsiDbSupportImpl.h"
#include "stubs/setup/nativeui/NativeDialog.h"
#include "stubs/setup/nativeui/NativeUI.h"
#include "stubs/setup/nativeui/NativeUiBridge.h"
#include "tests/support/PngSnapshot.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"

namespace {

// In milliseconds. It bounds the waits for the other threads, so a step that hangs fails the test
// instead of blocking it.
constexpr DWORD kLimit = 20000;

// Thread entry that runs a std::function. Only its address is passed, so the function object must
// live until the thread has ended.
DWORD WINAPI RunStep(void* body) {
    (*static_cast<std::function<void()>*>(body))();
    return 0;
}

// The screen's pixels of a window that another thread paints, once it had
// time to paint; the path written, empty on failure.
std::wstring SnapWindow(HWND window, const std::wstring& name) {
    // This only marks the window for repainting; the thread that owns it does the painting, hence
    // the pause before the copy.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    Sleep(400);
    RECT client = {};
    GetClientRect(window, &client);
    ClientDC source(window);
    ScopedBitmap bitmap(CreateCompatibleBitmap(source, client.right, client.bottom));
    {
        // The inner block takes the bitmap out of the memory DC before it is saved, because GDI
        // cannot reliably read the bits of a bitmap that is still selected.
        MemoryDC memory(source);
        SelectGuard select(memory, bitmap.Get());
        BitBlt(memory, 0, 0, client.right, client.bottom, source, 0, 0, SRCCOPY);
    }
    return SaveBitmapPng(bitmap.Get(), name);
}

// Signals once the UI reports its modal dialog.
class CreatedWatch : public EventSubscriber {
public:
    bool OnEvent(const Event&) override {
        SetEvent(created.Get());
        // False leaves the event unclaimed: the watch only listens in.
        return false;
    }
    std::wstring GetName() const override { return L"CreatedWatch"; }
    // A manual-reset event that starts unsignalled. It stays set, so the signal is not lost if the
    // dialog appears before the test begins to wait.
    ScopedHandle created{CreateEventW(nullptr, TRUE, FALSE, nullptr)};

protected:
    const EventId* GetEventIds() const override {
        static const EventId ids[] = {EventIds::TwDialogCreated, 0};
        return ids;
    }
};

}  // namespace

// Two threads take part: one plays the installer and blocks inside OnShowDialog, while the test's
// own thread waits for the dialog, stops the UI and checks that the blocked call returns.
TEST(WiCallBackHandlerUiEndTest, ADialogStepEndsWhenTheUisRunEnds) {
    ScratchFolder folder;
    const std::wstring path = folder.File(L"uiend.msi");
    {
        // The builder lives in a block of its own, so it is finished and gone before the installer
        // opens the package.
        TestPackageBuilder builder(path);
        ASSERT_TRUE(builder.AddMinimalPackage());
        ASSERT_TRUE(builder.AddTextStyle(L"DlgFont8", L"Tahoma", 8));
        ASSERT_TRUE(builder.SetProperty(L"DefaultUIFont", L"DlgFont8"));
        TestDialogRow dialog;
        dialog.dialog = L"D1";
        dialog.width = 370;
        dialog.height = 120;
        dialog.title = L"Dialog step";
        dialog.controlFirst = L"Next";
        ASSERT_TRUE(builder.AddDialog(dialog));
        TestControlRow text;
        text.dialog = L"D1";
        text.control = L"Intro";
        text.type = L"Text";
        text.x = 20;
        text.y = 20;
        text.width = 330;
        text.height = 30;
        text.text = L"The installer thread waits until this dialog's step ends.";
        // Intro and Next name each other as the following control, which closes the dialog's tab
        // order into a ring.
        text.next = L"Next";
        ASSERT_TRUE(builder.AddControl(text));
        TestControlRow next;
        next.dialog = L"D1";
        next.control = L"Next";
        next.type = L"PushButton";
        next.x = 284;
        next.y = 90;
        next.width = 66;
        next.height = 17;
        next.text = L"Next";
        next.next = L"Intro";
        ASSERT_TRUE(builder.AddControl(next));
        ASSERT_TRUE(builder.Finish());
    }
    // Set before the package is opened, so the installer shows no windows of its own and the
    // dialog can only come from the native UI.
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    MSIHANDLE session = 0;
    ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiOpenPackageW(path.c_str(), &session));
    {
        // Everything that uses the session lives in this block and is destroyed before the session
        // handle is closed.
        MsiDbSupportImpl db(session, MsiGetActiveDatabase(session));
        EventDispatcher dispatcher;
        dispatcher.LoadEventNames();
        CreatedWatch watch;
        watch.Subscribe(&dispatcher);
        SessionSettings settings;
        settings.uiLevel = INSTALLUILEVEL_FULL;
        WiCallBackHandler handler(&dispatcher, nullptr);
        handler.SetSessionSettings(&settings);
        handler.SetDbSupport(&db);
        handler.Subscribe(&dispatcher);
        NativeUiBridge bridge(&dispatcher, &db);
        bridge.Subscribe(&dispatcher);
        handler.SetUiEndedEvent(bridge.GetRunEndedEvent());
        // A zero timeout only looks at the state. Were the event set already, the step could end
        // at once and the test would prove nothing.
        EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(bridge.GetRunEndedEvent(), 0));

        int step = 0;
        // The call does not return while the dialog is up, so it needs a thread of its own. The
        // result is written there and read here only after that thread has ended, which is why no
        // lock is needed.
        std::function<void()> body = [&] { step = handler.OnShowDialog(INSTALLMESSAGE_SHOWDIALOG, L"D1", 0); };
        ScopedHandle installer(CreateThread(nullptr, 0, &RunStep, &body, 0, nullptr));
        // The UI is asked for only after its dialog has been reported; before that there may be no
        // UI or window to fetch.
        ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(watch.created.Get(), kLimit));
        NativeUI* ui = bridge.GetUi();
        ASSERT_NE(nullptr, ui);
        const HWND window = ui->GetHostDialog().GetWindow();
        EXPECT_FALSE(SnapWindow(window, L"callback_dialog_step").empty());
        // Shows that the step is really waiting, so its later end can be put down to StopUi.
        EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(installer.Get(), 0)) << "the step is up";

        // The UI's run ends under the step (as when its thread gives up).
        EXPECT_TRUE(bridge.StopUi());
        EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(bridge.GetRunEndedEvent(), 0));
        const bool ended = WaitForSingleObject(installer.Get(), kLimit) == WAIT_OBJECT_0;
        // A last resort for the failing case: the assertion below leaves the function, which would
        // destroy the handler, the bridge and the thread's function object while the thread still
        // uses them.
        if (!ended)
            TerminateThread(installer.Get(), 1);
        ASSERT_TRUE(ended) << "the dialog step outlives the UI";
        // IDABORT sets this end apart from a user's choice: the step failed because its UI went
        // away.
        EXPECT_EQ(IDABORT, step);
        // The failure holds for the rest of the step's messages.
        EXPECT_EQ(IDABORT, handler.OnMessage(INSTALLMESSAGE_PROGRESS, L"1: 2 2: 1 3: 0 4: 0 "));

        // Subscribers leave the dispatcher while they all still exist. The handler was lent the
        // bridge's event, so it drops that handle too once the bridge has closed its handles.
        bridge.Unsubscribe(&dispatcher);
        bridge.CloseHandles();
        handler.SetUiEndedEvent(nullptr);
        handler.Unsubscribe(&dispatcher);
        watch.Unsubscribe(&dispatcher);
    }
    MsiCloseHandle(session);
}
