#pragma once
// Where dialogs land on the screen. The process keeps one placement: the work
// area, read once, and the centre of the last placed dialog. The first dialog
// is placed by its centering values in the work area; every later one is
// centred on the rectangle the caller gives (the window it replaces, or its
// owner). Used on the UI thread.
#include <windows.h>

class DialogPlacement {
public:
    // Fills the work area; false when it cannot be read.
    using WorkAreaReader = bool (*)(RECT& workArea);

    // SystemParametersInfoW(SPI_GETWORKAREA).
    static bool ReadSystemWorkArea(RECT& workArea);
    // The process's placement, made on first use with ReadSystemWorkArea.
    static DialogPlacement& Instance();

    explicit DialogPlacement(WorkAreaReader reader = &ReadSystemWorkArea);

    // The screen rectangle of a dialog of width x height pixels. The work
    // area is read while all four of its values are 0. With a stored centre
    // (both values non-zero) the dialog is centred on reference, whose centre
    // is stored; otherwise left = (work right - width - work left) *
    // hCentering / 100 and top likewise with vCentering (no work-area origin
    // added, truncated toward zero) and the dialog's own centre is stored.
    RECT Place(int width, int height, int hCentering, int vCentering, const RECT& reference);

    const RECT& GetWorkArea() const { return workArea_; }

private:
    WorkAreaReader reader_;
    RECT workArea_ = {};
    POINT lastCentre_ = {};
};
