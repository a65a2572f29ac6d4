/*
 * Turns a dialog's pixel size into a screen rectangle, using the work area and last centre kept
 * between calls to choose between percentages and the caller's rectangle.
 */
#include "stubs/setup/nativeui/DialogPlacement.h"

bool DialogPlacement::ReadSystemWorkArea(RECT& workArea) {
    return SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0) != FALSE;
}

DialogPlacement& DialogPlacement::Instance() {
    static DialogPlacement placement;
    return placement;
}

DialogPlacement::DialogPlacement(WorkAreaReader reader) : reader_(reader) {}

RECT DialogPlacement::Place(int width, int height, int hCentering, int vCentering, const RECT& reference) {
    if (workArea_.left == 0 && workArea_.top == 0 && workArea_.right == 0 && workArea_.bottom == 0) {
        // Reading into a local keeps workArea_ at zero after a failure, so the next call tries
        // again.
        RECT area = {};
        if (reader_ && reader_(area)) workArea_ = area;
    }
    int left = 0;
    int top = 0;
    if (lastCentre_.x != 0 && lastCentre_.y != 0) {
        lastCentre_.x = reference.left + (reference.right - reference.left) / 2;
        lastCentre_.y = reference.top + (reference.bottom - reference.top) / 2;
        left = lastCentre_.x - width / 2;
        top = lastCentre_.y - height / 2;
    } else {
        // A first 400 x 300 dialog at 50/50 in a (0,0)-(1920,1040) work area lands at (760,370)
        // and stores the centre (960,520).
        left = static_cast<int>(static_cast<double>(workArea_.right - width - workArea_.left) * hCentering / 100.0);
        top = static_cast<int>(static_cast<double>(workArea_.bottom - height - workArea_.top) * vCentering / 100.0);
        lastCentre_.x = left + width / 2;
        lastCentre_.y = top + height / 2;
    }
    return RECT{left, top, left + width, top + height};
}
