#include "stubs/setup/controls/generic/GenericProgressBarControl.h"

#include <commctrl.h>

GenericProgressBarControl::GenericProgressBarControl(ControlHost* host, NativeControl* parent)
    : NativeControl(host, parent) {}

GenericProgressBarControl::~GenericProgressBarControl() { progressWindow_ = nullptr; }

void GenericProgressBarControl::Init() { NativeControl::Init(); }

bool GenericProgressBarControl::OnPropertyChanged(const std::wstring& property) {
    // Exact and case-sensitive; the value is not looked at.
    if (property != L"FASTOEM")
        return false;
    MakeMarquee();
    return true;
}

ProgressSink* GenericProgressBarControl::GetProgressSink() { return this; }

void GenericProgressBarControl::SetRange(int32_t minimum, int32_t maximum) {
    SendToBar(PBM_SETRANGE32, static_cast<WPARAM>(minimum), static_cast<LPARAM>(maximum));
}

void GenericProgressBarControl::SetPos(int32_t position) {
    SendToBar(PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

int32_t GenericProgressBarControl::GetRange(bool lowLimit) {
    return static_cast<int32_t>(SendToBar(PBM_GETRANGE, lowLimit ? TRUE : FALSE, 0));
}

int32_t GenericProgressBarControl::GetPos() { return static_cast<int32_t>(SendToBar(PBM_GETPOS, 0, 0)); }

void GenericProgressBarControl::MakeMarquee() {
    if (!progressWindow_)
        return;
    // The bar reads PBS_MARQUEE when it paints and on PBM_SETMARQUEE; the
    // style goes first so the timer it starts animates a marquee.
    const LONG style = GetWindowLongW(progressWindow_, GWL_STYLE);
    if ((style & PBS_MARQUEE) == 0)
        SetWindowLongW(progressWindow_, GWL_STYLE, style | PBS_MARQUEE);
    SendToBar(PBM_SETMARQUEE, TRUE, kMarqueeInterval);
}

LRESULT GenericProgressBarControl::SendToBar(UINT message, WPARAM wParam, LPARAM lParam) {
    // A destroyed window makes SendMessageW fail with 0, which is the answer.
    return progressWindow_ ? SendMessageW(progressWindow_, message, wParam, lParam) : 0;
}
