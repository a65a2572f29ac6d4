#include "stubs/setup/bootstrapper/MessagePump.h"

#include "platform/core/SetupLog.h"
#include "stubs/setup/bootstrapper/WorkerThread.h"

namespace {

// QS_ALLINPUT | QS_RAWINPUT without QS_TOUCH and QS_POINTER.
constexpr DWORD kWakeMask = 0x5FF;

// The marker that ends the final drain: posted messages arrive in order, so
// everything posted before it has been handled when it comes back.
UINT DrainMarker() {
    static const UINT message = RegisterWindowMessageW(L"SetupMessagePumpDrained");
    return message;
}

// Handles one message; false for WM_QUIT, which is kept for the caller.
bool Dispatch(const MSG& msg, bool& quit, WPARAM& quitCode) {
    if (msg.message == WM_QUIT) {
        quit = true;
        quitCode = msg.wParam;
        return false;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return true;
}

void Drain(bool& quit, WPARAM& quitCode) {
    const UINT marker = DrainMarker();
    const bool marked = marker != 0 && PostThreadMessageW(GetCurrentThreadId(), marker, 0, 0);
    MSG msg;
    // A modal loop run by a dispatched message may take the marker itself:
    // an empty queue ends the drain as well.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (marked && msg.hwnd == nullptr && msg.message == marker) break;
        Dispatch(msg, quit, quitCode);
    }
}

}  // namespace

void PumpMessages(HANDLE handle) {
    bool quit = false;
    WPARAM quitCode = 0;
    for (;;) {
        const DWORD waited = MsgWaitForMultipleObjectsEx(1, &handle, INFINITE, kWakeMask, MWMO_INPUTAVAILABLE);
        if (waited == WAIT_OBJECT_0) {
            Drain(quit, quitCode);
            break;
        }
        if (waited != WAIT_OBJECT_0 + 1) break;
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) Dispatch(msg, quit, quitCode);
    }
    if (quit) PostQuitMessage(static_cast<int>(quitCode));
}

int RunWithMessagePump(SetupJob& job) {
    WorkerThread worker(job, INFINITE);
    if (worker.Start(nullptr, nullptr, false) != 0) {
        LogIfOn(L"No worker thread for a setup job: it runs on the calling thread");
        return job.Execute(nullptr, nullptr);
    }
    PumpMessages(worker.GetHandle());
    worker.Close();
    return worker.ExitCode();
}
