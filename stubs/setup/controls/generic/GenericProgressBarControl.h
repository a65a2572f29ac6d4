#pragma once
// The base of the controls that show progress through a "msctls_progress32"
// window: it hands out the ProgressSink that the Progress mapping handler
// moves, and turns the bar into a marquee when FASTOEM changes. Leaves
// create the window and attach it with AttachProgressWindow.
//
// The sink's operations and OnPropertyChanged run on the publishing thread
// and only send messages (or set the style) across to the window's thread.
#include "stubs/setup/eventsystem/ProgressSink.h"
#include "stubs/setup/nativeui/NativeControl.h"
#include <windows.h>
#include <cstdint>
#include <string>

class GenericProgressBarControl : public NativeControl, public ProgressSink {
public:
    GenericProgressBarControl(ControlHost* host, NativeControl* parent);
    // Forgets the bar's handle; NativeControl's destructor destroys the window.
    ~GenericProgressBarControl() override;

    // The plain NativeControl::Init: no font is sent to the bar.
    void Init() override;
    bool CanDisable() override { return true; }
    bool HasTooltip() override { return true; }
    bool HasText() override { return true; }
    // "FASTOEM" exactly (whatever its value): the bar becomes a marquee;
    // true. Any other name: false, and nothing changes (the control's own
    // property is not followed).
    bool OnPropertyChanged(const std::wstring& property) override;
    // This object.
    ProgressSink* GetProgressSink() override;

    // PBM_SETRANGE32 (wParam minimum, lParam maximum).
    void SetRange(int32_t minimum, int32_t maximum) override;
    // PBM_SETPOS.
    void SetPos(int32_t position) override;
    // PBM_GETRANGE with wParam lowLimit: the minimum or the maximum.
    int32_t GetRange(bool lowLimit) override;
    // PBM_GETPOS.
    int32_t GetPos() override;
    // Without a window (none made, or destroyed) the messages fail silently
    // and the answers are 0.

    // The bar's window, or null.
    HWND GetProgressWindow() const { return progressWindow_; }

    // PBS_MARQUEE added to the bar's style when missing, then PBM_SETMARQUEE
    // (TRUE, kMarqueeInterval). Nothing without a window. Any thread.
    void MakeMarquee();

    static constexpr UINT kMarqueeInterval = 30;  // milliseconds

protected:
    // Keeps the handle of the bar the leaf created.
    void AttachProgressWindow(HWND window) { progressWindow_ = window; }

private:
    LRESULT SendToBar(UINT message, WPARAM wParam, LPARAM lParam);

    HWND progressWindow_ = nullptr;
};
