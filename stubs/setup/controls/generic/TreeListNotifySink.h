#pragma once
// The owner's side of a TreeListWindow: the notifications of the tree that
// the window does not answer itself.
#include <windows.h>

class TreeListNotifySink {
public:
    // handled is set on entry; leaving it set makes the result the answer,
    // clearing it leaves the notification to the container's default
    // handling.
    virtual LRESULT OnNotify(WPARAM wParam, NMHDR* header, bool& handled) = 0;

protected:
    ~TreeListNotifySink() = default;
};
